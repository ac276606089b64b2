// The research settings read from the command line.
#pragma once
#include <cstdint>

enum : uint8_t { SCHEME_NEW = 0, SCHEME_OLD = 1, SCHEME_DEEP = 2, SCHEME_BIG1 = 3, SCHEME_BIGALL = 4 };

extern uint8_t transpo;
extern uint8_t ref;
extern uint8_t nrTtBits;
extern uint8_t twoLevelTable;
extern uint8_t ttValue;
extern uint8_t ttMove;
extern uint8_t timeStamp;
extern uint8_t useFlag;
extern uint16_t keepPly;
extern uint8_t scheme;
extern uint16_t debugDepth;
extern int32_t nodeBudget;

void setDefaultSettings();
