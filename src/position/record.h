// A stretch of the game record as numbered move pairs.
#pragma once
#include <cstdint>
#include <string>

// The text, eight half-moves a line, ending in a line end.
std::string gameRecordText(int16_t first, int16_t last);
void printGameRecord(int16_t first, int16_t last);
