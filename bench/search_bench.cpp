// Search speed in nodes per second, as the engine counts nodes, over the
// positions and depths of the search signature (tests/unit/
// search_signature_test.cpp), at the default settings: the table of 2^21
// entries in two levels, refutation lines, keep method New.
//
// Every search starts as a test run of the engine does: the position is
// loaded from a game file, the table is fresh and empty, the keys are those
// of the fixed random.tab. Loading and emptying the table are not timed.
// The engine's own output goes to /dev/null.
//
//   build-x/search_bench [--benchmark_filter=kiwipete] [--benchmark_repetitions=3]
//
// Counters: nodes (per search) and nps (nodes per second of search time).
// The "all" case runs the seven searches in a row; its node count must be
// the signature, else the bench says so (it then measures other searches
// than the signature test pins).

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/settings.h"
#include "harness/gamefile.h"
#include "harness/init.h"
#include "hash/transposition.h"
#include "position/movelist.h"
#include "position/position.h"
#include "search/root.h"
#include "search/stats.h"

namespace {

struct BenchPosition {
    const char* name;
    const char* game;
    uint8_t color;
    int depth;
};

// Keep in step with tests/unit/search_signature_test.cpp.
const BenchPosition POSITIONS[] = {
    {"ruy-lopez", "1.e2e4 e7e5 2.g1f3 b8c6 3.f1b5\n", BLACK, 6},
    {"kiwipete",
     "Ke1 Qf3 Ra1 Rh1 Bd2 Be2 Ne5 Nc3 d5 e4 a2 b2 c2 f2 g2 h2\n"
     "Ke8 Qe7 Ra8 Rh8 Bg7 Ba6 Nb6 Nf6 a7 c7 d7 f7 e6 g6 b4 h3\n"
     "WTM ws wl bs bl\n",
     WHITE, 5},
    {"rook-ending", "Ka5 Rb4 b5 e2 g2\nKh4 Rh5 c7 d6 f4\nWTM\n", WHITE, 8},
    {"promotions",
     "Kg1 Qd1 Ra1 Rf1 Ba4 Bb4 Nh6 Nf3 a7 b5 c4 e4 a2 d2 g2 h2\n"
     "Ke8 Qa3 Ra8 Rh8 Bb6 Bg6 Nf6 Na5 b7 c7 d7 f7 g7 h7 b2\n"
     "WTM bs bl\n",
     WHITE, 6},
    {"pawn-on-d7",
     "Ke1 Qd1 Ra1 Rh1 Bc4 Bc1 Ne2 Nb1 d7 a2 b2 c2 g2 h2\n"
     "Kf8 Qd8 Ra8 Rh8 Bc8 Be7 Nb8 Nf2 a7 b7 f7 g7 h7 c6\n"
     "WTM ws wl\n",
     WHITE, 6},
    {"symmetric-middlegame",
     "Kg1 Qe2 Ra1 Rf1 Bg5 Bc4 Nc3 Nf3 e4 a3 d3 b2 c2 f2 g2 h2\n"
     "Kg8 Qe7 Ra8 Rf8 Bc5 Bg4 Nc6 Nf6 b7 c7 f7 g7 h7 a6 d6 e5\n"
     "WTM\n",
     WHITE, 5},
    {"en-passant",
     "Ke1 Qd1 Ra1 Rh1 Bc1 Bf1 Nf3 Nb1 d4 e4 a2 b2 c2 f2 g2 h2\n"
     "Ke8 Qd8 Ra8 Rh8 Bc8 Bf8 Nb8 Ng8 a7 b7 d7 e7 f7 g7 h7 c4\n"
     "BTM d3 ws wl bs bl\n",
     BLACK, 6},
};
constexpr int POSITION_COUNT = sizeof POSITIONS / sizeof POSITIONS[0];
constexpr unsigned long SEARCH_SIGNATURE = 2202621;
constexpr uint32_t FIXED_KEY_SEED = 20261222;  // the fixed random.tab of the tests

FILE* realStdout = nullptr;
FILE* devNull = nullptr;
std::string workDir;

void quiet() { stdout = devNull; }
void removeWorkDir() {
    if (workDir.empty()) return;
    for (const BenchPosition& p : POSITIONS) unlink((workDir + "/games/" + p.name).c_str());
    unlink((workDir + "/games").c_str());
    rmdir((workDir + "/games").c_str());
    rmdir(workDir.c_str());
}
void loud() { stdout = realStdout; }

// A folder with games/<name> for every position; the loader reads there.
bool prepare() {
    if (!workDir.empty()) return true;
    char dir[] = "/tmp/vornesk-bench-XXXXXX";
    if (!mkdtemp(dir)) return false;
    workDir = dir;
    atexit(removeWorkDir);
    const std::string games = workDir + "/games";
    if (mkdir(games.c_str(), 0700) != 0) return false;
    for (const BenchPosition& p : POSITIONS) {
        FILE* f = fopen((games + "/" + p.name).c_str(), "w");
        if (!f) return false;
        fputs(p.game, f);
        fclose(f);
    }
    if (chdir(workDir.c_str()) != 0) return false;
    realStdout = stdout;
    devNull = fopen("/dev/null", "w");
    quiet();
    startupInitFixedKeys(FIXED_KEY_SEED);
    setDefaultSettings();
    searchLimits.protocolMode = 0;
    loud();
    return devNull != nullptr;
}

// Loads the position and empties the table, as a fresh engine would.
void setUp(const BenchPosition& p) {
    quiet();
    if (ttTable) TtRelease();
    setDefaultSettings();
    TtAllocate();
    loadGame(p.name);
    searchLimits.moveNow = 0;
    loud();
}

// One search; returns the engine's node count of it.
uint32_t searchPosition(const BenchPosition& p) {
    quiet();
    Move move{};
    int16_t score = 0;
    RootSearch((int8_t)p.depth, &move, &score);
    loud();
    return search.nodeCount;
}

void BM_Search(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError("cannot prepare the game folder");
        return;
    }
    const BenchPosition& p = POSITIONS[state.range(0)];
    state.SetLabel(p.name);
    double nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setUp(p);
        state.ResumeTiming();
        nodes += searchPosition(p);
    }
    state.counters["nodes"] = benchmark::Counter(nodes, benchmark::Counter::kAvgIterations);
    state.counters["nps"] = benchmark::Counter(nodes, benchmark::Counter::kIsRate);
    if (allocatedMoveLists != 0 || allocatedPathMoves != 0) state.SkipWithError("a search leaked lists or lines");
}

void BM_AllPositions(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError("cannot prepare the game folder");
        return;
    }
    double nodes = 0;
    unsigned long last = 0;
    for (auto _ : state) {
        last = 0;
        for (const BenchPosition& p : POSITIONS) {
            state.PauseTiming();
            setUp(p);
            state.ResumeTiming();
            last += searchPosition(p);
        }
        nodes += (double)last;
    }
    state.counters["nodes"] = benchmark::Counter(nodes, benchmark::Counter::kAvgIterations);
    state.counters["nps"] = benchmark::Counter(nodes, benchmark::Counter::kIsRate);
    if (last != SEARCH_SIGNATURE) {
        const std::string message =
            "node total " + std::to_string(last) + " is not the signature " + std::to_string(SEARCH_SIGNATURE);
        state.SkipWithError(message.c_str());
    }
}

}  // namespace

BENCHMARK(BM_Search)->DenseRange(0, POSITION_COUNT - 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AllPositions)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
