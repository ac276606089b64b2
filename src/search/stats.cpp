#include "search/stats.h"

#include "search/clock.h"

SearchStats search;

bool hardDeadlinePassed() {
    if (search.hardDeadlineMs == 0 || search.protocolMode == 0) return false;
    if (search.timeRanOut) return true;
    if (--search.clockCheckCountdown > 0) return false;
    search.clockCheckCountdown = 4096;
    search.timeRanOut = monotonicMs() >= search.hardDeadlineMs;
    return search.timeRanOut;
}
