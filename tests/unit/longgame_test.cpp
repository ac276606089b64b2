// Games that run into the end of the per-ply stacks, and long runs of many
// searches in one process: the real engine binary (under the sanitizers in
// the sanitizer build, where any write past a stack is reported).
//
// The stacks hold MAX_GAME_PLY positions, so a game can reach ply 999; the
// move that would go past it is refused, and a search there has no room.

#include "engine_run.h"
#include "test_position.h"

#include "base/types.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/position.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int LAST_PLY = MAX_GAME_PLY - 1;

// The two knights of each side go out and back: g1f3 g8f6 f3g1 f6g8 ...;
// in force mode and in game files nothing is searched, so the repetitions
// do not matter. Move i of the cycle, in coordinate form.
std::string shuffleMove(int i) {
    static const char* const cycle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    return cycle[i % 4];
}

std::string shuffleLines(int plies) {
    std::string text;
    for (int i = 0; i < plies; i++) text += shuffleMove(i) + "\n";
    return text;
}

// Index of the first line at or after from that equals line (or matches
// the pattern), or -1.
int findLine(const std::vector<std::string>& lines, const std::string& line, int from = 0) {
    for (int i = from; i < (int)lines.size(); i++)
        if (lines[i] == line) return i;
    return -1;
}

int findMatch(const std::vector<std::string>& lines, const std::regex& re, int from = 0) {
    for (int i = from; i < (int)lines.size(); i++)
        if (std::regex_match(lines[i], re)) return i;
    return -1;
}

const std::regex engineMoveLine(R"(move [a-h][1-8][a-h][1-8][qrbn]?)");

// Force mode up to ply 998, then the engine (White) moves to ply 999 with
// a search whose tree runs into the end of the stacks; Black's reply is
// refused; "undo" takes the engine's move back (and the engine, to move
// again, plays it again); "go" at ply 999 finds no room; "undo 2" and the
// engine's move from ply 997 show that play goes on normally afterwards.
TEST(LongGame, ForceModeGameUpToTheEndOfTheStacks) {
    EngineRun run;
    run.input = "xboard\nforce\n" + shuffleLines(LAST_PLY - 1) + "sd 3\ngo\nf6g8\nundo\ngo\nundo 2\n";
    EngineResult r = runEngine(run);
    ASSERT_TRUE(expectCleanExit(r));
    const std::vector<std::string> lines = splitLines(r.output);

    // No move of the shuffle was refused or illegal before the end.
    for (const std::string& l : lines)
        if (l.rfind("ERROR: ", 0) == 0 && l.find("game too long") == std::string::npos)
            ADD_FAILURE() << "unexpected error line: " << l;

    const int depthSet = findLine(lines, "depth set to 3");
    ASSERT_GE(depthSet, 0);
    const int firstMove = findMatch(lines, engineMoveLine, depthSet);
    ASSERT_GE(firstMove, 0) << "the engine did not move from ply 998";
    // "move c2c4" is recorded as " c2-c4 " (the engine's own text).
    const std::string coordinates = lines[firstMove].substr(5);
    const std::string played = " " + coordinates.substr(0, 2) + "-" + coordinates.substr(2, 2) + " ";

    const int refused = findLine(lines, "ERROR: game too long, move 'f6-g8' refused", firstMove);
    ASSERT_GE(refused, 0) << "Black's move at ply 999 was not refused";
    EXPECT_EQ(findLine(lines, "ERROR: illegal move 'f6-g8'"), -1) << "a refused move is no illegal move";

    const int undone = findLine(lines, "Undoing move 500." + played, refused);
    ASSERT_GE(undone, 0) << "undo at ply 999 did not take back the engine's move" << played;
    const int replayed = findMatch(lines, engineMoveLine, undone);
    ASSERT_GE(replayed, 0) << "the engine, to move after undo, did not move again";

    // After "xboard" the search's notice is a comment line.
    const int noRoom = findLine(lines, "# ERROR: game too long, no room for another move", replayed);
    ASSERT_GE(noRoom, 0) << "the search at ply 999 did not report the missing room";
    const int undoTwo = findLine(lines, "Undoing move 500." + played, noRoom);
    ASSERT_GE(undoTwo, 0);
    EXPECT_EQ(findMatch(lines, engineMoveLine, noRoom), findMatch(lines, engineMoveLine, undoTwo))
        << "a move was played from ply 999";
    EXPECT_EQ(lines[undoTwo + 1], "Undoing move 499... g8-f6 ");
    EXPECT_GE(findMatch(lines, engineMoveLine, undoTwo), 0) << "no move from ply 997 after undo 2";

    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Allocated move lists: 0");
    EXPECT_EQ(lines[lines.size() - 1], "Allocated path moves: 0");
}

// At ply 999 every move is refused, whichever side it would be for (it is
// not even matched), the engine's search finds no room, and "undo" makes
// room for exactly one move again; "quit" still ends the run.
TEST(LongGame, RefusalsAtTheLastPlyThenQuit) {
    EngineRun run;
    run.input = "force\n" + shuffleLines(LAST_PLY) + "f6g8\ne2e4\nundo\nf3g1\nb8c6\ngo\nquit\n";
    EngineResult r = runEngine(run);
    ASSERT_TRUE(expectCleanExit(r));
    expectContainsInOrder(
        r.output, {"> ERROR: game too long, move 'f6-g8' refused", "> ERROR: game too long, move 'e2-e4' refused",
                   "> Undoing move 500. f3-g1 ", "> ERROR: game too long, move 'b8-c6' refused",
                   "ERROR: game too long, no room for another move"});
    const std::vector<std::string> lines = splitLines(r.output);
    EXPECT_EQ(findLine(lines, "> ERROR: game too long, move 'f3-g1' refused"), -1) << "after undo the move fits again";
    EXPECT_EQ(findMatch(lines, engineMoveLine), -1) << "the engine moved past the stacks";
    for (const std::string& l : lines) EXPECT_EQ(l.find("illegal move"), std::string::npos) << l;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "vornesk terminating!");
}

// A game file that fills the stacks: test searches at its last two
// positions work (the one at ply 998 with a tree that runs into the end of
// the stacks, the one at ply 999 with no room at all). A file with moves
// past ply 999 is refused as a whole: the first move with no room ends the
// load, and a test on it does not start.
TEST(LongGame, GameFileThatFillsTheStacks) {
    auto gameOf = [](int plies) {
        std::string game;
        for (int i = 0; i < plies; i++)
            game += (i % 2 == 0 ? std::to_string(i / 2 + 1) + "." : std::string()) + shuffleMove(i) +
                    (i % 8 == 7 ? "\n" : " ");
        return game;
    };
    struct Case {
        const char* name;
        int plies;
        const char* color;
        std::vector<std::string> wanted;
        int status;
        bool moves;
    };
    const std::string refusal = "ERROR: game too long, move '" + shuffleMove(LAST_PLY).substr(0, 2) + "-" +
                                shuffleMove(LAST_PLY).substr(2) + "' refused";
    const Case cases[] = {
        {"999 plies, -color black",
         LAST_PLY,
         "black",
         {"Game loaded", "ERROR: game too long, no room for another move", "Allocated move lists: 0",
          "Allocated path moves: 0"},
         0,
         false},
        {"999 plies, -color white",
         LAST_PLY,
         "white",
         {"Game loaded", "Undoing last move", "Allocated move lists: 0", "Allocated path moves: 0"},
         0,
         true},
        {"1003 plies",
         LAST_PLY + 4,
         "white",
         {refusal, "Game not loaded", "ERROR: the game file did not load, the test is not run"},
         1,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run;
        run.gameFiles["long.game"] = gameOf(c.plies);
        run.args = {"-file", "long.game", "-depth", "4", "-color", c.color};
        EngineResult r = runEngine(run);
        ASSERT_TRUE(r.started) << r.error;
        EXPECT_TRUE(r.exited && r.exitCode == c.status) << "exit code " << r.exitCode;
        EXPECT_EQ(r.errorOutput, "");
        const std::vector<std::string> lines = splitLines(r.output);
        expectContainsInOrder(r.output, c.wanted);
        int errors = 0;
        for (const std::string& l : lines) errors += l.rfind("ERROR: ", 0) == 0;
        EXPECT_EQ(errors, c.moves ? 0 : (c.status ? 2 : 1)) << "only the search at ply 999, or the refused file, fail";
        EXPECT_EQ(findMatch(lines, std::regex("My move: .*")) >= 0, c.moves);
    }
}

// ---------------------------------------------------------------------
// Many searches in one process.

bool quietMove(const Move& m) {
    return !(m.kind & (MOVE_CAPTURE | MOVE_SHORT_CASTLE | MOVE_LONG_CASTLE | MOVE_PROMOTION));
}

// A long game of quiet positions: no move captures, castles or promotes,
// and after every move the side to move has no capture at all (a walk that
// leaves pieces hanging makes positions whose capture sequences take a
// depth-2 search millions of nodes). The moves are drawn in an order fixed
// by the seed, with backtracking where a line runs out of such moves. All
// 32 pieces stay on the board (a test run stops at an endgame). Coordinate
// text, as a game file reads it; empty if no such game was found.
std::string quietGame(int plies, uint32_t seed) {
    initEngineForTests();
    setFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    uint32_t state = seed;
    std::vector<std::vector<Move>> choices;  // untried moves at each ply
    for (long steps = 0; ply < plies; steps++) {
        if (steps > 100000) return "";
        if ((int)choices.size() == ply) {
            Move moves[MOVE_SCRATCH_SIZE];
            const int n = generateLegalMovesInto(moves);
            std::vector<Move> fit;
            for (int k = 0; k < n; k++) {
                if (!quietMove(moves[k])) continue;
                makeMove(moves[k]);
                Move replies[MOVE_SCRATCH_SIZE];
                const int r = generateLegalMovesInto(replies);
                bool quietReply = false, capture = false;
                for (int j = 0; j < r; j++) {
                    quietReply |= quietMove(replies[j]);
                    capture |= (replies[j].kind & MOVE_CAPTURE) != 0;
                }
                unmakeMove();
                if (quietReply && !capture) fit.push_back(moves[k]);
            }
            for (int k = (int)fit.size() - 1; k > 0; k--) {
                state = state * 1103515245u + 12345u;
                std::swap(fit[k], fit[(state >> 16) % (k + 1)]);
            }
            choices.push_back(fit);
        }
        std::vector<Move>& untried = choices.back();
        if (untried.empty()) {
            choices.pop_back();
            if (ply == 0) return "";
            unmakeMove();
            continue;
        }
        makeMove(untried.back());
        untried.pop_back();
    }
    std::string text;
    for (int i = 0; i < plies; i++) {
        const Move& m = moveRecord[i];
        char word[16];  // room for any value the format could take
        std::snprintf(word, sizeof word, "%c%d%c%d", 'a' + (m.from & 15) - 1, (m.from >> 4) - 1, 'a' + (m.to & 15) - 1,
                      (m.to >> 4) - 1);
        text += word;
        text += (i % 10 == 9) ? "\n" : " ";
    }
    setFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    return text;
}

struct MeasuredRun {
    bool ok = false;
    std::string error;
    int exitCode = -1;
    std::string output;
    std::string errors;
    long peakKb = 0;  // VmHWM of the engine process, last reading before its end
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The high-water mark of the resident size, from /proc/PID/status; 0 when
// the process is gone (a zombie has no memory left to report).
long readVmHwmKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// Runs the engine in a fresh folder (fixed random.tab, one game file) and
// takes its peak resident size from VmHWM as it exits: the engine runs
// traced, and stops at its exit with its memory still in place. (Readings
// while it runs miss a run that ends between two of them; wait4's
// ru_maxrss will not do either: the kernel keeps across exec the
// high-water mark of the forked copy of this test process, which after a
// few hundred tests can be larger than the engine.) The sanitizer build
// keeps freed memory in a quarantine, and the allocation stacks of every
// distinct path through the search, both growing with the number of
// allocations; they are switched off here so that the figure shows what
// the engine holds. Its leak check at the exit cannot run in a traced
// process, and is left to the other tests.
MeasuredRun runMeasured(const std::vector<std::string>& args, const std::string& gameName,
                        const std::string& gameText) {
    namespace fs = std::filesystem;
    MeasuredRun m;
    std::string tmpl = (fs::temp_directory_path() / "vornesk-longgame-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) {
        m.error = "mkdtemp failed";
        return m;
    }
    const std::string dir = buf.data();
    fs::create_directories(fs::path(dir) / "games");
    std::ofstream(fs::path(dir) / "random.tab", std::ios::binary) << fixedKeyFile();
    std::ofstream(fs::path(dir) / "games" / gameName, std::ios::binary) << gameText;
    const std::string outPath = dir + "/stdout", errPath = dir + "/stderr";
    const std::string binary = defaultEngineBinary();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const char* oldAsan = std::getenv("ASAN_OPTIONS");
    const std::string asan = std::string(oldAsan ? oldAsan : "") + (oldAsan && *oldAsan ? ":" : "") +
                             "quarantine_size_mb=0:malloc_context_size=0:detect_leaks=0";
    // Closed by a successful exec: the readings below must not see the
    // forked copy of this process before it has become the engine.
    int execPipe[2];
    if (pipe2(execPipe, O_CLOEXEC) != 0) {
        m.error = "pipe failed";
        fs::remove_all(dir);
        return m;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        setenv("ASAN_OPTIONS", asan.c_str(), 1);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
        execv(binary.c_str(), argv.data());
        const char failed = 1;
        (void)!write(execPipe[1], &failed, 1);
        _exit(127);
    }
    close(execPipe[1]);
    char execFailed = 0;
    const bool started = pid > 0 && read(execPipe[0], &execFailed, 1) == 0;
    close(execPipe[0]);
    if (pid < 0) {
        m.error = "fork failed";
        fs::remove_all(dir);
        return m;
    }
    if (!started) {
        waitpid(pid, nullptr, 0);
        m.error = "exec of " + binary + " failed";
        fs::remove_all(dir);
        return m;
    }
    // The engine stops first after its exec, and is then let run with a
    // stop at its exit (where the mark is read) and none at the signals it
    // gets, which are passed on. The deadline only guards against a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    int status = 0;
    bool traced = false;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid && !WIFSTOPPED(status)) break;
        if (done == pid) {
            int pass = 0;
            if (!traced) {
                traced = true;
                if (ptrace(PTRACE_SETOPTIONS, pid, nullptr, (void*)(long)(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL)) != 0)
                    m.error = "the engine cannot be traced";
            } else if (status >> 8 == (SIGTRAP | PTRACE_EVENT_EXIT << 8)) {
                m.peakKb = readVmHwmKb(pid);
            } else {
                pass = WSTOPSIG(status);
            }
            ptrace(PTRACE_CONT, pid, nullptr, (void*)(long)pass);
            continue;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            m.error = "timed out";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m.output = readFile(outPath);
    m.errors = readFile(errPath);
    if (m.error.empty()) {
        if (WIFEXITED(status) && m.peakKb == 0) {
            m.error = "no reading of the peak at the engine's exit";
        } else if (WIFEXITED(status)) {
            m.exitCode = WEXITSTATUS(status);
            m.ok = true;
        } else {
            m.error = "ended by signal " + std::to_string(WTERMSIG(status));
        }
    }
    fs::remove_all(dir);
    return m;
}

int countLinesStartingWith(const std::string& text, const std::string& prefix) {
    int n = 0;
    for (const std::string& l : splitLines(text)) n += l.rfind(prefix, 0) == 0;
    return n;
}

void expectCleanTestRun(const MeasuredRun& m, int searches) {
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.exitCode, 0);
    EXPECT_EQ(m.errors, "") << "the engine wrote to stderr";
    EXPECT_EQ(countLinesStartingWith(m.output, "Calculating move "), searches);
    EXPECT_EQ(countLinesStartingWith(m.output, "My move: "), searches);
    EXPECT_EQ(countLinesStartingWith(m.output, "ERROR"), 0);
    EXPECT_EQ(countLinesStartingWith(m.output, "Stop: endgame reached"), 0);
    const std::vector<std::string> lines = splitLines(m.output);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Allocated move lists: 0");
    EXPECT_EQ(lines[lines.size() - 1], "Allocated path moves: 0");
}

// 400 searches of each colour over an 800-ply game with the table on: the
// live counters end at 0, and the peak memory of 400 searches is that of
// 100 (the table is cleared at its allocation, so all of it is resident
// from the start; what grows with the number of searches is a leak).
TEST(ManySearches, TestRunOverALongGameKeepsMemoryFlat) {
    if (!engineBinaryAvailable()) GTEST_SKIP() << "no engine binary at " << defaultEngineBinary();
    constexpr int PLIES = 800;
    const std::string game = quietGame(PLIES, 7);
    ASSERT_FALSE(game.empty()) << "no quiet game of " << PLIES << " plies";

    const MeasuredRun small =
        runMeasured({"-file", "long.game", "-test", "301", "-color", "white", "-depth", "2"}, "long.game", game);
    {
        SCOPED_TRACE("white from move 301");
        expectCleanTestRun(small, PLIES / 2 - 300);
    }
    const MeasuredRun white =
        runMeasured({"-file", "long.game", "-test", "1", "-color", "white", "-depth", "2"}, "long.game", game);
    {
        SCOPED_TRACE("white from move 1");
        expectCleanTestRun(white, PLIES / 2);
    }
    const MeasuredRun black =
        runMeasured({"-file", "long.game", "-test", "1", "-color", "black", "-depth", "2"}, "long.game", game);
    {
        SCOPED_TRACE("black from move 1");
        expectCleanTestRun(black, PLIES / 2);
    }
    // Slack for the allocator, the C library's buffers and the sanitizer
    // runtime (about 1.5 MB between these runs under ASan, a few kB in the
    // normal build): 300 more searches that kept 10 kB each would fail,
    // as would any leak per node. Leaks of counted objects fail above.
    const long slackKb = 2048 + small.peakKb / 50;
    EXPECT_LE(white.peakKb, small.peakKb + slackKb)
        << "peak resident kB: 100 searches " << small.peakKb << ", 400 searches " << white.peakKb;
    EXPECT_LE(black.peakKb, small.peakKb + slackKb)
        << "peak resident kB: 100 searches " << small.peakKb << ", 400 searches " << black.peakKb;
    std::printf("[ peak kB ] 100 searches: %ld, 400 white: %ld, 400 black: %ld\n", small.peakKb, white.peakKb,
                black.peakKb);
}

}  // namespace
