// The alpha-beta node search below the root.
#pragma once
#include "position/movelist.h"

int16_t SearchNode(int8_t depth, int16_t alpha, int16_t beta, PathNode** line);

// The check every stored move passes before the search uses it: false,
// reported and counted, when it does not fit the board.
bool storedMoveFits(const Move& move);
