/*
 * Keeps the live settings and a table that ties switches, UCI options and report labels to members
 * of the settings struct. A lookup by field, switch or UCI name yields an entry, whose get and put
 * then read or write that member in whichever Settings object they are given. Ranges and kinds are
 * only data here: put stores what it gets, so a caller has to check a value first. The scheme
 * entry points at keepMethodNames instead of copying it, so names assigned there later show
 * through the unchanged table.
 */
#include "base/settings.h"

#include <strings.h>

#include <cctype>
#include <cstring>

// Being constexpr, this lets settingsStore be filled before any start-up code runs, so
// initialisers in other source files already see the defaults.
constexpr Settings DEFAULT_SETTINGS = {
    .transpo = 1,
    .ref = 1,
    .nrTtBits = 149,  // taken modulo 32 wherever it is a shift: 2^21 entries
    .twoLevelTable = 1,
    .ttValue = 1,
    .ttMove = 1,
    .timeStamp = 1,
    .useFlag = 1,
    .keepPly = 360,
    .scheme = SCHEME_NEW,
    .creditCuts = 0,
    .newFirst = 0,
    .bucketSize = 0,
    .checkBits = 64,
    .tableMiB = 0,
    .debugDepth = 0,
    .nodeBudget = -1,
    .ponder = 0,
};

// The settings hold their defaults from the start, also for code (tools,
// tests) that never parses a command line.
Settings settingsStore = DEFAULT_SETTINGS;

// The whole struct is copied, so members without a table entry, such as tableMiB, are reset too;
// keepMethodNames is left as it is.
void setDefaultSettings() { settingsStore = DEFAULT_SETTINGS; }

// Names the member and makes its two accessors; the lambdas capture nothing, so they convert to
// the plain function pointers of SettingEntry. The cast in put wraps to the member's width: 277
// stored in the 8-bit nrTtBits becomes 21. FIELD has to come first in an entry, because designated
// initialisers follow the order of declaration.
#define FIELD(f)                                                                   \
    .field = #f, .get = [](const Settings& s) -> int64_t { return (int64_t)s.f; }, \
    .put = [](Settings& s, int64_t v) { s.f = (decltype(s.f))v; }

// The field holds 0 or 1 but is shown as 1 or 2, which is also why its UCI option has an offset of
// 1.
static const NameList LEVEL_NAMES = {[] { return 2; }, [](int value) { return value ? "2" : "1"; }};

// Empty until the start-up hands in the keep rules' names.
NameList keepMethodNames = {[] { return 0; }, [](int) { return ""; }};

// In the order the UCI dialogue announces its options.
const SettingEntry settingTable[] = {
    {FIELD(nrTtBits), .switchName = "-ttBits", .switchKind = SwitchKind::LEADING, .switchValue = "number of bits",
     .uciName = "Hash", .uciKind = UciKind::SPIN, .uciLow = 1, .uciHigh = 8192, .uciValue = "a number of megabytes",
     .shapesTable = true},
    {FIELD(transpo), .switchName = "-transpos", .switchKind = SwitchKind::FLAG, .uciName = "UseTable",
     .uciKind = UciKind::CHECK, .summaryLabel = "Transposition table", .shapesTable = true},
    {FIELD(twoLevelTable), .switchName = "-table", .switchKind = SwitchKind::CHOICE, .switchValue = "string",
     .names = &LEVEL_NAMES, .uciName = "TableLevels", .uciKind = UciKind::SPIN, .uciLow = 1, .uciHigh = 2,
     .uciOffset = 1, .summaryLabel = "TwoLevelTable", .shapesTable = true},
    {FIELD(bucketSize), .switchName = "-bucket", .switchKind = SwitchKind::RANGE, .low = 1, .high = MAX_BUCKET_ENTRIES,
     .uciName = "BucketSize", .uciKind = UciKind::SPIN, .uciHigh = MAX_BUCKET_ENTRIES, .uciValue = "a number",
     .shapesTable = true},
    {FIELD(scheme), .switchName = "-scheme", .switchKind = SwitchKind::CHOICE, .switchValue = "string",
     .names = &keepMethodNames, .uciName = "KeepMethod", .uciKind = UciKind::COMBO, .summaryLabel = "Keepmethod   ",
     .switchTurnsTableOn = true},
    {FIELD(ttValue), .switchName = "-ttValue", .switchKind = SwitchKind::FLAG, .uciName = "StoredValues",
     .uciKind = UciKind::CHECK, .summaryLabel = "UseTtValue   "},
    {FIELD(ttMove), .switchName = "-ttMove", .switchKind = SwitchKind::FLAG, .uciName = "StoredMoves",
     .uciKind = UciKind::CHECK, .summaryLabel = "UseTtMove    "},
    {FIELD(useFlag), .switchName = "-flag", .switchKind = SwitchKind::FLAG, .uciName = "BoundFlags",
     .uciKind = UciKind::CHECK, .summaryLabel = "useFlag      "},
    {FIELD(timeStamp), .switchName = "-timeStamp", .switchKind = SwitchKind::FLAG, .uciName = "TimeStamps",
     .uciKind = UciKind::CHECK, .summaryLabel = "timeStamp    "},
    {FIELD(keepPly), .switchName = "-keepPly", .switchKind = SwitchKind::NUMBER, .switchValue = "number",
     .high = UINT16_MAX, .uciName = "KeepPly", .uciKind = UciKind::SPIN, .uciHigh = UINT16_MAX, .uciValue = "a number"},
    {FIELD(ref), .switchName = "-refs", .switchKind = SwitchKind::FLAG, .uciName = "ReplayRefutations",
     .uciKind = UciKind::CHECK, .summaryLabel = "Refutation table   "},
    {FIELD(ponder), .uciName = "Ponder", .uciKind = UciKind::CHECK},
    {.uciName = "Clear Hash", .uciKind = UciKind::BUTTON},
    {FIELD(checkBits), .switchName = "-checkBits", .switchKind = SwitchKind::RANGE, .low = 0, .high = 64},
    // The two ablations of the study: switches only, reported when on.
    {FIELD(creditCuts), .switchName = "-creditCuts", .switchKind = SwitchKind::FLAG},
    {FIELD(newFirst), .switchName = "-newFirst", .switchKind = SwitchKind::FLAG},
    {FIELD(debugDepth), .switchName = "-debugDepth", .switchKind = SwitchKind::NUMBER, .switchValue = "number",
     .high = UINT16_MAX},
    {FIELD(nodeBudget), .switchName = "-nodes", .switchKind = SwitchKind::NUMBER, .switchValue = "node number",
     .high = INT32_MAX, .switchStartsTest = true},
};
// Counted here because the header declares the array without a size, so sizeof works only after
// the definition.
const int settingCount = (int)(sizeof settingTable / sizeof settingTable[0]);

#undef FIELD

// Entries without a field, such as the Clear Hash button, are passed over before strcmp could see
// a null pointer.
const SettingEntry* settingOfField(const char* field) {
    for (const SettingEntry& e : settingTable)
        if (e.field && !strcmp(e.field, field)) return &e;
    return nullptr;
}

// Case matters here, unlike in the UCI lookup, and the name includes its leading dash.
const SettingEntry* settingOfSwitch(const char* name) {
    for (const SettingEntry& e : settingTable)
        if (e.switchName && !strcmp(e.switchName, name)) return &e;
    return nullptr;
}

// "clear hash" finds the button entry, whose get and put are null, so test them before calling.
const SettingEntry* settingOfUciName(const char* name) {
    for (const SettingEntry& e : settingTable)
        if (e.uciName && !strcasecmp(e.uciName, name)) return &e;
    return nullptr;
}

std::string switchWord(const char* name) {
    std::string word = name;
    // tolower is undefined for negative values other than EOF, which a plain char can hold, hence
    // the cast.
    if (!word.empty()) word[0] = (char)tolower((unsigned char)word[0]);
    return word;
}

std::string choiceList(const NameList& names, bool quoted, bool asSwitch) {
    std::string text;
    // Asked on each call, so a list handed in later is seen; with no names the result is empty.
    const int count = names.count();
    for (int k = 0; k < count; k++) {
        // The last name gets " or " even when there are just two: the table levels read "1 or 2".
        if (k > 0) text += k + 1 == count ? " or " : ", ";
        if (quoted) text += '\'';
        text += asSwitch ? switchWord(names.name(k)) : std::string(names.name(k));
        if (quoted) text += '\'';
    }
    return text;
}
