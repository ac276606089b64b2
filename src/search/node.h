// The alpha-beta node search below the root.
#pragma once
#include "hash/transposition.h"
#include "position/movelist.h"

int16_t SearchNode(int8_t depth, int16_t alpha, int16_t beta, PathNode** line);

// The check every stored move passes before the search uses it: false,
// reported and counted, when it does not fit the board.
[[gnu::cold, gnu::noinline]] void reportUnfitStoredMove(const Move& move);
inline bool storedMoveFits(const Move& move) {
    if (TtCheckMove(move)) return true;
    reportUnfitStoredMove(move);
    return false;
}
