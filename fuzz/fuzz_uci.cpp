// Fuzz target: command lines of the UCI dialogue (position, FENs, move
// lists, go and its arguments, setoption with every option), one per line
// of the input, handed to the dialogue's command handler as the loop hands
// them on.
//
// As in the protocol target, the dialogue's source is compiled into this
// target with its searches lowered to 2 plies (a "go" without a depth
// searches to the root's deepest depth, and "go infinite" has nobody to
// stop it here); the node budget, the clock budgets on the virtual clock of
// fuzz_clock.cpp, searchmoves and the reports all run unchanged. The Hash
// option goes no higher than 1 MB, so every table stays small. "quit" ends
// an input. After the input, both live counters must be 0 and the board
// must be one the dialogue accepted.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/types.h"
#include "fuzz_support.h"

static void fuzzSearch(int8_t maxDepth, Move* bestMove, int16_t* score);

#define RootSearch fuzzSearch
#include "../src/shell/uci.cpp"
#undef RootSearch
void RootSearch(int8_t maxDepth, Move* bestMove, int16_t* score);

#include "position/position.h"

namespace {

constexpr int8_t MAX_FUZZ_DEPTH = 2;
int devNull = -1;

}  // namespace

static void fuzzSearch(int8_t maxDepth, Move* bestMove, int16_t* score) {
    RootSearch(maxDepth > MAX_FUZZ_DEPTH ? MAX_FUZZ_DEPTH : maxDepth, bestMove, score);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzStartEngine();
    devNull = open("/dev/null", O_WRONLY);
    if (devNull < 0) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzResetProtocolGlobals();
    fuzzFreshTable();
    fuzzResetClock();
    resetPosition();
    setInitialPosition();
    uciBegin(devNull, 1);
    std::string line;
    for (size_t i = 0; i <= size; i++) {
        if (i < size && data[i] != '\n') {
            line += (char)data[i];
            continue;
        }
        // As the reader keeps a line: a NUL byte as a blank, with its line end.
        for (char& ch : line)
            if (ch == 0) ch = ' ';
        line += "\n";
        if (!uciCommand(line.c_str())) break;
        line.clear();
    }
    fflush(stdout);
    fuzzCheckLiveCounters("UCI dialogue");
    if (kingSquare[WHITE] == 0 || kingSquare[BLACK] == 0 || board[kingSquare[WHITE]] != (KING | WHITE) ||
        board[kingSquare[BLACK]] != (KING | BLACK)) {
        fprintf(stderr, "fuzz: the dialogue left a board without its kings\n");
        abort();
    }
    return 0;
}
