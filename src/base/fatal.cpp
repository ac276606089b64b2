/*
 * Ends the process with a fixed status after flushing standard output.
 */
#include "base/fatal.h"

#include <cstdio>
#include <cstdlib>

void fatalExit() {
    fflush(stdout);
    exit(1);
}

void normalExit() {
    fflush(stdout);
    exit(0);
}
