// Prints a stretch of the game record as numbered move pairs.
#pragma once
#include <cstdint>

void printGameRecord(int16_t first, int16_t last);
