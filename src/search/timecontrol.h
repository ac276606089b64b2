// The arithmetic of the time controls, apart from the clock itself.
#pragma once
#include <cstdint>

// The hard limit of one move in milliseconds (0: none): the clock's own
// bound, and at most three times the move's budget, so that an iteration
// begun just before the budget ran out cannot spend a large share of the
// clock on one move. Never below 1 ms while there is a bound.
int64_t moveHardLimitMs(int64_t clockBoundMs, int64_t budgetMs);

// The clock commands' arithmetic, in 64 bits: whatever number the GUI
// sends, the result is a millisecond count from 0 to INT32_MAX (a negative
// clock is no time, an absurd one as good as the largest).
int32_t clampClockMs(int64_t ms);
// The budget of one move from the remaining clock in centiseconds: a
// sixtieth of it. The bound of one move: a tenth of it, at least 1 ms.
int32_t budgetOfClockMs(int64_t centiseconds);
int32_t boundOfClockMs(int64_t centiseconds);
// A fixed time per move given in whole seconds.
int32_t secondsAsMs(int64_t seconds);

// A fixed time per move ("st") is a limit, not a target: the move must be
// on its way before it ends, whatever the load. The hard limit keeps a
// margin for the process's own reaction time, generous enough for a loaded
// machine (where a client measured moves 50 ms past a 5% margin): a tenth
// of the time, at most 100 ms and at least 3 ms; never below 1 ms.
constexpr int64_t FIXED_TIME_MARGIN_MAX_MS = 100;
constexpr int64_t FIXED_TIME_MARGIN_MIN_MS = 3;
int32_t fixedTimeLimitMs(int32_t fixedMs);

// Under a clock: no iteration starts after this share (percent) of the
// move's budget, and a search stops inside an iteration at this many
// budgets (and never past the clock's own bound).
constexpr int32_t CLOCK_ITERATION_SHARE_PERCENT = 60;
constexpr int64_t CLOCK_HARD_BUDGETS = 2;
// The hard limit of a move under a clock in milliseconds, at least 1 ms.
int64_t clockHardLimitMs(int64_t clockBoundMs, int64_t budgetMs);

// The clock of a UCI "go" as the client sent it.
struct GoClock {
    int64_t time[2] = {0, 0};  // by colour
    bool timeGiven[2] = {false, false};
    int64_t inc[2] = {0, 0};
    int64_t movesToGo = 0, moveTime = 0;
    bool infinite = false;
};
// What one UCI search may spend, in ms; 0 and 0: no clock. No iteration
// starts after the soft budget, the search stops inside one at the hard.
struct MoveBudget {
    int64_t softMs = 0, hardMs = 0;
};
// The budgets of the side to move. The budget is a share of the remaining
// time (of the moves to the control plus two, or of 40) and most of the
// increment; no iteration starts after CLOCK_ITERATION_SHARE_PERCENT of it,
// since the next would take several times as long as all before it, and a
// search stops inside an iteration at CLOCK_HARD_BUDGETS budgets. Never more than half of what the
// clock holds beyond its margin (50 ms and a twentieth), so that the moves
// after it have time too. A fixed move time is spent but for its margin.
MoveBudget goBudget(const GoClock& clock, uint8_t side);
