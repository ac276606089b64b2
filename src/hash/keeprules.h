// Keep rules: which entry of a full bucket a new result overwrites.
//
// A rule is one function. The table hands it the entries of the bucket the
// new result's index points at, all of them filled and none of them the
// new result's own position (a store of a position already in the bucket
// overwrites it, and an empty entry takes the store, before any rule is
// asked), and the new result itself. The rule answers with the number of
// the entry to overwrite, or KEEP_NONE to drop the new result. A rule only
// chooses: it never writes the table.
//
// Rules are found by name: the command line's -scheme, the UCI KeepMethod
// combo and the study runner all read this registry, so a rule registered
// here is usable everywhere without another change (docs/adding-a-scheme.md).
#pragma once
#include <cstdint>

#include "base/settings.h"  // MAX_BUCKET_ENTRIES, SCHEME_NEW .. SCHEME_BIGALL

constexpr int KEEP_NONE = -1;  // the new result is dropped
constexpr int MAX_KEEP_RULES = 32;

// One stored entry as a rule sees it.
struct KeepEntry {
    int depth;       // stored depth, 0 to 31
    uint32_t nodes;  // node count of the search that stored it
    uint8_t bound;   // BOUND_EXACT, BOUND_UPPER or BOUND_LOWER
    int searches;    // searches begun since it was written (0: this one), up to 255
    int writeRank;   // 0: the entry of the bucket written last, 1: the one before, ...
    bool old;        // older than keepPly plies of the game (the time-stamp rule)
};

// The result to be stored.
struct KeepNewcomer {
    int depth;  // as searched, not limited to 31
    uint32_t nodes;
    uint8_t bound;
};

using KeepChooser = int (*)(const KeepEntry* bucket, int size, const KeepNewcomer& newcomer);

struct KeepRule {
    const char* name;   // for -scheme and the study runner, e.g. "depthAge"
    const char* title;  // for reports and the UCI combo, e.g. "DepthAge"
    KeepChooser choose;
    // True for the five methods that also run the two-level table (and the
    // one-level table by its own code, which their bucket forms match).
    bool classic;
};

// The rules after the five classic ones (SCHEME_NEW .. SCHEME_BIGALL, the
// numbers the settings have always stored), in the registry's order.
enum : uint8_t { SCHEME_DEPTH_AGE = 5, SCHEME_TWO_TIER = 6, SCHEME_DEPTH_AGE_BOUND = 7 };

// Plies of depth an entry loses for every search since it was written
// (depthAge, depthAgeBound), and the plies an exact value is worth above a
// bound (depthAgeBound).
constexpr int AGE_WEIGHT = 4;
constexpr int EXACT_WEIGHT = 2;

int keepRuleCount();
// The rule of a number below keepRuleCount().
const KeepRule& keepRuleAt(int number);
// The number of the rule of that name (exactly as written), or -1.
int findKeepRule(const char* name);
// Adds a rule after those known so far and returns its number, or -1 when
// its name is taken, its title is not the name with a capital first letter,
// or the registry is full. Meant for a file's static
// initializer: `static const int mine = registerKeepRule({...});`.
int registerKeepRule(const KeepRule& rule);
