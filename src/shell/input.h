// Standard input read on a thread of its own, so that a protocol can take
// commands while a search runs. The loops take whole lines from it in the
// order they came; the search only ever sees the end-of-input flag.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The longest line any loop takes (a UCI position with a whole game's
// moves fits many times over). Bytes beyond it are not kept: the line is
// marked too long and the loops refuse it as a whole.
constexpr size_t MAX_INPUT_LINE = 65536;

// One line as it came, without its line end. A NUL byte inside it is kept
// as a blank, so that nothing of the line hides behind it and the next
// line stays a line of its own.
struct InputLine {
    std::string text;
    bool tooLong = false;  // more than MAX_INPUT_LINE bytes before its end
};

// Starts the reader thread (once; the engine proper does this, tools and
// fuzz targets that call the loops directly read stdin without it).
void startInputReader();
// Whether the reader thread runs.
bool inputReaderRunning();
// The next whole line; false at end of input once every line has been
// taken. Waits for a line. Without the reader thread it reads stdin itself.
bool readInputLine(InputLine& line);
// Blank lines at the start are dropped; then true when the first word of
// the first line is word, and that line is taken. Otherwise the line stays
// for readInputLine. False at end of input.
bool firstLineIs(const char* word);
// True once standard input has ended, whatever lines still wait: no
// command can come any more, so a running search has no one to answer.
bool inputEnded();
// True when standard input has ended and every line has been taken.
bool inputExhausted();
// While set, every line the reader takes is first offered to the handler,
// on the reader thread, whatever lines already wait; a line it accepts
// (returns true) is not queued. Setting a handler also offers it the
// lines already queued, in order; those it accepts leave the queue.
void setLineInterceptor(bool (*handler)(const InputLine& line));
