// Start-up: banner, the fixed initialisation order, and the entry point.
#pragma once
#include <cstdint>

#define VORNESK_VERSION "1.1wb QZ"

// Fills every global table in the fixed order (keys and random.tab first).
void startupInit();
// The same for tools and tests: keys from a fixed seed, no random.tab.
void startupInitFixedKeys(uint32_t seedTime);
// Prints the banner; ends by running the start-up initialisation.
void printBanner();
// The whole program: returns the exit status.
int vorneskMain(int argc, char** argv);
