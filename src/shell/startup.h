// Start-up: banner, the fixed initialisation order, and the entry point.
#pragma once

#define VORNESK_VERSION "1.1wb QZ"

// Fills every global table in the fixed order (keys and random.tab first).
void startupInit();
// Prints the banner; ends by running the start-up initialisation.
void printBanner();
// The whole program: returns the exit status.
int vorneskMain(int argc, char** argv);
