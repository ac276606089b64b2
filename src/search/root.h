// The root search driver: iterative deepening, reports and statistics.
#pragma once
#include "position/types.h"

extern uint16_t startPly;
extern uint8_t stopSearch;
extern int32_t lastShownDepth;
extern uint32_t nodeCount, interiorCount, leafCount, quiesCount;

// A deadline inside the tree, used only in protocol mode so that the
// engine keeps its clock; 0 means none.
extern int64_t hardDeadlineMs;

// True when the node budget of a test search is used up.
bool nodeBudgetReached();
// Checks the hard deadline every few thousand calls (protocol mode only);
// once it has passed, stays true for the rest of the search.
bool hardDeadlinePassed();

// The deepest search carried out; a larger depth limit is lowered to it.
constexpr int8_t MAX_SEARCH_DEPTH = 30;

void RootSearch(int8_t maxDepth, Move* bestMove, int16_t* score);
