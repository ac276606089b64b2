// How long the engine takes for a move at a fixed time per move ("st N"),
// as a client sees it: the engine binary runs in a fresh folder, in xboard
// mode and force mode, and plays the side to move on every "go" from the
// start position on. Each think time runs from writing "go" to reading the
// "move" line, measured with the clock the engine itself uses for its
// deadlines (monotonicMs). A fixed time is a limit: every move must come
// before it.
//
//   build-x/fixed_time_bench [--benchmark_filter=st1]
//   VORNESK_ENGINE=/path/to/vornesk build-x/fixed_time_bench
//
// Counters (milliseconds): limit, median, max, and the smallest margin
// left (limit - max); late counts the moves at or past the limit.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "search/clock.h"

namespace {

struct Engine {
    pid_t pid = -1;
    int in = -1, out = -1;
    std::string buffer;
    std::string folder;  // the engine's working folder, removed at the end
};

bool startEngine(Engine& e) {
    const char* path = getenv("VORNESK_ENGINE");
    const std::string engine = path ? path : VORNESK_ENGINE_PATH;
    char folder[] = "/tmp/vornesk-fixed-time-XXXXXX";
    if (!mkdtemp(folder)) return false;
    e.folder = folder;
    int toEngine[2], fromEngine[2];
    if (pipe(toEngine) != 0 || pipe(fromEngine) != 0) return false;
    e.pid = fork();
    if (e.pid == 0) {
        if (chdir(folder) != 0) _exit(127);
        dup2(toEngine[0], 0);
        dup2(fromEngine[1], 1);
        close(toEngine[1]);
        close(fromEngine[0]);
        execl(engine.c_str(), engine.c_str(), (char*)nullptr);
        _exit(127);
    }
    close(toEngine[0]);
    close(fromEngine[1]);
    e.in = toEngine[1];
    e.out = fromEngine[0];
    return e.pid > 0;
}

void send(Engine& e, const std::string& text) {
    if (write(e.in, text.data(), text.size()) != (ssize_t)text.size()) perror("write to engine");
}

// Reads until a line that starts with prefix; false at the end of output.
bool waitFor(Engine& e, const char* prefix) {
    for (;;) {
        size_t end;
        while ((end = e.buffer.find('\n')) != std::string::npos) {
            const std::string line = e.buffer.substr(0, end);
            e.buffer.erase(0, end + 1);
            if (line.rfind(prefix, 0) == 0) return true;
        }
        char chunk[4096];
        const ssize_t n = read(e.out, chunk, sizeof chunk);
        if (n <= 0) return false;
        e.buffer.append(chunk, (size_t)n);
    }
}

void stopEngine(Engine& e) {
    send(e, "quit\n");
    close(e.in);
    close(e.out);
    int status;
    waitpid(e.pid, &status, 0);
    unlink((e.folder + "/random.tab").c_str());
    rmdir(e.folder.c_str());
}

void fixedTimeMoves(benchmark::State& state) {
    const int seconds = (int)state.range(0);
    const int moves = (int)state.range(1);
    const int64_t limit = seconds * 1000;
    std::vector<int64_t> thinks;
    for (auto _ : state) {
        Engine e;
        if (!startEngine(e)) {
            state.SkipWithError("the engine did not start");
            return;
        }
        send(e, "xboard\nst " + std::to_string(seconds) + "\nforce\n");
        for (int i = 0; i < moves; i++) {
            send(e, "go\n");
            const int64_t start = monotonicMs();
            if (!waitFor(e, "move ")) {
                state.SkipWithError("the engine ended before its move");
                return;
            }
            thinks.push_back(monotonicMs() - start);
        }
        stopEngine(e);
    }
    std::sort(thinks.begin(), thinks.end());
    const int64_t late = std::count_if(thinks.begin(), thinks.end(), [&](int64_t t) { return t >= limit; });
    state.counters["limit"] = (double)limit;
    state.counters["median"] = (double)thinks[thinks.size() / 2];
    state.counters["max"] = (double)thinks.back();
    state.counters["margin"] = (double)(limit - thinks.back());
    state.counters["late"] = (double)late;
    state.counters["moves"] = (double)thinks.size();
}

}  // namespace

// st 1 over 30 moves, st 2 over 10.
BENCHMARK(fixedTimeMoves)->Name("st1")->Args({1, 30})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(fixedTimeMoves)->Name("st2")->Args({2, 10})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
