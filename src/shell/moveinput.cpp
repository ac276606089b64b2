#include "shell/moveinput.h"

#include <cstdio>

#include "base/text.h"
#include "position/makemove.h"
#include "position/moveread.h"
#include "position/movetext.h"
#include "position/position.h"
#include "shell/protocol.h"

void playInputMove(char* text) {
    if (text[0] == 0) {
        if (newGameFlag)
            newGameFlag = 0;
        else
            printf("ERROR: move required\n");
        return;
    }
    // Under force mode a text with a dash is read as coordinates.
    playMoveText(text, forceMode == 0);
}

void undoMoves(const char* text) {
    if (ply == 0) {
        printf("ERROR: no moves to take back\n");
        return;
    }
    int16_t n = 1;
    const char* end = nullptr;
    const int64_t read = leadingDecimal(text, &end);
    if (end != text) n = (int16_t)(int)read;
    if (n > (int)ply) n = (int16_t)ply;
    if (n <= 0) return;
    for (int i = 0; i < n; i++) {
        const int p = ply, k = p - 1;
        const bool startedWithWhite = (sideToMove == WHITE) == (p % 2 == 0);
        const int number = startedWithWhite ? k / 2 + 1 : (k + 1) / 2 + 1;
        printf("Undoing move %d.", number);
        if (sideToMove == WHITE) printf("..");
        printf("%s\n", recordText(k));
        unmakeMove();
    }
}
