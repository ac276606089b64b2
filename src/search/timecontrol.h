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
