// The root search driver: iterative deepening, reports and statistics.
#pragma once
#include "base/types.h"
#include "position/movelist.h"
#include "search/stats.h"

// The deepest search carried out; a larger depth limit is lowered to it.
constexpr int8_t MAX_SEARCH_DEPTH = 30;
// A protocol with reports of its own sets this record; the search then
// hands it the lines of the best root move instead of printing thinking
// and progress lines. Null: the engine's own reports.
struct SearchReporter {
    // A new best line at the root with its exact score (bound lines of a
    // re-search are not handed on); called with the root move made.
    void (*bestLine)(int score, const PathNode* line);
    // An iteration of the given depth has ended (also one cut short).
    void (*iterationDone)(int depth, int score, const PathNode* line);
    // When set: may keep only some of the root's legal moves (at least
    // one), moving them to the front; returns how many are searched.
    uint8_t (*rootMoves)(Move* list, uint8_t count);
};
extern const SearchReporter* searchReporter;

void RootSearch(int8_t maxDepth, Move* bestMove, int16_t* score);
