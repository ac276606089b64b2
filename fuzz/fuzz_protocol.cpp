// Fuzz target: lines from the GUI or the console, fed to the protocol loop
// through a temporary standard input.
//
// Two things keep one input one short, deterministic run:
//   - A line whose first word is "quit" or "exit" is dropped: the engine
//     would end the process there and nothing after it would run. The loop
//     reads with fgets into 256 bytes, so a longer line arrives in pieces
//     of 255 bytes, each one a command of its own; the input is cut into
//     exactly those pieces, and the first word of each is taken the way
//     the loop takes it.
//   - Every search of the engine ends after a few hundred nodes: the loop
//     compiled into this target calls RootSearch through fuzzSearch, which
//     sets a node budget for the call (the test mode's own budget). The
//     depth limit goes through as the commands left it, so that "sd" with
//     any value, the clock commands' depth 12 and their budgets all take
//     effect, the budgets on the virtual clock of fuzz_clock.cpp, and a
//     search to depth 12 or 30 is still short.
// After the loop, both live counters must be 0.
//
// The loop keeps its depth limit, last score and level values in
// file-local variables; compiling the loop's source into this target also
// lets every input start with them at their initial values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/types.h"
#include "fuzz_support.h"

static void fuzzSearch(int8_t maxDepth, Move* bestMove, int16_t* score);

#define RootSearch fuzzSearch
#include "../src/shell/protocol.cpp"
#undef RootSearch
// root.h was read once above, with the name replaced.
void RootSearch(int8_t maxDepth, Move* bestMove, int16_t* score);

#include "base/settings.h"
#include "position/position.h"
#include "search/ordering.h"

namespace {

constexpr int32_t FUZZ_NODE_BUDGET = 400;

// One line as the loop takes it: up to and including a newline, whatever
// its length.
size_t lineEnd(const uint8_t* data, size_t size, size_t pos) {
    size_t end = pos;
    while (end < size)
        if (data[end++] == '\n') break;
    return end;
}

// The input without its "quit" and "exit" lines; the loop reads the
// remaining lines back exactly as they were.
std::string withoutEnds(const uint8_t* data, size_t size) {
    std::string out;
    for (size_t pos = 0; pos < size;) {
        const size_t end = lineEnd(data, size, pos);
        const std::string line((const char*)data + pos, end - pos);
        pos = end;
        std::string text = line;
        for (char& ch : text)
            if (ch == 0) ch = ' ';  // as the reader keeps a NUL
        char word[256] = "";
        sscanf(text.c_str(), "%255s", word);
        if (!strcmp(word, "quit") || !strcmp(word, "exit")) continue;
        out += line;
    }
    return out;
}

void resetLoopState() {
    fuzzResetProtocolGlobals();
    searchDepth = 12;
    lastScore = 0;
    movesPerControl = 0;
    fixedTimePerMove = false;
    fixedMoveMs = 0;
    clockGiven = false;
    clockBudget = false;
    // An input may end in analysis mode; the next starts without it.
    if (analysisActive()) analysisCommand("exit");
    fuzzFreshTable();
    resetPosition();
    clearHistory();
    setInitialPosition();
}

}  // namespace

static void fuzzSearch(int8_t maxDepth, Move* bestMove, int16_t* score) {
    const int32_t saved = settingsStore.nodeBudget;
    settingsStore.nodeBudget = FUZZ_NODE_BUDGET;
    RootSearch(maxDepth, bestMove, score);
    settingsStore.nodeBudget = saved;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzStartEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input = withoutEnds(data, size);
    resetLoopState();
    // fmemopen refuses an empty buffer; a lone newline is ignored by the loop.
    if (input.empty()) input = "\n";
    FILE* in = fmemopen(input.data(), input.size(), "r");
    if (!in) abort();
    FILE* savedStdin = stdin;
    stdin = in;
    try {
        protocolLoop();
    } catch (const EngineExit& e) {
        // "quit" and "exit" are gone, and no fatal error is reachable from
        // protocol lines: legal play never gives three checkers, and
        // allocations of this size do not fail.
        fprintf(stderr, "fuzz: the engine ended the process (status %d) on protocol input\n", e.status);
        abort();
    }
    stdin = savedStdin;
    fclose(in);
    fflush(stdout);
    fuzzCheckLiveCounters("protocol loop");
    return 0;
}
