#include "shell/analysis.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "position/movetext.h"
#include "search/clock.h"
#include "search/stats.h"
#include "shell/input.h"
#include "shell/protocol.h"

static bool active;
// Set on the reader thread, read by the search on the main thread.
static std::atomic<bool> stopRequested{false};
static std::atomic<bool> statRequested{false};

// What the search record held before an analysis search.
struct SavedBudget {
    int32_t timePerMove, incrementBonus, iterationSharePercent;
    int64_t hardDeadlineMs;
    uint8_t postThinking;
    bool (*interrupted)();
};
static SavedBudget saved;

bool analysisActive() { return active; }

void beginAnalysis() {
    active = true;
    forceMode = 1;
}

// "stat01: time nodes ply mvleft mvtot mvname": centiseconds, nodes, the
// iteration's depth, the root moves still to search, all root moves and
// the one being searched (in coordinate notation).
static void printStat01() {
    char move[8] = "";
    if (search.rootMove.from != 0) formatMoveCoordinate(search.rootMove, move);
    const double seconds = wallSeconds() - search.startSeconds;
    const int32_t left = search.rootMoveCount - search.rootMoveIndex;
    printf("stat01: %ld %lu %d %d %d %s\n", (long)(seconds * 100.0 + 0.5), (unsigned long)search.nodeCount,
           (int)search.rootDepth, left > 0 ? (int)left : 0, (int)search.rootMoveCount, move);
    fflush(stdout);
}

bool analysisCommand(const char* word) {
    if (!strcmp(word, "exit")) {
        active = false;
        return true;
    }
    if (!strcmp(word, ".")) {
        printStat01();
        return true;
    }
    return false;
}

// On the reader thread: "." and blank lines are taken here, any other line
// stops the search and waits in the queue for the loop. Once a line waits,
// every later one waits behind it: a "." after a move asks about the
// position after that move.
static bool interceptLine(const InputLine& line) {
    char word[256] = "";
    if (stopRequested) return false;
    if (line.tooLong) {
        stopRequested = true;
        return false;
    }
    if (sscanf(line.text.c_str(), "%255s", word) != 1) return true;
    if (!strcmp(word, ".")) {
        statRequested = true;
        return true;
    }
    stopRequested = true;
    return false;
}

// Polled by the search with its clock, on the main thread: the stat01
// answer is printed from here, so that it never cuts into a report line.
static bool analysisInterrupted() {
    if (statRequested.exchange(false)) printStat01();
    return stopRequested || inputEnded();
}

void startAnalysisSearch() {
    saved = {searchLimits.timePerMove,    searchLimits.incrementBonus, searchLimits.iterationSharePercent,
             searchLimits.hardDeadlineMs, searchLimits.postThinking,   searchLimits.interrupted};
    searchLimits.timePerMove = INT32_MAX;
    searchLimits.incrementBonus = 0;
    searchLimits.iterationSharePercent = 100;
    searchLimits.hardDeadlineMs = 0;
    searchLimits.postThinking = 1;
    searchLimits.interrupted = analysisInterrupted;
    stopRequested = false;
    statRequested = false;
    if (inputReaderRunning()) setLineInterceptor(interceptLine);
}

void finishAnalysisSearch() {
    if (inputReaderRunning()) setLineInterceptor(nullptr);
    // A "." that came as the search ended is still answered.
    if (statRequested.exchange(false)) printStat01();
    searchLimits.timePerMove = saved.timePerMove;
    searchLimits.incrementBonus = saved.incrementBonus;
    searchLimits.iterationSharePercent = saved.iterationSharePercent;
    searchLimits.hardDeadlineMs = saved.hardDeadlineMs;
    searchLimits.postThinking = saved.postThinking;
    searchLimits.interrupted = saved.interrupted;
    // A mate announcement of the analysed position ends no later search.
    searchLimits.moveNow = 0;
}
