// Leaf count of the position on the board, depth plies down, with the
// engine's generator and make/unmake; the last ply is counted without
// making its moves. Depth must be at least 1.
#pragma once
#include <cstdint>

uint64_t perft(int depth);
