// Making and unmaking moves, keeping every incremental state current.
#pragma once
#include "base/types.h"

constexpr int16_t CAPTURE_PST_PENALTY = 15;
constexpr int16_t CASTLING_PST_BONUS = 80;

// Plays a move generated for the current position (or equal to one). The
// caller makes sure there is room on the per-ply stacks (roomForMove).
void makeMove(const Move& move);
// The key the position will have after the move, for prefetching: the one
// makeMove gives it.
HashKey childKey(const Move& move);
// childKey of each of the n moves, into keys.
void childKeys(const Move* moves, int n, HashKey* keys);
// Takes back the move recorded at ply - 1; never at ply 0.
void unmakeMove();
