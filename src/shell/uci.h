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
// later answer; the Hash option's default goes no higher than hashLimitMb.
void uciBegin(int outputFd, int64_t hashLimitMb);
// One command line; false after "quit". Without the input reader a search
// runs to its own end in the calling thread ("go infinite" too: nothing
// could stop it, so it is not kept waiting for "stop").
bool uciCommand(const char* line);

// The dialogue's output: whole lines, each with one write under one lock
// (the reader thread answers "isready" while the main thread reports a
// search).
void uciSendLine(const std::string& text);
__attribute__((format(printf, 1, 2))) void uciSend(const char* format, ...);
