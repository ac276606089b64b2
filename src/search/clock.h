// Wall clock for the search: a monotonic millisecond count for deadlines
// and elapsed seconds for the reports.
#pragma once
#include <cstdint>

int64_t monotonicMs();
double wallSeconds();

// The hard limit of one move in milliseconds (0: none): the clock's own
// bound, and at most three times the move's budget, so that an iteration
// begun just before the budget ran out cannot spend a large share of the
// clock on one move. Never below 1 ms while there is a bound.
int64_t moveHardLimitMs(int64_t clockBoundMs, int64_t budgetMs);
