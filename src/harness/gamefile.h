// Game files under games/: an optional position section and moves.
#pragma once
#include <cstdio>

#include "base/types.h"

// Longest game-file name accepted after the folder prefix.
constexpr int MAX_GAME_NAME = 200;
// Longest line of a game file, without its line end.
constexpr int GAME_LINE_CHARS = 255;
extern const char* const gamesFolder;

// Loads the game; true when every line of the file was read and every
// placement and move taken. Otherwise the reasons have been printed,
// followed by "Game not loaded", and the board holds the initial position.
bool loadGame(const char* name);

// What readGameLine found.
enum : int {
    GAME_LINE_READ = 0,
    GAME_LINE_END = 1,         // no more lines
    GAME_LINE_TOO_LONG = 2,    // more than GAME_LINE_CHARS characters
    GAME_LINE_NOT_TEXT = 3,    // control bytes (a binary file)
    GAME_LINE_UNREADABLE = 4,  // the read failed
};
// The next line that is not a comment into buffer (GAME_LINE_CHARS + 1
// bytes), without its line end. A comment line ('%' as its first character
// other than blanks) is skipped whatever its length or bytes; any other
// line is read whole and refused, not cut, when it is too long.
int readGameLine(FILE* file, char* buffer);
// Places one piece from "wKe1", "we2", "bPe7"; false when refused.
bool parsePlacement(const char* text);
// Whether an en-passant square fits the board: the side to move's target
// square on the sixth rank (third for Black) with the enemy pawn that just
// passed it. Whether castling on one wing fits: king and rook at home.
bool plausibleEnPassant(Square s);
bool plausibleCastling(uint8_t c, bool shortSide);

// The check a position set up piece by piece must pass before anything is
// played or searched from it (game files, and any other way of setting up
// a board): one king a side, no pawn on the first or eighth rank, no more
// promoted pieces than missing pawns, the side not to move not in check,
// at most two checkers on the side to move, and the en-passant square and
// castling rights of the current ply fitting the board. nullptr when the
// position passes, else the reason as a text to follow "ERROR: ".
const char* impossiblePosition();
// Sets up the position of a position section given as text (its three
// lines), checked and reported as in a game file, except that an en-passant
// square or castling right the board cannot have is reported and dropped
// instead of refusing the section; false when the section is refused (the
// board then holds what was placed before).
bool loadPositionSection(const char* text);
