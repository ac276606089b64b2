// Wall clock for the search: a monotonic millisecond count for deadlines
// and elapsed seconds for the reports.
#pragma once
#include <cstdint>

int64_t monotonicMs();
double wallSeconds();

