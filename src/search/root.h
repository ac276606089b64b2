// The root search driver: iterative deepening, reports and statistics.
#pragma once
#include "base/types.h"
#include "search/stats.h"

// The deepest search carried out; a larger depth limit is lowered to it.
constexpr int8_t MAX_SEARCH_DEPTH = 30;

void RootSearch(int8_t maxDepth, Move* bestMove, int16_t* score);
