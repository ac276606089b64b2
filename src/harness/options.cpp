#include "harness/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fatal.h"
#include "base/settings.h"
#include "base/types.h"
#include "harness/gamefile.h"
#include "harness/testrun.h"
#include "hash/keeprules.h"
#include "hash/transposition.h"
#include "search/stats.h"

// The deepest test search: the root driver goes no deeper.
constexpr uint32_t MAX_TEST_DEPTH = 30;

// Leading digits count; anything else reads as 0 (as the C library's
// decimal conversion does), wrapped to 32 bits instead of overflowing.
static int32_t readNumber(const char* s) { return (int32_t)(uint32_t)(unsigned long long)strtoll(s, nullptr, 10); }

static bool notAnOption(const char* v) { return v && v[0] != '-'; }

[[noreturn]] static void optionError(const char* message) {
    printf("%s", message);
    fatalExit();
}

// A value that must be a decimal number from 0 to max, all of it digits:
// anything else would run the test on another value than the one asked
// for (a wrapped one, or the 0 that letters read as).
static uint32_t readBounded(const char* v, uint32_t max, const char* message) {
    if (!notAnOption(v) || v[0] == 0) optionError(message);
    uint64_t n = 0;
    for (const char* p = v; *p; p++) {
        if (*p < '0' || *p > '9') optionError(message);
        n = n * 10 + (uint64_t)(*p - '0');
        if (n > max) optionError(message);
    }
    return (uint32_t)n;
}

// A one-character flag, 0 or 1: any other letter would switch the setting
// off without a word (a typo in "-transpos y" runs without the table).
static uint8_t readFlag(const char* v, const char* message) {
    if (!v || (strcmp(v, "0") != 0 && strcmp(v, "1") != 0)) optionError(message);
    return v[0] == '1' ? 1 : 0;
}

// The largest -ttMiB: a table of 2^30 entries, the most any layout holds.
constexpr uint32_t MAX_TABLE_MIB = (uint32_t)(((uint64_t)1 << 30) * sizeof(TtEntry) >> 20);

// A whole number from lo to hi, or the engine ends with what was expected.
static uint32_t readInRange(const char* v, uint32_t lo, uint32_t hi, const char* option) {
    char message[96];
    snprintf(message, sizeof message, "ERROR: %u to %u expected after '%s'\n", (unsigned)lo, (unsigned)hi, option);
    const uint32_t n = readBounded(v, hi, message);
    if (n < lo) optionError(message);
    return n;
}

// The names of the keep rules, as the registry holds them.
[[noreturn]] static void refuseScheme() {
    printf("ERROR: ");
    const int n = keepRuleCount();
    for (int i = 0; i < n; i++) printf("%s'%s'", i == 0 ? "" : i == n - 1 ? " or " : ", ", keepRuleAt(i).name);
    printf(" expected after '-scheme'\n");
    fatalExit();
}

// What the options ask of the table's layout together: a bucket table has
// one level of buckets, its size is given once, and the rules that have no
// form for two levels need one of the others.
static void settleLayout(bool twoLevelsGiven, bool bitsGiven) {
    if (settingsStore.bucketSize) {
        if (twoLevelsGiven)
            optionError(
                "ERROR: '-bucket' cannot be combined with '-table 2': a bucket table has one level of buckets\n");
        settingsStore.twoLevelTable = 0;
    }
    if (settingsStore.tableMiB) {
        if (bitsGiven) optionError("ERROR: '-ttMiB' cannot be combined with '-ttBits': give the table's size once\n");
        const int bits = TtBitsForBytes((uint64_t)settingsStore.tableMiB << 20, settingsStore.bucketSize);
        settingsStore.nrTtBits = (uint8_t)bits;
    }
    if (settingsStore.twoLevelTable && !keepRuleAt(settingsStore.scheme).classic) {
        printf("ERROR: keep method '%s' has no two-level form: add '-table 1' or '-bucket K'\n",
               keepRuleAt(settingsStore.scheme).name);
        fatalExit();
    }
}

static const char* flagText(uint8_t f) { return f ? "True" : "False"; }

static void printReports() {
    printf("Choosing default transpo %d\n", settingsStore.transpo);
    printf("Choosing default ref %d\n", settingsStore.ref);
    printf("Choosing default nrTtBits %d\n", settingsStore.nrTtBits);
    printf("Choosing default twoLevelTable %d\n", settingsStore.twoLevelTable);
    printf("Choosing default ttValue %d\n", settingsStore.ttValue);
    printf("Choosing default ttMove %d\n", settingsStore.ttMove);
    printf("Choosing default timeStamp %d\n", settingsStore.timeStamp);
    printf("Choosing default useFlag %d\n", settingsStore.useFlag);
    printf("\nSettings\n");
    printf("--------\n");
    printf("Refutation table   : %s\n", flagText(settingsStore.ref));
    printf("Transposition table: %s\n", flagText(settingsStore.transpo));
    if (settingsStore.transpo) {
        printf("\nClearing entries with age %d ply\n", settingsStore.keepPly + 1);
        printf("Keepmethod   : %s\n", keepRuleAt(settingsStore.scheme).title);
        printf("TwoLevelTable: %s\n", flagText(settingsStore.twoLevelTable));
        printf("UseTtValue   : %s\n", flagText(settingsStore.ttValue));
        printf("UseTtMove    : %s\n", flagText(settingsStore.ttMove));
        printf("useFlag      : %s\n", flagText(settingsStore.useFlag));
        printf("timeStamp    : %s\n", flagText(settingsStore.timeStamp));
        if (settingsStore.bucketSize) printf("Bucket       : %d entries\n", settingsStore.bucketSize);
        if (settingsStore.tableMiB) printf("Table memory : %u MiB\n", (unsigned)settingsStore.tableMiB);
        if (settingsStore.checkBits < 64) printf("Key bits     : %d compared\n", settingsStore.checkBits);
        // The two ablations are reported only when on: every other run's
        // transcript stays as it was.
        if (settingsStore.creditCuts) printf("creditCuts   : True (BigAll credits hits that end a node only)\n");
        if (settingsStore.newFirst) printf("newFirst     : True (two-level New moves the old entry down)\n");
    }
}

void parseOptions(int argc, char** argv) {
    setDefaultSettings();
    int16_t searchColor = -1, depth = -1;
    uint16_t testMoveNumber = 0;
    bool testRun = false;
    bool gameRefused = false;  // a -file that did not load
    bool twoLevelsGiven = false, bitsGiven = false;
    for (int i = 1; i < argc; i += 2) {
        const char* o = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!strcmp(o, "-file")) {
            if (!loadGame(v ? v : "")) gameRefused = true;
        } else if (!strcmp(o, "-test")) {
            testMoveNumber = (uint16_t)readBounded(v, UINT16_MAX, "ERROR: move number expected after '-test'\n");
            testRun = true;
            search.protocolMode = 0;
        } else if (!strcmp(o, "-color")) {
            if (!notAnOption(v)) optionError("ERROR: color expected after '-color'\n");
            if (!strcmp(v, "white"))
                searchColor = WHITE;
            else if (!strcmp(v, "black"))
                searchColor = BLACK;
            else
                optionError("ERROR: 'white' or 'black' expected after '-color'\n");
            search.protocolMode = 0;
        } else if (!strcmp(o, "-depth")) {
            depth = (int16_t)readBounded(v, MAX_TEST_DEPTH, "ERROR: ply number expected after '-depth'\n");
            search.protocolMode = 0;
        } else if (!strcmp(o, "-nodes")) {
            settingsStore.nodeBudget =
                (int32_t)readBounded(v, INT32_MAX, "ERROR: node number expected after '-nodes'\n");
            search.protocolMode = 0;
        } else if (!strcmp(o, "-time")) {
            printf("Sorry, option '-time' is not yet implemented\n");
            search.protocolMode = 0;
        } else if (!strcmp(o, "-transpos")) {
            settingsStore.transpo = readFlag(v, "ERROR: 0 or 1 expected after '-transpos'\n");
        } else if (!strcmp(o, "-refs")) {
            settingsStore.ref = readFlag(v, "ERROR: 0 or 1 expected after '-refs'\n");
        } else if (!strcmp(o, "-ttBits")) {
            if (!notAnOption(v)) optionError("ERROR: number of bits expected after '-ttBits'\n");
            settingsStore.nrTtBits = (uint8_t)readNumber(v);
            bitsGiven = true;
        } else if (!strcmp(o, "-keepPly")) {
            settingsStore.keepPly = (uint16_t)readBounded(v, UINT16_MAX, "ERROR: number expected after '-keepPly'\n");
        } else if (!strcmp(o, "-scheme")) {
            if (!notAnOption(v)) optionError("ERROR: string expected after '-scheme'\n");
            settingsStore.transpo = 1;
            const int s = findKeepRule(v);
            if (s < 0) refuseScheme();
            settingsStore.scheme = (uint8_t)s;
        } else if (!strcmp(o, "-bucket")) {
            settingsStore.bucketSize = (uint8_t)readInRange(v, 1, MAX_BUCKET_ENTRIES, "-bucket");
        } else if (!strcmp(o, "-ttMiB")) {
            settingsStore.tableMiB = readInRange(v, 1, MAX_TABLE_MIB, "-ttMiB");
        } else if (!strcmp(o, "-checkBits")) {
            settingsStore.checkBits = (uint8_t)readInRange(v, 0, 64, "-checkBits");
        } else if (!strcmp(o, "-table")) {
            if (!notAnOption(v)) optionError("ERROR: string expected after '-table'\n");
            if (!strcmp(v, "1"))
                settingsStore.twoLevelTable = 0;
            else if (!strcmp(v, "2"))
                settingsStore.twoLevelTable = 1;
            else
                optionError("ERROR: '1' or '2' expected after '-table'\n");
            twoLevelsGiven = settingsStore.twoLevelTable;
        } else if (!strcmp(o, "-debugDepth")) {
            settingsStore.debugDepth =
                (uint16_t)readBounded(v, UINT16_MAX, "ERROR: number expected after '-debugDepth'\n");
        } else if (!strcmp(o, "-ttValue")) {
            settingsStore.ttValue = readFlag(v, "ERROR: 0 or 1 expected after '-ttValue'\n");
        } else if (!strcmp(o, "-ttMove")) {
            settingsStore.ttMove = readFlag(v, "ERROR: 0 or 1 expected after '-ttMove'\n");
        } else if (!strcmp(o, "-timeStamp")) {
            settingsStore.timeStamp = readFlag(v, "ERROR: 0 or 1 expected after '-timeStamp'\n");
        } else if (!strcmp(o, "-flag")) {
            settingsStore.useFlag = readFlag(v, "ERROR: 0 or 1 expected after '-flag'\n");
        } else if (!strcmp(o, "-creditCuts")) {
            settingsStore.creditCuts = readFlag(v, "ERROR: 0 or 1 expected after '-creditCuts'\n");
        } else if (!strcmp(o, "-newFirst")) {
            settingsStore.newFirst = readFlag(v, "ERROR: 0 or 1 expected after '-newFirst'\n");
        } else {
            printf("ERROR: unknown argument '%s'\n", o);
            fatalExit();
        }
    }
    // A test is a measurement of the game it names: without that game it
    // would measure another position and look just as good.
    if (!search.protocolMode && gameRefused) {
        printf("ERROR: the game file did not load, the test is not run\n");
        fatalExit();
    }
    settleLayout(twoLevelsGiven, bitsGiven);
    printReports();
    if (settingsStore.transpo) TtAllocate();
    if (search.protocolMode) return;

    if (depth == -1) {
        if (settingsStore.nodeBudget == -1) {
            depth = 7;
            printf("\nChoosing default depth %d", depth);
        } else {
            depth = 30;
        }
    }
    if (searchColor == -1) {
        searchColor = BLACK;
        printf("\nChoosing default color %s", "BTM");
    }
    printf("\n");
    printf("\nTest settings\n");
    printf("-------------\n");
    printf("search with depth            : %d\n", depth);
    printf("search with color            : %s\n", searchColor == WHITE ? "WTM" : "BTM");
    printf("search with max. number nodes: %d\n", settingsStore.nodeBudget);
    printf("----------------------------------------------------------------\n");
    if (testRun)
        runTestGame(testMoveNumber, (uint8_t)searchColor, depth);
    else
        runSingleSearch((uint8_t)searchColor, depth);
}
