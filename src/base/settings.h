// The research settings: filled by the command line (and the protocol),
// read by the table, the search and the reports. Nothing below the code
// that fills them writes them. Every setting is one entry of settingTable,
// which the command line, the settings report and the UCI options read.
#pragma once
#include <cstdint>
#include <string>

// The classic keep methods: which entry a store keeps when its slot is
// taken. They and the newer rules are the keep rules' registry
// (hash/keeprules.h), which also holds their names.
enum : uint8_t { SCHEME_NEW = 0, SCHEME_OLD = 1, SCHEME_DEEP = 2, SCHEME_BIG1 = 3, SCHEME_BIGALL = 4 };

// The most entries a bucket of a bucket table holds.
constexpr int MAX_BUCKET_ENTRIES = 8;

struct Settings {
    uint8_t transpo;        // 1: the transposition table is looked up and written
    uint8_t ref;            // 1: each node searches its line's stored refutation first
    uint8_t nrTtBits;       // log2 of the table's entries, taken modulo 32 (149: 2^21)
    uint8_t twoLevelTable;  // 1: two entries per index (the index has one bit less)
    uint8_t ttValue;        // 1: stored values and bounds may end a search
    uint8_t ttMove;         // 1: the stored move is searched first
    uint8_t timeStamp;      // 1: entries older than keepPly may be overwritten (0: cleared at the root)
    uint8_t useFlag;        // 1: an exact value replaces a bound in a one-level table
    uint16_t keepPly;       // age in plies past which an entry counts as old
    uint8_t scheme;         // keep method when a slot is taken: a keep rule's number (SCHEME_*, hash/keeprules.h)
    uint8_t creditCuts;     // 1: BigAll credits a stored subtree only on a hit that ends the node
    uint8_t newFirst;       // 1: two-level New puts the newcomer first and moves the old entry down
    uint8_t bucketSize;     // 1 to 8: that many entries share each index, probed together (0: the levels above)
    uint8_t checkBits;      // stored key bits a lookup compares (64 and more: all of them)
    uint32_t tableMiB;      // nonzero: the table sized to the most entries that fit in this many MiB
    uint16_t debugDepth;    // nodes up to this distance from the root trace their work
    int32_t nodeBudget;     // node budget of a test search (-1: none)
    uint8_t ponder;         // 1: the UCI client means to ponder (it decides by "go ponder"; only kept)
};

// The one writable copy, for the code that fills it (option parsing, the
// protocol, tests); everything else reads `settings`.
extern Settings settingsStore;
inline constexpr const Settings& settings = settingsStore;

// Puts the defaults back into settingsStore.
void setDefaultSettings();

// How the command line reads a setting's value.
enum class SwitchKind : uint8_t {
    NONE,     // no switch
    FLAG,     // one character: 1, 0, or any other non-digit (read as 0)
    NUMBER,   // all digits, from 0 to high
    RANGE,    // all digits, from low to high (the error names the range)
    LEADING,  // the number its leading digits make, wrapped to the field (anything else reads as 0)
    CHOICE,   // one of the value names; the value is its index
};
// How the UCI dialogue offers it.
enum class UciKind : uint8_t { NONE, CHECK, SPIN, COMBO, BUTTON };

// The value names of a CHOICE switch and a COMBO option, by value. A list
// written here is fixed; the keep methods' is the registry of the keep
// rules, above this layer, which the start-up hands in (keepMethodNames).
struct NameList {
    int (*count)() = nullptr;
    const char* (*name)(int value) = nullptr;
};
extern NameList keepMethodNames;

struct SettingEntry {
    const char* field = nullptr;  // the Settings member, by the name the reports print
    int64_t (*get)(const Settings&) = nullptr;
    void (*put)(Settings&, int64_t) = nullptr;
    // The command line: the switch, what its error calls the value, the
    // range of a NUMBER (low 0) or a RANGE; the names of a CHOICE (and of
    // a COMBO) in names.
    const char* switchName = nullptr;
    SwitchKind switchKind = SwitchKind::NONE;
    const char* switchValue = nullptr;
    int64_t low = 0, high = 0;
    const NameList* names = nullptr;
    // The UCI option: name, type, the range of a SPIN (the field's value
    // plus uciOffset; the Hash option is in megabytes), and what a refusal
    // calls a SPIN's value.
    const char* uciName = nullptr;
    UciKind uciKind = UciKind::NONE;
    int64_t uciLow = 0, uciHigh = 0, uciOffset = 0;
    const char* uciValue = nullptr;
    // The line of the settings report's summary, when the setting has one.
    const char* summaryLabel = nullptr;
    // Side effects: the switch turns the table on, the switch makes the run
    // a test, the option changes the table's shape.
    bool switchTurnsTableOn = false, switchStartsTest = false, shapesTable = false;
};

extern const SettingEntry settingTable[];
extern const int settingCount;

// The entry of a Settings member, a command-line switch or a UCI option
// (case-insensitive, as UCI names are); nullptr when there is none.
const SettingEntry* settingOfField(const char* field);
const SettingEntry* settingOfSwitch(const char* name);
const SettingEntry* settingOfUciName(const char* name);
// A value name as the command line writes it: its first letter in lower
// case ("bigAll" for BigAll).
std::string switchWord(const char* name);
// Value names joined for an error: "'a', 'b' or 'c'" (quoted) or "a, b or
// c", as the command line writes them or as they are.
std::string choiceList(const NameList& names, bool quoted, bool asSwitch);
