// FEN positions for the tools and tests (the engine itself reads only its
// game files): placement, side, castling, en passant; counters optional.
#pragma once
#include <string>

// Resets the board (which prints the reset's empty line) and sets up the
// position at ply 0; false for text it cannot read.
bool setUpFen(const std::string& fen);
