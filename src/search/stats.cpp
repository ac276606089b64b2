/*
 * Holds the two records a search shares with its callers, answers the poll whether time is up, and
 * words the report lines.
 */
#include "search/stats.h"

#include <cstdarg>
#include <string>

#include "base/say.h"
#include "search/clock.h"

SearchLimits searchLimits;
SearchStats search;

bool hardDeadlinePassed() {
    if (searchLimits.protocolMode == 0) return false;
    if (search.timeRanOut) return true;
    // A fresh record counts from 0, so the first call reads the clock at once; after a reading,
    // 4095 calls return here before the next.
    if (--search.clockCheckCountdown > 0) return false;
    search.clockCheckCountdown = 4096;
    search.timeRanOut = (searchLimits.hardDeadlineMs != 0 && monotonicMs() >= searchLimits.hardDeadlineMs) ||
                        (searchLimits.interrupted && searchLimits.interrupted());
    return search.timeRanOut;
}

void reportNotice(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatText(format, args);
    va_end(args);
    // Said as a whole line (a front end may take it), without its line end.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    say("%s%s", searchLimits.protocolReports ? "# " : "", text.c_str());
}
