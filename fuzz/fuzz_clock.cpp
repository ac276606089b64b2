// Fuzz-build stand-in for search/clock.cpp: a virtual clock that moves on
// by one millisecond at every reading. Searches on the clock then stop at
// the same node on every run of an input (a real clock would make the
// fuzz targets' runs depend on the machine's speed and load), and the
// engine's stops on time still happen: budgets of a few milliseconds end
// searches between iterations and, via the hard limit, inside the tree.
#include "search/clock.h"

#include "fuzz_support.h"

static int64_t virtualMs;

void fuzzResetClock() { virtualMs = 1000000; }

int64_t monotonicMs() { return ++virtualMs; }

double wallSeconds() { return (double)virtualMs / 1000.0; }
