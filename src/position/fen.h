// FEN positions: the UCI dialogue, the perft tool, the game converter and
// the tests read them all here, with the set-up's one set of rules.
#pragma once
#include <string>

#include "position/setup.h"

// The three lines of a position section for the placement, side to move,
// castling and en-passant fields of a FEN (each colour's pieces in FEN
// order: rank 8 to rank 1, a to h); the move counters, when present, must
// be numbers and are not used. False when the text is not a FEN, with the
// reason in error.
bool fenToSection(const std::string& fen, std::string lines[3], std::string& error);
// Resets the board and sets the FEN position up at ply 0 as a position
// section is (setUpSection). False when the text is not a FEN (the reason
// in error) or when the position is refused (error empty: the set-up has
// said why).
bool setUpFen(const std::string& fen, SetupRules rules, std::string& error);
