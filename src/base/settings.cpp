#include "base/settings.h"

uint8_t transpo;
uint8_t ref;
uint8_t nrTtBits;
uint8_t twoLevelTable;
uint8_t ttValue;
uint8_t ttMove;
uint8_t timeStamp;
uint8_t useFlag;
uint16_t keepPly;
uint8_t scheme;
uint16_t debugDepth;
int32_t nodeBudget;

void setDefaultSettings() {
    transpo = 1;
    ref = 1;
    nrTtBits = 149;  // taken modulo 32 wherever it is a shift: 2^21 entries
    twoLevelTable = 1;
    ttValue = 1;
    ttMove = 1;
    timeStamp = 1;
    useFlag = 1;
    keepPly = 360;
    scheme = SCHEME_NEW;
    debugDepth = 0;
    nodeBudget = -1;
}

// The settings hold their defaults from the start, also for code (tools,
// tests) that never parses a command line.
static struct SettingsDefaults {
    SettingsDefaults() { setDefaultSettings(); }
} settingsDefaults;
