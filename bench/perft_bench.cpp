// Perft speed in leaf positions per second, with Debian's stockfish counting
// the same tree in the same run for comparison.
//
// Both count the last ply without making those moves (vornesk with the
// counting form of its generator), so the rates compare like with like. The
// stockfish figure times "go perft 6" from the command to its result, with
// the engine already started; it is skipped when /usr/games/stockfish is
// missing. At the end the program prints the ratio of the two rates on the
// start position at depth 6.
//
//   build/bench/perft_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "harness/init.h"
#include "perft.h"
#include "position/fen.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/position.h"

namespace {

struct BenchPosition {
    const char* name;
    const char* fen;
};

const BenchPosition POSITIONS[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
};

const char* const STOCKFISH = "/usr/games/stockfish";

double vorneskStartRate6 = 0, stockfishStartRate6 = 0;

void setUp(const char* fen) {
    static bool started = false;
    FILE* saved = stdout;
    stdout = fopen("/dev/null", "w");  // start-up and board reset print empty lines
    if (!started) startupInitFixedKeys(1);
    started = true;
    std::string error;
    setUpFen(fen, SetupRules::DROP_RIGHTS, error);
    fclose(stdout);
    stdout = saved;
}

void BM_Perft(benchmark::State& state) {
    const BenchPosition& pos = POSITIONS[state.range(0)];
    const int depth = (int)state.range(1);
    setUp(pos.fen);
    state.SetLabel(std::string(pos.name) + " depth " + std::to_string(depth));
    uint64_t leaves = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        leaves = perft(depth);
        benchmark::DoNotOptimize(leaves);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["leaves"] = (double)leaves;
    state.counters["leaves/s"] = benchmark::Counter((double)leaves, benchmark::Counter::kIsIterationInvariantRate);
    if (state.range(0) == 0 && depth == 6) vorneskStartRate6 = (double)leaves * (double)state.iterations() / seconds;
}

// stockfish over a pair of pipes.
struct Child {
    pid_t pid = -1;
    FILE* in = nullptr;   // its standard input
    FILE* out = nullptr;  // its standard output
};

bool startChild(Child& child, const char* path) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return false;
    child.pid = fork();
    if (child.pid < 0) return false;
    if (child.pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 2);
        close(toChild[1]);
        close(fromChild[0]);
        execl(path, path, (char*)nullptr);
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    child.in = fdopen(toChild[1], "w");
    child.out = fdopen(fromChild[0], "r");
    return child.in && child.out;
}

void sendLine(Child& child, const char* line) {
    fprintf(child.in, "%s\n", line);
    fflush(child.in);
}

// Sends a line and reads until a line starting with prefix; returns that
// line, or "" when the child's output ends first.
std::string exchange(Child& child, const char* line, const char* prefix) {
    sendLine(child, line);
    char buf[512];
    while (fgets(buf, sizeof buf, child.out))
        if (!strncmp(buf, prefix, strlen(prefix))) return buf;
    return "";
}

void stopChild(Child& child) {
    if (child.in) {
        fprintf(child.in, "quit\n");
        fclose(child.in);
    }
    if (child.out) fclose(child.out);
    if (child.pid > 0) waitpid(child.pid, nullptr, 0);
}

void BM_StockfishPerft(benchmark::State& state) {
    const BenchPosition& pos = POSITIONS[state.range(0)];
    const int depth = (int)state.range(1);
    state.SetLabel(std::string("stockfish ") + pos.name + " depth " + std::to_string(depth));
    Child sf;
    if (access(STOCKFISH, X_OK) != 0 || !startChild(sf, STOCKFISH) || exchange(sf, "uci", "uciok").empty() ||
        exchange(sf, "isready", "readyok").empty()) {
        state.SkipWithError("stockfish is not available");
        stopChild(sf);
        return;
    }
    const std::string position = std::string("position fen ") + pos.fen;
    const std::string go = "go perft " + std::to_string(depth);
    sendLine(sf, position.c_str());
    exchange(sf, "isready", "readyok");
    uint64_t leaves = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::string result = exchange(sf, go.c_str(), "Nodes searched:");
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (result.empty()) {
            state.SkipWithError("stockfish ended during perft");
            break;
        }
        leaves = strtoull(result.c_str() + strlen("Nodes searched:"), nullptr, 10);
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    stopChild(sf);
    if (state.range(0) == 0 && depth == 6 && seconds > 0)
        stockfishStartRate6 = (double)leaves * (double)state.iterations() / seconds;
    state.counters["leaves"] = (double)leaves;
    state.counters["leaves/s"] = benchmark::Counter((double)leaves, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Position index, depth.
BENCHMARK(BM_Perft)->Args({0, 5})->Args({0, 6})->Args({1, 4})->Args({1, 5})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StockfishPerft)->Args({0, 6})->Args({1, 5})->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (vorneskStartRate6 > 0 && stockfishStartRate6 > 0)
        printf("start position, perft 6: vornesk %.1f M leaves/s, stockfish %.1f M leaves/s, ratio %.3f\n",
               vorneskStartRate6 / 1e6, stockfishStartRate6 / 1e6, vorneskStartRate6 / stockfishStartRate6);
    return 0;
}
