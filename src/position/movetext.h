// The engine's seven-character move text, e.g. " e2-e4 ", "  0-0  ".
#pragma once
#include "base/types.h"

extern char pieceLetters[256];

void buildPieceLetters();
// Text of a move of the side to move in the current position (8 bytes
// with the terminator). The engine's own castling reads "  0-0  " or
// " 0-0-0 ", the other side's by the king's squares.
void formatMove(const Move& move, char* out);
// The record text of ply i, as formatMove gave it when makeMove recorded
// the move there (0 <= i < MAX_GAME_PLY; empty for a ply never played).
const char* recordText(int i);
// The text for the protocol's "move" line: as formatMove, but a promotion
// names its piece by a lower-case letter in the seventh place, so that the
// GUI promotes to the same piece.
void formatMoveForGui(const Move& move, char* out);
// Coordinate notation as the protocols' strict clients read it: from- and
// to-square, castling as the king's move ("e1g1"), a promotion's piece as
// a lower-case letter ("e7e8q"). At most 5 characters plus the terminator.
void formatMoveCoordinate(const Move& move, char* out);
