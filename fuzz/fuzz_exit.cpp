// Fuzz-build stand-in for base/fatal.cpp. The engine ends the process on
// "quit"/"exit" and on its fatal errors; under libFuzzer an exit() inside
// the target is reported as a crash and ends the whole campaign. Here both
// functions flush like the real ones and unwind to the fuzz target, which
// decides whether that end was expected for its input. Unwinding (not
// longjmp) runs the destructors of the loader's strings and vectors, so a
// fatal end leaves no memory behind that the leak checker would report.
#include <cstdio>

#include "base/fatal.h"
#include "fuzz_support.h"

void fatalExit() {
    fflush(stdout);
    throw EngineExit{1};
}

void normalExit() {
    fflush(stdout);
    throw EngineExit{0};
}
