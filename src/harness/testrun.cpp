#include "harness/testrun.h"

#include <cstdio>
#include <cstring>

#include "base/fatal.h"
#include "position/makemove.h"
#include "position/movetext.h"
#include "position/position.h"
#include "search/root.h"

static const char* colourName(uint8_t c) { return c == WHITE ? "WTM" : "BTM"; }

static void searchAndReport(int16_t depth) {
    Move move{};
    int16_t score = 0;
    RootSearch((int8_t)depth, &move, &score);
    if (move.from != 0) {
        char text[8];
        formatMove(move, text);
        printf("My move: %s\n", text);
    }
}

void runSingleSearch(uint8_t color, int16_t depth) {
    if (color != sideToMove) {
        if (ply == 0) {
            // The usual cause: a position file with White to move searched
            // without -color, which asks for Black.
            printf(
                "ERROR: cannot search for '%s': %s is to move and no move can be taken back "
                "(without -color the test searches for Black; give -color %s)\n",
                colourName(color), sideToMove == WHITE ? "White" : "Black", sideToMove == WHITE ? "white" : "black");
            fatalExit();
        }
        printf("Undoing last move\n");
        unmakeMove();
    }
    searchAndReport(depth);
}

// The game as loaded: every search writes its own lines into the per-ply
// record, so the run replays the game from this copy.
static Move savedMoves[MAX_GAME_PLY];
static char savedTexts[MAX_GAME_PLY][8];

void runTestGame(uint16_t moveNumber, uint8_t color, int16_t depth) {
    const int P = ply;
    const bool startedWithWhite = (sideToMove == WHITE && P % 2 == 0) || (sideToMove == BLACK && P % 2 == 1);
    const int N = moveNumber;
    // In full int arithmetic: a large move number must not wrap into the game.
    int k;
    if (startedWithWhite)
        k = color == WHITE ? 2 * N - 2 : 2 * N - 1;
    else
        k = color == WHITE ? 2 * N - 3 : 2 * N - 2;
    if (k < 0 || k >= P) {
        printf("ERROR: Starting move '%d' not possible\n", N);
        fatalExit();
    }
    const int length = recordLength;
    memcpy(savedMoves, moveRecord, sizeof(Move) * length);
    for (int i = 0; i < length; i++) memcpy(savedTexts[i], recordText(i), sizeof savedTexts[i]);
    while (ply > k) unmakeMove();
    for (int i = k; i < length; i++) {
        if (material[WHITE] <= 5000 || material[BLACK] <= 5000) {
            printf("Stop: endgame reached\n");
            return;
        }
        if ((i - k) % 2 == 0) {
            if (color != sideToMove) {
                printf("ERROR: wrong search color\n");
                fatalExit();
            }
            printf("\nCalculating move %d\n", startedWithWhite ? (i + 2) / 2 : (i + 3) / 2);
            searchAndReport(depth);
        }
        makeMove(savedMoves[i]);
        printf("Forward: %s\n", savedTexts[i]);
    }
}
