/*
 * Formats a printf-style line and passes it to one process-wide listener, or to standard output
 * when none is set.
 */
#include "base/say.h"

#include <cstdarg>
#include <cstdio>
#include <string>

static SayListener sayListener = nullptr;

std::string formatText(const char* format, va_list args) {
    va_list again;
    // Measuring uses up args, so the second pass that writes the text needs its own copy.
    va_copy(again, args);
    const int n = vsnprintf(nullptr, 0, format, args);
    std::string text(n > 0 ? (size_t)n : 0, '\0');
    vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = formatText(format, args);
    va_end(args);
    if (sayListener)
        sayListener(text.c_str());
    else
        printf("%s\n", text.c_str());
}

SayListener setSayListener(SayListener listener) {
    const SayListener before = sayListener;
    sayListener = listener;
    return before;
}
