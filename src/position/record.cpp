/*
 * Builds the numbered game record from the cached move texts and prints it.
 */
#include "position/record.h"

#include <cstdio>

#include "position/movetext.h"

std::string gameRecordText(int16_t first, int16_t last) {
    if (first > last) return "\n";
    std::string text;
    char number[16];
    for (int i = first; i <= last; i++) {
        // Numbers and line breaks follow the ply itself: starting at ply 6 prints "  4." and
        // breaks after ply 7.
        if (i % 2 == 0) {
            snprintf(number, sizeof number, "%3d.", i / 2 + 1);
            text += number;
        }
        text += ' ';
        text += recordText(i);
        if (i % 8 == 7) text += '\n';
    }
    return text + "\n";
}

void printGameRecord(int16_t first, int16_t last) { printf("%s", gameRecordText(first, last).c_str()); }
