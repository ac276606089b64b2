#include "search/stats.h"

#include <cstdarg>
#include <cstdio>

#include "search/clock.h"

SearchStats search;

bool hardDeadlinePassed() {
    if (search.protocolMode == 0) return false;
    if (search.timeRanOut) return true;
    if (--search.clockCheckCountdown > 0) return false;
    search.clockCheckCountdown = 4096;
    search.timeRanOut = (search.hardDeadlineMs != 0 && monotonicMs() >= search.hardDeadlineMs) ||
                        (search.interrupted && search.interrupted());
    return search.timeRanOut;
}

void reportNotice(const char* format, ...) {
    if (search.protocolReports) fputs("# ", stdout);
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
}
