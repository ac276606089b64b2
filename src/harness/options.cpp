#include "harness/options.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/fatal.h"
#include "base/settings.h"
#include "base/text.h"
#include "base/types.h"
#include "harness/gamefile.h"
#include "harness/testrun.h"
#include "hash/keeprules.h"
#include "hash/transposition.h"
#include "search/root.h"
#include "search/stats.h"

static bool notAnOption(const char* v) { return v && v[0] != '-'; }

[[noreturn]] static void optionError(const char* message) {
    printf("%s", message);
    fatalExit();
}

[[noreturn]] static void valueError(const char* what, const char* name) {
    printf("ERROR: %s expected after '%s'\n", what, name);
    fatalExit();
}

// A value that must be a decimal number from 0 to max, all of it digits:
// anything else would run the test on another value than the one asked
// for (a wrapped one, or the 0 that letters read as).
static uint32_t readBounded(const char* v, uint32_t max, const char* message) {
    int64_t n = 0;
    if (!notAnOption(v) || !isdigit((unsigned char)v[0]) || !readDecimal(v, n) || n > (int64_t)max)
        optionError(message);
    return (uint32_t)n;
}

// A one-character flag, 0 or 1: any other letter would switch the setting
// off without a word (a typo in "-transpos y" runs without the table).
static uint8_t readFlag(const char* v, const char* name) {
    if (!v || (strcmp(v, "0") != 0 && strcmp(v, "1") != 0)) valueError("0 or 1", name);
    return v[0] == '1' ? 1 : 0;
}

// A whole number from low to high, all of it digits, or the engine ends
// with the range it expected.
static int64_t readInRange(const char* v, int64_t low, int64_t high, const char* name) {
    int64_t n = 0;
    if (!notAnOption(v) || !isdigit((unsigned char)v[0]) || !readDecimal(v, n) || n < low || n > high) {
        printf("ERROR: %lld to %lld expected after '%s'\n", (long long)low, (long long)high, name);
        fatalExit();
    }
    return n;
}

// The largest -ttMiB: a table of 2^30 entries, the most any layout holds.
constexpr int64_t MAX_TABLE_MIB = (int64_t)(((uint64_t)1 << 30) * sizeof(TtEntry) >> 20);

// The value of a setting's switch, read as its entry says.
static int64_t readSwitchValue(const SettingEntry& e, const char* v) {
    switch (e.switchKind) {
        case SwitchKind::FLAG: return readFlag(v, e.switchName);
        case SwitchKind::NUMBER: {
            int64_t n = 0;
            if (!notAnOption(v) || !isdigit((unsigned char)v[0]) || !readDecimal(v, n) || n > e.high)
                valueError(e.switchValue, e.switchName);
            return n;
        }
        case SwitchKind::LEADING: {
            // Leading digits count; anything else reads as 0 (as the C
            // library's decimal conversion does); the field keeps the low bits.
            if (!notAnOption(v)) valueError(e.switchValue, e.switchName);
            const char* end = nullptr;
            return (int64_t)(uint32_t)(uint64_t)leadingDecimal(v, &end);
        }
        case SwitchKind::RANGE: return readInRange(v, e.low, e.high, e.switchName);
        case SwitchKind::CHOICE:
            if (!notAnOption(v)) valueError(e.switchValue, e.switchName);
            for (int k = 0; k < e.names->count(); k++)
                if (switchWord(e.names->name(k)) == v) return k;
            valueError(choiceList(*e.names, true, true).c_str(), e.switchName);
        case SwitchKind::NONE: break;
    }
    return 0;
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

static const char* flagText(int64_t f) { return f ? "True" : "False"; }

static int64_t valueOf(const char* field) { return settingOfField(field)->get(settingsStore); }

// The summary line of a setting: its label and its value as a word.
static void summaryLine(const char* field) {
    const SettingEntry& e = *settingOfField(field);
    const int64_t v = e.get(settingsStore);
    printf("%s: %s\n", e.summaryLabel, e.uciKind == UciKind::COMBO ? e.names->name((int)v) : flagText(v));
}

static void printReports() {
    static const char* const announced[] = {"transpo", "ref",    "nrTtBits",  "twoLevelTable",
                                            "ttValue", "ttMove", "timeStamp", "useFlag"};
    for (const char* field : announced) printf("Choosing default %s %d\n", field, (int)valueOf(field));
    printf("\nSettings\n");
    printf("--------\n");
    summaryLine("ref");
    summaryLine("transpo");
    if (settingsStore.transpo) {
        printf("\nClearing entries with age %d ply\n", settingsStore.keepPly + 1);
        for (const char* field : {"scheme", "twoLevelTable", "ttValue", "ttMove", "useFlag", "timeStamp"})
            summaryLine(field);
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
            searchLimits.protocolMode = 0;
        } else if (!strcmp(o, "-color")) {
            if (!notAnOption(v)) optionError("ERROR: color expected after '-color'\n");
            if (!strcmp(v, "white"))
                searchColor = WHITE;
            else if (!strcmp(v, "black"))
                searchColor = BLACK;
            else
                optionError("ERROR: 'white' or 'black' expected after '-color'\n");
            searchLimits.protocolMode = 0;
        } else if (!strcmp(o, "-depth")) {
            depth = (int16_t)readBounded(v, MAX_SEARCH_DEPTH, "ERROR: ply number expected after '-depth'\n");
            searchLimits.protocolMode = 0;
        } else if (!strcmp(o, "-time")) {
            printf("Sorry, option '-time' is not yet implemented\n");
            searchLimits.protocolMode = 0;
        } else if (!strcmp(o, "-ttMiB")) {
            settingsStore.tableMiB = (uint32_t)readInRange(v, 1, MAX_TABLE_MIB, o);
        } else if (const SettingEntry* e = settingOfSwitch(o)) {
            if (e->switchTurnsTableOn) settingsStore.transpo = 1;
            e->put(settingsStore, readSwitchValue(*e, v));
            if (e->switchStartsTest) searchLimits.protocolMode = 0;
            if (!strcmp(e->field, "twoLevelTable")) twoLevelsGiven = settingsStore.twoLevelTable;
            if (!strcmp(e->field, "nrTtBits")) bitsGiven = true;
        } else {
            printf("ERROR: unknown argument '%s'\n", o);
            fatalExit();
        }
    }
    // A test is a measurement of the game it names: without that game it
    // would measure another position and look just as good.
    if (!searchLimits.protocolMode && gameRefused) {
        printf("ERROR: the game file did not load, the test is not run\n");
        fatalExit();
    }
    settleLayout(twoLevelsGiven, bitsGiven);
    printReports();
    if (settingsStore.transpo) TtAllocate();
    if (searchLimits.protocolMode) return;

    if (depth == -1) {
        if (settingsStore.nodeBudget == -1) {
            depth = 7;
            printf("\nChoosing default depth %d", depth);
        } else {
            depth = MAX_SEARCH_DEPTH;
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
