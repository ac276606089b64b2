// Running the real engine binary from GoogleTest tests, transcript style.
//
// Every run gets a fresh mkdtemp folder under the system temp dir as its
// working folder (the engine reads and writes random.tab and reads games/
// there). The folder is removed after the run unless the environment
// variable VORNESK_KEEP_TMP is set; its regular files are copied into the
// result first, so tests can still look at what the engine left behind.
//
// Masking (maskVarying) replaces exactly these things that change from run
// to run, each only inside a line of its exact output form. A "line" here is
// a piece of output ended by '\n' or '\r' (the progress pieces
// "%s (%2d/%2d)\r" share a text line with the thinking line that follows
// them, so each piece is examined on its own):
//   separator  "====================[ 0.07 ]===================="
//          ->  "====================[ T ]===================="
//   thinking   " 3  0.100      0.05s  4711  e2-e4  ..."
//          ->  " 3  0.100         Ts  4711  e2-e4  ..."
//              (the 8-wide seconds field always becomes 7 blanks and "T")
//   statistics "12 nodes (int:3, leaf:4, quies:5), 98765 n/s"
//          ->  "12 nodes (int:3, leaf:4, quies:5), N n/s"
// After "xboard" the separator and the statistics come as comment lines
// ("# " before them) and are masked the same way, and two more forms hold a
// time:
//   thinking   "3 100 5 4711 e2e4 e7e5 g1f3"  ->  "3 100 T 4711 e2e4 e7e5 g1f3"
//   stat01     "stat01: 12 4711 3 17 20 e2e4" ->  "stat01: T 4711 3 17 20 e2e4"
// A line that only resembles one of these forms (another width, another
// number of decimals, extra text) is left as it is, so format faults show.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Clock value handed to the engine's own key generator to make the fixed
// random.tab that runs get by default.
constexpr uint32_t FIXED_KEY_SEED = 20261222;
constexpr size_t KEY_FILE_SIZE = 14800;

// Input written once the engine has shown that it reached a chosen point:
// when its raw output holds `after` (looked for past where the previous
// step's text was found), `send` is written. A test thus feeds lines at
// chosen moments of a search and decides from what the engine did.
struct InputStep {
    std::string after;  // "" : at once
    std::string send;
};

struct EngineRun {
    std::vector<std::string> args;                 // argv[1..]
    std::string input;                             // fed to stdin first
    std::vector<InputStep> steps;                  // then these in turn; stdin is closed
                                                   // after the last (never, while one waits)
    bool keepInputOpen = false;                    // true: stdin is never closed, the engine
                                                   // must end by itself (or time out)
    std::map<std::string, std::string> gameFiles;  // name -> text, written as games/<name>
    bool fixedKeys = true;                         // put fixedKeyFile() in as random.tab;
                                                   // false: the folder has no random.tab
    std::map<std::string, std::string> files;      // further files (relative path -> bytes),
                                                   // written last, so "random.tab" here wins
    std::string binary;                            // empty: defaultEngineBinary()
    double timeoutSeconds = 120;                   // then the process group is killed
};

struct EngineResult {
    bool started = false;     // false: setup or exec failed, see error
    std::string error;        // what went wrong before the engine ran
    std::string rawOutput;    // stdout exactly as written
    std::string output;       // maskVarying(rawOutput)
    std::string errorOutput;  // stderr (the engine writes nothing there)
    bool exited = false;      // ended through exit/return
    int exitCode = -1;        // valid when exited
    int termSignal = 0;       // signal that ended it, when not exited
    bool timedOut = false;    // killed by us after timeoutSeconds
    std::string workDir;      // the working folder (exists only when kept)
    bool workDirKept = false;
    std::map<std::string, std::string> workFiles;  // regular files left in the working
                                                   // folder, relative path -> bytes
};

struct TranscriptCase {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string expected;  // the whole masked stdout
    std::map<std::string, std::string> gameFiles = {};
    bool fixedKeys = true;
};

// VORNESK_BINARY_DIR "/vornesk".
std::string defaultEngineBinary();
// True when the default engine binary exists and is executable.
bool engineBinaryAvailable();

// The 14,800 bytes of random.tab written by the engine library's
// writeKeyFile after generateKeyTables(FIXED_KEY_SEED). The library's
// global key tables are saved before and restored after, so in-process
// tests see them unchanged. Empty if the library could not write the file.
std::string makeFixedKeyFile();
// makeFixedKeyFile(), made once per test process.
const std::string& fixedKeyFile();

EngineResult runEngine(const EngineRun& run);

std::string maskVarying(const std::string& text);

// Splits at '\n'; the '\n' is dropped, '\r' stays inside the line. A final
// piece without '\n' is a line too; "" gives no lines.
std::vector<std::string> splitLines(const std::string& text);

// A line made visible for failure messages: '\r' as "⏎", tab as "→",
// trailing blanks as "·", other control bytes as "\xNN".
std::string visibleLine(const std::string& line);

// Text as C++ string literal pieces, one per output line, ready to paste
// into an expected transcript.
std::string cppLiteral(const std::string& text);

// "" when expected == actual; otherwise a readable report: the first
// differing line of each side with a few lines of context, whether a side
// ends early or lacks its final '\n', then the full actual text as C++
// literals.
std::string describeMismatch(const std::string& expected, const std::string& actual);

// Every entry of wanted equals a whole line of output (splitLines), in this
// order, other lines may lie between them.
::testing::AssertionResult containsInOrder(const std::string& output, const std::vector<std::string>& wanted);

// Non-fatal gtest failures; return whether everything matched. Failures
// point at this file; EXPECT_TRUE(containsInOrder(...)) points at the caller.
bool expectContainsInOrder(const std::string& output, const std::vector<std::string>& wanted);
// Checks that the run started, did not time out, exited with code 0 and
// wrote nothing to stderr (the engine never does; sanitizers do).
bool expectCleanExit(const EngineResult& result);
// Runs the case (with fixedKeys and gameFiles as given), expects a clean exit
// and compares the masked output with expected exactly.
bool expectTranscript(const TranscriptCase& tc);
