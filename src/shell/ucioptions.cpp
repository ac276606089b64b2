#include "shell/ucioptions.h"

#include "base/settings.h"
#include "base/text.h"
#include "hash/keeprules.h"
#include "hash/transposition.h"
#include "shell/uci.h"

namespace {

int64_t hashMb = 40;
int64_t hashLimit = 0;
// The table as allocated: entry bits (bucket bits, for a bucket table),
// levels and bucket size; 0 bits when none is.
int allocatedBits = 0;
uint8_t allocatedTwoLevels = 0;
uint8_t allocatedBucket = 0;

const SettingEntry& hashEntry() { return *settingOfUciName("Hash"); }

// The bits of the largest table of the layout chosen in that many megabytes.
int bitsForMb(int64_t mb) { return TtBitsForBytes((uint64_t)mb << 20, settingsStore.bucketSize); }

bool tableIsAsChosen() {
    return ttTable && allocatedBits == bitsForMb(hashMb) && allocatedTwoLevels == settingsStore.twoLevelTable &&
           allocatedBucket == settingsStore.bucketSize;
}

// A fresh, empty table of the chosen size and layout; false, with the
// reason, when it cannot be made (the table there was then stays).
bool allocateTable(char* why, size_t size) {
    const uint8_t savedBits = settingsStore.nrTtBits;
    const int bits = bitsForMb(hashMb);
    settingsStore.nrTtBits = (uint8_t)bits;  // the table takes one index bit less for two levels
    if (TtTryAllocate(why, size) != TT_MADE) {
        settingsStore.nrTtBits = savedBits;
        return false;
    }
    allocatedBits = bits;
    allocatedTwoLevels = settingsStore.twoLevelTable;
    allocatedBucket = settingsStore.bucketSize;
    return true;
}

// The table as the options ask for it; false, with the reason, when it
// cannot be made.
bool makeChosenTable(char* why, size_t size) {
    if (!settingsStore.transpo || tableIsAsChosen()) return true;
    return allocateTable(why, size);
}

// A value that must be a whole number in [low, high]; the refusal names
// what the option wants.
void refuseSpin(const SettingEntry& e, const std::string& value) {
    if (e.uciValue)
        uciSend("info string option %s: %s from %lld to %lld expected, not '%s'", e.uciName, e.uciValue,
                (long long)e.uciLow, (long long)e.uciHigh, value.c_str());
    else
        uciSend("info string option %s: %lld or %lld expected, not '%s'", e.uciName, (long long)e.uciLow,
                (long long)e.uciHigh, value.c_str());
}

// The new value of an option, or false when the value is refused (said).
bool readOptionValue(const SettingEntry& e, const std::string& value, int64_t& n) {
    if (e.uciKind == UciKind::CHECK) {
        const std::string v = lowerCase(value);
        if (v != "true" && v != "false") {
            uciSend("info string option %s: 'true' or 'false' expected, not '%s'", e.uciName, value.c_str());
            return false;
        }
        n = v == "true" ? 1 : 0;
        return true;
    }
    if (e.uciKind == UciKind::COMBO) {
        for (int k = 0; k < e.names->count(); k++)
            if (lowerCase(e.names->name(k)) == lowerCase(value)) {
                n = k;
                return true;
            }
        uciSend("info string option %s: %s expected, not '%s'", e.uciName, choiceList(*e.names, false, false).c_str(),
                value.c_str());
        return false;
    }
    if (!readInteger(value, e.uciLow, e.uciHigh, n)) {
        refuseSpin(e, value);
        return false;
    }
    return true;
}

// What the layout options ask together: a bucket table has one level of
// buckets, and the rules that have no form for two levels need one level
// or buckets. True when the new value is refused (said).
bool refusedByLayout(const SettingEntry& e, int64_t n) {
    const bool scheme = &e == settingOfField("scheme"), levels = &e == settingOfField("twoLevelTable");
    const KeepRule& rule = keepRuleAt(scheme ? (int)n : settingsStore.scheme);
    if (scheme && !rule.classic && settingsStore.twoLevelTable && !settingsStore.bucketSize) {
        uciSend("info string option KeepMethod: %s has no two-level form; set TableLevels to 1 or a BucketSize",
                rule.title);
        return true;
    }
    if (levels && n == 2 && settingsStore.bucketSize) {
        uciSend("info string option TableLevels: a bucket table has one level; set BucketSize to 0 first");
        return true;
    }
    if (levels && n == 2 && !rule.classic) {
        uciSend("info string option TableLevels: KeepMethod %s has no two-level form", rule.title);
        return true;
    }
    return false;
}

}  // namespace

void uciOptionsBegin(int64_t hashLimitMb) {
    const SettingEntry& hash = hashEntry();
    hashLimit = hashLimitMb < hash.uciHigh ? hashLimitMb : hash.uciHigh;
    int bits = 0;
    if (ttTable) {
        bits = TtAllocatedBits();
        allocatedBits = bits;
        allocatedTwoLevels = settingsStore.twoLevelTable;
        allocatedBucket = settingsStore.bucketSize;
    } else {
        bits = settingsStore.nrTtBits & 31;
        allocatedBits = 0;
    }
    hashMb = TtMegabytesForEntryBits(bits, settingsStore.bucketSize, hash.uciLow, hash.uciHigh);
    if (hashMb > hashLimit) hashMb = hashLimit;
}

void announceOptions() {
    for (int i = 0; i < settingCount; i++) {
        const SettingEntry& e = settingTable[i];
        if (!e.uciName) continue;
        const int64_t v = e.get ? e.get(settingsStore) : 0;
        switch (e.uciKind) {
            case UciKind::CHECK:
                uciSend("option name %s type check default %s", e.uciName, v ? "true" : "false");
                break;
            case UciKind::SPIN:
                uciSend("option name %s type spin default %lld min %lld max %lld", e.uciName,
                        (long long)(&e == &hashEntry() ? hashMb : v + e.uciOffset), (long long)e.uciLow,
                        (long long)e.uciHigh);
                break;
            case UciKind::COMBO: {
                const int count = e.names->count();
                std::string line = std::string("option name ") + e.uciName + " type combo default " +
                                   e.names->name(v >= 0 && v < count ? (int)v : 0);
                for (int k = 0; k < count; k++) line += std::string(" var ") + e.names->name(k);
                uciSendLine(line);
                break;
            }
            case UciKind::BUTTON: uciSend("option name %s type button", e.uciName); break;
            case UciKind::NONE: break;
        }
    }
}

void setOptionCommand(const std::vector<std::string>& w) {
    // setoption name <words> [value <words>]
    if (w.size() < 3 || w[1] != "name") {
        uciSend("info string setoption needs: setoption name <name> [value <value>]");
        return;
    }
    std::string name, value;
    bool hasValue = false;
    for (size_t i = 2; i < w.size(); i++) {
        if (!hasValue && w[i] == "value") {
            hasValue = true;
            continue;
        }
        std::string& target = hasValue ? value : name;
        if (!target.empty()) target += ' ';
        target += w[i];
    }
    const SettingEntry* e = settingOfUciName(name.c_str());
    if (!e) {
        uciSend("info string unknown option '%s'", name.c_str());
        return;
    }
    if (e->uciKind == UciKind::BUTTON) {
        clearTable();
        return;
    }
    if (!hasValue || value.empty()) {
        uciSend("info string option %s needs a value", e->uciName);
        return;
    }
    int64_t n = 0;
    if (!readOptionValue(*e, value, n) || refusedByLayout(*e, n)) return;
    const Settings before = settingsStore;
    const int64_t mbBefore = hashMb;
    if (e == &hashEntry())
        hashMb = n;
    else
        e->put(settingsStore, n - e->uciOffset);
    if (e == settingOfField("bucketSize") && n > 0) settingsStore.twoLevelTable = 0;
    if (!e->shapesTable) return;
    char why[256];
    if (!makeChosenTable(why, sizeof why)) {
        settingsStore = before;
        hashMb = mbBefore;
        uciSend("info string option %s: %s; the table stays as it was", e->uciName, why);
    }
}

void tableAsChosen() {
    char why[256];
    if (!makeChosenTable(why, sizeof why)) uciSend("info string the table stays as it was: %s", why);
}

void clearTable() {
    if (!ttTable && !settingsStore.transpo) return;
    if (tableIsAsChosen()) {
        TtClear();
        return;
    }
    char why[256];
    if (!allocateTable(why, sizeof why)) uciSend("info string the table stays as it was: %s", why);
}
