// The research settings: filled by the command line (and the protocol),
// read by the table, the search and the reports. Nothing below the code
// that fills them writes them.
#pragma once
#include <cstdint>

enum : uint8_t { SCHEME_NEW = 0, SCHEME_OLD = 1, SCHEME_DEEP = 2, SCHEME_BIG1 = 3, SCHEME_BIGALL = 4 };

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
};

// The one writable copy, for the code that fills it (option parsing, the
// protocol, tests); everything else reads `settings`.
extern Settings settingsStore;
inline constexpr const Settings& settings = settingsStore;

// Puts the defaults back into settingsStore.
void setDefaultSettings();
