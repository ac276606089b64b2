// The UCI dialogue as a client meets it: the real binary, "uci" as its first
// line. The end of input stops a search, so runUci writes what follows a
// search that ends by itself only once its bestmove came. Times and rates
// of the reports are masked.

#include "engine_run.h"
#include "startup_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string START = startup_text::BANNER + startup_text::READING + startup_text::RESET_LINE +
                          startup_text::DEFAULTS + startup_text::SETTINGS + startup_text::TABLE +
                          startup_text::HELP_AND_PROMPT;
// A line after the last search: read once it is done (see above).
const std::string KEEP_OPEN = "position startpos\n";

// The prompt before the first line ends with "> ": the answer begins with
// a line end, so that its first line stands on its own.
const std::string HANDSHAKE =
    "\n"
    "id name Vornesk 1.1wb QZ\n"
    "id author the Vornesk developers\n"
    "option name Hash type spin default 40 min 1 max 8192\n"
    "option name UseTable type check default true\n"
    "option name TableLevels type spin default 2 min 1 max 2\n"
    "option name BucketSize type spin default 0 min 0 max 8\n"
    "option name KeepMethod type combo default New var New var Old var Deep var Big1 var BigAll var DepthAge var "
    "TwoTier var DepthAgeBound\n"
    "option name StoredValues type check default true\n"
    "option name StoredMoves type check default true\n"
    "option name BoundFlags type check default true\n"
    "option name TimeStamps type check default true\n"
    "option name KeepPly type spin default 360 min 0 max 65535\n"
    "option name ReplayRefutations type check default true\n"
    "option name Ponder type check default false\n"
    "option name Clear Hash type button\n"
    "uciok\n";

std::string maskUci(const std::string& text) {
    std::string s = std::regex_replace(text, std::regex("nps [0-9]+ time [0-9]+"), "nps N time T");
    return std::regex_replace(s, std::regex("\\), [0-9]+ n/s;"), "), N n/s;");
}

struct UciResult {
    EngineResult run;
    std::string dialogue;  // everything after the start-up text, masked
};

// The input as a client sends it: the lines after a "go" that ends by
// itself (not "infinite", not "ponder") wait for its bestmove, and the
// input closes after the last of them; the lines after the others come at
// once, during the search.
void feedAsAClient(const std::string& input, EngineRun& r) {
    std::string* target = &r.input;
    std::istringstream lines(input);
    for (std::string line; std::getline(lines, line);) {
        *target += line + "\n";
        const std::vector<std::string> w = [&] {
            std::istringstream words(line);
            std::vector<std::string> out;
            for (std::string x; words >> x;) out.push_back(x);
            return out;
        }();
        const bool waits = !w.empty() && w[0] == "go" && std::find(w.begin(), w.end(), "infinite") == w.end() &&
                           std::find(w.begin(), w.end(), "ponder") == w.end();
        if (waits) {
            r.steps.push_back({"bestmove ", ""});
            target = &r.steps.back().send;
        }
    }
}

UciResult runUciAs(const EngineRun& r) {
    UciResult u{runEngine(r), ""};
    expectCleanExit(u.run);
    const std::string& out = u.run.rawOutput;
    const size_t at = out.find(startup_text::HELP_AND_PROMPT);
    u.dialogue = at == std::string::npos ? "(no prompt)\n" + out
                                         : maskUci(out.substr(at + startup_text::HELP_AND_PROMPT.size()));
    return u;
}

UciResult runUci(const std::string& input, const std::vector<std::string>& args = {},
                 const std::map<std::string, std::string>& games = {}) {
    EngineRun r;
    r.args = args;
    r.gameFiles = games;
    feedAsAClient(input, r);
    return runUciAs(r);
}

// A dialogue whose lines come at chosen moments: input first, then each
// step once the output holds what it waits for.
UciResult runUciDriven(const std::string& input, const std::vector<InputStep>& steps, bool keepInputOpen = false) {
    EngineRun r;
    r.input = input;
    r.steps = steps;
    r.keepInputOpen = keepInputOpen;
    r.timeoutSeconds = 300;
    return runUciAs(r);
}

std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : splitLines(text))
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

// The lines that begin with one of the prefixes, as the prefixes in order,
// each followed by a blank.
std::string startsOfLines(const std::string& text, const std::vector<std::string>& prefixes) {
    std::string out;
    for (const std::string& line : splitLines(text))
        for (const std::string& p : prefixes)
            if (line.rfind(p, 0) == 0) {
                std::string name = p;
                while (!name.empty() && name.back() == ' ') name.pop_back();
                out += name + " ";
                break;
            }
    return out;
}

// The search's own lines: reports, statistics and the move.
std::string searchPart(const std::string& dialogue) {
    std::string out;
    for (const std::string& line : splitLines(dialogue))
        if (line.rfind("info depth", 0) == 0 || line.rfind("bestmove", 0) == 0 ||
            line.find(" nodes (int:") != std::string::npos)
            out += line + "\n";
    return out;
}

TEST(Uci, HandshakeAndNothingElseOnTheOutput) {
    const UciResult u = runUci("uci\ndebug on\nisready\nregister later\nucinewgame\nisready\nquit\n");
    EXPECT_EQ(u.run.rawOutput.substr(0, START.size()), START);
    EXPECT_EQ(describeMismatch(HANDSHAKE + "readyok\nreadyok\n", u.dialogue), "");
}

TEST(Uci, OnlyAFirstLineUciOpensTheDialogue) {
    // Blank lines before it are no command; "uci" later is the xboard
    // loop's unknown command before the first move, ignored as always.
    EXPECT_EQ(runUci("\n\nuci\nquit\n").dialogue, HANDSHAKE);
    const UciResult later = runUci("xboard\nuci\nquit\n");
    EXPECT_EQ(later.dialogue, "\n> feature done=0\n\nvornesk terminating!\n");
}

TEST(Uci, MovesScoresAndPonderMove) {
    // Mate in one for White (Ra8), and a position where Black is mated.
    const UciResult u = runUci(
        "uci\nposition fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\ngo depth 3\n"
        "position fen R5k1/5ppp/8/8/8/8/8/6K1 b - - 1 1\ngo depth 3\n"
        "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\ngo depth 2\n" +
        KEEP_OPEN);
    const std::string d = u.dialogue;
    EXPECT_NE(d.find(" score mate 1 "), std::string::npos) << d;
    EXPECT_NE(d.find("pv a1a8\n"), std::string::npos) << d;
    EXPECT_TRUE(containsInOrder(d, {"bestmove a1a8", "info string [Vornesk] Mate", "bestmove 0000",
                                    "info string [Vornesk] Stalemate", "bestmove 0000"}))
        << d;
    // From the opening a deeper line names a reply, which is the ponder move.
    const UciResult p = runUci("uci\nposition startpos moves e2e4 e7e5\ngo depth 4\n" + KEEP_OPEN);
    const std::vector<std::string> best = linesStarting(p.dialogue, "bestmove ");
    ASSERT_EQ(best.size(), 1u) << p.dialogue;
    EXPECT_TRUE(std::regex_match(best[0], std::regex("bestmove [a-h][1-8][a-h][1-8] ponder [a-h][1-8][a-h][1-8]")))
        << best[0];
    // Castling is the king's move, a promotion names its piece.
    const UciResult c = runUci(
        "uci\nposition fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1 moves e1g1 e8d7\ngo depth 1\n"
        "position fen 8/1P6/8/8/8/8/6k1/4K3 w - - 0 1\ngo depth 1\n" +
        KEEP_OPEN);
    EXPECT_TRUE(containsInOrder(c.dialogue, {"bestmove b7b8q"})) << c.dialogue;
    EXPECT_EQ(c.dialogue.find("illegal move"), std::string::npos) << c.dialogue;
}

// A refused command says why in an info string and changes nothing: the
// search after it is the search without it, line for line.
TEST(Uci, RefusedCommandsChangeNothing) {
    struct Case {
        const char* name;
        std::string commands;
        std::string reason;  // part of the info string
    };
    const std::vector<Case> cases = {
        {"no FEN", "position fen", "bad FEN"},
        {"seven ranks", "position fen 8/8/8/8/8/8/8 w - - 0 1", "bad FEN"},
        {"nine files", "position fen 4k4/8/8/8/8/8/8/4K3 w - - 0 1", "bad FEN"},
        {"unknown piece", "position fen 4k3/8/8/8/8/8/8/4K2X w - - 0 1", "bad FEN"},
        {"side to move", "position fen 4k3/8/8/8/8/8/8/4K3 x - - 0 1", "bad FEN"},
        {"castling letters", "position fen 4k3/8/8/8/8/8/8/4K3 w KX - 0 1", "bad FEN"},
        {"en-passant square", "position fen 4k3/8/8/8/8/8/8/4K3 w - e9 0 1", "bad FEN"},
        {"move counter", "position fen 4k3/8/8/8/8/8/8/4K3 w - - x 1", "bad FEN"},
        {"two white kings", "position fen 4k3/8/8/8/8/8/8/3KK3 w - - 0 1", "exactly one king"},
        {"no black king", "position fen 8/8/8/8/8/8/8/4K3 w - - 0 1", "exactly one king"},
        {"seventeen white pieces", "position fen 4k3/8/8/8/8/P7/PPPPPPPP/RNBQKBNR w - - 0 1", "exactly one king"},
        {"side not to move in check", "position fen 4k3/8/8/8/8/8/8/4K2r b - - 0 1", "not to move is in check"},
        {"illegal move", "position startpos moves e2e5", "illegal move 'e2e5'"},
        {"move of the wrong side", "position startpos moves e2e4 d2d4", "illegal move 'd2d4'"},
        {"castling through pieces", "position startpos moves e1g1", "illegal move 'e1g1'"},
        {"a move that is only a prefix", "position startpos moves e2", "illegal move 'e2'"},
        {"neither startpos nor fen", "position midgame", "position needs"},
        {"words after the FEN", "position startpos e2e4", "unexpected 'e2e4'"},
        {"unknown option", "setoption name Contempt value 10", "unknown option"},
        {"no name", "setoption Hash value 2", "setoption needs"},
        {"Hash 0", "setoption name Hash value 0", "option Hash"},
        {"Hash too big", "setoption name Hash value 8193", "option Hash"},
        {"Hash not a number", "setoption name Hash value 16MB", "option Hash"},
        {"Hash without a value", "setoption name Hash", "needs a value"},
        {"UseTable yes", "setoption name UseTable value yes", "option UseTable"},
        {"TableLevels 3", "setoption name TableLevels value 3", "option TableLevels"},
        {"KeepMethod unknown", "setoption name KeepMethod value Newest", "option KeepMethod"},
        {"KeepPly negative", "setoption name KeepPly value -1", "option KeepPly"},
        {"KeepPly too large", "setoption name KeepPly value 65536", "option KeepPly"},
        {"StoredMoves 1", "setoption name StoredMoves value 1", "option StoredMoves"},
        {"unknown command", "analyse now", "unknown command"},
    };
    const std::string before = "uci\nsetoption name Hash value 2\nposition startpos moves d2d4 g8f6\n";
    const std::string search = "go depth 4\n" + KEEP_OPEN;
    const UciResult plain = runUci(before + search);
    const std::string expected = searchPart(plain.dialogue);
    ASSERT_NE(expected.find("bestmove"), std::string::npos) << plain.dialogue;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UciResult u = runUci(before + c.commands + "\n" + search);
        EXPECT_EQ(describeMismatch(expected, searchPart(u.dialogue)), "");
        const std::vector<std::string> infos = linesStarting(u.dialogue, "info string ");
        bool said = false;
        for (const std::string& line : infos) said = said || line.find(c.reason) != std::string::npos;
        EXPECT_TRUE(said) << u.dialogue;
    }
}

// A table the process cannot hold is refused before it is allocated: the
// engine answers on, with the table it had, and searches exactly as if the
// option had never been sent. Sanitizer builds reserve terabytes of address
// space at their start and cannot run under such a limit at all.
TEST(Uci, HashTheProcessCannotHoldIsRefusedAndTheTableKept) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit stops a sanitizer build before main";
#else
    auto underLimit = [](const std::string& input) {
        EngineRun r;
        r.binary = "/bin/sh";
        r.args = {"-c", "ulimit -v 3000000 && exec \"$0\" \"$@\"", defaultEngineBinary()};
        // As a client sends it: the end of input would stop the search.
        feedAsAClient(input, r);
        UciResult u{runEngine(r), ""};
        expectCleanExit(u.run);
        const size_t at = u.run.rawOutput.find(startup_text::HELP_AND_PROMPT);
        u.dialogue = at == std::string::npos
                         ? "(no prompt)\n" + u.run.rawOutput
                         : maskUci(u.run.rawOutput.substr(at + startup_text::HELP_AND_PROMPT.size()));
        return u;
    };
    // Two levels, and a bucket table of four (which keeps its buckets).
    const struct {
        std::string layout, shape;
    } cases[] = {
        {"", "2^28"},
        {"setoption name BucketSize value 4\n", "4 x 2^26"},
    };
    const std::string search = "position startpos moves e2e4\ngo depth 4\n" + KEEP_OPEN;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        const UciResult plain = underLimit("uci\n" + c.layout + "ucinewgame\n" + search);
        const UciResult refused =
            underLimit("uci\n" + c.layout + "setoption name Hash value 8192\nisready\nucinewgame\n" + search);
        const std::string refusal = "info string option Hash: a transposition table of 5368709120 bytes (" + c.shape +
                                    " entries) is larger than the address-space limit of this process (3072000000 "
                                    "bytes); the table stays as it was";
        EXPECT_TRUE(containsInOrder(refused.dialogue, {refusal, "readyok"})) << refused.dialogue;
        ASSERT_NE(searchPart(plain.dialogue).find("bestmove"), std::string::npos) << plain.dialogue;
        EXPECT_EQ(describeMismatch(searchPart(plain.dialogue), searchPart(refused.dialogue)), "");
    }
#endif
}

TEST(Uci, ImpossibleRightsAreDroppedAsInAGameFile) {
    // The position stands; the castling right and the en-passant square
    // that cannot be are reported and not kept (e1g1 is then illegal).
    const UciResult u = runUci(
        "uci\nposition fen 4k3/8/8/8/8/8/8/4K2R w KQ e6 0 1\nposition fen 4k3/8/8/8/8/8/8/4K2R w KQ e6 0 1 moves "
        "e1c1\ngo depth 1\n" +
        KEEP_OPEN);
    EXPECT_TRUE(containsInOrder(
        u.dialogue,
        {"info string ERROR: impossible en-passant square in 'e6'", "info string ERROR: impossible castling in 'wl'",
         "info string ERROR: impossible en-passant square in 'e6'", "info string ERROR: impossible castling in 'wl'",
         "info string illegal move 'e1c1' in position"}))
        << u.dialogue;
    const std::vector<std::string> best = linesStarting(u.dialogue, "bestmove ");
    ASSERT_EQ(best.size(), 1u) << u.dialogue;
    EXPECT_TRUE(best[0].rfind("bestmove e1", 0) == 0 || best[0].rfind("bestmove h1", 0) == 0) << best[0];
}

TEST(Uci, GoLimits) {
    // searchmoves: only the named moves are searched; a word go does not
    // know is reported and the search still answers.
    const UciResult s = runUci("uci\ngo depth 3 searchmoves a2a3 h2h3 e7e5\n" + KEEP_OPEN);
    const std::vector<std::string> reports = linesStarting(s.dialogue, "info depth ");
    ASSERT_FALSE(reports.empty()) << s.dialogue;
    for (const std::string& line : reports)
        EXPECT_TRUE(line.find(" pv a2a3") != std::string::npos || line.find(" pv h2h3") != std::string::npos) << line;
    EXPECT_TRUE(containsInOrder(s.dialogue, {"info string searchmoves: 'e7e5' is no legal move here; left out"}));
    const std::vector<std::string> best = linesStarting(s.dialogue, "bestmove ");
    ASSERT_EQ(best.size(), 1u);
    EXPECT_TRUE(best[0].rfind("bestmove a2a3", 0) == 0 || best[0].rfind("bestmove h2h3", 0) == 0) << best[0];

    const UciResult bad = runUci("uci\ngo depth x sometimes movetime 20\n" + KEEP_OPEN);
    EXPECT_TRUE(
        containsInOrder(bad.dialogue, {"info string go: 'depth' needs a number from 1 to 1099511627776; left out",
                                       "info string go: 'sometimes' is not understood and left out"}))
        << bad.dialogue;
    // The clock forms end with a move (how far they get depends on time).
    for (const std::string go : {"go movetime 50", "go wtime 300 btime 300", "go wtime 2000 btime 2000 winc 10 binc 10",
                                 "go wtime -20 btime 100 movestogo 1", "go nodes 3000"}) {
        SCOPED_TRACE(go);
        const UciResult u = runUci("uci\nposition startpos moves e2e4\n" + go + "\n" + KEEP_OPEN);
        EXPECT_EQ(linesStarting(u.dialogue, "bestmove ").size(), 1u) << u.dialogue;
    }
}

// A limit of 0 and a clock that is no number are refused and left out
// (not read as "no limit" or as a clock of 0 ms): the search is the one
// without them.
TEST(Uci, GoValuesThatCannotBeHonoured) {
    for (const std::string key : {"depth", "nodes", "movetime"}) {
        SCOPED_TRACE(key);
        const UciResult u = runUciDriven("uci\ngo " + key + " 0\n", {{"info depth", "stop\n"}});
        const std::string high = key == "nodes" ? "2147483647" : "1099511627776";
        EXPECT_TRUE(containsInOrder(u.dialogue,
                                    {"info string go: '" + key + "' needs a number from 1 to " + high + "; left out"}))
            << u.dialogue;
        EXPECT_EQ(linesStarting(u.dialogue, "bestmove ").size(), 1u) << u.dialogue;
    }
    const std::string plain = searchPart(runUci("uci\ngo depth 5\n").dialogue);
    ASSERT_NE(plain.find("bestmove "), std::string::npos);
    const UciResult abc = runUci("uci\ngo wtime abc depth 5\n");
    EXPECT_TRUE(containsInOrder(
        abc.dialogue, {"info string go: 'wtime' needs a number from -1099511627776 to 1099511627776; left out"}))
        << abc.dialogue;
    EXPECT_EQ(describeMismatch(plain, searchPart(abc.dialogue)), "");
}

// A line is one line whatever its length; one too long to keep is refused
// as a whole, and a NUL byte inside a line does not join the next to it.
TEST(Uci, LinesOfAnyLength) {
    const std::string tooLong(70000, 'x');
    const UciResult u = runUci("uci\n" + std::string("isre\0ady\nisready\n", 17) + tooLong + " isready\nisready\n" +
                               std::string(300, ' ') + "isready\n");
    EXPECT_EQ(describeMismatch(HANDSHAKE + "info string unknown command 'isre'\nreadyok\n" +
                                   "info string unknown command '" + std::string(255, 'x') + "'\nreadyok\nreadyok\n",
                               u.dialogue),
              "");
}

TEST(Uci, UrgentCommandsDuringASearch) {
    // Read while the search runs: "isready" is answered before the move,
    // "stop" ends an infinite search, "ponderhit" turns pondering into a
    // search on the clock.
    const UciResult u = runUciDriven("uci\ngo infinite\n",
                                     {{"info depth", "isready\n"}, {"readyok", "stop\n"}, {"bestmove ", "isready\n"}});
    EXPECT_EQ(startsOfLines(u.dialogue, {"uciok", "readyok", "bestmove "}), "uciok readyok bestmove readyok ")
        << u.dialogue;
    const UciResult p = runUci("uci\nposition startpos moves e2e4\ngo ponder wtime 500 btime 500\nponderhit\n" +
                               KEEP_OPEN + "isready\n");
    EXPECT_TRUE(containsInOrder(p.dialogue, {"uciok", "readyok"})) << p.dialogue;
    EXPECT_EQ(linesStarting(p.dialogue, "bestmove ").size(), 1u) << p.dialogue;
    // "quit" stops the search, which still names its move, and nothing
    // after it is read.
    const UciResult q = runUci("uci\ngo infinite\nquit\nisready\n");
    EXPECT_EQ(startsOfLines(q.dialogue, {"readyok", "bestmove "}), "bestmove ") << q.dialogue;
}

// Lines that come during a search at chosen moments (each step is written
// once the engine's output shows the search running, or the answer before
// it): a line that must wait for the search's end never holds up "isready",
// "stop", "ponderhit" or "quit" behind it, and the end of input stops the
// search whatever came before it. Most searches here would run for hours
// on their own, so a line that was not acted on shows as a run that never
// ends (the time-out only guards against that hang).
TEST(Uci, LinesThatWaitDoNotHoldUpTheUrgentOnes) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<InputStep> steps;
        bool keepInputOpen;     // the engine must end by itself
        std::string answers;    // startsOfLines of readyok and bestmove
        std::string said = "";  // a line of the answer to a line that waited
    };
    const std::string longLine(300, 'x');
    const std::string tooLong(70000, 'x');
    const Case cases[] = {
        {"debug on, then isready and stop",
         "uci\ngo infinite\n",
         {{"info depth", "debug on\nisready\n"}, {"readyok", "stop\n"}, {"bestmove ", "isready\n"}},
         false,
         "readyok bestmove readyok "},
        {"position, setoption, a blank and a long line wait; isready and stop do not",
         "uci\ngo infinite\n",
         {{"info depth", "position startpos moves e2e4\nsetoption name Hash value 2\n\n" + longLine + "\nisready\n"},
          {"readyok", "stop\n"},
          {"bestmove ", "go depth 1\n"},
          {"bestmove ", ""}},
         false,
         "readyok bestmove bestmove ",
         "info string unknown command '" + longLine + "'"},
        {"a line too long to keep waits too",
         "uci\ngo infinite\n",
         {{"info depth", tooLong + "\nisready\n"}, {"readyok", "stop\n"}, {"bestmove ", ""}},
         false,
         "readyok bestmove ",
         "info string unknown command '" + std::string(255, 'x') + "'"},
        {"ponderhit after a setoption",
         "uci\nposition startpos moves e2e4\ngo ponder wtime 500 btime 500\n",
         {{"info depth", "setoption name Hash value 2\nponderhit\n"}, {"bestmove ", "isready\n"}},
         false,
         "bestmove readyok "},
        {"quit after a line that waits ends the engine, the input still open",
         "uci\ngo infinite\n",
         {{"info depth", "debug on\nquit\n"}},
         true,
         "bestmove "},
        {"the end of input after a line that waits",
         "uci\ngo infinite\n",
         {{"info depth", "ucinewgame\n"}},
         false,
         "bestmove "},
        {"a stop behind a waiting go is that search's stop",
         "uci\ngo infinite\nstop\ngo infinite\nstop\n",
         {{"bestmove ", ""}, {"bestmove ", "quit\n"}},
         true,
         "bestmove bestmove "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UciResult u = runUciDriven(c.input, c.steps, c.keepInputOpen);
        EXPECT_FALSE(u.run.timedOut);
        EXPECT_EQ(startsOfLines(u.dialogue, {"readyok", "bestmove "}), c.answers) << u.dialogue;
        if (!c.said.empty()) {
            // Run once the search was over.
            const size_t said = u.dialogue.find("\n" + c.said + "\n");
            ASSERT_NE(said, std::string::npos) << u.dialogue;
            EXPECT_GT(said, u.dialogue.find("bestmove ")) << u.dialogue;
        }
    }
    // The position that waited applies to the search after the one it came
    // in: Black answers e2e4.
    const UciResult u = runUciDriven(
        "uci\ngo infinite\n",
        {{"info depth", "position startpos moves e2e4\nstop\n"}, {"bestmove ", "go depth 1\n"}, {"bestmove ", ""}});
    const std::vector<std::string> best = linesStarting(u.dialogue, "bestmove ");
    ASSERT_EQ(best.size(), 2u) << u.dialogue;
    EXPECT_TRUE(std::regex_match(best[1], std::regex("bestmove [a-h][78][a-h][56].*"))) << best[1];
}

// The end of input stops a search that would run for hours, and the
// engine ends: decided by the process ending (the run's time-out is only a
// guard against a hang).
TEST(Uci, EndOfInputStopsALongSearch) {
    struct Case {
        const char* name;
        std::string input;
        std::string lastLine;
    };
    const std::vector<Case> cases = {
        {"xboard, depth 30", "xboard\nnew\nsd 30\ngo\n", "Allocated path moves: 0"},
        {"console, depth 30", "sd 30\nblack\n", "Allocated path moves: 0"},
        {"UCI, infinite", "uci\ngo infinite\n", ""},
        {"UCI, depth 30", "uci\nposition startpos moves e2e4\ngo depth 30\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun r;
        r.input = c.input;
        r.timeoutSeconds = 600;
        const EngineResult result = runEngine(r);
        expectCleanExit(result);
        const std::vector<std::string> lines = splitLines(result.rawOutput);
        ASSERT_FALSE(lines.empty());
        if (!c.lastLine.empty()) {
            EXPECT_EQ(lines.back(), c.lastLine);
        }
        EXPECT_FALSE(linesStarting(result.rawOutput, c.input[0] == 'u' ? "bestmove " : "move ").empty())
            << result.rawOutput;
    }
}

// The same position, settings and depth give the same search in UCI as in
// the test mode: every statistic of the test mode, node for node.
std::string statisticsOf(const std::string& text) {
    std::string out;
    for (const std::string& line : splitLines(text)) {
        // A comment line after "xboard" is the same report.
        std::string s = line.rfind("info string ", 0) == 0 ? line.substr(12)
                        : line.rfind("# ", 0) == 0         ? line.substr(2)
                                                           : line;
        // One line in UCI, the test mode's lines joined the same way.
        if (s.find(" nodes (int:") != std::string::npos || s.find(" filled (") != std::string::npos ||
            s.find(" moves in ") != std::string::npos || s.find("positions remaining") != std::string::npos) {
            s = std::regex_replace(s, std::regex("\\), [0-9]+ n/s"), "), N n/s");
            out += s + "\n";
        }
    }
    return std::regex_replace(out, std::regex("; "), "\n");
}

TEST(Uci, SearchesVisitTheNodesOfTheTestMode) {
    struct Position {
        const char* name;
        std::string fen;      // for UCI
        std::string section;  // the same position as a game file, pieces in FEN order
        std::string moves;    // played after it: UCI form, and the game file's line
        const char* color;
    };
    const std::vector<Position> positions = {
        {"opening", "startpos", "", "e2e4 e7e5 g1f3 b8c6 f1c4", "black"},
        {"castling and en passant", "r3k2r/ppp2pp1/2n1bn2/3pp3/3PPp2/2N2N2/PPPB2PP/R2QK2R b KQkq e3 0 8",
         "Pd4 Pe4 Nc3 Nf3 Pa2 Pb2 Pc2 Bd2 Pg2 Ph2 Ra1 Qd1 Ke1 Rh1\n"
         "Ra8 Ke8 Rh8 Pa7 Pb7 Pc7 Pf7 Pg7 Nc6 Be6 Nf6 Pd5 Pe5 Pf4\n"
         "BTM e3 ws wl bs bl\n",
         "", "black"},
        {"middle game, White to move", "2rq1rk1/pp1bppbp/3p1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 12",
         "Nd4 Pe4 Bb3 Nc3 Be3 Pf3 Pa2 Pb2 Pc2 Qd2 Pg2 Ph2 Kc1 Rd1 Rh1\n"
         "Rc8 Qd8 Rf8 Kg8 Pa7 Pb7 Bd7 Pe7 Pf7 Bg7 Ph7 Pd6 Nf6 Pg6\n"
         "WTM\n",
         "", "white"},
        {"endgame", "8/5pk1/6p1/3R4/1r5P/6P1/5PK1/8 w - - 0 40", "Rd5 Ph4 Pg3 Pf2 Kg2\nPf7 Kg7 Pg6 Rb4\nWTM\n", "",
         "white"},
        {"knights back and forth (repetitions, a line longer than 255 bytes)", "startpos", "",
         "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 "
         "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 "
         "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 e2e4",
         "black"},
    };
    struct Setting {
        const char* name;
        std::vector<std::string> args;  // test mode
        std::string options;            // UCI
    };
    const std::vector<Setting> settings = {
        {"defaults", {}, ""},
        {"small table, one level",
         {"-ttBits", "16", "-table", "1"},
         "setoption name Hash value 2\nsetoption name TableLevels value 1\n"},
        {"keep method Old", {"-scheme", "old"}, "setoption name KeepMethod value Old\n"},
        {"keep method Deep, no time stamps",
         {"-scheme", "deep", "-timeStamp", "0"},
         "setoption name KeepMethod value Deep\nsetoption name TimeStamps value false\n"},
        {"keep method Big1, no flags",
         {"-scheme", "big1", "-flag", "0"},
         "setoption name KeepMethod value Big1\nsetoption name BoundFlags value false\n"},
        {"keep method BigAll, age 2",
         {"-scheme", "bigAll", "-keepPly", "2"},
         "setoption name KeepMethod value BigAll\nsetoption name KeepPly value 2\n"},
        {"no stored values or moves",
         {"-ttValue", "0", "-ttMove", "0"},
         "setoption name StoredValues value false\nsetoption name StoredMoves value false\n"},
        {"no refutations", {"-refs", "0"}, "setoption name ReplayRefutations value false\n"},
        {"no table", {"-transpos", "0"}, "setoption name UseTable value false\n"},
        {"buckets of four, DepthAge, 2 MiB",
         {"-bucket", "4", "-ttMiB", "2", "-scheme", "depthAge"},
         "setoption name Hash value 2\nsetoption name BucketSize value 4\nsetoption name KeepMethod value DepthAge\n"},
        {"one level, TwoTier",
         {"-table", "1", "-scheme", "twoTier"},
         "setoption name TableLevels value 1\nsetoption name KeepMethod value TwoTier\n"},
    };
    const int depth = 4;
    for (const Position& p : positions) {
        // The game file gets the moves ten to a line (its lines are short).
        std::string game = p.section;
        {
            std::istringstream words(p.moves);
            std::string w;
            for (int n = 0; words >> w; n++) game += w + (n % 10 == 9 ? "\n" : " ");
            if (!p.moves.empty()) game += "\n";
        }
        const std::string position = (p.fen == "startpos" ? "position startpos" : "position fen " + p.fen) +
                                     (p.moves.empty() ? "" : " moves " + p.moves);
        for (const Setting& s : settings) {
            SCOPED_TRACE(std::string(p.name) + ", " + s.name);
            std::vector<std::string> args = {"-file", "p.game", "-depth", std::to_string(depth), "-color", p.color};
            args.insert(args.end(), s.args.begin(), s.args.end());
            EngineRun t;
            t.args = args;
            t.gameFiles = {{"p.game", game}};
            const EngineResult test = runEngine(t);
            expectCleanExit(test);
            ASSERT_NE(test.rawOutput.find("Game loaded"), std::string::npos) << test.rawOutput;
            const std::string expected = statisticsOf(test.rawOutput);
            ASSERT_NE(expected.find(" nodes (int:"), std::string::npos) << test.rawOutput;
            const UciResult u = runUci("uci\n" + s.options + "ucinewgame\n" + position + "\ngo depth " +
                                       std::to_string(depth) + "\n" + KEEP_OPEN);
            EXPECT_EQ(describeMismatch(expected, statisticsOf(u.dialogue)), "") << u.dialogue;
        }
    }
    // A node budget instead of a depth.
    EngineRun t;
    t.args = {"-nodes", "20000", "-color", "white"};
    const EngineResult test = runEngine(t);
    expectCleanExit(test);
    const UciResult u = runUci("uci\ngo nodes 20000\n" + KEEP_OPEN);
    EXPECT_EQ(describeMismatch(statisticsOf(test.rawOutput), statisticsOf(u.dialogue)), "") << u.dialogue;
}

// The xboard loop's searches are untouched while input stays open: the
// same statistics as the test mode, here with a line after the move.
TEST(Uci, XboardSearchWithInputOpenIsTheTestModeSearch) {
    EngineRun t;
    t.args = {"-depth", "5", "-color", "white"};
    const EngineResult test = runEngine(t);
    expectCleanExit(test);
    EngineRun x;
    x.input = "xboard\nnew\nsd 5\nwhite\ngo\n";
    x.steps = {{"\nmove ", "force\n"}};
    const EngineResult xb = runEngine(x);
    expectCleanExit(xb);
    const std::string expected = statisticsOf(test.rawOutput);
    ASSERT_NE(expected.find(" nodes (int:"), std::string::npos);
    EXPECT_EQ(describeMismatch(expected, statisticsOf(xb.rawOutput)), "");
}

}  // namespace
