// The research harness through the real binary: the command line and its
// reports, every option error, the single test search and the test run over
// a loaded game with its move numbers. Searches are kept at depth 1 or 2.

#include "engine_run.h"
#include "startup_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string BANNER = startup_text::BANNER + startup_text::READING + startup_text::RESET_LINE;
const std::string LOADED = "\nGame loaded\n";  // "-file" resets the board again

std::string defaultsReport(int transpo, int ref, int bits, int twoLevel, int ttValue, int ttMove, int timeStamp,
                           int useFlag) {
    return "Choosing default transpo " + std::to_string(transpo) + "\n" + "Choosing default ref " +
           std::to_string(ref) + "\n" + "Choosing default nrTtBits " + std::to_string(bits) + "\n" +
           "Choosing default twoLevelTable " + std::to_string(twoLevel) + "\n" + "Choosing default ttValue " +
           std::to_string(ttValue) + "\n" + "Choosing default ttMove " + std::to_string(ttMove) + "\n" +
           "Choosing default timeStamp " + std::to_string(timeStamp) + "\n" + "Choosing default useFlag " +
           std::to_string(useFlag) + "\n";
}
const std::string DEFAULTS = defaultsReport(1, 1, 149, 1, 1, 1, 1, 1);
using startup_text::EXIT_LINES;
using startup_text::HELP_AND_PROMPT;
using startup_text::SETTINGS;
using startup_text::TABLE;

std::string testSettings(int depth, const char* colour, int nodes) {
    return "\n"
           "Test settings\n"
           "-------------\n"
           "search with depth            : " +
           std::to_string(depth) + "\n" + "search with color            : " + colour + "\n" +
           "search with max. number nodes: " + std::to_string(nodes) + "\n" +
           "----------------------------------------------------------------\n";
}

// A ten-ply game from the initial position; it ends with White to move.
const std::string TEN_PLIES = "1.e2e4 e7e5 2.g1f3 b8c6 3.f1c4 f8c5 4.c2c3 g8f6 5.d2d4 e5d4\n";

std::string shippedGame(const std::string& name) {
    std::ifstream in(std::string(VORNESK_SOURCE_DIR) + "/games/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct RunCase {
    const char* name;
    std::vector<std::string> args;
    std::string expected;  // the whole masked output
    int exitCode;
    std::map<std::string, std::string> gameFiles = {};
};

void expectRun(const RunCase& c) {
    SCOPED_TRACE(c.name);
    EngineRun run;
    run.args = c.args;
    run.gameFiles = c.gameFiles;
    EngineResult r = runEngine(run);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.errorOutput, "");
    EXPECT_EQ(describeMismatch(c.expected, r.output), "");
}

// The lines of a test run that tell what it did.
std::vector<std::string> runEvents(const std::string& output) {
    std::vector<std::string> out;
    for (const std::string& line : splitLines(output))
        for (const char* prefix :
             {"Calculating move ", "My move: ", "Forward: ", "Stop: ", "Undoing ", "ERROR", "Game "})
            if (line.compare(0, std::strlen(prefix), prefix) == 0) {
                out.push_back(line);
                break;
            }
    return out;
}

#define REQUIRE_ENGINE() \
    if (!engineBinaryAvailable()) GTEST_SKIP() << defaultEngineBinary() << " is not built"

// ------------------------------------------------------------ reports

// Protocol mode with no input: the eight "Choosing default" lines and the
// settings report show the values in force after parsing, and the table is
// allocated only when it is used.
TEST(HarnessReports, ReportsShowTheSettingsInForce) {
    REQUIRE_ENGINE();
    const std::string end = HELP_AND_PROMPT + EXIT_LINES;
    const TranscriptCase cases[] = {
        {"no arguments", {}, "", BANNER + DEFAULTS + SETTINGS + TABLE + end},
        {"-transpos 0: no table, no table report",
         {"-transpos", "0"},
         "",
         BANNER + defaultsReport(0, 1, 149, 1, 1, 1, 1, 1) +
             "\nSettings\n--------\nRefutation table   : True\nTransposition table: False\n" + end},
        {"-scheme switches the table back on",
         {"-transpos", "0", "-scheme", "old"},
         "",
         BANNER + DEFAULTS +
             "\nSettings\n--------\nRefutation table   : True\nTransposition table: True\n"
             "\nClearing entries with age 361 ply\nKeepmethod   : Old\nTwoLevelTable: True\nUseTtValue   : True\n"
             "UseTtMove    : True\nuseFlag      : True\ntimeStamp    : True\n" +
             TABLE + end},
        {"every flag off, another age and scheme",
         {"-refs", "0", "-ttValue", "0", "-ttMove", "0", "-timeStamp", "0", "-flag", "0", "-keepPly", "20", "-scheme",
          "bigAll"},
         "",
         BANNER + defaultsReport(1, 0, 149, 1, 0, 0, 0, 0) +
             "\nSettings\n--------\nRefutation table   : False\nTransposition table: True\n"
             "\nClearing entries with age 21 ply\nKeepmethod   : BigAll\nTwoLevelTable: True\nUseTtValue   : False\n"
             "UseTtMove    : False\nuseFlag      : False\ntimeStamp    : False\n" +
             TABLE + end},
        {"one level of 2^10 entries, scheme deep",
         {"-table", "1", "-ttBits", "10", "-scheme", "deep"},
         "",
         BANNER + defaultsReport(1, 1, 10, 0, 1, 1, 1, 1) +
             "\nSettings\n--------\nRefutation table   : True\nTransposition table: True\n"
             "\nClearing entries with age 361 ply\nKeepmethod   : Deep\nTwoLevelTable: False\nUseTtValue   : True\n"
             "UseTtMove    : True\nuseFlag      : True\ntimeStamp    : True\n"
             "Initializing transposition table (1024 entries * 20) --> 20480 bytes\n" +
             end},
        {"two levels of 2^20 entries in all, scheme big1",
         {"-ttBits", "20", "-table", "2", "-scheme", "big1"},
         "",
         BANNER + defaultsReport(1, 1, 20, 1, 1, 1, 1, 1) +
             "\nSettings\n--------\nRefutation table   : True\nTransposition table: True\n"
             "\nClearing entries with age 361 ply\nKeepmethod   : Big1\nTwoLevelTable: True\nUseTtValue   : True\n"
             "UseTtMove    : True\nuseFlag      : True\ntimeStamp    : True\n"
             "Initializing transposition table (1048576 entries * 20) --> 20971520 bytes\n" +
             end},
        {"a later option wins",
         {"-refs", "0", "-transpos", "0", "-transpos", "1", "-scheme", "new"},
         "",
         BANNER + defaultsReport(1, 0, 149, 1, 1, 1, 1, 1) +
             "\nSettings\n--------\nRefutation table   : False\nTransposition table: True\n"
             "\nClearing entries with age 361 ply\nKeepmethod   : New\nTwoLevelTable: True\nUseTtValue   : True\n"
             "UseTtMove    : True\nuseFlag      : True\ntimeStamp    : True\n" +
             TABLE + end},
        {"the smallest table: 2^7 entries on one level",
         {"-ttBits", "7", "-table", "1"},
         "",
         BANNER + defaultsReport(1, 1, 7, 0, 1, 1, 1, 1) +
             "\nSettings\n--------\nRefutation table   : True\nTransposition table: True\n"
             "\nClearing entries with age 361 ply\nKeepmethod   : New\nTwoLevelTable: False\nUseTtValue   : True\n"
             "UseTtMove    : True\nuseFlag      : True\ntimeStamp    : True\n"
             "Initializing transposition table (128 entries * 20) --> 2560 bytes\n" +
             end},
    };
    for (const TranscriptCase& tc : cases) expectTranscript(tc);
}

// Below the minimum the table is still announced and allocated, then the
// engine ends: two levels halve 2^6 (and 2^7) entries below 2^7.
TEST(HarnessReports, TooFewTableBitsEndTheEngineAfterTheTableMessage) {
    REQUIRE_ENGINE();
    const std::string settings = SETTINGS;
    const RunCase cases[] = {
        {"-ttBits 6",
         {"-ttBits", "6"},
         BANNER + defaultsReport(1, 1, 6, 1, 1, 1, 1, 1) + settings +
             "Initializing transposition table (64 entries * 20) --> 1280 bytes\n"
             "\n"
             "ERROR: nrTtBits must be at least 8.\n",
         1},
        {"-ttBits 7 on two levels",
         {"-ttBits", "7"},
         BANNER + defaultsReport(1, 1, 7, 1, 1, 1, 1, 1) + settings +
             "Initializing transposition table (128 entries * 20) --> 2560 bytes\n"
             "\n"
             "ERROR: nrTtBits must be at least 8.\n",
         1},
        {"-ttBits 6 in test mode: the test never starts",
         {"-ttBits", "6", "-depth", "1", "-color", "white"},
         BANNER + defaultsReport(1, 1, 6, 1, 1, 1, 1, 1) + settings +
             "Initializing transposition table (64 entries * 20) --> 1280 bytes\n"
             "\n"
             "ERROR: nrTtBits must be at least 8.\n",
         1},
        {"-ttBits 6 without a table: no test at all",
         {"-ttBits", "6", "-transpos", "0"},
         BANNER + defaultsReport(0, 1, 6, 1, 1, 1, 1, 1) +
             "\nSettings\n--------\nRefutation table   : True\nTransposition table: False\n" + HELP_AND_PROMPT +
             EXIT_LINES,
         0},
    };
    for (const RunCase& c : cases) expectRun(c);
}

// ------------------------------------------------------------ option errors

// Every error prints its message right after the start-up output and ends
// the engine with status 1: no reports, no table, no exit statistics.
TEST(HarnessOptions, EveryOptionErrorEndsWithItsMessageAndStatusOne) {
    REQUIRE_ENGINE();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string schemeWords =
        "ERROR: 'new', 'old', 'deep', 'big1', 'bigAll', 'depthAge', 'twoTier' or 'depthAgeBound' expected after "
        "'-scheme'\n";
    const Case cases[] = {
        {{"-test"}, "ERROR: move number expected after '-test'\n"},
        {{"-test", "-3"}, "ERROR: move number expected after '-test'\n"},
        {{"-color"}, "ERROR: color expected after '-color'\n"},
        {{"-color", "-white"}, "ERROR: color expected after '-color'\n"},
        {{"-color", "White"}, "ERROR: 'white' or 'black' expected after '-color'\n"},
        {{"-color", "red"}, "ERROR: 'white' or 'black' expected after '-color'\n"},
        {{"-depth"}, "ERROR: ply number expected after '-depth'\n"},
        {{"-depth", "-4"}, "ERROR: ply number expected after '-depth'\n"},
        {{"-nodes"}, "ERROR: node number expected after '-nodes'\n"},
        {{"-nodes", "-1"}, "ERROR: node number expected after '-nodes'\n"},
        {{"-transpos"}, "ERROR: 0 or 1 expected after '-transpos'\n"},
        {{"-transpos", "2"}, "ERROR: 0 or 1 expected after '-transpos'\n"},
        {{"-transpos", "10"}, "ERROR: 0 or 1 expected after '-transpos'\n"},
        {{"-transpos", "-"}, "ERROR: 0 or 1 expected after '-transpos'\n"},
        {{"-refs", "9"}, "ERROR: 0 or 1 expected after '-refs'\n"},
        {{"-refs"}, "ERROR: 0 or 1 expected after '-refs'\n"},
        {{"-ttBits"}, "ERROR: number of bits expected after '-ttBits'\n"},
        {{"-ttBits", "-20"}, "ERROR: number of bits expected after '-ttBits'\n"},
        {{"-keepPly"}, "ERROR: number expected after '-keepPly'\n"},
        {{"-keepPly", "-1"}, "ERROR: number expected after '-keepPly'\n"},
        {{"-scheme"}, "ERROR: string expected after '-scheme'\n"},
        {{"-scheme", "-old"}, "ERROR: string expected after '-scheme'\n"},
        {{"-scheme", "Old"}, schemeWords},
        {{"-scheme", "bigall"}, schemeWords},
        {{"-table"}, "ERROR: string expected after '-table'\n"},
        {{"-table", "-2"}, "ERROR: string expected after '-table'\n"},
        {{"-table", "3"}, "ERROR: '1' or '2' expected after '-table'\n"},
        {{"-table", "one"}, "ERROR: '1' or '2' expected after '-table'\n"},
        {{"-debugDepth"}, "ERROR: number expected after '-debugDepth'\n"},
        {{"-debugDepth", "-2"}, "ERROR: number expected after '-debugDepth'\n"},
        {{"-ttValue", "2"}, "ERROR: 0 or 1 expected after '-ttValue'\n"},
        {{"-ttValue"}, "ERROR: 0 or 1 expected after '-ttValue'\n"},
        {{"-ttMove", "5"}, "ERROR: 0 or 1 expected after '-ttMove'\n"},
        {{"-ttMove", "01"}, "ERROR: 0 or 1 expected after '-ttMove'\n"},
        {{"-timeStamp", "3"}, "ERROR: 0 or 1 expected after '-timeStamp'\n"},
        {{"-timeStamp"}, "ERROR: 0 or 1 expected after '-timeStamp'\n"},
        {{"-flag", "7"}, "ERROR: 0 or 1 expected after '-flag'\n"},
        {{"-flag"}, "ERROR: 0 or 1 expected after '-flag'\n"},
        {{"-Depth", "3"}, "ERROR: unknown argument '-Depth'\n"},
        {{"depth", "3"}, "ERROR: unknown argument 'depth'\n"},
        {{"-refs", "1", "-ttMove"}, "ERROR: 0 or 1 expected after '-ttMove'\n"},
        // Options are applied one after the other: the test option before the
        // bad one has switched to test mode, but nothing runs.
        {{"-depth", "3", "-color", "white", "-scheme", "none"}, schemeWords},
        // Arguments go in pairs: a third word stands where an option belongs.
        {{"-ttBits", "12", "4"}, "ERROR: unknown argument '4'\n"},
        // Values the engine cannot honour are refused, not wrapped or read
        // as 0: depths past the root driver's 30 plies (128 and 256 used to
        // become a move searched by nothing), 16-bit move numbers, ages and
        // trace depths, 31-bit node budgets, and words that are no number.
        {{"-depth", "31"}, "ERROR: ply number expected after '-depth'\n"},
        {{"-depth", "128"}, "ERROR: ply number expected after '-depth'\n"},
        {{"-depth", "255"}, "ERROR: ply number expected after '-depth'\n"},
        {{"-depth", "256"}, "ERROR: ply number expected after '-depth'\n"},
        {{"-depth", "99999999999999999999"}, "ERROR: ply number expected after '-depth'\n"},
        {{"-depth", "x"}, "ERROR: ply number expected after '-depth'\n"},
        {{"-depth", "5x"}, "ERROR: ply number expected after '-depth'\n"},
        {{"-depth", ""}, "ERROR: ply number expected after '-depth'\n"},
        {{"-depth", " 5"}, "ERROR: ply number expected after '-depth'\n"},
        {{"-test", "65536"}, "ERROR: move number expected after '-test'\n"},
        {{"-test", "65537"}, "ERROR: move number expected after '-test'\n"},
        {{"-test", "one"}, "ERROR: move number expected after '-test'\n"},
        {{"-keepPly", "65536"}, "ERROR: number expected after '-keepPly'\n"},
        {{"-keepPly", "4294967297"}, "ERROR: number expected after '-keepPly'\n"},
        {{"-keepPly", "ten"}, "ERROR: number expected after '-keepPly'\n"},
        {{"-nodes", "2147483648"}, "ERROR: node number expected after '-nodes'\n"},
        {{"-nodes", "4294967295"}, "ERROR: node number expected after '-nodes'\n"},
        {{"-nodes", "1e6"}, "ERROR: node number expected after '-nodes'\n"},
        {{"-debugDepth", "65536"}, "ERROR: number expected after '-debugDepth'\n"},
        {{"-debugDepth", "2.5"}, "ERROR: number expected after '-debugDepth'\n"},
        // A letter is no flag: read as 0 it would switch the setting off.
        {{"-transpos", "y"}, "ERROR: 0 or 1 expected after '-transpos'\n"},
        {{"-refs", "x"}, "ERROR: 0 or 1 expected after '-refs'\n"},
        {{"-ttValue", "n"}, "ERROR: 0 or 1 expected after '-ttValue'\n"},
        {{"-ttMove", "a"}, "ERROR: 0 or 1 expected after '-ttMove'\n"},
        {{"-flag", "F"}, "ERROR: 0 or 1 expected after '-flag'\n"},
        {{"-timeStamp", " "}, "ERROR: 0 or 1 expected after '-timeStamp'\n"},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += a + " ";
        expectRun({name.c_str(), c.args, BANNER + c.message, 1});
    }
}

// An error after "-file": the loader has done its work and printed its
// line, then the error ends the run.
TEST(HarnessOptions, ErrorAfterAFileOptionFollowsTheLoaderLine) {
    REQUIRE_ENGINE();
    expectRun({"-file then a bad option",
               {"-file", "ten.game", "-keepPly", "-1"},
               BANNER + LOADED + "ERROR: number expected after '-keepPly'\n",
               1,
               {{"ten.game", TEN_PLIES}}});
}

// ------------------------------------------------------------ game files in test mode

// A test names its game: if that game does not load in every part, the
// test would measure another position, so it ends before any report or
// search with status 1. In protocol mode the dialogue still starts from
// the initial position.
TEST(HarnessOptions, AGameThatDoesNotLoadEndsTheTest) {
    REQUIRE_ENGINE();
    const std::string notLoaded = "Game not loaded\n\n";  // then the board reset's empty line
    const std::string stop = "ERROR: the game file did not load, the test is not run\n";
    const std::map<std::string, std::string> files = {
        {"ten.game", TEN_PLIES},
        {"refused.game", "Ke1 d8\nKe8\nWTM\n"},
        {"illegal.game", "1.e2e4 e7e5 2.e1e3 b8c6\n"},
        {"binary.game", std::string("\x7f"
                                    "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0",
                                    20)},
    };
    const std::string longName(201, 'n');
    const std::vector<std::string> search = {"-depth", "2", "-color", "white"};
    struct Case {
        const char* name;
        std::vector<std::string> args;  // followed by `search`
        std::string loader;             // what the -file options print
    };
    const Case cases[] = {
        {"no such file", {"-file", "nope"}, "ERROR: cannot open file 'games/nope'\n" + notLoaded},
        {"a name that is too long", {"-file", longName}, "ERROR: file name longer than 200 characters\n" + notLoaded},
        {"a refused position",
         {"-file", "refused.game"},
         "\nERROR: a pawn on d8: pawns never stand on the first or eighth rank\n" + notLoaded},
        {"an illegal move", {"-file", "illegal.game"}, "\nERROR: illegal move 'e1-e3'\n" + notLoaded},
        {"a binary file", {"-file", "binary.game"}, "\nERROR: the file holds bytes that are not text\n" + notLoaded},
        {"a test run over a game that did not load",
         {"-file", "illegal.game", "-test", "1"},
         "\nERROR: illegal move 'e1-e3'\n" + notLoaded},
        {"a good game after a failed one",
         {"-file", "nope", "-file", "ten.game"},
         "ERROR: cannot open file 'games/nope'\n" + notLoaded + LOADED},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), search.begin(), search.end());
        expectRun({c.name, args, BANNER + c.loader + stop, 1, files});
    }
    // Protocol mode: the same refusal, and the dialogue from the initial position.
    expectRun({"protocol mode",
               {"-file", "illegal.game"},
               BANNER + "\nERROR: illegal move 'e1-e3'\n" + "Game not loaded\n\n" + DEFAULTS + SETTINGS + TABLE +
                   HELP_AND_PROMPT + EXIT_LINES,
               0,
               files});
}

// ------------------------------------------------------------ single search

// A search for Black where White is to move, and nothing to take back.
const std::string NOT_BLACK_TO_MOVE =
    "ERROR: cannot search for 'BTM': White is to move and no move can be taken back "
    "(without -color the test searches for Black; give -color white)\n";

TEST(HarnessSingleSearch, ColourNotToMoveAndNothingToTakeBack) {
    REQUIRE_ENGINE();
    const std::string head = BANNER + DEFAULTS + SETTINGS + TABLE;
    const RunCase cases[] = {
        {"-depth 4 alone: Black is asked for in the initial position",
         {"-depth", "4"},
         head + "\nChoosing default color BTM\n" + testSettings(4, "BTM", -1) + NOT_BLACK_TO_MOVE,
         1},
        {"-nodes alone: depth 30 without a message",
         {"-nodes", "500"},
         head + "\nChoosing default color BTM\n" + testSettings(30, "BTM", 500) + NOT_BLACK_TO_MOVE,
         1},
        {"-color black alone: default depth 7",
         {"-color", "black"},
         head + "\nChoosing default depth 7\n" + testSettings(7, "BTM", -1) + NOT_BLACK_TO_MOVE,
         1},
        {"-time: its apology, then test mode with both defaults",
         {"-time", "10"},
         BANNER + "Sorry, option '-time' is not yet implemented\n" + DEFAULTS + SETTINGS + TABLE +
             "\nChoosing default depth 7\nChoosing default color BTM\n" + testSettings(7, "BTM", -1) +
             NOT_BLACK_TO_MOVE,
         1},
        {"-test without a game: no starting move exists",
         {"-test", "1", "-color", "white", "-depth", "2"},
         head + "\n" + testSettings(2, "WTM", -1) + "ERROR: Starting move '1' not possible\n",
         1},
        // The largest values that are honoured are taken as they are.
        {"-depth 30, -nodes 2147483647, -keepPly 65535, -debugDepth 0",
         {"-depth", "30", "-nodes", "2147483647", "-keepPly", "65535", "-debugDepth", "0"},
         BANNER + DEFAULTS + std::string(SETTINGS).replace(SETTINGS.find("age 361"), 7, "age 65536") + TABLE +
             "\nChoosing default color BTM\n" + testSettings(30, "BTM", 2147483647) + NOT_BLACK_TO_MOVE,
         1},
        // 2 * 32769 - 2 is 65536, which 16-bit arithmetic made move 1.
        {"-test 32769 does not wrap to the first move of the game",
         {"-file", "ten.game", "-test", "32769", "-color", "white", "-depth", "1"},
         BANNER + LOADED + head.substr(BANNER.size()) + "\n" + testSettings(1, "WTM", -1) +
             "ERROR: Starting move '32769' not possible\n",
         1,
         {{"ten.game", TEN_PLIES}}},
    };
    for (const RunCase& c : cases) expectRun(c);
}

// One search from the initial position for White: the move is reported, not
// played, and the exit statistics follow.
TEST(HarnessSingleSearch, SearchForWhiteInTheInitialPosition) {
    REQUIRE_ENGINE();
    const std::string head = BANNER + DEFAULTS + SETTINGS + TABLE;
    const std::string search =
        "[0 positions remaining in transposition table]\n"
        "\n"
        " 1  0.071         Ts  2  h2-h3                                          1\n"
        " 1 Mate-2999         Ts  3  g2-g4                                          1\n"
        " 1  0.095         Ts  4  g2-g4                                          1\n"
        " 1 Mate-2999         Ts  11  c2-c4                                          1\n"
        " 1  0.108         Ts  12  c2-c4                                          1\n"
        "====================[ T ]====================\n";
    const RunCase cases[] = {
        {"-depth 2 -color white",
         {"-depth", "2", "-color", "white"},
         head + "\n" + testSettings(2, "WTM", -1) + search +
             " 2  0.057         Ts  49  c2-c4   g7-g6                                  2\n"
             "====================[ T ]====================\n"
             "87 nodes (int:23, leaf:64, quies:1), N n/s\n"
             "21 filled ( 0.00%), 86 reads, 0 hits ( 0.00%) 22 writes\n"
             "420 moves in 21 times (20.00)\n"
             "My move:  c2-c4 \n" +
             EXIT_LINES,
         0},
        {"-time with a colour and a depth runs the search",
         {"-time", "5", "-color", "white", "-depth", "1"},
         BANNER + "Sorry, option '-time' is not yet implemented\n" + DEFAULTS + SETTINGS + TABLE + "\n" +
             testSettings(1, "WTM", -1) + search +
             "23 nodes (int:1, leaf:22, quies:0), N n/s\n"
             "1 filled ( 0.00%), 23 reads, 0 hits ( 0.00%) 2 writes\n"
             "20 moves in 1 times (20.00)\n"
             "My move:  c2-c4 \n" +
             EXIT_LINES,
         0},
    };
    for (const RunCase& c : cases) expectRun(c);
}

// A node budget stops the deepening between iterations: depth 3 ends past
// 300 nodes, depth 4 is not started.
TEST(HarnessSingleSearch, NodeBudgetEndsTheDeepening) {
    REQUIRE_ENGINE();
    EngineRun run;
    run.args = {"-nodes", "300", "-color", "white"};
    EngineResult r = runEngine(run);
    expectCleanExit(r);
    EXPECT_TRUE(containsInOrder(
        r.output, {"search with depth            : 30", "search with max. number nodes: 300",
                   " 3  0.105         Ts  186  c2-c4   g7-g6   f2-f4                          3",
                   "====================[ T ]====================", "321 nodes (int:77, leaf:244, quies:20), N n/s",
                   "My move:  c2-c4 "}));
    for (const std::string& line : splitLines(r.output))
        EXPECT_NE(line.compare(0, 3, " 4 "), 0) << "a thinking line of depth 4: " << line;
}

// A loaded game that ends with White to move: a search for Black first takes
// White's last move back; one for White searches the final position.
TEST(HarnessSingleSearch, ColourNotToMoveTakesTheLastMoveBack) {
    REQUIRE_ENGINE();
    struct Case {
        const char* colour;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"black", {"Game loaded", "Undoing last move", "My move:  f6-e4 "}},
        {"white", {"Game loaded", "My move:  c3-d4 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        EngineRun run;
        run.args = {"-file", "ten.game", "-color", c.colour, "-depth", "1"};
        run.gameFiles = {{"ten.game", TEN_PLIES}};
        EngineResult r = runEngine(run);
        expectCleanExit(r);
        EXPECT_EQ(runEvents(r.output), c.events);
    }
}

// ------------------------------------------------------------ test runs

struct TestRunCase {
    const char* name;
    std::string game;  // file name under games/
    std::string text;  // its contents
    std::string moveNumber;
    const char* colour;
    std::vector<std::string> events;
    int exitCode;
};

void expectTestRun(const TestRunCase& c) {
    SCOPED_TRACE(c.name);
    EngineRun run;
    run.args = {"-file", c.game, "-test", c.moveNumber, "-color", c.colour, "-depth", "2"};
    run.gameFiles = {{c.game, c.text}};
    EngineResult r = runEngine(run);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(runEvents(r.output), c.events);
    if (c.exitCode == 0) {
        ASSERT_GE(r.output.size(), EXIT_LINES.size());
        EXPECT_EQ(r.output.substr(r.output.size() - EXIT_LINES.size()), EXIT_LINES);
    }
}

// A record that starts with White (ten plies from the initial position): the
// run goes back to the position of move N of the colour, searches it and
// every second position after it, and replays the game's own moves between.
TEST(HarnessTestRun, RecordThatBeginsWithWhite) {
    REQUIRE_ENGINE();
    const std::string g = "ten.game";
    const TestRunCase cases[] = {
        {"move 3 for White: plies 4, 6, 8",
         g,
         TEN_PLIES,
         "3",
         "white",
         {"Game loaded", "Calculating move 3", "My move:  d2-d4 ", "Forward:  f1-c4 ", "Forward:  f8-c5 ",
          "Calculating move 4", "My move:   0-0  ", "Forward:  c2-c3 ", "Forward:  g8-f6 ", "Calculating move 5",
          "My move:  d2-d3 ", "Forward:  d2-d4 ", "Forward:  e5-d4 "},
         0},
        {"move 1 for Black: ply 1 is the first search",
         g,
         TEN_PLIES,
         "1",
         "black",
         {"Game loaded",        "Calculating move 1", "My move:  g7-g6 ",   "Forward:  e7-e5 ",   "Forward:  g1-f3 ",
          "Calculating move 2", "My move:  d7-d5 ",   "Forward:  b8-c6 ",   "Forward:  f1-c4 ",   "Calculating move 3",
          "My move:  g7-g6 ",   "Forward:  f8-c5 ",   "Forward:  c2-c3 ",   "Calculating move 4", "My move:  g7-g6 ",
          "Forward:  g8-f6 ",   "Forward:  d2-d4 ",   "Calculating move 5", "My move:  f6-e4 ",   "Forward:  e5-d4 "},
         0},
        {"move 5 for Black: the last ply",
         g,
         TEN_PLIES,
         "5",
         "black",
         {"Game loaded", "Calculating move 5", "My move:  f6-e4 ", "Forward:  e5-d4 "},
         0},
        {"move 6 for White: ply 10 is the end of the game",
         g,
         TEN_PLIES,
         "6",
         "white",
         {"Game loaded", "ERROR: Starting move '6' not possible"},
         1},
        {"move 0 for Black: ply -1",
         g,
         TEN_PLIES,
         "0",
         "black",
         {"Game loaded", "ERROR: Starting move '0' not possible"},
         1},
        {"move 0 for White: ply -2",
         g,
         TEN_PLIES,
         "0",
         "white",
         {"Game loaded", "ERROR: Starting move '0' not possible"},
         1},
    };
    for (const TestRunCase& c : cases) expectTestRun(c);
}

// A record that starts with Black (a position section with "BTM"): Black's
// first move is move 1, White's first is move 2. The shipped example also
// shows the castling texts of the record and the stop at the endgame mark
// once Black is down to 4925.
TEST(HarnessTestRun, RecordThatBeginsWithBlack) {
    REQUIRE_ENGINE();
    const std::string g = "example-position.game";
    const std::string text = shippedGame(g);
    ASSERT_FALSE(text.empty()) << "games/" << g << " is missing";
    const TestRunCase cases[] = {
        {"move 1 for Black: ply 0",
         g,
         text,
         "1",
         "black",
         {"Game loaded", "Calculating move 1", "My move:  0-0-0 ", "Forward:  0-0-0 ", "Forward:  e1-g1 ",
          "Calculating move 2", "My move:  d6-c5 ", "Forward:  d6-h2 ", "Forward:  f3-h2 ", "Stop: endgame reached"},
         0},
        {"move 2 for White: ply 1",
         g,
         text,
         "2",
         "white",
         {"Game loaded", "Calculating move 2", "My move:  0-0-0 ", "Forward:  e1-g1 ", "Forward:  d6-h2 ",
          "Calculating move 3", "My move:  g1-h2 ", "Forward:  f3-h2 ", "Stop: endgame reached"},
         0},
        {"move 1 for White does not exist",
         g,
         text,
         "1",
         "white",
         {"Game loaded", "ERROR: Starting move '1' not possible"},
         1},
        {"move 3 for Black: already in the endgame",
         g,
         text,
         "3",
         "black",
         {"Game loaded", "Stop: endgame reached"},
         0},
    };
    for (const TestRunCase& c : cases) expectTestRun(c);
}

// The shipped game with both castlings, en passant and a promotion, from
// Black's castling move to the end; the record keeps Black's castling as
// the engine's own ("  0-0  ") and White's by the king's squares.
TEST(HarnessTestRun, ShippedGameWithCastlingToTheEnd) {
    REQUIRE_ENGINE();
    const std::string g = "example-both-castles.game";
    const std::string text = shippedGame(g);
    ASSERT_FALSE(text.empty()) << "games/" << g << " is missing";
    // Move texts as the record and the searches write them.
    const char* const mine[12] = {"  0-0  ", " f6-e4 ", " f6-e4 ", " g7-g6 ", " g7-g6 ", " g7-g6 ",
                                  " g7-g6 ", " g7-g6 ", " g7-g6 ", " a3-b2 ", " f8-f7 ", " g8-f8 "};
    const char* const played[12][2] = {{"  0-0  ", " d1-d2 "}, {" b8-c6 ", " e1-c1 "}, {" c8-d7 ", " f2-f4 "},
                                       {" a7-a6 ", " g1-f3 "}, {" b7-b5 ", " h2-h4 "}, {" b5-b4 ", " c3-e2 "},
                                       {" a6-a5 ", " h4-h5 "}, {" a5-a4 ", " h5-h6 "}, {" a4-a3 ", " h6-g7 "},
                                       {" a3-b2 ", " c1-b1 "}, {" d8-e8 ", " g7-f8 "}, {" e7-f8 ", nullptr}};
    std::vector<std::string> events = {"Game loaded"};
    for (int m = 0; m < 12; m++) {
        events.push_back("Calculating move " + std::to_string(6 + m));
        events.push_back(std::string("My move: ") + mine[m]);
        for (const char* p : played[m])
            if (p) events.push_back(std::string("Forward: ") + p);
    }
    expectTestRun({"move 6 for Black", g, text, "6", "black", events, 0});
}

// A master game shipped with the engine: the Opera game from White's move
// 15 and Black's move 14; both runs stop when White's material falls to the
// endgame mark after 16.Qb8+ Nxb8.
TEST(HarnessTestRun, MasterGameFromLateMoves) {
    REQUIRE_ENGINE();
    const std::string g = "morphy-isouard-1858.game";
    const std::string text = shippedGame(g);
    if (text.empty()) GTEST_SKIP() << "games/" << g << " is not shipped";
    const TestRunCase cases[] = {
        {"move 15 for White",
         g,
         text,
         "15",
         "white",
         {"Game loaded", "Calculating move 15", "My move:  g5-f6 ", "Forward:  b5-d7 ", "Forward:  f6-d7 ",
          "Calculating move 16", "My move:  c2-c4 ", "Forward:  b3-b8 ", "Forward:  d7-b8 ", "Stop: endgame reached"},
         0},
        {"move 14 for Black",
         g,
         text,
         "14",
         "black",
         {"Game loaded", "Calculating move 14", "My move:  e7-e6 ", "Forward:  e7-e6 ", "Forward:  b5-d7 ",
          "Calculating move 15", "My move:  f6-d7 ", "Forward:  f6-d7 ", "Forward:  b3-b8 ", "Calculating move 16",
          "My move:  d7-b8 ", "Forward:  d7-b8 ", "Stop: endgame reached"},
         0},
        {"move 18 for White: past the end",
         g,
         text,
         "18",
         "white",
         {"Game loaded", "ERROR: Starting move '18' not possible"},
         1},
    };
    for (const TestRunCase& c : cases) expectTestRun(c);
}

}  // namespace
