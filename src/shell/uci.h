// The UCI dialogue: the same engine, settings and table research for the
// clients that speak UCI. It opens when the first command line is "uci".
#pragma once
#include <cstdint>
#include <string>

// Answers the "uci" already read and runs the dialogue until "quit" or the
// end of input; returns the exit status.
int uciMain();

// For the fuzz target and tests that drive the dialogue in-process: the
// answer to "uci" is written to the given file descriptor, and so is every
// later answer; the Hash option goes no higher than hashLimitMb.
void uciBegin(int outputFd, int64_t hashLimitMb);
// One command line; false after "quit". Without the input reader a search
// runs to its own end in the calling thread ("go infinite" too: nothing
// could stop it, so it is not kept waiting for "stop").
bool uciCommand(const char* line);

// The three lines of a game file's position section for the placement,
// side to move, castling and en-passant fields of a FEN (each colour's
// pieces in FEN order: rank 8 to rank 1, a to h); the move counters, when
// present, must be numbers and are not used. False when the text is not a
// FEN, with the reason in error.
bool fenToPositionSection(const std::string& fen, std::string& section, std::string& error);
