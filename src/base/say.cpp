#include "base/say.h"

#include <cstdarg>
#include <cstdio>

static SayListener sayListener = nullptr;

void say(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (sayListener)
        sayListener(text);
    else
        printf("%s\n", text);
}

SayListener setSayListener(SayListener listener) {
    const SayListener before = sayListener;
    sayListener = listener;
    return before;
}
