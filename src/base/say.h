// Whole lines the engine says to its user (refusals, warnings, what a
// search found). They are printed to standard output, unless a front end
// that keeps standard output for itself takes them with a listener.
#pragma once
#include <cstdarg>
#include <string>

// Says one line: the text and a line end. The text may itself hold line
// ends (a listener gets it whole, without the final one).
__attribute__((format(printf, 1, 2))) void say(const char* format, ...);

using SayListener = void (*)(const char* text);
// Installs the listener (nullptr: standard output again); returns the one
// before it.
SayListener setSayListener(SayListener listener);

// The text a printf format makes of its arguments, however long.
std::string formatText(const char* format, va_list args);
