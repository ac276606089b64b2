#include "search/clock.h"

#include <ctime>

int64_t monotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

double wallSeconds() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // Seconds plus whole milliseconds, as the reports have always shown.
    return (double)ts.tv_sec + (double)(ts.tv_nsec / 1000000) / 1000.0;
}
