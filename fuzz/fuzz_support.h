// Shared pieces of the two fuzz targets (protocol lines, game files).
#pragma once
#include <cstddef>
#include <cstdint>

// How the engine ended the process while a fuzz input ran. In the fuzz
// build the two exit functions of base/fatal.h do not end the process
// (libFuzzer would count every orderly end as a crash and stop); they
// unwind back to the target instead, carrying the exit status.
struct EngineExit {
    int status;
};

// Once per process: engine output to /dev/null, start-up with fixed keys.
void fuzzStartEngine();
// Settings to their defaults with a small table (fast to clear for every
// input, and crowded, so that replacement and collisions get exercised),
// allocated afresh and empty.
void fuzzFreshTable();
// The protocol variables to their start values (main sets engineColor
// before anything else; the loop's own file-local state is reset by the
// protocol target, which compiles the loop into itself), and the rest of
// what a run leaves behind outside the position and the table: no edit
// session, the opening piece values, empty history.
void fuzzResetProtocolGlobals();
// The virtual clock of fuzz_clock.cpp back to its start.
void fuzzResetClock();
// Aborts (a finding for libFuzzer) when a move list or path node of the
// input's run is still alive.
void fuzzCheckLiveCounters(const char* where);
