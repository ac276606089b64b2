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

// The count of an undo: 1 without a number, the leading number otherwise
// (however large: more than the game has takes it all back); -1 for a
// negative count, which cannot be honoured.
static int undoCount(const char* text) {
    const char* end = nullptr;
    const int64_t n = leadingDecimal(text, &end);
    if (end == text) return 1;
    if (n < 0) return -1;
    return n > (int64_t)ply ? (int)ply : (int)n;
}

void undoMoves(const char* text) {
    if (ply == 0) {
        printf("ERROR: no moves to take back\n");
        return;
    }
    const int n = undoCount(text);
    if (n < 0) {
        printf("ERROR: cannot take back '%s' moves\n", text);
        return;
    }
    if (n == 0) return;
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
