/*
 * Drives the engine's global board from inside the test process. Start-up and FEN set-up run with
 * the stdout stream swapped for /dev/null, while captureStdout sends a callback's output through a
 * temporary file.
 */
#include "test_position.h"

#include "position/fen.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "harness/init.h"
#include "position/position.h"
#include "search/ordering.h"

void initEngineForTests() {
    FILE* saved = stdout;
    stdout = fopen("/dev/null", "w");
    startupInitFixedKeys(20261222);
    fclose(stdout);
    stdout = saved;
}

Square sq(const char* name) { return makeSquare(name[0] - 'a' + 1, name[1] - '0'); }

bool setFen(const std::string& fen) {
    FILE* saved = stdout;
    stdout = fopen("/dev/null", "w");
    std::string error;
    const bool ok = setUpFen(fen, SetupRules::BOARD_ONLY, error);
    clearHistory();
    fclose(stdout);
    stdout = saved;
    return ok;
}

std::string captureStdout(void (*fn)(void*), void* context) {
    // Text still buffered must reach the old destination before descriptor 1 changes.
    fflush(stdout);
    char path[] = "/tmp/vornesk-capture-XXXXXX";
    int fd = mkstemp(path);
    int savedFd = dup(1);
    // Both levels are redirected: descriptor 1 for direct writes, and below it the stdout stream
    // for stdio calls.
    dup2(fd, 1);
    FILE* saved = stdout;
    stdout = fdopen(dup(1), "w");
    setvbuf(stdout, nullptr, _IONBF, 0);
    fn(context);
    fflush(stdout);
    fclose(stdout);
    stdout = saved;
    dup2(savedFd, 1);
    close(savedFd);
    std::string out;
    FILE* f = fopen(path, "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    close(fd);
    unlink(path);
    return out;
}
