#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "base/settings.h"
#include "eval/evaluation.h"
#include "harness/init.h"
#include "hash/transposition.h"
#include "position/movelist.h"
#include "position/position.h"
#include "search/ordering.h"
#include "search/root.h"
#include "shell/edit.h"
#include "shell/protocol.h"

void fuzzStartEngine() {
    // Everything the engine prints goes to /dev/null; libFuzzer and the
    // sanitizers report on standard error.
    FILE* sink = fopen("/dev/null", "w");
    if (!sink) abort();
    setvbuf(sink, nullptr, _IOFBF, 1 << 16);
    stdout = sink;
    startupInitFixedKeys(20261222);
}

void fuzzFreshTable() {
    TtRelease();
    setDefaultSettings();
    settingsStore.nrTtBits = 13;  // 8192 entries, two levels of 4096
    TtAllocate();
}

void fuzzResetProtocolGlobals() {
    engineColor = BLACK;
    search = SearchStats{};
    searchLimits = SearchLimits{};
    searchLimits.protocolMode = 1;
    forceMode = 0;
    xboardMode = 0;
    newGameFlag = 0;
    opponentTime = 0;
    engineMoveCount = 0;
    drawOffered = 0;
    resignCount = 0;
    hardLimitMs = CONSOLE_HARD_LIMIT_MS;
    inputLine[0] = 0;
    commandWord[0] = 0;
    endgameReached = 0;
    // Engine-wide state that a run changes and the loops never set back:
    // an open edit session (an input that ends inside one would hand the
    // next input's lines to it), the endgame's piece values and the
    // history counts.
    dropEdit();
    restoreOpeningBaseValues();
    buildPieceValues();
    clearHistory();
    fuzzResetClock();
}

void fuzzCheckLiveCounters(const char* where) {
    if (allocatedMoveLists != 0 || allocatedPathMoves != 0) {
        fprintf(stderr, "fuzz: %s left %d move lists and %d path nodes alive\n", where, (int)allocatedMoveLists,
                (int)allocatedPathMoves);
        abort();
    }
}
