// What a client of the engine protocol reads after "xboard": thinking lines
// it can parse, everything else of the search as comments; positions set
// with "setboard"; and analysis mode. The real binary, fed with command
// lines; searches are small enough to pin.

#include "engine_run.h"
#include "startup_text.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

const std::string XBOARD_REPLY = "\n> feature done=0\n";

// The output after the reply to "xboard".
std::string afterXboard(const std::string& output) {
    const size_t at = output.find(XBOARD_REPLY);
    return at == std::string::npos ? "(no reply to xboard)\n" + output : output.substr(at + XBOARD_REPLY.size());
}

#define REQUIRE_ENGINE() \
    if (!engineBinaryAvailable()) GTEST_SKIP() << defaultEngineBinary() << " is not built"

// "ply score time nodes pv" as masked: the moves in coordinate notation.
const std::regex THINKING(R"(^(\d+) (-?\d+) T (\d+)((?: [a-h][1-8][a-h][1-8][qrbn]?)*)$)");

// Every line after "xboard" is a thinking line, a comment, or one of the
// lines of the dialogue; none starts with a digit unless it is a thinking
// line, and no progress piece ends in a carriage return. Returns the
// thinking lines and the move lines, in order.
std::vector<std::string> clientLines(const std::string& output) {
    const std::string text = afterXboard(output);
    EXPECT_EQ(text.find('\r'), std::string::npos) << text;
    std::vector<std::string> kept;
    for (const std::string& line : splitLines(text)) {
        std::smatch m;
        if (std::regex_match(line, m, THINKING) || line.rfind("move ", 0) == 0) {
            kept.push_back(line);
            continue;
        }
        const bool dialogue = line.empty() || line.rfind("# ", 0) == 0 || line.rfind("depth set to ", 0) == 0 ||
                              line == "resign" || line.rfind("feature ", 0) == 0 || line.rfind("Allocated ", 0) == 0 ||
                              line.rfind("Undoing ", 0) == 0;
        EXPECT_TRUE(dialogue) << "a line no client expects: " << visibleLine(line);
        EXPECT_FALSE(!line.empty() && line[0] >= '0' && line[0] <= '9') << "digit-led: " << visibleLine(line);
    }
    return kept;
}

// ------------------------------------------------------------ xboard mode

// The thinking lines of searches after "xboard": depth, score in centipawns
// from the engine's side (a mate in N as 100000 + N, mated as its
// negative), nodes, and the line in the move line's notation. The last
// thinking line of a search holds the move played.
TEST(ClientMode, ThinkingLinesInTheProtocolsForm) {
    REQUIRE_ENGINE();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        std::map<std::string, std::string> games;
        std::string lastThinking;  // the last thinking line before the move
        std::string move;
    };
    const Case cases[] = {
        {"opening, depth 3", {}, "xboard\nsd 3\ne2e4\n", {}, "", ""},
        {"mate in one for the engine",
         {"-file", "m.game"},
         "xboard\nsd 3\nb2b3\n",
         {{"m.game", "Kg1 b2 f2 g2 h2\nKg8 Ra8\nWTM\n"}},
         "1 100001 T 13 a8a1",
         "move a8a1"},
        {"promotion in the line",
         {"-file", "p.game"},
         "xboard\nsd 1\nh2h3\n",
         {{"p.game", "Ka8 h2\nKh8 e2\nWTM\n"}},
         "",
         "move e2e1q"},
        {"mated in one: the engine's score",
         {"-file", "d.game"},
         "xboard\nsd 2\ng2g3\n",
         {{"d.game", "Kc7 b5 Rh1 g2 h2\nKa8\nWTM\n"}},
         "2 -100001 T 33 a8a7 h1a1",
         "move a8a7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run;
        run.args = c.args;
        run.gameFiles = c.games;
        run.input = c.input;
        const EngineResult r = runEngine(run);
        expectCleanExit(r);
        const std::vector<std::string> lines = clientLines(r.output);
        ASSERT_GE(lines.size(), 2u) << r.output;
        const std::string& move = lines.back();
        const std::string& last = lines[lines.size() - 2];
        ASSERT_EQ(move.rfind("move ", 0), 0u) << move;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(last, m, THINKING)) << last;
        EXPECT_EQ(m.str(4).substr(0, move.size() - 4), " " + move.substr(5)) << "the line does not start with the move";
        if (!c.lastThinking.empty()) {
            EXPECT_EQ(last, c.lastThinking);
        }
        if (!c.move.empty()) {
            EXPECT_EQ(move, c.move);
        }
    }
}

// The depths go up one by one and every thinking line of an iteration comes
// before its separator; the node counts grow within a search.
TEST(ClientMode, ThinkingLinesFollowTheIterations) {
    REQUIRE_ENGINE();
    EngineRun run;
    run.input = "xboard\nsd 4\nd2d4\n";
    const EngineResult r = runEngine(run);
    expectCleanExit(r);
    int depth = 0;
    long nodes = 0;
    bool separatorSeen = true;
    for (const std::string& line : splitLines(afterXboard(r.output))) {
        std::smatch m;
        if (std::regex_match(line, m, THINKING)) {
            const int d = std::stoi(m.str(1));
            EXPECT_EQ(d, separatorSeen ? depth + 1 : depth) << line;
            depth = d;
            separatorSeen = false;
            EXPECT_GE(std::stol(m.str(3)), nodes) << line;
            nodes = std::stol(m.str(3));
        } else if (line == "# ====================[ T ]====================") {
            separatorSeen = true;
        }
    }
    EXPECT_EQ(depth, 4);
}

// ------------------------------------------------------------ setboard

const std::string SEARCH_START = "# [0 positions remaining in transposition table]\n\n";

// "setboard" sets up the position of a FEN as a new game; one that is no
// FEN or no possible position is refused, and the game before it stays
// (the engine then plays from it).
TEST(ClientMode, SetboardTranscripts) {
    REQUIRE_ENGINE();
    struct Case {
        const char* name;
        std::string commands;
        std::string expected;  // after the reply to "xboard"
    };
    const std::string refused = "tellusererror Illegal position\n";
    const Case cases[] = {
        {"a mate in one for White, searched at depth 1", "setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\nsd 1\ngo\n",
         "\n\ndepth set to 1\n" + SEARCH_START +
             "1 168 T 2 a1a5\n"
             "1 100001 T 4 a1a8\n"
             "# --> Shortest mate found, stop searching\n"
             "# ====================[ T ]====================\n"
             "# 4 nodes (int:1, leaf:3, quies:0), N n/s\n"
             "# 1 filled ( 0.00%), 4 reads, 0 hits ( 0.00%) 2 writes\n"
             "# 17 moves in 1 times (17.00)\n"
             "move a1a8\n"},
        {"Black to move, castling and en passant read",
         "force\nsetboard 4k2r/8/8/8/3pP3/8/8/4K3 b k e3 0 1\nd4e3\nundo\ne8g8\nundo\n",
         "\n"
         "Undoing move 1... d4-e3 \n"
         "Undoing move 1...  0-0  \n"},
        {"no king for Black: refused, the initial position stays",
         "force\nsetboard 8/8/8/8/8/8/8/K7 w - - 0 1\ne2e4\nundo\n",
         "\nERROR: a position needs exactly one king and at most 16 pieces of each colour\n" + refused +
             "Undoing move 1. e2-e4 \n"},
        {"the side not to move in check: refused", "setboard k7/8/8/8/8/8/8/K6r b - - 0 1\n",
         "\nERROR: the side not to move is in check\n" + refused},
        {"not a FEN", "setboard nonsense\n", "ERROR: a FEN has 2 to 6 fields\n" + refused},
        {"a bad placement", "setboard 9/8/8/8/8/8/8/K6k w - - 0 1\n", "ERROR: '9' in the placement\n" + refused},
        {"the previous setboard stays after a refusal",
         "force\nsetboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\nsetboard k7/8/8 w\na1a8\nundo\n",
         "\nERROR: the placement does not have 8 ranks of 8 squares\n" + refused + "Undoing move 1. a1-a8 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run;
        run.input = "xboard\n" + c.commands;
        const EngineResult r = runEngine(run);
        expectCleanExit(r);
        EXPECT_EQ(describeMismatch(c.expected + startup_text::EXIT_LINES, afterXboard(r.output)), "");
    }
}

// ------------------------------------------------------------ analysis

// Analysis mode searches the side to move without moving, and again after
// every move, undo, new and setboard; "." gets a stat01 line; "exit" ends
// the mode and the engine stays in force mode. Searches that end by
// themselves (a mate found, the side to move mated) keep the transcript
// the same on any machine.
TEST(ClientMode, AnalysisTranscript) {
    REQUIRE_ENGINE();
    EngineRun run;
    run.input = "xboard\nsetboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\nanalyze\n.\na1a8\n.\nundo\nexit\n.\ngo\n";
    const EngineResult r = runEngine(run);
    expectCleanExit(r);
    const std::string mateFound =
        "# --> Shortest mate found, stop searching\n"
        "# ====================[ T ]====================\n";
    const std::string expected =
        "\n"
        "# [0 positions remaining in transposition table]\n"
        "\n"
        "1 168 T 2 a1a5\n"
        "1 100001 T 4 a1a8\n" +
        mateFound +
        "# 4 nodes (int:1, leaf:3, quies:0), N n/s\n"
        "# 1 filled ( 0.00%), 4 reads, 0 hits ( 0.00%) 2 writes\n"
        "# 17 moves in 1 times (17.00)\n"
        "stat01: T 4 1 15 17 a1a8\n"
        "# [1 positions remaining in transposition table]\n"
        "\n"
        "# [Vornesk] Mate\n"
        "# computer mates\n"
        "stat01: T 0 0 0 0 \n"
        "Undoing move 1. a1-a8 \n"
        "# [1 positions remaining in transposition table]\n"
        "\n"
        "1 100001 T 2 a1a8\n" +
        mateFound +
        "# 2 nodes (int:1, leaf:1, quies:0), N n/s\n"
        "# 1 filled ( 0.00%), 2 reads, 1 hits (50.00%) 2 writes\n"
        "# 17 moves in 1 times (17.00)\n"
        // After "exit" a "." is no command; "go" plays.
        "ERROR: illegal move '.'\n"
        "# [1 positions remaining in transposition table]\n"
        "\n"
        "1 100001 T 2 a1a8\n" +
        mateFound +
        "# 2 nodes (int:1, leaf:1, quies:0), N n/s\n"
        "# 1 filled ( 0.00%), 2 reads, 1 hits (50.00%) 2 writes\n"
        "# 17 moves in 1 times (17.00)\n"
        "move a1a8\n" +
        startup_text::EXIT_LINES;
    EXPECT_EQ(describeMismatch(expected, afterXboard(r.output)), "");
}

// A long analysis ends with a line from the client: every search stops, no
// move is played, and the commands take effect in order ("new" sets up the
// initial position: the first move after it is legal there). Only the
// events are compared, since how far a search gets depends on the machine.
TEST(ClientMode, AnalysisStopsForEveryCommand) {
    REQUIRE_ENGINE();
    EngineRun run;
    run.input =
        "xboard\nforce\nd2d4\nanalyze\ne7e5\nundo\nnew\ng1f3\nsetboard 8/8/8/8/8/8/8/K6k w - - 0 1\n"
        "a1b2\nexit\nquit\n";
    run.timeoutSeconds = 300;
    const EngineResult r = runEngine(run);
    expectCleanExit(r);
    std::vector<std::string> events;
    int searches = 0;
    for (const std::string& line : splitLines(r.output)) {
        if (line.rfind("# [", 0) == 0 && line.find("positions remaining") != std::string::npos) searches++;
        if (line.rfind("move ", 0) == 0 || line.rfind("ERROR", 0) == 0 || line.rfind("Undoing", 0) == 0 ||
            line.rfind("tellusererror", 0) == 0)
            events.push_back(line);
    }
    EXPECT_EQ(events, std::vector<std::string>{"Undoing move 1... e7-e5 "});
    // After analyze, e7e5, undo, new, g1f3, setboard and a1b2.
    EXPECT_EQ(searches, 7);
    EXPECT_NE(r.output.find("\nvornesk terminating!\n"), std::string::npos);
}

}  // namespace
