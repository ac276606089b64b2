// Game files under games/: an optional position section and moves.
#pragma once
#include <cstdio>

#include "position/types.h"

// Longest game-file name accepted after the folder prefix.
constexpr int MAX_GAME_NAME = 200;
extern const char* const gamesFolder;

void loadGame(const char* name);
// Next line that is not a comment, without its line end; 1 at end of file.
int readGameLine(FILE* file, char* buffer);
// Places one piece from "wKe1", "we2", "bPe7"; false when refused.
bool parsePlacement(const char* text);
// Whether an en-passant square fits the board: the side to move's target
// square on the sixth rank (third for Black) with the enemy pawn that just
// passed it. Whether castling on one wing fits: king and rook at home.
bool plausibleEnPassant(Square s);
bool plausibleCastling(uint8_t c, bool shortSide);
// Sets up the position of a position section given as text (its three
// lines), checked and reported exactly as in a game file; false when the
// section is refused (the board then holds what was placed before).
bool loadPositionSection(const char* text);
