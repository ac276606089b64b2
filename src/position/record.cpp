#include "position/record.h"

#include <cstdio>

#include "position/movetext.h"

void printGameRecord(int16_t first, int16_t last) {
    if (first > last) {
        printf("\n");
        return;
    }
    for (int i = first; i <= last; i++) {
        if (i % 2 == 0) printf("%3d.", i / 2 + 1);
        printf(" %s", recordText(i));
        if (i % 8 == 7) printf("\n");
    }
    printf("\n");
}
