#include "search/stats.h"

#include "search/clock.h"

SearchLimits searchLimits;
SearchStats search;

bool hardDeadlinePassed() {
    if (searchLimits.protocolMode == 0) return false;
    if (search.timeRanOut) return true;
    if (--search.clockCheckCountdown > 0) return false;
    search.clockCheckCountdown = 4096;
    search.timeRanOut = (searchLimits.hardDeadlineMs != 0 && monotonicMs() >= searchLimits.hardDeadlineMs) ||
                        (searchLimits.interrupted && searchLimits.interrupted());
    return search.timeRanOut;
}
