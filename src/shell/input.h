// Standard input read on a thread of its own, so that a protocol can take
// commands while a search runs. The loops take whole lines from it in the
// order they came; the search only ever sees the end-of-input flag.
#pragma once
#include <cstdint>

// Starts the reader thread (once; the engine proper does this, tools and
// fuzz targets that call the loops directly read stdin without it).
void startInputReader();
// Whether the reader thread runs.
bool inputReaderRunning();
// The next line into buffer, exactly as fgets(buffer, size, stdin) would
// give it (a line longer than size - 1 bytes arrives in pieces); false at
// end of input once every line has been taken. Waits for a line.
bool readInputLine(char* buffer, int size);
// Blank lines at the start are dropped; then true when the first word of
// the first line is word, and that line is taken. Otherwise the line stays
// for readInputLine. False at end of input.
bool firstLineIs(const char* word);
// True when standard input has ended and every line has been taken: no
// command can come any more, so a running search has no one to answer.
bool inputExhausted();
// While set, every line the reader takes while no other line waits is
// first offered to the handler, on the reader thread; a line it accepts
// (returns true) is not queued. Setting a handler also offers it the
// lines already queued, in order, up to the first it does not accept.
void setLineInterceptor(bool (*handler)(const char* line));
