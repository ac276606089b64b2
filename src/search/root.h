// The root search driver: iterative deepening, reports and statistics.
#pragma once
#include <string>
#include <vector>

#include "base/types.h"
#include "position/movelist.h"
#include "search/stats.h"

// The deepest search carried out; a larger depth limit is lowered to it.
constexpr int8_t MAX_SEARCH_DEPTH = 30;

// The statistics of one search that ran its iterations.
struct SearchResult {
    uint32_t nodes = 0;  // every node searched (credited ones not counted)
    uint32_t interior = 0, leaves = 0, quiescence = 0;
    unsigned long rate = 0;  // nodes per second up to the last iteration's end (0: unknown)
    bool table = false;      // a table was in use; the table's fields count
    uint32_t filled = 0, allocated = 0, reads = 0, hits = 0, writes = 0, illegalMoves = 0;
    bool falseHitsCounted = false;  // fewer key bits compared than stored: falseHits counts
    uint32_t falseHits = 0;
    uint32_t generatedMoves = 0, generationCalls = 0;
};
// The statistics as the engine reports them, one text a line (without the
// line ends): nodes, the table (when in use), the generator.
std::vector<std::string> searchResultLines(const SearchResult& r);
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
    // When set: takes the statistics of a search that ran its iterations,
    // which are then not printed.
    void (*finished)(const SearchResult& result);
};
extern const SearchReporter* searchReporter;

void RootSearch(int8_t maxDepth, Move* bestMove, int16_t* score);
