// The protocol command loop (xboard/WinBoard version 2, and the console).
#pragma once
#include <cstdint>

#include "position/position.h"
#include "search/stats.h"

extern uint8_t forceMode;
extern uint8_t xboardMode;
extern uint8_t newGameFlag;
extern int32_t opponentTime;
extern uint8_t drawOffered;
extern int32_t resignCount;
extern char inputLine[256];
extern char commandWord[256];

// Until a clock command arrives the hard limit bounds one move (the
// time per move is CONSOLE_MOVE_MS).
constexpr int32_t CONSOLE_HARD_LIMIT_MS = 6000;
// Hard limit of one search in milliseconds inside the tree (0: none).
extern int32_t hardLimitMs;

// Returns 1 at end of input and after the engine resigned.
int16_t protocolLoop();

// "level MPS BASE INC" as the GUI sends it: BASE in minutes or
// minutes:seconds, INC in seconds, a fraction allowed.
struct LevelControl {
    int32_t moves;
    int64_t minutes;
    int32_t seconds;
    double incrementSeconds;
    int64_t clockMs;      // the base clock
    int64_t incrementMs;  // rounded to the millisecond
};
// False (level left as it was) unless the line holds exactly three
// well-formed values.
bool parseLevel(const char* line, LevelControl& level);
