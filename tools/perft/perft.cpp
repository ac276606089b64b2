/*
 * Counts legal move sequences of a given length, depth first.
 */
#include "perft.h"

#include "position/makemove.h"
#include "position/movegen.h"

uint64_t perft(int depth) {
    // The last ply is counted without being played; depth must start at 1 or more.
    if (depth == 1) return countLegalMoves();
    Move moves[MOVE_SCRATCH_SIZE];
    const uint8_t n = generateLegalMovesInto(moves);
    uint64_t total = 0;
    for (int i = 0; i < n; i++) {
        makeMove(moves[i]);
        total += perft(depth - 1);
        unmakeMove();
    }
    return total;
}
