/*
 * Stateless arithmetic that turns clock times into limits for one move: the clock commands' values
 * are narrowed before they are scaled, and a limit that exists never falls below 1 ms.
 */
#include "search/timecontrol.h"

int64_t moveHardLimitMs(int64_t clockBoundMs, int64_t budgetMs) {
    if (clockBoundMs <= 0) return 0;
    const int64_t cap = 3 * (budgetMs > 0 ? budgetMs : 0);
    const int64_t limit = cap < clockBoundMs ? cap : clockBoundMs;
    return limit > 0 ? limit : 1;
}

int32_t clampClockMs(int64_t ms) { return ms < 0 ? 0 : ms > INT32_MAX ? INT32_MAX : (int32_t)ms; }

// Within 32 bits, so that scaling to milliseconds cannot overflow.
static int64_t bounded(int64_t v) { return v < -INT32_MAX ? -INT32_MAX : v > INT32_MAX ? INT32_MAX : v; }

// Five minutes left, 30000 centiseconds, give 300000 / 60 = 5000 ms.
int32_t budgetOfClockMs(int64_t centiseconds) { return clampClockMs(bounded(centiseconds) * 10 / 60); }

int32_t boundOfClockMs(int64_t centiseconds) {
    const int32_t tenth = clampClockMs(bounded(centiseconds));  // centiseconds / 10 in ms
    return tenth > 10 ? tenth : 1;
}

int32_t secondsAsMs(int64_t seconds) { return clampClockMs(bounded(seconds) * 1000); }

int32_t fixedTimeLimitMs(int32_t fixedMs) {
    // The margin is clamped at both ends: 5000 ms keeps 100 and leaves 4900, while 20 ms keeps 3
    // and leaves 17.
    int64_t margin = fixedMs / 10;
    if (margin > FIXED_TIME_MARGIN_MAX_MS) margin = FIXED_TIME_MARGIN_MAX_MS;
    if (margin < FIXED_TIME_MARGIN_MIN_MS) margin = FIXED_TIME_MARGIN_MIN_MS;
    const int64_t limit = (int64_t)fixedMs - margin;
    return limit > 1 ? (int32_t)limit : 1;
}

int64_t clockHardLimitMs(int64_t clockBoundMs, int64_t budgetMs) {
    const int64_t cap = CLOCK_HARD_BUDGETS * (budgetMs > 0 ? budgetMs : 0);
    // Unlike in moveHardLimitMs, a bound of zero or less does not lift the limit but leaves 1 ms.
    const int64_t bound = clockBoundMs > 0 ? clockBoundMs : 1;
    const int64_t limit = cap < bound ? cap : bound;
    return limit > 0 ? limit : 1;
}

MoveBudget goBudget(const GoClock& g, uint8_t side) {
    MoveBudget b;
    if (g.infinite) return b;
    if (g.moveTime > 0) {
        const int64_t margin = g.moveTime / 20 < 50 ? g.moveTime / 20 : 50;
        b.hardMs = b.softMs = g.moveTime - margin > 1 ? g.moveTime - margin : 1;
        return b;
    }
    if (!g.timeGiven[side]) return b;  // no clock for the side to move
    const int64_t own = g.time[side] > 0 ? g.time[side] : 0;
    const int64_t inc = g.inc[side];
    // With 60000 ms left, 1000 ms increment and no move count, the margin is 3050, the budget 1500
    // + 750 = 2250, the soft limit 1350 and the hard limit 4500.
    const int64_t margin = 50 + own / 20;
    const int64_t usable = own - margin > 2 ? own - margin : 2;
    const int64_t movesLeft = g.movesToGo > 0 ? g.movesToGo + 2 : 40;
    int64_t budget = own / movesLeft + inc * 3 / 4;
    // Matters when the increment outweighs the clock: 1000 ms left with 2000 ms increment would
    // give 1525, but usable is 900, so the budget becomes 450.
    if (budget > usable / 2) budget = usable / 2;
    if (budget < 1) budget = 1;
    const int64_t share = budget * CLOCK_ITERATION_SHARE_PERCENT / 100;
    b.softMs = share > 0 ? share : 1;
    b.hardMs = budget * CLOCK_HARD_BUDGETS < usable / 2 ? budget * CLOCK_HARD_BUDGETS : usable / 2;
    if (b.hardMs < 1) b.hardMs = 1;
    return b;
}
