// A search in two records: what whoever starts it sets (its limits), and
// what the root, node and quiescence searches write (counters, clock, stop).
// A test resets either with one assignment (search = SearchStats{}).
#pragma once
#include <cstdint>

#include "base/settings.h"
#include "base/types.h"

// Until a clock command arrives the engine thinks about this long per
// move, as suits a person at the console.
constexpr int32_t CONSOLE_MOVE_MS = 2000;

// Set by the front ends (the protocol, the UCI dialogue, the test runs)
// before a search; the search only reads them, and uses up a move-now
// request. The node budget is a setting.
struct SearchLimits {
    int32_t timePerMove = CONSOLE_MOVE_MS;  // milliseconds for one move
    int32_t incrementBonus = 0;             // milliseconds added for the increment
    uint8_t moveNow = 0;                    // a request to move at once, used up by one search
    int64_t hardDeadlineMs = 0;             // deadline inside the tree, protocol mode only; 0: none
    uint8_t protocolMode = 0;               // 1: a game under a clock with the GUI (0: a test search)
    uint8_t postThinking = 1;               // 1: the root prints thinking lines
    // No iteration starts once this share (in percent) of the budget has
    // passed: under a clock the next iteration would take several times as
    // long as all before it.
    int32_t iterationSharePercent = 100;
    // 1: a client of the engine protocol reads the reports (after
    // "xboard"): thinking lines as "ply score time nodes pv", every other
    // line of the reports a comment starting with "# ", no progress pieces.
    uint8_t protocolReports = 0;
    // Polled with the hard deadline every few thousand nodes in protocol
    // mode: true stops the search as a passed deadline does. Null: never.
    bool (*interrupted)() = nullptr;
};

// Written by the search only.
struct SearchStats {
    // Counted from the start of each search (RootSearch clears them).
    uint32_t nodeCount = 0;      // every node, plus the nodes BigAll credits
    uint32_t interiorCount = 0;  // nodes that searched moves
    uint32_t leafCount = 0;      // nodes scored without a move
    uint32_t quiesCount = 0;     // interior nodes of the quiescence search
    uint32_t ttCredit = 0;       // the credited part of nodeCount, outside the node budget

    // The root and the stop.
    uint16_t startPly = 0;       // the root's ply (at most 255): distances are counted from it
    int32_t lastShownDepth = 0;  // the depth the thinking lines show
    uint8_t stopSearch = 0;      // set once the budget or the clock ends the search

    // The clock of the running search.
    int64_t deadlineMs = 0;       // after it, no new iteration starts (protocol mode)
    double startSeconds = 0;      // wall time of the start, for the reports
    int clockCheckCountdown = 0;  // calls until the next look at the clock
    bool timeRanOut = false;      // the hard deadline has passed in this search
    // Where the root stands, for a client that asks (analysis mode).
    int32_t rootDepth = 0;      // the iteration under way
    int32_t rootMoveIndex = 0;  // the root move being searched, from 1
    int32_t rootMoveCount = 0;  // the root moves of the iteration
    Move rootMove{};            // the root move being searched
};

extern SearchLimits searchLimits;
extern SearchStats search;

// Clears the counters for a new search (root, stop and budget stay).
inline void clearSearchCounters() {
    search.nodeCount = search.interiorCount = search.leafCount = search.quiesCount = search.ttCredit = 0;
}

// True when the node budget of a test search is used up.
inline bool nodeBudgetReached() {
    return settings.nodeBudget != -1 && search.nodeCount - search.ttCredit >= (uint32_t)settings.nodeBudget;
}

// BigAll counts the nodes below a stored entry as searched again: they
// join nodeCount, and ttCredit keeps them out of the budget. `cut` says
// whether the hit ends the node; with creditCuts only such hits count.
inline void creditStoredNodes(uint32_t nodes, bool cut) {
    if (settings.scheme != SCHEME_BIGALL || (settings.creditCuts && !cut)) return;
    search.nodeCount += nodes;
    search.ttCredit += nodes;
}

// Checks the hard deadline and the interruption every few thousand calls
// (protocol mode only); once either has come, stays true for the rest of
// the search.
bool hardDeadlinePassed();

// One line of the search's reports other than a thinking line: printed as
// it is, or as a comment line ("# " first) when a protocol client reads the
// reports.
__attribute__((format(printf, 1, 2))) void reportNotice(const char* format, ...);
