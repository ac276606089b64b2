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
