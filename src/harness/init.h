// The fixed initialisation order of every global table, for the engine and
// for the tools, tests, benchmarks and fuzz targets that need nothing else
// of its start-up.
#pragma once
#include <cstdint>

// Fills every global table in the fixed order (keys and random.tab first).
void startupInit();
// The same for tools and tests: keys from a fixed seed, no random.tab.
void startupInitFixedKeys(uint32_t seedTime);
