// Test searches: one position, or every position of one colour of a game.
#pragma once
#include <cstdint>

void runSingleSearch(uint8_t color, int16_t depth);
void runTestGame(uint16_t moveNumber, uint8_t color, int16_t depth);
