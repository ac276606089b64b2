// The one way the engine ends after an unrecoverable error.
#pragma once

// Ends the process with status 1 after its message has been printed.
[[noreturn]] void fatalExit();
// Ends the process normally (status 0), e.g. on "quit".
[[noreturn]] void normalExit();
