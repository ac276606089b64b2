#include "hash/keeprules.h"

#include <cctype>
#include <cstring>

#include "base/settings.h"
#include "hash/transposition.h"

// The classic methods in a bucket. Before the method itself come the two
// preferences the one-level table has always applied: an old entry goes
// first (time stamps on), then a bound gives way to an exact value (flag
// on); with one entry a bucket thus decides as the one-level table does.
static int classicPreference(const KeepEntry* bucket, int size, const KeepNewcomer& newcomer) {
    if (settings.timeStamp)
        for (int i = 0; i < size; i++)
            if (bucket[i].old) return i;
    if (settings.useFlag && newcomer.bound == BOUND_EXACT)
        for (int i = 0; i < size; i++)
            if (bucket[i].bound != BOUND_EXACT) return i;
    return KEEP_NONE;
}

// The first entry with the smallest value of `key`.
template <typename Key>
static int lowest(const KeepEntry* bucket, int size, Key key) {
    int best = 0;
    for (int i = 1; i < size; i++)
        if (key(bucket[i]) < key(bucket[best])) best = i;
    return best;
}

static int chooseNew(const KeepEntry* bucket, int size, const KeepNewcomer& newcomer) {
    const int p = classicPreference(bucket, size, newcomer);
    if (p != KEEP_NONE) return p;
    return lowest(bucket, size, [](const KeepEntry& e) { return -e.writeRank; });
}

static int chooseOld(const KeepEntry* bucket, int size, const KeepNewcomer& newcomer) {
    return classicPreference(bucket, size, newcomer);
}

static int chooseDeep(const KeepEntry* bucket, int size, const KeepNewcomer& newcomer) {
    const int p = classicPreference(bucket, size, newcomer);
    if (p != KEEP_NONE) return p;
    const int v = lowest(bucket, size, [](const KeepEntry& e) { return e.depth; });
    return newcomer.depth >= bucket[v].depth ? v : KEEP_NONE;
}

// Big1 and BigAll differ in what the search counts into a subtree, not in
// what the table keeps.
static int chooseBig(const KeepEntry* bucket, int size, const KeepNewcomer& newcomer) {
    const int p = classicPreference(bucket, size, newcomer);
    if (p != KEEP_NONE) return p;
    const int v = lowest(bucket, size, [](const KeepEntry& e) { return e.nodes; });
    return newcomer.nodes >= bucket[v].nodes ? v : KEEP_NONE;
}

static int agedDepth(const KeepEntry& e) { return e.depth - AGE_WEIGHT * e.searches; }

static int chooseDepthAge(const KeepEntry* bucket, int size, const KeepNewcomer&) {
    return lowest(bucket, size, agedDepth);
}

static int chooseTwoTier(const KeepEntry* bucket, int size, const KeepNewcomer& newcomer) {
    if (newcomer.depth >= bucket[0].depth) return 0;
    if (size == 1) return KEEP_NONE;
    return 1 + lowest(bucket + 1, size - 1, [](const KeepEntry& e) { return -e.writeRank; });
}

static int chooseDepthAgeBound(const KeepEntry* bucket, int size, const KeepNewcomer&) {
    return lowest(bucket, size,
                  [](const KeepEntry& e) { return agedDepth(e) + (e.bound == BOUND_EXACT ? EXACT_WEIGHT : 0); });
}

static const KeepRule builtInRules[] = {
    {"new", "New", chooseNew, true},
    {"old", "Old", chooseOld, true},
    {"deep", "Deep", chooseDeep, true},
    {"big1", "Big1", chooseBig, true},
    {"bigAll", "BigAll", chooseBig, true},
    {"depthAge", "DepthAge", chooseDepthAge, false},
    {"twoTier", "TwoTier", chooseTwoTier, false},
    {"depthAgeBound", "DepthAgeBound", chooseDepthAgeBound, false},
};
constexpr int BUILT_IN_RULES = (int)(sizeof builtInRules / sizeof builtInRules[0]);
static_assert(BUILT_IN_RULES == SCHEME_DEPTH_AGE_BOUND + 1, "the rule numbers follow the table");

// Zero-initialised before any static initializer runs, so a rule may be
// registered from one in any file.
static KeepRule addedRules[MAX_KEEP_RULES - BUILT_IN_RULES];
static int addedCount;

int keepRuleCount() { return BUILT_IN_RULES + addedCount; }

const KeepRule& keepRuleAt(int number) {
    return number < BUILT_IN_RULES ? builtInRules[number] : addedRules[number - BUILT_IN_RULES];
}

int findKeepRule(const char* name) {
    for (int i = 0; i < keepRuleCount(); i++)
        if (!strcmp(keepRuleAt(i).name, name)) return i;
    return -1;
}

// The title is the name with a capital first letter: the study runner reads
// the names back from the UCI combo's titles.
static bool titleFitsName(const char* title, const char* name) {
    return name[0] != 0 && title[0] == toupper((unsigned char)name[0]) && !strcmp(title + 1, name + 1);
}

int registerKeepRule(const KeepRule& rule) {
    if (!rule.name || !rule.title || !rule.choose || !titleFitsName(rule.title, rule.name)) return -1;
    if (findKeepRule(rule.name) >= 0) return -1;
    if (addedCount == MAX_KEEP_RULES - BUILT_IN_RULES) return -1;
    addedRules[addedCount] = rule;
    addedRules[addedCount].classic = false;
    return BUILT_IN_RULES + addedCount++;
}
