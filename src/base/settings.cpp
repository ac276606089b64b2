#include "base/settings.h"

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
};

// The settings hold their defaults from the start, also for code (tools,
// tests) that never parses a command line.
Settings settingsStore = DEFAULT_SETTINGS;

void setDefaultSettings() { settingsStore = DEFAULT_SETTINGS; }
