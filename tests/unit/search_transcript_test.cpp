// The search as the real engine prints it: thinking lines, separators,
// stop messages and statistics in test mode, the announcements and the
// move line in protocol mode, the node budget, and the node trace.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "engine_run.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"
#include "position/position.h"
#include "search/ordering.h"
#include "test_position.h"

namespace {

// A thinking line after masking: "%2d", the score field, the masked
// seconds, " %lu ", then the line in 8-column cells with the record count.
std::string thinking(int depth, const std::string& scoreField, unsigned long nodes,
                     const std::vector<std::string>& texts) {
    char head[64];
    snprintf(head, sizeof head, "%2d%s        Ts  %lu ", depth, scoreField.c_str(), nodes);
    std::string line = head;
    for (std::string t : texts) {
        t.resize(8, ' ');
        line += t;
    }
    line += std::string(8 * ((6 - texts.size() % 6) % 6), ' ') + std::to_string(texts.size());
    return line + "\n";
}

const std::string SEPARATOR = "====================[ T ]====================\n";
const std::string RULE = std::string(64, '-') + "\n";

EngineResult run(const std::vector<std::string>& args, const std::map<std::string, std::string>& games = {},
                 const std::string& input = "") {
    EngineRun r;
    r.args = args;
    r.gameFiles = games;
    r.input = input;
    EngineResult result = runEngine(r);
    expectCleanExit(result);
    return result;
}

// What the engine prints from the given marker on (the search part).
std::string from(const std::string& output, const std::string& marker) {
    const size_t at = output.find(marker);
    return at == std::string::npos ? "(no " + marker + ")\n" + output : output.substr(at + marker.size());
}

void expectText(const std::string& expected, const std::string& actual) {
    EXPECT_EQ(describeMismatch(expected, actual), "");
}

const std::string END = "Allocated move lists: 0\nAllocated path moves: 0\n";

// White mates with Ra8: 17 root moves, the mate is the eleventh; the
// search ends in its first iteration, before the other six are tried.
const std::map<std::string, std::string> BACK_RANK = {{"backrank", "Kg1 Ra1\nKg8 f7 g7 h7\nWTM\n"}};

TEST(SearchTranscript, MateInOneStopsAtTheFirstIteration) {
    const EngineResult r = run({"-file", "backrank", "-depth", "3", "-color", "white"}, BACK_RANK);
    EXPECT_TRUE(
        expectContainsInOrder(r.output, {"Game loaded", "search with depth            : 3",
                                         "search with color            : WTM", "search with max. number nodes: -1"}));
    expectText(
        "[0 positions remaining in transposition table]\n"
        "\n" +
            thinking(1, "  0.112 ", 2, {" a1-d1 "}) + thinking(1, " Mate-2999 ", 12, {" a1-a8 "}) +
            thinking(1, " Mate01 ", 13, {" a1-a8 "}) + "--> Shortest mate found, stop searching\n" + SEPARATOR +
            "13 nodes (int:1, leaf:12, quies:0), N n/s\n"
            "1 filled ( 0.00%), 13 reads, 0 hits ( 0.00%) 2 writes\n"
            "17 moves in 1 times (17.00)\n"
            "My move:  a1-a8 \n" +
            END,
        from(r.output, RULE));
}

// Black's only move Kb8 runs into Rh8 mate: the second iteration fails
// low, finds the mate two plies deep and ends the search.
TEST(SearchTranscript, LostPositionStopsWhenTheBestValueLoses) {
    const EngineResult r = run({"-file", "lost", "-depth", "6", "-color", "black"}, {{"lost", "Kb6 Rh1\nKa8\nBTM\n"}});
    expectText(
        "[0 positions remaining in transposition table]\n"
        "\n" +
            thinking(1, " -0.331 ", 2, {" a8-b8 "}) + SEPARATOR +
            thinking(2, "-Mate-3000 ", 17, {" a8-b8 ", " h1-h8 "}) +
            thinking(2, "-Mate01 ", 37, {" a8-b8 ", " h1-h8 "}) + SEPARATOR +
            "--> Best value loses, stop searching\n"
            "37 nodes (int:4, leaf:33, quies:0), N n/s\n"
            "2 filled ( 0.00%), 36 reads, 1 hits ( 2.78%) 4 writes\n"
            "39 moves in 3 times (13.00)\n"
            "My move:  a8-b8 \n" +
            END,
        from(r.output, RULE));
}

// Black, a queen down, goes back to a position of the loaded game that
// came before the search began.
TEST(SearchTranscript, RepetitionOfAGamePositionIsADraw) {
    const EngineResult r = run({"-file", "rep", "-depth", "4", "-color", "black"},
                               {{"rep", "Ke1 Qd1 Nb1\nKe8 Ng8\nWTM\nb1c3 g8f6 c3b1\n"}});
    const std::string search = from(r.output, RULE);
    EXPECT_TRUE(expectContainsInOrder(search, {"My move:  f6-g8 "}));
    // The last thinking line of every iteration scores the draw.
    for (int d = 1; d <= 4; d++) {
        const std::regex line("(^|\n) " + std::to_string(d) + R"(  0\.000 {9}Ts  \d+  f6-g8 {42}1\n====)");
        EXPECT_TRUE(std::regex_search(search, line)) << "depth " << d << "\n" << search;
    }
}

const std::string PROTOCOL_INTRO =
    "\n--------\n\nThis version of Vornesk is Winboard only!.\n\nIt must be loaded into a Winboard compatible\n\n"
    "chess gui interface.\n\nType 'quit' or 'exit' to terminate\n\n\n> ";

TEST(SearchTranscript, ProtocolModeAnnouncesMateAndStalemate) {
    struct Case {
        const char* name;
        const char* game;
        std::string input;
        std::string expected;
    };
    const std::string announceMate =
        "[0 positions remaining in transposition table]\n\n[Vornesk] Mate\ncomputer mates\n";
    const std::string announceStalemate =
        "[0 positions remaining in transposition table]\n\n[Vornesk] Stalemate\ngame is a draw\n";
    const Case cases[] = {
        // The engine plays Black and is to move at once.
        {"checkmated", "Kg1 Ra8\nKg8 f7 g7 h7\nBTM\n", "", PROTOCOL_INTRO + announceMate + END},
        {"stalemated", "Kf7 Qg6\nKh8\nBTM\n", "", PROTOCOL_INTRO + announceStalemate + END},
        // After an announcement the engine waits for input; "go" asks again.
        {"stalemated, asked again", "Kf7 Qg6\nKh8\nBTM\n", "go\n",
         PROTOCOL_INTRO + announceStalemate + "\n> " + announceStalemate + END},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EngineResult r = run({"-file", "g"}, {{"g", c.game}}, c.input);
        expectText(c.expected, from(r.output, " --> 41943040 bytes\n"));
    }
}

// In protocol mode the root prints its progress before each root move,
// and the mate goes out as the move line.
TEST(SearchTranscript, ProtocolModeMatesWithProgressLines) {
    const EngineResult r = run({"-file", "backrank"}, BACK_RANK, "go\n");
    std::string progress;
    const char* rookMoves[] = {" a1-c1 ", " a1-f1 ", " a1-e1 ", " a1-a2 ", " a1-a3 ",
                               " a1-a4 ", " a1-a5 ", " a1-a6 ", " a1-a7 ", " a1-a8 "};
    for (int i = 0; i < 10; i++) {
        char piece[32];
        snprintf(piece, sizeof piece, "%s (%2d/17)\r", rookMoves[i], i + 2);
        progress += piece;
    }
    expectText(PROTOCOL_INTRO + "\n> [0 positions remaining in transposition table]\n\n" + " a1-d1  ( 1/17)\r" +
                   thinking(1, "  0.112 ", 2, {" a1-d1 "}) + progress + thinking(1, " Mate-2999 ", 12, {" a1-a8 "}) +
                   thinking(1, " Mate01 ", 13, {" a1-a8 "}) + "--> Shortest mate found, stop searching\n" + SEPARATOR +
                   "13 nodes (int:1, leaf:12, quies:0), N n/s\n"
                   "1 filled ( 0.00%), 13 reads, 0 hits ( 0.00%) 2 writes\n"
                   "17 moves in 1 times (17.00)\n"
                   "move a1a8\n" +
                   END,
               from(r.output, " --> 41943040 bytes\n"));
}

// Thinking lines show the iteration's depth up to 14; from depth 15 on
// they keep showing 14. A blocked pawn ending reaches depth 17 at once.
TEST(SearchTranscript, DepthFieldStopsAtFourteen) {
    const EngineResult r =
        run({"-file", "pawns", "-depth", "17", "-color", "white"}, {{"pawns", "Ka1 a4\nKh8 a5\nWTM\n"}});
    const std::vector<std::string> lines = splitLines(from(r.output, RULE));
    static const std::regex line(R"(([ 1][0-9])[ -](Mate-?\d+|[ 0-9.-]{6}) {9}Ts  \d+ .*)");
    int iteration = 1, thinkingLines = 0;
    for (const std::string& l : lines) {
        if (l + "\n" == SEPARATOR) {
            iteration++;
            continue;
        }
        std::smatch m;
        if (!std::regex_match(l, m, line)) continue;
        thinkingLines++;
        EXPECT_EQ(std::stoi(m[1].str()), iteration < 14 ? iteration : 14) << "iteration " << iteration << ": " << l;
    }
    EXPECT_EQ(iteration - 1, 17);
    EXPECT_GE(thinkingLines, 17);
}

unsigned long statisticsNodes(const std::string& output) {
    std::smatch m;
    static const std::regex form(R"((^|\n)(\d+) nodes \(int:\d+, leaf:\d+, quies:\d+\), N n/s\n)");
    if (!std::regex_search(output, m, form)) return 0;
    return std::stoul(m[2].str());
}

// The first move of the engine's sorted root list in its own initial
// position (the piece lists in the engine's order decide the ties).
std::string firstSortedMoveOfTheInitialPosition() {
    initEngineForTests();
    resetPosition();
    setInitialPosition();
    Move scratch[MOVE_SCRATCH_SIZE];
    const uint8_t n = generateLegalMovesInto(scratch);
    clearHistory();
    SortRootMoves(scratch, n);
    char text[8];
    formatMove(scratch[0], text);
    return text;
}

TEST(SearchTranscript, NodeBudget) {
    // One node: the root's own count before the first iteration uses it
    // up; the first move of the sorted list comes back unsearched.
    EngineResult r = run({"-nodes", "1", "-color", "white"});
    EXPECT_TRUE(
        expectContainsInOrder(r.output, {"search with depth            : 30", "search with color            : WTM",
                                         "search with max. number nodes: 1"}));
    EXPECT_EQ(r.output.find("Choosing default depth"), std::string::npos);
    expectText(
        "[0 positions remaining in transposition table]\n"
        "\n"
        "1 nodes (int:1, leaf:0, quies:0), N n/s\n"
        "1 filled ( 0.00%), 1 reads, 0 hits ( 0.00%) 2 writes\n"
        "20 moves in 1 times (20.00)\n"
        "My move: " +
            firstSortedMoveOfTheInitialPosition() + "\n" + END,
        from(r.output, RULE));
    EXPECT_NE(r.rawOutput.find("1 nodes (int:1, leaf:0, quies:0), 0 n/s\n"), std::string::npos)
        << "no iteration ran: the rate is 0";

    r = run({"-nodes", "5000", "-color", "white"});
    const unsigned long nodes = statisticsNodes(r.output);
    EXPECT_GE(nodes, 5000ul) << r.output;
    EXPECT_LT(nodes, 5200ul) << r.output;
    EXPECT_TRUE(expectContainsInOrder(r.output, {"search with max. number nodes: 5000"}));
    EXPECT_NE(r.output.find("\nMy move: "), std::string::npos);
    int iterations = 0;
    for (size_t at = r.output.find(SEPARATOR); at != std::string::npos; at = r.output.find(SEPARATOR, at + 1))
        iterations++;
    EXPECT_GE(iterations, 1);
    EXPECT_LE(iterations, 6) << "the budget ends the search long before depth 30";
}

// A budget that runs out inside a re-search: the score stays the bound
// the null-window or aspiration search had proved, not the infinite value
// the unwinding search returns. In the signature's "promotions" position
// iteration 5 fails low on its first move at 73070 nodes (re-searched up
// to 106122), and c4-c5 fails high at 144368 (re-searched up to 164948);
// in the Immortal Game before White's 20th move iteration 4 fails high on
// its first move at 5586 nodes (re-searched up to 13795).
TEST(SearchTranscript, BudgetInsideAReSearchKeepsTheProvedBound) {
    const std::string promotions =
        "Kg1 Qd1 Ra1 Rf1 Ba4 Bb4 Nh6 Nf3 a7 b5 c4 e4 a2 d2 g2 h2\n"
        "Ke8 Qa3 Ra8 Rh8 Bb6 Bg6 Nf6 Na5 b7 c7 d7 f7 g7 h7 b2\n"
        "WTM bs bl\n";
    const std::string immortal =
        "1.e2e4 e7e5 2.f2f4 e5f4 3.f1c4 d8h4 4.e1f1 b7b5 5.c4b5 g8f6 6.g1f3 h4h6\n"
        "7.d2d3 f6h5 8.f3h4 h6g5 9.h4f5 c7c6 10.g2g4 h5f6 11.h1g1 c6b5 12.h2h4\n"
        "g5g6 13.h4h5 g6g5 14.d1f3 f6g8 15.c1f4 g5f6 16.b1c3 f8c5 17.c3d5 f6b2\n"
        "18.f4d6 c5g1 19.e4e5 b2a1\n";
    struct Case {
        const char* name;
        const std::string& game;
        const char* budget;
        const char* marker;  // depth and score field of the line that starts the re-search
        const char* move;
    };
    const Case cases[] = {
        {"first move fails low", promotions, "90000", " 5-Mate-3000 ", "My move:  d2-d4 "},
        {"later move fails high", promotions, "150000", " 5 Mate-2999 ", "My move:  c4-c5 "},
        {"first move fails high", immortal, "8000", " 4 Mate-2999 ", "My move:  f1-g2 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EngineResult r = run({"-file", "p", "-nodes", c.budget, "-color", "white"}, {{"p", c.game}});
        const std::vector<std::string> lines = splitLines(from(r.output, RULE));
        size_t sep = lines.size();
        for (size_t i = 0; i < lines.size(); i++)
            if (lines[i] + "\n" == SEPARATOR) sep = i;
        ASSERT_GE(sep, 2u);
        ASSERT_LT(sep, lines.size());
        // The re-search began and the budget ended it before its line came.
        const std::string& started = lines[sep - 2];
        const std::string& stopped = lines[sep - 1];
        ASSERT_EQ(started.substr(0, strlen(c.marker)), c.marker)
            << "the budget no longer falls into this re-search; pick another\n"
            << r.output;
        EXPECT_TRUE(
            std::regex_match(stopped, std::regex(std::string(c.marker).substr(0, 2) + R"( -0\.\d{3} {9}Ts  \d+ .*)")))
            << stopped;
        EXPECT_GE(statisticsNodes(r.output), std::stoul(c.budget));
        EXPECT_TRUE(expectContainsInOrder(r.output, {c.move}));
    }
}

// A quiet rook ending, searched to depth 3 with the trace of the nodes one
// ply below the root.
const std::map<std::string, std::string> ROOKS = {{"rooks", "Kg1 Rd1 f2 g2 h3\nKg8 Rd8 f7 g7 h6\nWTM\n"}};

const std::regex TRACE_RECORD(R"(  1\.  [a-h][1-8]-[a-h][1-8] )");
const std::regex TRACE_NODE(R"(\d+ \(-?\d+, -?\d+\), \([0-9a-f]{1,8}, [0-9a-f]{1,8}\))");
const std::regex TRACE_FROM(R"(From table: .{7} \(val:-?\d+, depth:\d+, flag:[123]\))");
const std::regex TRACE_TO(R"(To table: .{7} \(val:-?\d+, depth:(\d+), flag:[123]\))");

TEST(SearchTranscript, NodeTraceOneLevelDeep) {
    const EngineResult plain = run({"-file", "rooks", "-depth", "3", "-color", "white"}, ROOKS);
    const EngineResult traced = run({"-file", "rooks", "-depth", "3", "-color", "white", "-debugDepth", "1"}, ROOKS);
    const std::vector<std::string> lines = splitLines(from(traced.output, RULE));

    // Without the trace lines the output is that of the plain search.
    std::string rest;
    int records = 0, nodes = 0, fromTable = 0, toTable = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string& l = lines[i];
        std::smatch m;
        if (std::regex_match(l, TRACE_RECORD)) {
            records++;
            // Each record print is followed by the node's own line.
            ASSERT_LT(i + 1, lines.size());
            EXPECT_TRUE(std::regex_match(lines[i + 1], TRACE_NODE)) << lines[i + 1];
        } else if (std::regex_match(l, TRACE_NODE)) {
            nodes++;
        } else if (std::regex_match(l, TRACE_FROM)) {
            fromTable++;
        } else if (std::regex_match(l, m, TRACE_TO)) {
            toTable++;
            // Nodes one ply below a root of depth 2 or 3 (a check adds one).
            EXPECT_TRUE(m[1] == "1" || m[1] == "2" || m[1] == "3") << l;
        } else if (l != "TT cut-off" && l != "TT (valid) cut-off") {
            rest += l + "\n";
        }
    }
    expectText(from(plain.output, RULE), rest);
    EXPECT_GT(records, 20);
    EXPECT_EQ(records, nodes);
    // Depth-1 nodes store from the second iteration on; the third finds them.
    EXPECT_GT(toTable, 0);
    EXPECT_GT(fromTable, 0);
    EXPECT_FALSE(std::regex_search(traced.output, std::regex(R"(\n  1\.  [a-h][1-8]-[a-h][1-8]   )")))
        << "nothing two plies deep";

    // The first node traced: the first root move, the full window, and the
    // key of the position after that move, first word first.
    size_t first = 0;
    while (first < lines.size() && lines[first].rfind("  1.", 0) != 0) first++;
    ASSERT_LT(first + 1, lines.size());
    const std::string moveText = lines[first].substr(5, 7);  // " d1-d8 "
    initEngineForTests();
    ASSERT_TRUE(setFen("3r2k1/5pp1/7p/8/8/7P/5PP1/3R2K1 w - -"));
    Move scratch[MOVE_SCRATCH_SIZE];
    const uint8_t n = generateLegalMovesInto(scratch);
    bool made = false;
    for (int i = 0; i < n && !made; i++) {
        char text[8];
        formatMove(scratch[i], text);
        if (moveText == text) {
            makeMove(scratch[i]);
            made = true;
        }
    }
    ASSERT_TRUE(made) << "'" << moveText << "'";
    char expected[64];
    snprintf(expected, sizeof expected, "1 (-16000, 16000), (%x, %x)", keyStack[1].word0, keyStack[1].word1);
    EXPECT_EQ(lines[first + 1], expected);
}

}  // namespace
