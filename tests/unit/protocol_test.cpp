// The protocol loop as a GUI or a person at the console meets it: the real
// binary fed with command lines. Searches are kept at depth 1 or 2 ("sd")
// so that whole transcripts can be pinned; where the clock decides how far
// a search goes, only the shape of the output is checked.

#include "engine_run.h"
#include "startup_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string BANNER = startup_text::BANNER + startup_text::READING + startup_text::RESET_LINE;
const std::string REPORTS =
    startup_text::DEFAULTS + startup_text::SETTINGS + startup_text::TABLE + startup_text::HELP_AND_PROMPT;
// Everything up to the first prompt, without and with "-file NAME" (the
// loader resets the board once more, which prints its empty line).
const std::string START = BANNER + REPORTS;
const std::string LOADED_START = BANNER + "\nGame loaded\n" + REPORTS;
// Console mode prints a prompt after reading each line; "xboard" is the
// last line that gets one.
const std::string P = "\n> ";
const std::string XBOARD = P + "feature done=0\n";
using startup_text::EXIT_LINES;
const std::string TERMINATING = "\nvornesk terminating!\n";

const std::string FEATURES =
    "feature colors=1\n"
    "feature myname=\"Vornesk 1.1wb QZ by Kestrom\"\n"
    "feature time=1\n"
    "feature pause=0\n"
    "feature sigint=0\n"
    "feature sigterm=0\n"
    "feature reuse=0\n"
    "feature draw=1\n"
    "feature random=0\n"
    "feature pause=0\n"
    "feature variants=\"normal\"\n"
    "feature setboard=1\n"
    "feature analyze=1\n"
    "feature done=1\n";
const std::string DECLINED =
    "draw offer declined!\n"
    "Vornesk is still optimistic about it's chances\n"
    "to win!\n";

const std::string SEPARATOR = "====================[ T ]====================";

// The output cut at '\n' and at '\r', so that a line printed after the
// progress pieces of a search stands alone.
std::vector<std::string> pieces(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// The pieces that begin with one of the prefixes, in output order.
std::vector<std::string> piecesStartingWith(const std::string& text, const std::vector<std::string>& prefixes) {
    std::vector<std::string> out;
    for (const std::string& p : pieces(text))
        for (const std::string& prefix : prefixes)
            if (p.compare(0, prefix.size(), prefix) == 0) {
                out.push_back(p);
                break;
            }
    return out;
}

// Completed iterations of each search that ended with a "move" line: the
// separators (comment lines after "xboard") counted since the previous move
// line.
std::vector<int> iterationsPerMove(const std::string& text) {
    std::vector<int> out;
    int n = 0;
    for (const std::string& p : pieces(text)) {
        if (p == SEPARATOR || p == "# " + SEPARATOR) n++;
        if (p.compare(0, 5, "move ") == 0) {
            out.push_back(n);
            n = 0;
        }
    }
    return out;
}

std::string repeat(const std::string& text, int times) {
    std::string s;
    for (int i = 0; i < times; i++) s += text;
    return s;
}

std::string withoutPrompts(std::string text) {
    for (size_t at; (at = text.find(P)) != std::string::npos;) text.erase(at, P.size());
    return text;
}

// A search in both front ends. After "xboard" (the case's input starts with
// it) the reports take the client's forms; the console (the same input
// without that line) keeps the engine's own report text byte for byte: its
// output without the prompts is consoleText without them.
void expectBothFrontEnds(const TranscriptCase& xboard, const std::string& consoleText) {
    expectTranscript(xboard);
    ASSERT_EQ(xboard.input.compare(0, 7, "xboard\n"), 0);
    EngineRun run;
    run.args = xboard.args;
    run.gameFiles = xboard.gameFiles;
    run.input = xboard.input.substr(7);
    const EngineResult r = runEngine(run);
    expectCleanExit(r);
    EXPECT_EQ(describeMismatch(withoutPrompts(consoleText), withoutPrompts(r.output)), "") << xboard.name;
}

#define REQUIRE_ENGINE() \
    if (!engineBinaryAvailable()) GTEST_SKIP() << defaultEngineBinary() << " is not built"

// ------------------------------------------------------------ commands

// Commands that never start a search, one transcript each.
TEST(ProtocolCommands, RepliesAndPromptsOfTheCommandsThatDoNotSearch) {
    REQUIRE_ENGINE();
    const std::string line300(300, 'a');
    const TranscriptCase cases[] = {
        {"protover 2 at the console, then quit", {}, "protover 2\nquit\n", START + P + FEATURES + P + TERMINATING},
        {"exit ends like quit, input after it is never read", {}, "exit\nprotover 2\n", START + P + TERMINATING},
        {"xboard: its own line is the last with a prompt",
         {},
         "xboard\nprotover 2\nsd 5\nquit\n",
         START + XBOARD + FEATURES + "\ndepth set to 5\n" + TERMINATING},
        {"end of input after the commands: exit statistics",
         {},
         "sd 5\n",
         START + P + "\ndepth set to 5\n" + EXIT_LINES},
        {"level prints its three numbers as read",
         {},
         "level 40 5 2\nlevel 0 2 0\n",
         START + P + "40 moves in 5 minutes - 2 increment\n" + P + "0 moves in 2 minutes - 0 increment\n" + EXIT_LINES},
        {"level with minutes:seconds and a fractional increment",
         {},
         "level 40 5:30 0\nlevel 0 0:10 0.1\n",
         START + P + "40 moves in 5:30 minutes - 0 increment\n" + P + "0 moves in 0:10 minutes - 0.1 increment\n" +
             EXIT_LINES},
        {"values the engine cannot honour are refused, also before its first move",
         {},
         "sd 31\nsd -1\nsd x\nst 1.5\ntime x\notim\nlevel x y z\nremove\n",
         START + P + "Error (depth must lie in 1..30): sd 31\n" + P + "Error (depth must lie in 1..30): sd -1\n" + P +
             "Error (sd needs a depth): sd x\n" + P + "Error (st needs seconds): st 1.5\n" + P +
             "Error (time needs centiseconds): time x\n" + P + "Error (otim needs centiseconds): otim\n" + P +
             "Error (level needs moves, minutes[:seconds] and an increment): level x y z\n" + P +
             "Error (no two moves to take back): remove\n" + EXIT_LINES},
        {"variant: only a name other than normal is refused",
         {},
         "variant normal\nvariant suicide\nvariant\n",
         START + P + P + "unknown variant\n" + P + EXIT_LINES},
        {"empty lines get no prompt and no reply", {}, "\n\n\nquit\n", START + P + TERMINATING},
        {"commands that only set state are silent",
         {},
         "easy\nhard\naccepted\ncomputer\nrandom\npost\nnopost\notim 500\nresult 1-0\nnew\nwhite\nforce\n?\n",
         START + repeat(P, 13) + EXIT_LINES},
        {"unknown commands are silent before the engine's first move",
         {},
         "ping 1\nhello\nhint\n",
         START + P + P + P + EXIT_LINES},
        {"draw before any search: declined", {}, "draw\n", START + P + DECLINED + EXIT_LINES},
        {"a line without command letters is a move",
         {},
         "e2e5\n1234\n",
         START + P + "ERROR: illegal move 'e2-e5'\n" + P + "ERROR: illegal move '12-34'\n" + EXIT_LINES},
        {"a line of blanks is an empty move", {}, "   \n", START + P + "ERROR: move required\n" + EXIT_LINES},
        {"new swallows one empty move", {}, "new\n  \n  \n", START + P + P + P + "ERROR: move required\n" + EXIT_LINES},
        {"undo with nothing to take back",
         {},
         "undo\nundo 2\n",
         START + P + "ERROR: no moves to take back\n" + P + "ERROR: no moves to take back\n" + EXIT_LINES},
        {"undo with a word that is no number takes back one move",
         {},
         "force\ne2e4\ne7e5\nundo back\nundo 1\n",
         START + P + P + P + P + "Undoing move 1... e7-e5 \n" + P + "Undoing move 1. e2-e4 \n" + EXIT_LINES},
        {"a line of 300 characters is refused as a whole",
         {},
         line300 + "\n",
         START + P + "Error (unknown command): " + line300.substr(0, 255) + "\n" + EXIT_LINES},
    };
    for (const TranscriptCase& tc : cases) expectTranscript(tc);
}

// One search at depth 1 after White's first move. The unknown command before
// it is ignored, the one after it reported; "quit" ends the process without
// the exit statistics.
TEST(ProtocolGame, EngineAnswersTheFirstMoveAndThenReportsUnknownCommands) {
    REQUIRE_ENGINE();
    const std::string console =
        START +
        "\n"
        "depth set to 1\n"
        "[0 positions remaining in transposition table]\n"
        "\n"
        " h7-h6  ( 1/20)\r 1 -0.144         Ts  2  h7-h6                                          1\n"
        " g7-g5  ( 2/20)\r 1 Mate-2999         Ts  3  g7-g5                                          1\n"
        " 1 -0.140         Ts  4  g7-g5                                          1\n"
        " h7-h5  ( 3/20)\r a7-a6  ( 4/20)\r 1 Mate-2999         Ts  8  a7-a6                                       "
        "   1\n"
        " 1 -0.091         Ts  9  a7-a6                                          1\n"
        " a7-a5  ( 5/20)\r 1 Mate-2999         Ts  10  a7-a5                                          1\n"
        " 1 -0.073         Ts  11  a7-a5                                          1\n"
        " b7-b6  ( 6/20)\r b7-b5  ( 7/20)\r c7-c6  ( 8/20)\r c7-c5  ( 9/20)\r 1 Mate-2999         Ts  16  c7-c5 "
        "                                         1\n"
        " 1 -0.060         Ts  17  c7-c5                                          1\n"
        " d7-d6  (10/20)\r d7-d5  (11/20)\r e7-e6  (12/20)\r e7-e5  (13/20)\r f7-f6  (14/20)\r f7-f5  (15/20)\r "
        "g7-g6  (16/20)\r 1 Mate-2999         Ts  24  g7-g6                                          1\n"
        " 1 -0.051         Ts  25  g7-g6                                          1\n"
        " g8-h6  (17/20)\r g8-f6  (18/20)\r b8-a6  (19/20)\r b8-c6  (20/20)\r====================[ T "
        "]====================\n"
        "29 nodes (int:4, leaf:25, quies:3), N n/s\n"
        "1 filled ( 0.00%), 29 reads, 0 hits ( 0.00%) 2 writes\n"
        "20 moves in 1 times (20.00)\n"
        "move g7g6\n"
        "Error (unknown command): ping\n" +
        TERMINATING;
    const TranscriptCase tc = {
        "sd 1, e2e4",
        {},
        "xboard\nsd 1\nping 1\ne2e4\nping 2\nquit\n",
        START + XBOARD +
            "\n"
            "depth set to 1\n"
            "# [0 positions remaining in transposition table]\n"
            "\n"
            "1 -216 T 2 h7h6\n"
            "1 -210 T 4 g7g5\n"
            "1 -136 T 9 a7a6\n"
            "1 -110 T 11 a7a5\n"
            "1 -90 T 17 c7c5\n"
            "1 -76 T 25 g7g6\n"
            "# ====================[ T ]====================\n"
            "# 29 nodes (int:4, leaf:25, quies:3), N n/s\n"
            "# 1 filled ( 0.00%), 29 reads, 0 hits ( 0.00%) 2 writes\n"
            "# 20 moves in 1 times (20.00)\n"
            "move g7g6\n"
            "Error (unknown command): ping\n" +
            TERMINATING,
    };
    expectBothFrontEnds(tc, console);
}

// xboard answers the feature lines whenever it gets to them, often only after
// the engine's first move: "accepted" and "rejected" are both silent then, so
// the transcript is the one without them.
TEST(ProtocolGame, FeatureAnswersAfterTheFirstMoveAreSilent) {
    REQUIRE_ENGINE();
    const std::string opening = "xboard\nprotover 2\nsd 1\ne2e4\n";
    EngineRun plain;
    plain.input = opening + "quit\n";
    const EngineResult without = runEngine(plain);
    ASSERT_TRUE(expectCleanExit(without));
    ASSERT_NE(without.output.find(FEATURES), std::string::npos);
    ASSERT_NE(without.output.find("\nmove "), std::string::npos);
    EngineRun answered;
    answered.input = opening + "accepted colors\nrejected random\naccepted done\nrejected nonsense\nquit\n";
    const EngineResult with = runEngine(answered);
    ASSERT_TRUE(expectCleanExit(with));
    EXPECT_EQ(describeMismatch(without.output, with.output), "");
}

// In force mode the moves of both sides are played and nothing is searched;
// "go" makes the engine play the side to move (Black here), after which it
// waits for White.
TEST(ProtocolGame, ForceModeGameThenGo) {
    REQUIRE_ENGINE();
    const std::string console =
        START +
        "\n"
        "depth set to 1\n"
        "[0 positions remaining in transposition table]\n"
        "\n"
        " b7-b6  ( 1/29)\r 1 -0.225         Ts  3  b7-b6  . f3-e5                                 2\n"
        " a7-a6  ( 2/29)\r d7-d5  ( 3/29)\r 1 Mate-2999         Ts  9  d7-d5  . f3-e5                              "
        "   "
        "2\n"
        " 1 -0.050         Ts  20  d7-d5                                          1\n"
        " b7-b5  ( 4/29)\r c7-c5  ( 5/29)\r a7-a5  ( 6/29)\r f7-f5  ( 7/29)\r h7-h5  ( 8/29)\r f7-f6  ( 9/29)\r "
        "c7-c6  (10/29)\r h7-h6  (11/29)\r g7-g6  (12/29)\r d7-d6  (13/29)\r g7-g5  (14/29)\r g8-h6  (15/29)\r "
        "b8-c6  (16/29)\r g8-e7  (17/29)\r b8-a6  (18/29)\r g8-f6  (19/29)\r f8-d6  (20/29)\r f8-e7  (21/29)\r "
        "f8-a3  (22/29)\r f8-b4  (23/29)\r f8-c5  (24/29)\r d8-h4  (25/29)\r d8-g5  (26/29)\r d8-f6  (27/29)\r "
        "d8-e7  (28/29)\r e8-e7  (29/29)\r====================[ T ]====================\n"
        "49 nodes (int:15, leaf:34, quies:14), N n/s\n"
        "1 filled ( 0.00%), 49 reads, 0 hits ( 0.00%) 2 writes\n"
        "29 moves in 1 times (29.00)\n"
        "move d7d5\n" +
        EXIT_LINES;
    const TranscriptCase tc = {
        "force, three moves, go",
        {},
        "xboard\nsd 1\nforce\ne2e4\ne7e5\ng1f3\ngo\n",
        START + XBOARD +
            "\n"
            "depth set to 1\n"
            "# [0 positions remaining in transposition table]\n"
            "\n"
            "1 -338 T 3 b7b6 f3e5\n"
            "1 -75 T 20 d7d5\n"
            "# ====================[ T ]====================\n"
            "# 49 nodes (int:15, leaf:34, quies:14), N n/s\n"
            "# 1 filled ( 0.00%), 49 reads, 0 hits ( 0.00%) 2 writes\n"
            "# 29 moves in 1 times (29.00)\n"
            "move d7d5\n" +
            EXIT_LINES,
    };
    expectBothFrontEnds(tc, console);
}

// Who the engine plays: "go" takes the side to move, "black" makes it White,
// "force" stops it. Only the move lines are compared.
TEST(ProtocolGame, ColourCommandsDecideWhoIsSearchedFor) {
    REQUIRE_ENGINE();
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> moves;  // "move ..." lines, in order
    };
    const Case cases[] = {
        {"black: the engine plays White at once", "xboard\nsd 1\nblack\n", {"move c2c4"}},
        {"go in force mode with White to move", "xboard\nsd 1\nforce\ngo\n", {"move c2c4"}},
        {"go twice: the engine plays both sides", "xboard\nsd 1\ngo\ngo\n", {"move c2c4", "move g7g6"}},
        {"force after the engine's move: moves of both sides, no answer",
         "xboard\nsd 1\nblack\nforce\ng8f6\nd2d4\n",
         {"move c2c4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run;
        run.input = c.input;
        EngineResult r = runEngine(run);
        expectCleanExit(r);
        EXPECT_EQ(piecesStartingWith(r.output, {"move "}), c.moves);
        EXPECT_EQ(piecesStartingWith(r.output, {"ERROR"}), std::vector<std::string>{});
    }
}

// ------------------------------------------------------------ input

// A line is one line whatever its length: one longer than the loop takes
// is refused as a whole as an unknown command (before the engine's first
// move too, since nothing of it runs), and reading goes on after its end.
// A NUL byte inside a line does not join the next line to it.
TEST(ProtocolInput, LinesAreWholeLines) {
    REQUIRE_ENGINE();
    const std::string blanks255(255, ' '), letters255(255, 'a');
    const TranscriptCase cases[] = {
        {"255 blanks, then a move: refused, not played",
         {},
         blanks255 + "e2e4\n",
         START + P + "Error (unknown command): e2e4\n" + EXIT_LINES},
        {"255 letters, then quit: refused, the engine goes on",
         {},
         letters255 + "quit\nprotover 2\n",
         START + P + "Error (unknown command): " + letters255 + "\n" + P + FEATURES + EXIT_LINES},
        {"a move, 300 blanks and a word: refused, not played",
         {},
         "e2e4" + std::string(300, ' ') + "junk\n",
         START + P + "Error (unknown command): e2e4\n" + EXIT_LINES},
        {"a line of 255 bytes is still taken", {}, std::string(251, ' ') + "quit\n", START + P + TERMINATING},
        {"xboard: refused without a prompt",
         {},
         "xboard\n" + blanks255 + "sd 3\nsd 2\n",
         START + XBOARD + "Error (unknown command): sd\n" + "\ndepth set to 2\n" + EXIT_LINES},
        {"a NUL inside a line ends no line",
         {},
         std::string("prot\0over 2\nprotover 2\n", 23),
         START + P + P + FEATURES + EXIT_LINES},
    };
    for (const TranscriptCase& tc : cases) expectTranscript(tc);
}

// Lines that come during a search, each written once the engine has shown
// that the search runs (its first iteration's separator): a quit stops the
// search and ends the process, also behind other lines and with the input
// still open; the end of input stops the search whatever came before it.
// Depth 30 from the opening would take hours, so a line that is not acted
// on shows as a run that never ends (the time-out only guards that hang).
TEST(ProtocolInput, QuitAndTheEndOfInputStopASearch) {
    REQUIRE_ENGINE();
    struct Case {
        const char* name;
        std::string start;
        std::string during;
        bool keepInputOpen;
        std::string lastLines;  // the output's end
    };
    const Case cases[] = {
        {"xboard: quit, the input open", "xboard\nsd 30\ngo\n", "quit\n", true, TERMINATING},
        {"xboard: clock lines, ?, a blank line, then quit", "xboard\nsd 30\ngo\n", "time 100\notim 100\n?\n\nquit\n",
         true, TERMINATING},
        {"xboard: clock lines, ?, a blank line, then the end of input", "xboard\nsd 30\ngo\n",
         "time 100\notim 100\n?\n\n", false, EXIT_LINES},
        {"xboard: an over-long line, then the end of input", "xboard\nsd 30\ngo\n", std::string(400, 'x') + "\n", false,
         EXIT_LINES},
        {"console: exit after a blank line", "sd 30\nblack\n", "\nexit\n", true, TERMINATING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run;
        run.input = c.start;
        run.steps = {{SEPARATOR.substr(0, 21), c.during}};
        run.keepInputOpen = c.keepInputOpen;
        run.timeoutSeconds = 300;
        const EngineResult r = runEngine(run);
        expectCleanExit(r);
        EXPECT_EQ(piecesStartingWith(r.output, {"move "}).size(), 1u) << r.output;
        ASSERT_GE(r.output.size(), c.lastLines.size());
        EXPECT_EQ(r.output.substr(r.output.size() - c.lastLines.size()), c.lastLines);
    }
}

// ------------------------------------------------------------ clocks

// The clock commands decide the next search. With a budget of 0 ms the
// search stops before its first iteration and plays the first root move;
// "sd" sets a depth, without a time limit until a clock command came, and
// the depth limit and the clock both apply.
TEST(ProtocolClock, ClockCommandsDecideHowFarTheNextSearchGoes) {
    REQUIRE_ENGINE();
    struct Case {
        const char* name;
        std::string commands;         // before White's moves e2e4 and d2d4
        std::vector<int> iterations;  // completed iterations of the two answers
    };
    const Case cases[] = {
        {"sd 3", "sd 3\n", {3, 3}},
        {"sd 3 then time 0: depth 12, no time left", "sd 3\ntime 0\n", {0, 0}},
        {"time 0 then sd 3: the clock still applies", "time 0\nsd 3\n", {0, 0}},
        {"sd 3 then st 0: refused, depth 3 stays", "sd 3\nst 0\n", {3, 3}},
        {"sd 3 then level with no time at all", "sd 3\nlevel 40 0 0\n", {0, 0}},
        {"sd 3 then level 40 0:00 0", "sd 3\nlevel 40 0:00 0\n", {0, 0}},
        {"st 0 then sd 2", "st 0\nsd 2\n", {2, 2}},
        {"? outside a search does nothing", "sd 3\n?\n", {3, 3}},
        {"otim alone changes no budget", "sd 2\notim 0\n", {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run;
        run.input = "xboard\n" + c.commands + "e2e4\nd2d4\n";
        EngineResult r = runEngine(run);
        expectCleanExit(r);
        EXPECT_EQ(iterationsPerMove(r.output), c.iterations);
    }
}

// The clock commands leave the depth limit alone: after "sd 2", a clock
// that would allow a long search still gives two iterations. A clock of
// minutes makes the depth limit, not the clock, what ends the search on any
// machine. "sd 0" would leave the engine a turn without a move: refused.
TEST(ProtocolClock, ClockCommandsKeepTheDepthLimit) {
    REQUIRE_ENGINE();
    struct Case {
        const char* name;
        std::string after;  // the lines after "sd 2"
    };
    const Case cases[] = {
        {"time", "time 600000\n"},  {"level, then time", "level 40 100 0\ntime 600000\n"},
        {"st", "st 1000\n"},        {"otim and time", "otim 600000\ntime 600000\n"},
        {"sd 0 refused", "sd 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run;
        run.input = "xboard\nsd 2\n" + c.after + "e2e4\nd2d4\n";
        EngineResult r = runEngine(run);
        expectCleanExit(r);
        EXPECT_EQ(iterationsPerMove(r.output), (std::vector<int>{2, 2}));
    }
    const std::string console =
        START + "Error (depth must lie in 1..30): sd 0\n" + "Error (st needs at least one second): st 0\n" + "\n" +
        "depth set to 1\n"
        "[0 positions remaining in transposition table]\n"
        "\n"
        " h7-h6  ( 1/20)\r 1 -0.144         Ts  2  h7-h6                                          1\n"
        " g7-g5  ( 2/20)\r 1 Mate-2999         Ts  3  g7-g5                                          1\n"
        " 1 -0.140         Ts  4  g7-g5                                          1\n"
        " h7-h5  ( 3/20)\r a7-a6  ( 4/20)\r 1 Mate-2999         Ts  8  a7-a6                                       "
        "   1\n"
        " 1 -0.091         Ts  9  a7-a6                                          1\n"
        " a7-a5  ( 5/20)\r 1 Mate-2999         Ts  10  a7-a5                                          1\n"
        " 1 -0.073         Ts  11  a7-a5                                          1\n"
        " b7-b6  ( 6/20)\r b7-b5  ( 7/20)\r c7-c6  ( 8/20)\r c7-c5  ( 9/20)\r 1 Mate-2999         Ts  16  c7-c5 "
        "                                         1\n"
        " 1 -0.060         Ts  17  c7-c5                                          1\n"
        " d7-d6  (10/20)\r d7-d5  (11/20)\r e7-e6  (12/20)\r e7-e5  (13/20)\r f7-f6  (14/20)\r f7-f5  (15/20)\r "
        "g7-g6  (16/20)\r 1 Mate-2999         Ts  24  g7-g6                                          1\n"
        " 1 -0.051         Ts  25  g7-g6                                          1\n"
        " g8-h6  (17/20)\r g8-f6  (18/20)\r b8-a6  (19/20)\r b8-c6  (20/20)\r====================[ T "
        "]====================\n"
        "29 nodes (int:4, leaf:25, quies:3), N n/s\n"
        "1 filled ( 0.00%), 29 reads, 0 hits ( 0.00%) 2 writes\n"
        "20 moves in 1 times (20.00)\n"
        "move g7g6\n" +
        EXIT_LINES;
    const TranscriptCase tc = {
        "sd 0 and st 0 refused, sd 1, e2e4",
        {},
        "xboard\nsd 0\nst 0\nsd 1\ne2e4\n",
        START + XBOARD + "Error (depth must lie in 1..30): sd 0\n" + "Error (st needs at least one second): st 0\n" +
            "\n"
            "depth set to 1\n"
            "# [0 positions remaining in transposition table]\n"
            "\n"
            "1 -216 T 2 h7h6\n"
            "1 -210 T 4 g7g5\n"
            "1 -136 T 9 a7a6\n"
            "1 -110 T 11 a7a5\n"
            "1 -90 T 17 c7c5\n"
            "1 -76 T 25 g7g6\n"
            "# ====================[ T ]====================\n"
            "# 29 nodes (int:4, leaf:25, quies:3), N n/s\n"
            "# 1 filled ( 0.00%), 29 reads, 0 hits ( 0.00%) 2 writes\n"
            "# 20 moves in 1 times (20.00)\n"
            "move g7g6\n" +
            EXIT_LINES,
    };
    expectBothFrontEnds(tc, console);
}

// A search that ran out of time before its first iteration still prints its
// statistics and plays the first move of the sorted root list.
TEST(ProtocolClock, SearchWithoutTimeLeftPlaysTheFirstRootMove) {
    REQUIRE_ENGINE();
    const TranscriptCase tc = {
        "sd 3, time 0, e2e4",
        {},
        "sd 3\ntime 0\ne2e4\n",
        START + P + "\ndepth set to 3\n" + P + P +
            "[0 positions remaining in transposition table]\n"
            "\n"
            "1 nodes (int:1, leaf:0, quies:0), N n/s\n"
            "1 filled ( 0.00%), 1 reads, 0 hits ( 0.00%) 2 writes\n"
            "20 moves in 1 times (20.00)\n"
            "move h7h6\n" +
            EXIT_LINES,
    };
    expectTranscript(tc);
}

// Searches that the clock ends. How deep they get depends on the machine,
// so only the shape is checked: a move came, "quit" was read after it and
// ended the process. The default budget before any clock command (2 s per
// move, at most 6 s) and "st 1" are bounded; a search without a bound would
// run into the time-out of the run.
TEST(ProtocolClock, TimedSearchesEndWithAMoveAndTheLoopGoesOn) {
    REQUIRE_ENGINE();
    struct Case {
        const char* name;
        std::string commands;
    };
    const Case cases[] = {
        {"no clock command: the console budget", ""},
        {"st 1 after sd 1: depth 12 under one second", "sd 1\nst 1\n"},
        {"time 6000: a budget of one second", "time 6000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run;
        // "quit" comes after the move: one during the search would end it.
        run.input = "xboard\n" + c.commands + "e2e4\n";
        run.steps = {{"\nmove ", "quit\n"}};
        run.timeoutSeconds = 60;
        EngineResult r = runEngine(run);
        expectCleanExit(r);
        EXPECT_EQ(piecesStartingWith(r.output, {"move ", "ERROR"}).size(), 1u);
        const std::vector<std::string> moves = piecesStartingWith(r.output, {"move "});
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0].size(), std::string("move e7e5").size()) << moves[0];
        const std::string tail = moves[0] + "\n" + TERMINATING;
        ASSERT_GE(r.output.size(), tail.size());
        EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail);
    }
}

// Values outside what the engine can honour are refused and change nothing:
// the depth, the clock and the fixed time per move of the commands before
// them decide the search. "st" fixes the time per move until a "level":
// "time" and "otim" do not undo it.
TEST(ProtocolClock, RefusedValuesAndFixedTimePerMove) {
    REQUIRE_ENGINE();
    struct Case {
        const char* name;
        std::string commands;             // before White's move e2e4
        std::vector<std::string> errors;  // "Error" lines
        std::vector<int> iterations;      // of the engine's answer
    };
    const std::string RANGE = "Error (depth must lie in 1..30): ";
    const Case cases[] = {
        {"sd 200 keeps depth 2", "sd 2\nsd 200\n", {RANGE + "sd 200"}, {2}},
        {"sd 256 keeps depth 2", "sd 2\nsd 256\n", {RANGE + "sd 256"}, {2}},
        {"sd 99999 keeps depth 2", "sd 2\nsd 99999\n", {RANGE + "sd 99999"}, {2}},
        {"sd -1 keeps depth 2", "sd 2\nsd -1\n", {RANGE + "sd -1"}, {2}},
        {"sd 30 is the deepest", "sd 2\nsd 30\nsd 31\nsd 2\n", {RANGE + "sd 31"}, {2}},
        {"sd x keeps the clock", "time 0\nsd x\n", {"Error (sd needs a depth): sd x"}, {0}},
        {"sd with trailing text", "sd 2\nsd 3x\n", {"Error (sd needs a depth): sd 3x"}, {2}},
        {"st x keeps depth 2", "sd 2\nst x\n", {"Error (st needs seconds): st x"}, {2}},
        {"time x keeps depth 2", "sd 2\ntime x\n", {"Error (time needs centiseconds): time x"}, {2}},
        {"level x y z keeps depth 2",
         "sd 2\nlevel x y z\n",
         {"Error (level needs moves, minutes[:seconds] and an increment): level x y z"},
         {2}},
        {"level with two numbers keeps depth 2",
         "sd 2\nlevel 40 5\n",
         {"Error (level needs moves, minutes[:seconds] and an increment): level 40 5"},
         {2}},
        {"st 0 keeps depth 2", "sd 2\nst 0\n", {"Error (st needs at least one second): st 0"}, {2}},
        {"st -1 keeps depth 2", "sd 2\nst -1\n", {"Error (st needs at least one second): st -1"}, {2}},
        {"sd 0 keeps depth 2", "sd 2\nsd 0\n", {RANGE + "sd 0"}, {2}},
        // With "time 0" in force instead of st's second no iteration would start.
        {"st 1, then time 0: still a second", "sd 2\nst 1\ntime 0\n", {}, {2}},
        {"st 1, then otim and time", "sd 2\nst 1\notim 0\ntime 0\n", {}, {2}},
        {"st 1, sd 2, time: st's time again", "st 1\nsd 2\ntime 0\n", {}, {2}},
        // With st 5 still in force "time 0" would leave five seconds.
        {"level ends the fixed time", "st 5\nlevel 40 0 0\ntime 0\n", {}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run;
        run.input = "xboard\n" + c.commands + "e2e4\n";
        EngineResult r = runEngine(run);
        expectCleanExit(r);
        EXPECT_EQ(piecesStartingWith(r.output, {"Error", "ERROR"}), c.errors);
        EXPECT_EQ(iterationsPerMove(r.output), c.iterations);
    }
}

// ------------------------------------------------------------ edit, remove, move now

// A GUI without "setboard" sets positions up with "edit", in force mode, Black to move by a move before the edit. The
// session's lines are no moves ("c" is not c2-c3); the engine then plays
// the position set up, and a refused one leaves the old position.
TEST(ProtocolEdit, TheEnginePlaysThePositionSetUp) {
    REQUIRE_ENGINE();
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> events;  // move, error and undo lines
    };
    const Case cases[] = {
        {"White mates in one", "xboard\nforce\nedit\n#\nKg6\nRb1\nc\nKh8\n.\nsd 2\ngo\n", {"move b1b8"}},
        {"Black to move after a2a3, black and go",
         "xboard\nnew\nforce\na2a3\nedit\n#\nKh1\nPg2\nPh2\nc\nKg8\nRa8\n.\nsd "
         "2\nblack\ngo\n",
         {"move a8a1"}},
        {"castling rights from the home squares",
         "xboard\nforce\nedit\n#\nKe1\nRh1\nc\nKa8\n.\ne1g1\nundo\n",
         {"Undoing move 1. e1-g1 "}},
        {"no castling with the rook elsewhere",
         "xboard\nforce\nedit\n#\nKe1\nRh2\nc\nKa8\n.\ne1g1\n",
         {"ERROR: illegal move 'e1-g1'"}},
        {"a refused position: the initial one stays",
         "xboard\nforce\nedit\n#\nKe1\n.\nsd 1\ngo\n",
         {"ERROR: a position needs exactly one king and at most 16 pieces of each colour", "move c2c4"}},
        {"undo after edit: nothing to take back",
         "xboard\nforce\ne2e4\nedit\n.\nundo\n",
         {"ERROR: no moves to take back"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run;
        run.input = c.input;
        EngineResult r = runEngine(run);
        expectCleanExit(r);
        EXPECT_EQ(piecesStartingWith(r.output, {"move ", "ERROR", "Error", "Undoing"}), c.events);
    }
}

// "remove" takes back the engine's answer and the player's move; the
// player stays on move and the engine answers the next move.
TEST(ProtocolEdit, RemoveTakesBackTwoPlies) {
    REQUIRE_ENGINE();
    EngineRun run;
    run.input = "xboard\nsd 1\ne2e4\nremove\nd2d4\n";
    EngineResult r = runEngine(run);
    expectCleanExit(r);
    const std::vector<std::string> events = piecesStartingWith(r.output, {"move ", "ERROR", "Error", "Undoing"});
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0], "move g7g6");
    EXPECT_EQ(events[1], "Undoing move 1... g7-g6 ");
    EXPECT_EQ(events[2], "Undoing move 1. e2-e4 ");
    EXPECT_EQ(events[3].compare(0, 5, "move "), 0) << events[3];
}

// A mate announcement belongs to its turn: after fool's mate against the
// engine, "undo" gives it Black's last move to find again, and it mates.
TEST(ProtocolEdit, AMateAnnouncementDoesNotCutTheNextSearchShort) {
    REQUIRE_ENGINE();
    EngineRun run;
    run.input = "xboard\nsd 2\nforce\nf2f3\ne7e5\ng2g4\nd8h4\ngo\nundo\n";
    EngineResult r = runEngine(run);
    expectCleanExit(r);
    EXPECT_EQ(piecesStartingWith(r.output, {"move ", "ERROR", "# [Vornesk]", "Undoing"}),
              (std::vector<std::string>{"# [Vornesk] Mate", "Undoing move 2... d8-h4 ", "move d8h4"}));
    EXPECT_EQ(iterationsPerMove(r.output), std::vector<int>{1});
}

// ------------------------------------------------------------ draws

// A draw offer is accepted when the engine's last score is -300 or worse:
// here it is a queen and a rook down.
TEST(ProtocolDraw, AcceptedWhenTheEngineIsBehind) {
    REQUIRE_ENGINE();
    const std::string console =
        LOADED_START +
        "\n"
        "depth set to 1\n"
        "[0 positions remaining in transposition table]\n"
        "\n"
        " e8-f8  ( 1/ 3)\r 1 -0.937         Ts  2  e8-f8                                          1\n"
        " e8-f7  ( 2/ 3)\r e8-e7  ( 3/ 3)\r====================[ T ]====================\n"
        "4 nodes (int:1, leaf:3, quies:0), N n/s\n"
        "1 filled ( 0.00%), 4 reads, 0 hits ( 0.00%) 2 writes\n"
        "3 moves in 1 times ( 3.00)\n"
        "move e8f8\n"
        "offer draw\n" +
        EXIT_LINES;
    const TranscriptCase tc = {
        "queen and rook down, draw",
        {"-file", "lost.game"},
        "xboard\nsd 1\nd1d2\ndraw\n",
        LOADED_START + XBOARD +
            "\n"
            "depth set to 1\n"
            "# [0 positions remaining in transposition table]\n"
            "\n"
            "1 -1405 T 2 e8f8\n"
            "# ====================[ T ]====================\n"
            "# 4 nodes (int:1, leaf:3, quies:0), N n/s\n"
            "# 1 filled ( 0.00%), 4 reads, 0 hits ( 0.00%) 2 writes\n"
            "# 3 moves in 1 times ( 3.00)\n"
            "move e8f8\n"
            "offer draw\n" +
            EXIT_LINES,
        {{"lost.game", "Ke1 Qd1 Ra1\nKe8\nWTM\n"}},
    };
    expectBothFrontEnds(tc, console);
}

// From the engine's 120th move on it offers a draw with every second move
// while it does not see itself ahead; an offer made at move count 150 is not
// remembered, so the next move offers again. A "draw" right after an offer
// is accepted although the score (0, by repetition) is far above -300; one
// after a move without an offer is declined.
//
// Black's king can only step between a8 and a7 (White's king on c7 and pawn
// on b5 guard the rest, its bishop and pawn are blocked), White shuffles a
// knight, so the game goes on as long as the input does.
TEST(ProtocolDraw, LateInTheGameTheEngineOffersEverySecondMove) {
    REQUIRE_ENGINE();
    const int whiteMoves = 157;  // engine moves with counts 0 .. 156
    std::string input = "xboard\nsd 1\n";
    for (int w = 1; w <= whiteMoves; w++) {
        input += w % 2 ? "h1g3\n" : "g3h1\n";
        if (w == 121 || w == 122)  // after the engine moves with counts 120 and 121
            input += "draw\n";
    }
    EngineRun run;
    run.args = {"-file", "cage.game"};
    run.gameFiles = {{"cage.game", "Kc7 b5 Nh1 g6\nKa8 Bh8 g7\nWTM\n"}};
    run.input = input;
    EngineResult r = runEngine(run);
    expectCleanExit(r);

    // Engine offers before each move whose count is listed.
    const std::vector<int> offers = {120, 122, 124, 126, 128, 130, 132, 134, 136, 138,
                                     140, 142, 144, 146, 148, 150, 151, 153, 155};
    // Named strings: g++ 12 at -O3 warns falsely when a long literal is
    // pushed straight into the vector.
    const std::string up = "move a7a8", down = "move a8a7", offer = "offer draw", declined = "draw offer declined!";
    std::vector<std::string> expected;
    for (int count = 0; count < whiteMoves; count++) {
        for (int o : offers)
            if (o == count) expected.push_back(offer);
        expected.push_back(count % 2 ? up : down);
        if (count == 120) expected.push_back(offer);  // the acceptance
        if (count == 121) expected.push_back(declined);
    }
    EXPECT_EQ(piecesStartingWith(r.output, {"move ", "offer draw", "draw offer declined!", "ERROR", "resign"}),
              expected);
}

// ------------------------------------------------------------ resignation

// Black's king shuttles between a8 and a7, and after either move Ra1 mates:
// the third hopeless search prints "resign" instead of its move, and the
// program ends with its exit statistics without reading further input.
TEST(ProtocolResign, ResignsOnTheThirdHopelessSearch) {
    REQUIRE_ENGINE();
    const std::string console =
        LOADED_START +
        "\n"
        "depth set to 2\n"
        "[0 positions remaining in transposition table]\n"
        "\n"
        " a8-a7  ( 1/ 1)\r 1 -0.657         Ts  2  a8-a7                                          1\n"
        "====================[ T ]====================\n"
        " a8-a7  ( 1/ 1)\r 2-Mate-3000         Ts  15  a8-a7   h1-a1                                  2\n"
        " 2-Mate01         Ts  33  a8-a7   h1-a1                                  2\n"
        "====================[ T ]====================\n"
        "--> Best value loses, stop searching\n"
        "33 nodes (int:6, leaf:27, quies:2), N n/s\n"
        "2 filled ( 0.00%), 32 reads, 1 hits ( 3.12%) 4 writes\n"
        "33 moves in 3 times (11.00)\n"
        "move a8a7\n"
        "[2 positions remaining in transposition table]\n"
        "\n"
        " a7-a8  ( 1/ 1)\r 1 -0.667         Ts  2  a7-a8                                          1\n"
        "====================[ T ]====================\n"
        " a7-a8  ( 1/ 1)\r 2-Mate-3000         Ts  8  a7-a8   h1-a1                                  2\n"
        " 2-Mate01         Ts  26  a7-a8   h1-a1                                  2\n"
        "====================[ T ]====================\n"
        "--> Best value loses, stop searching\n"
        "26 nodes (int:4, leaf:22, quies:0), N n/s\n"
        "4 filled ( 0.00%), 25 reads, 1 hits ( 4.00%) 4 writes\n"
        "35 moves in 3 times (11.67)\n"
        "move a7a8\n"
        "[4 positions remaining in transposition table]\n"
        "\n"
        " a8-a7  ( 1/ 1)\r 1 -0.685         Ts  2  a8-a7                                          1\n"
        "====================[ T ]====================\n"
        " a8-a7  ( 1/ 1)\r 2-Mate-3000         Ts  16  a8-a7   h1-a1                                  2\n"
        " 2-Mate01         Ts  34  a8-a7   h1-a1                                  2\n"
        "====================[ T ]====================\n"
        "--> Best value loses, stop searching\n"
        "34 nodes (int:6, leaf:28, quies:2), N n/s\n"
        "6 filled ( 0.00%), 33 reads, 1 hits ( 3.03%) 4 writes\n"
        "33 moves in 3 times (11.00)\n"
        "resign\n" +
        EXIT_LINES;
    const TranscriptCase tc = {
        "mate in one against the engine three times",
        {"-file", "doomed.game"},
        "xboard\nsd 2\ng2g3\nh2h3\ng3g4\nh3h4\n",
        LOADED_START + XBOARD +
            "\n"
            "depth set to 2\n"
            "# [0 positions remaining in transposition table]\n"
            "\n"
            "1 -986 T 2 a8a7\n"
            "# ====================[ T ]====================\n"
            "2 -100001 T 33 a8a7 h1a1\n"
            "# ====================[ T ]====================\n"
            "# --> Best value loses, stop searching\n"
            "# 33 nodes (int:6, leaf:27, quies:2), N n/s\n"
            "# 2 filled ( 0.00%), 32 reads, 1 hits ( 3.12%) 4 writes\n"
            "# 33 moves in 3 times (11.00)\n"
            "move a8a7\n"
            "# [2 positions remaining in transposition table]\n"
            "\n"
            "1 -1001 T 2 a7a8\n"
            "# ====================[ T ]====================\n"
            "2 -100001 T 26 a7a8 h1a1\n"
            "# ====================[ T ]====================\n"
            "# --> Best value loses, stop searching\n"
            "# 26 nodes (int:4, leaf:22, quies:0), N n/s\n"
            "# 4 filled ( 0.00%), 25 reads, 1 hits ( 4.00%) 4 writes\n"
            "# 35 moves in 3 times (11.67)\n"
            "move a7a8\n"
            "# [4 positions remaining in transposition table]\n"
            "\n"
            "1 -1028 T 2 a8a7\n"
            "# ====================[ T ]====================\n"
            "2 -100001 T 34 a8a7 h1a1\n"
            "# ====================[ T ]====================\n"
            "# --> Best value loses, stop searching\n"
            "# 34 nodes (int:6, leaf:28, quies:2), N n/s\n"
            "# 6 filled ( 0.00%), 33 reads, 1 hits ( 3.03%) 4 writes\n"
            "# 33 moves in 3 times (11.00)\n"
            "resign\n" +
            EXIT_LINES,
        {{"doomed.game", "Kc7 b5 Rh1 g2 h2\nKa8\nWTM\n"}},
    };
    expectBothFrontEnds(tc, console);
}

// Only consecutive hopeless searches count: two of them, then two searches
// with the rook on h2 (behind its own pawn it cannot mate in one), then the
// threat again: the resignation comes with the fifth hopeless search, the
// third in a row.
TEST(ProtocolResign, ASearchThatIsNotHopelessStartsTheCountAgain) {
    REQUIRE_ENGINE();
    EngineRun run;
    run.args = {"-file", "doomed.game"};
    run.gameFiles = {{"doomed.game", "Kc7 b5 Rh1 g2 e2\nKa8\nWTM\n"}};
    run.input = "xboard\nsd 2\ne2e3\ne3e4\nh1h2\ne4e5\nh2h1\ne5e6\ne6e7\ne7e8q\n";
    EngineResult r = runEngine(run);
    expectCleanExit(r);
    const std::vector<std::string> expected = {
        "move a8a7", "move a7a8", "move a8a7", "move a7a8", "move a8a7", "move a7a8", "resign",
    };
    EXPECT_EQ(piecesStartingWith(r.output, {"move ", "resign", "ERROR"}), expected);
    // Mated in one, as the client reads it.
    EXPECT_EQ(piecesStartingWith(r.output, {"2 -100001 T "}).size(), 5u);
    ASSERT_GE(r.output.size(), EXIT_LINES.size() + 7);
    EXPECT_EQ(r.output.substr(r.output.size() - EXIT_LINES.size() - 7), "resign\n" + EXIT_LINES);
}

// ------------------------------------------------------------ no move

// White mates or stalemates the engine. The turn brings no move; the loop
// does not search again at once but reads input: at its end the process
// ends, and every further line gives the engine one more (empty) turn.
TEST(ProtocolNoMove, MateAndStalemateAreAnnouncedOncePerTurn) {
    REQUIRE_ENGINE();
    const std::string searchStart = "# [0 positions remaining in transposition table]\n\n";
    const TranscriptCase cases[] = {
        {"mated, then end of input",
         {"-file", "mate.game"},
         "xboard\nsd 2\nb1b8\n",
         LOADED_START + XBOARD + "\ndepth set to 2\n" + searchStart + "# [Vornesk] Mate\n# computer mates\n" +
             EXIT_LINES,
         {{"mate.game", "Kg6 Rb1\nKh8\nWTM\n"}}},
        {"stalemated, one more line, then undo",
         {"-file", "stalemate.game"},
         "xboard\nsd 2\nf1f7\nping\nundo\n",
         LOADED_START + XBOARD + "\ndepth set to 2\n" + searchStart + "# [Vornesk] Stalemate\n# game is a draw\n" +
             searchStart + "# [Vornesk] Stalemate\n# game is a draw\n" + "Undoing move 1. f1-f7 \n" + EXIT_LINES,
         {{"stalemate.game", "Kg6 Qf1\nKh8\nWTM\n"}}},
    };
    for (const TranscriptCase& tc : cases) expectTranscript(tc);
}

// ------------------------------------------------------------ promotion

// The engine's own promotion names its piece in the "move" line, so that a
// GUI knows it; in a fork the knight is the right piece.
TEST(ProtocolPromotion, MoveLineCarriesThePromotionLetter) {
    REQUIRE_ENGINE();
    struct Case {
        const char* name;
        const char* position;
        std::string whiteMove;
        std::string expected;
    };
    const Case cases[] = {
        {"queen", "Ka8 h2\nKh8 e2\nWTM\n", "h2h3", "move e2e1q"},
        {"knight forking king and queen", "Kd3 Qg2 a2\nKh8 e2\nWTM\n", "a2a3", "move e2e1n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run;
        run.args = {"-file", "promotion.game"};
        run.gameFiles = {{"promotion.game", c.position}};
        run.input = "xboard\nsd 2\n" + c.whiteMove + "\n";
        EngineResult r = runEngine(run);
        expectCleanExit(r);
        EXPECT_EQ(piecesStartingWith(r.output, {"move ", "ERROR"}), std::vector<std::string>{c.expected});
    }
}

}  // namespace
