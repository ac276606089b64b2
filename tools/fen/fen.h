// FEN positions for the tools and tests (the engine itself reads only its
// game files): placement, side, castling, en passant; counters optional.
#pragma once
#include <string>

// Resets the board (which prints the reset's empty line) and sets up the
// position at ply 0; false for text it cannot read and for a board
// without exactly one king each.
// Castling rights without king and rook at home and an en-passant square
// that no pawn has just passed are dropped.
bool setUpFen(const std::string& fen);
// True when the side to move could take the other king: a tree searched
// from there would make a king capture.
bool sideNotToMoveInCheck();
