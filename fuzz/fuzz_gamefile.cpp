// Fuzz target: game files, as the command line's -file loads them.
//
// Every input is written as games/fuzz.game in a private working folder
// and loaded with loadGame. A file that is refused must leave the initial
// position, and no test is run on it (as the command line does); a loaded
// game is used the way a test run uses it: a depth-2 search with the table
// at the position reached, and a replay of the whole game from its first
// move with a depth-1 search at every second position (the test run of the
// first mover). Afterwards both live counters must be 0.
//
// The loader refuses every position the search cannot handle (pawns on
// the first or eighth rank, three checkers, the side not to move in check,
// ...), so any end of the process, fatal errors included, is a finding.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"

#include "harness/gamefile.h"
#include "harness/testrun.h"
#include "position/attacks.h"
#include "position/movelist.h"
#include "position/position.h"
#include "search/root.h"
#include "search/stats.h"

namespace {

std::string workDir;

void removeWorkDir() {
    unlink((workDir + "/games/fuzz.game").c_str());
    rmdir((workDir + "/games").c_str());
    rmdir(workDir.c_str());
}

void writeGameFile(const uint8_t* data, size_t size) {
    FILE* f = fopen("games/fuzz.game", "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
}

// A refused file leaves the standard initial position behind.
void checkInitialPosition() {
    if (ply != 0 || recordLength != 0 || sideToMove != WHITE || pieceCount[WHITE] != 16 || pieceCount[BLACK] != 16 ||
        castleRights[0] != (WS | WL | BS | BL)) {
        fprintf(stderr, "fuzz: a refused game file left another position than the initial one\n");
        abort();
    }
}

// The load and what a test run does with it; returns normally or by an
// EngineExit from a fatal error.
void loadAndSearch() {
    if (!loadGame("fuzz.game")) {
        checkInitialPosition();
        return;
    }
    Move move{};
    int16_t score = 0;
    RootSearch(2, &move, &score);
    if (ply > 0) {
        // The colour that made the first move of the record has a search
        // at move 1, whatever colour began the game.
        const uint8_t firstMover = (ply % 2 == 0) ? sideToMove : (uint8_t)(sideToMove ^ 1);
        runTestGame(1, firstMover, 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/vornesk-fuzz-gamefile-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    workDir = tmpl;
    if (mkdir((workDir + "/games").c_str(), 0700) != 0) abort();
    atexit(removeWorkDir);
    fuzzStartEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // libFuzzer writes its corpus with the paths it was given, so the
    // engine's working folder is entered only for the run of one input.
    char saved[4096];
    if (!getcwd(saved, sizeof saved)) abort();
    if (chdir(workDir.c_str()) != 0) abort();
    writeGameFile(data, size);

    fuzzResetProtocolGlobals();
    searchLimits.protocolMode = 0;  // a test run: no clock, the moves read as during option parsing
    fuzzFreshTable();
    allocatedMoveLists = allocatedPathMoves = 0;
    try {
        loadAndSearch();
    } catch (const EngineExit& e) {
        fprintf(stderr, "fuzz: the engine ended the process (status %d, %d checkers) on a game file\n", e.status,
                (int)checkCount);
        abort();
    }
    fflush(stdout);
    if (chdir(saved) != 0) abort();
    fuzzCheckLiveCounters("game file load and searches");
    allocatedMoveLists = allocatedPathMoves = 0;
    return 0;
}
