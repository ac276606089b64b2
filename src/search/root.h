// The root search driver: iterative deepening, reports and statistics.
#pragma once
#include "base/types.h"
#include "search/stats.h"

void RootSearch(int8_t maxDepth, Move* bestMove, int16_t* score);
