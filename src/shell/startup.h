// Start-up: the banner, the version and the entry point (the fixed
// initialisation order is harness/init.h).
#pragma once
#include <cstdint>

#define VORNESK_VERSION "1.1wb QZ"

// Prints the banner; ends by running the start-up initialisation.
void printBanner();
// The whole program: returns the exit status.
int vorneskMain(int argc, char** argv);
