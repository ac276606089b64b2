// Tests of the transcript support code itself: masking, comparison
// reports, and the process runner (driven with small system programs, so
// they run before the engine exists), plus a few runs of the real engine.

#include "engine_run.h"

#include "position/keys.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace {

// A thinking line built with the engine's own formats: "%2d", the score
// field, " %8.2fs ", " %lu ", then the printed line.
std::string thinking(int depth, const std::string& scoreField, double seconds, unsigned long nodes,
                     const std::string& line) {
    // Bounds only the head of the line; the printed moves are appended as a std::string
    // afterwards, so a long line can't be cut off by the buffer.
    char buf[256];
    // Two blanks follow the "s": one closes the seconds format, the other opens the node count.
    // Depth 3, score "  0.100 ", 0.05 s and 4711 nodes give " 3  0.100      0.05s  4711 ".
    std::snprintf(buf, sizeof buf, "%2d%s %8.2fs  %lu ", depth, scoreField.c_str(), seconds, nodes);
    return buf + line;
}

std::string separator(double seconds) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "====================[ %.2f ]====================", seconds);
    return buf;
}

// printLine of two moves: "%-8s" each, 4 empty slots of 8 blanks, count.
const std::string TWO_MOVES = " e2-e4   e7-e5  " + std::string(32, ' ') + "2";

// " %8.2fs " after masking, followed by the blank that opens " %lu ".
const std::string MASKED_TIME = " " + std::string(7, ' ') + "Ts  ";

// One raw text and its masked form. The test also feeds the expected text back in, so it has to be
// a fixed point of the masking.
struct MaskCase {
    const char* name;
    std::string input;
    std::string expected;
};

// Lines in the exact output forms: the varying figure is masked.
TEST(MaskVarying, MasksTheVaryingFigureOfEachForm) {
    const std::string masked = MASKED_TIME;
    // A time too wide for its eight columns, such as 123456.78 with nine characters, must collapse
    // to the same masked field as a short one, or a slow run would change the transcript. The
    // progress cases matter because those pieces end in a carriage return, not a newline: the form
    // to mask then starts in the middle of a newline-terminated line.
    const MaskCase cases[] = {
        {"thinking line", thinking(3, "  0.100 ", 0.05, 4711, TWO_MOVES), " 3  0.100 " + masked + "4711 " + TWO_MOVES},
        {"time filling the field", thinking(3, "  0.100 ", 12345.67, 4711, TWO_MOVES),
         " 3  0.100 " + masked + "4711 " + TWO_MOVES},
        {"time wider than the field", thinking(3, "  0.100 ", 123456.78, 4711, TWO_MOVES),
         " 3  0.100 " + masked + "4711 " + TWO_MOVES},
        {"fail-high marker", thinking(4, " Mate-2999 ", 1.25, 99, TWO_MOVES),
         " 4 Mate-2999 " + masked + "99 " + TWO_MOVES},
        {"fail-low marker", thinking(4, "-Mate-3000 ", 1.25, 99, TWO_MOVES),
         " 4-Mate-3000 " + masked + "99 " + TWO_MOVES},
        {"mate for", thinking(5, " Mate03 ", 0.5, 7, TWO_MOVES), " 5 Mate03 " + masked + "7 " + TWO_MOVES},
        {"mate against", thinking(14, "-Mate02 ", 0.5, 7, TWO_MOVES), "14-Mate02 " + masked + "7 " + TWO_MOVES},
        {"negative score", thinking(2, "-12.345 ", 0.0, 3, TWO_MOVES), " 2-12.345 " + masked + "3 " + TWO_MOVES},
        {"empty line after the node count", thinking(0, "  0.000 ", 0.0, 1, ""), " 0  0.000 " + masked + "1 "},
        {"thinking after progress pieces",
         " e2-e4  ( 1/20)\r d2-d4  ( 2/20)\r" + thinking(1, "  0.033 ", 0.01, 41, TWO_MOVES) + "\n",
         " e2-e4  ( 1/20)\r d2-d4  ( 2/20)\r 1  0.033 " + masked + "41 " + TWO_MOVES + "\n"},
        {"separator", separator(0.07) + "\n", "====================[ T ]====================\n"},
        {"long separator", separator(1234.5), "====================[ T ]===================="},
        {"separator after progress piece", " h2-h3  (20/20)\r" + separator(0.5) + "\n",
         " h2-h3  (20/20)\r====================[ T ]====================\n"},
        {"statistics", "12345 nodes (int:100, leaf:200, quies:300), 98765 n/s\n",
         "12345 nodes (int:100, leaf:200, quies:300), N n/s\n"},
        {"statistics without nodes", "0 nodes (int:0, leaf:0, quies:0), 0 n/s\n",
         "0 nodes (int:0, leaf:0, quies:0), N n/s\n"},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(maskVarying(c.input), c.expected);
        // Text that already holds T or N in place of the figure has to come through unchanged, so
        // a masked transcript can be masked again without harm.
        EXPECT_EQ(maskVarying(c.expected), c.expected) << "masking must be idempotent";
    }
}

// Deterministic output, and look-alikes of the masked forms whose widths or
// wording differ: masking them would hide a format fault.
TEST(MaskVarying, LeavesEverythingElseAlone) {
    char narrowTime[128];  // " %7.2fs " instead of " %8.2fs "
    std::snprintf(narrowTime, sizeof narrowTime, " 3  0.100 %7.2fs  4711 %s", 0.05, TWO_MOVES.c_str());
    char narrowScore[128];  // "%6.3f " instead of "%7.3f "
    // With this format 0.1 prints as " 0.100", one column short of the seven the score normally
    // takes.
    std::snprintf(narrowScore, sizeof narrowScore, " 3%6.3f  %8.2fs  4711 ", 0.1, 0.05);
    // Several entries miss a masked form by a single detail: one decimal instead of two, nineteen
    // equal signs instead of twenty, a trailing blank, a minus sign, a full stop after "n/s", a
    // missing counter, a fractional rate. The others are ordinary output lines whose figures do
    // not vary between runs and must stay comparable.
    const std::vector<std::string> lines = {
        "Initializing transposition table (2097152 entries * 20) --> 41943040 bytes",
        "1234 filled ( 0.06%), 10 reads, 2 hits (20.00%) 3 writes",
        "100 moves in 20 times ( 5.00)",
        "My move:  e2-e4 ",
        "Choosing default depth 7",
        "1234 (-16000, 16000), (abcd, 1234)",
        "From table:  e2-e4  (val:10, depth:3, flag:1)",
        "                      e2-e4   e7-e5                                           2",
        " e2-e4  ( 1/20)",
        "====================[ 0.1 ]====================",
        "===================[ 0.10 ]====================",
        "====================[ 0.10 ]==================== ",
        "====================[ -0.10 ]====================",
        "12345 nodes (int:100, leaf:200, quies:300), 98765 n/s.",
        "12345 nodes (int:100, leaf:200), 98765 n/s",
        "12345 nodes (int:100, leaf:200, quies:300), 98.5 n/s",
        narrowTime,
        narrowScore,
        " 3  0.100      0.050s  4711 ",  // three decimals
        "     0.05s  12 ",
        "",
    };
    for (const std::string& line : lines) {
        EXPECT_EQ(maskVarying(line), line);
        // Tried with and without the newline, so that neither form of line ending makes a
        // look-alike match.
        EXPECT_EQ(maskVarying(line + "\n"), line + "\n");
    }
}

TEST(MaskVarying, MasksWholeTranscriptsPieceByPiece) {
    // The second progress piece runs straight into the thinking line after its carriage return, as
    // in real output.
    const std::string raw =
        "[0 positions remaining in transposition table]\n"
        " e2-e4  ( 1/2)\r d2-d4  ( 2/2)\r" +
        thinking(1, "  0.033 ", 0.01, 41, TWO_MOVES) +
        "\n"
        "                      g1-f3                                                   1\n" +
        separator(0.02) +
        "\n"
        "41 nodes (int:2, leaf:20, quies:19), 2050 n/s\n"
        "41 moves in 2 times (20.50)\n";
    // Differs from the raw text in three places only: the seconds of the thinking line, the time
    // in the separator and the n/s rate. The node, move and average figures stay, because they are
    // what a transcript test is meant to check.
    const std::string want =
        "[0 positions remaining in transposition table]\n"
        " e2-e4  ( 1/2)\r d2-d4  ( 2/2)\r 1  0.033 " +
        MASKED_TIME + "41 " + TWO_MOVES +
        "\n"
        "                      g1-f3                                                   1\n"
        "====================[ T ]====================\n"
        "41 nodes (int:2, leaf:20, quies:19), N n/s\n"
        "41 moves in 2 times (20.50)\n";
    EXPECT_EQ(maskVarying(raw), want);
    // A run cut off in the middle of a line still gets its complete lines masked.
    EXPECT_EQ(maskVarying(separator(3.0) + "\n12 no"), "====================[ T ]====================\n12 no");
}

// A newline ends a line rather than separating two, so "a\n" is one line and the empty text has
// none, while an unterminated last line still counts. A carriage return stays inside its line,
// which keeps progress pieces together with the text that follows them.
TEST(SplitLines, SplitsAtNewlineOnly) {
    EXPECT_EQ(splitLines(""), std::vector<std::string>{});
    EXPECT_EQ(splitLines("a\n"), std::vector<std::string>{"a"});
    EXPECT_EQ(splitLines("a\nb"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(splitLines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(splitLines("p ( 1/2)\rq\n\n"), (std::vector<std::string>{"p ( 1/2)\rq", ""}));
}

// Only blanks at the end of a line become dots; leading and inner ones stay readable. A line of
// nothing but blanks is all trailing, so three blanks give three dots.
TEST(VisibleLine, ShowsCarriageReturnsTabsAndTrailingBlanks) {
    EXPECT_EQ(visibleLine(" a b  "), " a b··");
    EXPECT_EQ(visibleLine("x ( 1/2)\ry"), "x ( 1/2)⏎y");
    EXPECT_EQ(visibleLine("a\tb\x01"), "a→b\\x01");
    EXPECT_EQ(visibleLine("   "), "···");
}

TEST(CppLiteral, GivesPasteableLiteralsPerLine) {
    // The input literal is split before the 7 because a hex escape takes every hex digit that
    // follows, so "\x017" would be one character. The output avoids this with a three-digit octal
    // escape: octal stops after three digits, so \0017 reads back as byte 1 and then "7".
    EXPECT_EQ(cppLiteral("ab\n\"q\" \\\r1\n\x01"
                         "7"),
              "    \"ab\\n\"\n    \"\\\"q\\\" \\\\\\r1\\n\"\n    \"\\0017\"\n");
    // Empty text still yields one empty literal, so the pasted result remains a valid expression.
    EXPECT_EQ(cppLiteral(""), "    \"\"\n");
}

// The empty report is the signal for equality, which lets a test compare the result with "" and
// have the whole report printed on failure.
TEST(DescribeMismatch, EmptyWhenEqual) {
    EXPECT_EQ(describeMismatch("", ""), "");
    EXPECT_EQ(describeMismatch("a\r\nb \n", "a\r\nb \n"), "");
}

// Plain substring search for checking fragments of a report, unlike containsInOrder, which
// compares whole lines.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(DescribeMismatch, PointsAtTheFirstDifferingLine) {
    // The texts differ only by a blank at the end of line four, a difference that would be
    // invisible if the report printed the lines as they are.
    const std::string report = describeMismatch("one\ntwo\nthree\nfour\nfive\n", "one\ntwo\nthree\nfour \nfive\n");
    EXPECT_TRUE(contains(report, "at line 4 (expected 5 lines, actual 5)")) << report;
    EXPECT_TRUE(contains(report, "same         1 | one\n")) << report;
    EXPECT_TRUE(contains(report, "expected     4 | four\n")) << report;
    EXPECT_TRUE(contains(report, "actual       4 | four·\n")) << report;
    EXPECT_TRUE(contains(report, "full actual output:\n    \"one\\n\"\n")) << report;
    EXPECT_TRUE(contains(report, "    \"four \\n\"\n")) << report;
}

TEST(DescribeMismatch, ShowsCarriageReturnsAndEndsOfOutput) {
    std::string report = describeMismatch("x ( 1/2)\rz\n", "x ( 1/2)\ry\n");
    EXPECT_TRUE(contains(report, "expected     1 | x ( 1/2)⏎z\n")) << report;
    EXPECT_TRUE(contains(report, "actual       1 | x ( 1/2)⏎y\n")) << report;

    report = describeMismatch("a\nb\n", "a\n");
    EXPECT_TRUE(contains(report, "at line 2 (expected 2 lines, actual 1)")) << report;
    EXPECT_TRUE(contains(report, "actual       2 | [end of output]\n")) << report;

    // Both texts split into the same two lines, so comparing the split lines alone would find
    // nothing; the missing final newline has to be noticed separately.
    report = describeMismatch("a\nb\n", "a\nb");
    EXPECT_TRUE(contains(report, "at line 2")) << report;
    EXPECT_TRUE(contains(report, "actual       2 | b   [no newline at end]\n")) << report;

    report = describeMismatch("", "extra\n");
    EXPECT_TRUE(contains(report, "expected     1 | [end of output]\n")) << report;
    EXPECT_TRUE(contains(report, "actual       1 | extra\n")) << report;
}

TEST(ContainsInOrder, MatchesWholeLinesInOrder) {
    const std::string out = "A\nB\nC\nD\n";
    // An empty list of wanted lines is satisfied by any output.
    EXPECT_TRUE(containsInOrder(out, {}));
    EXPECT_TRUE(containsInOrder(out, {"B", "D"}));
    EXPECT_TRUE(containsInOrder(out, {"A", "B", "C", "D"}));

    ::testing::AssertionResult reversed = containsInOrder(out, {"D", "B"});
    EXPECT_FALSE(reversed);
    EXPECT_TRUE(contains(reversed.message(), "wanted line 2 of 2 not found after output line 4")) << reversed.message();
    EXPECT_TRUE(contains(reversed.message(), "it occurs earlier, at line 2")) << reversed.message();

    EXPECT_FALSE(containsInOrder(out, {"A", "A"})) << "each output line matches once";
    EXPECT_FALSE(containsInOrder(out, {"B "})) << "lines compare whole, blanks included";
    EXPECT_FALSE(containsInOrder(out, {"C\r"}));
    // Empty output has no lines at all, so even an empty wanted line is not found, in keeping with
    // splitLines.
    EXPECT_FALSE(containsInOrder("", {""}));
}

// ------------------------------------------------------ the process runner

EngineRun program(const std::string& binary, std::vector<std::string> args, std::string input = "") {
    // Fields not set here keep their defaults, including the fixed keys: a system program also
    // finds random.tab in its folder. The timeout turns a hang into a failed test; a test that
    // needs another limit overrides it on the returned value.
    EngineRun run;
    run.binary = binary;
    run.args = std::move(args);
    run.input = std::move(input);
    run.timeoutSeconds = 60;
    return run;
}

TEST(RunEngine, StreamsLargeInputAndOutputWithoutDeadlock) {
    // Far more than a pipe holds in either direction at once.
    std::string input;
    // The shift binds tighter than the comparison, so the loop runs until the text reaches 4194304
    // bytes. Numbered lines make a lost or reordered chunk change the result.
    for (int i = 0; input.size() < 4u << 20; i++) input += "line " + std::to_string(i) + "\n";
    // cat writes while it reads. A runner that sent all its input before reading any output would
    // block once both pipes were full, with cat blocked on the other side.
    EngineResult r = runEngine(program("/bin/cat", {}, input));
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    // Compared inside EXPECT_TRUE so that a failure reports two sizes instead of printing
    // megabytes of text.
    EXPECT_TRUE(r.rawOutput == input) << "output of " << r.rawOutput.size() << " bytes, input " << input.size();

    // cat ends only when it sees end of input, so a normal exit shows that stdin gets closed even
    // when there is nothing to send.
    r = runEngine(program("/bin/cat", {}, ""));  // stdin closed at once
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.rawOutput, "");
}

TEST(RunEngine, PreparesTheWorkingFolder) {
    // The paths are relative, so cat can read them only if it was started inside the prepared
    // folder, with the game file under games/ and the other file at the path given.
    EngineRun run = program("/bin/cat", {"games/short.txt", "notes/n.txt"});
    run.gameFiles = {{"short.txt", "1. e2-e4 e7-e5\n"}};
    run.files = {{"notes/n.txt", "more\n"}};
    EngineResult r = runEngine(run);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 0) << r.errorOutput;
    EXPECT_EQ(r.rawOutput, "1. e2-e4 e7-e5\nmore\n");
    // Checks the reference itself first; otherwise two empty strings could pass the comparison
    // below.
    ASSERT_EQ(fixedKeyFile().size(), KEY_FILE_SIZE);
    EXPECT_TRUE(r.workFiles["random.tab"] == fixedKeyFile());
    // The two files given above plus random.tab.
    EXPECT_EQ(r.workFiles.size(), 3u);
    EXPECT_EQ(r.workFiles["games/short.txt"], "1. e2-e4 e7-e5\n");

    run.fixedKeys = false;
    r = runEngine(run);
    // Uses count because operator[] would insert an empty entry for a missing name.
    EXPECT_EQ(r.workFiles.count("random.tab"), 0u);

    run.files["random.tab"] = std::string(KEY_FILE_SIZE, '\0');  // replaces the fixed keys
    run.fixedKeys = true;
    r = runEngine(run);
    EXPECT_TRUE(r.workFiles["random.tab"] == std::string(KEY_FILE_SIZE, '\0'));
}

TEST(RunEngine, UsesAFreshFolderThatIsRemovedAfterwards) {
    EngineResult first = runEngine(program("/bin/pwd", {}));
    EngineResult second = runEngine(program("/bin/pwd", {}));
    ASSERT_TRUE(first.started) << first.error;
    // pwd prints the folder the program really ran in, which ties the reported workDir to the
    // actual one.
    EXPECT_EQ(first.rawOutput, first.workDir + "\n");
    EXPECT_NE(first.workDir, second.workDir);
    std::error_code ec;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(first.workDir.rfind(std::filesystem::temp_directory_path(ec).string(), 0), 0u) << first.workDir;
    // With this variable set the runner leaves its folders behind for inspection, so the expected
    // outcome is reversed.
    if (std::getenv("VORNESK_KEEP_TMP")) {
        EXPECT_TRUE(first.workDirKept);
        EXPECT_TRUE(std::filesystem::exists(first.workDir));
    } else {
        EXPECT_FALSE(first.workDirKept);
        EXPECT_FALSE(std::filesystem::exists(first.workDir));
    }
}

TEST(RunEngine, ReportsExitCodesSignalsAndStderr) {
    EngineResult r = runEngine(program("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}));
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.rawOutput, "out\n");
    EXPECT_EQ(r.errorOutput, "err\n");

    // The shell sends the signal to itself. A program ended by a signal has not exited, so
    // exitCode says nothing here and termSignal carries the result.
    r = runEngine(program("/bin/sh", {"-c", "kill -TERM $$"}));
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.termSignal, SIGTERM);

    // A program that cannot be started is reported through started and error, not as an exit code.
    r = runEngine(program("/nonexistent/vornesk", {}));
    EXPECT_FALSE(r.started);
    EXPECT_TRUE(contains(r.error, "cannot start /nonexistent/vornesk")) << r.error;
}

TEST(RunEngine, SurvivesAProgramThatStopsReading) {
    // stdin closes while stdout stays open: the rest of the input meets a
    // broken pipe, which must not end the test program.
    EngineResult r =
        runEngine(program("/bin/sh", {"-c", "exec 0<&-; sleep 0.2; echo done"}, std::string(1 << 20, 'x')));
    // The input of 1 MiB is more than a pipe normally holds, so the runner is still writing when
    // the shell closes its stdin. The sleep keeps stdout open past that moment: the failed write
    // must not stop the runner from collecting "done" and the exit code.
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.rawOutput, "done\n");
}

bool processGone(pid_t pid) {
    // Signal 0 delivers nothing and only tests whether the process exists. A zombie still counts
    // as existing, hence the look at its state below.
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    // Killed but not yet reaped by whoever inherited it.
    std::string stat;
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    // The process can vanish between the kill test and this open, so a missing file also counts as
    // gone.
    if (!f) return true;
    char buf[512] = {0};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    stat.assign(buf, n);
    // The command name stands in parentheses and may itself contain blanks or a closing
    // parenthesis, so the last one is taken. The state letter comes two characters later: in "1234
    // (sleep) Z 1" that is the Z of a zombie.
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

TEST(RunEngine, KillsTheWholeProcessGroupOnTimeout) {
    // The child never ends by itself; the bound is long enough that even a
    // loaded machine has printed the sleeper's pid before the kill.
    EngineRun run = program("/bin/sh", {"-c", "sleep 600 & echo $!; wait"});
    run.timeoutSeconds = 5;
    EngineResult r = runEngine(run);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.termSignal, SIGKILL);
    // Must stop the test here, since std::stol throws on empty text.
    ASSERT_FALSE(r.rawOutput.empty()) << "output written before the kill is kept";
    pid_t sleeper = pid_t(std::stol(r.rawOutput));
    bool gone = false;
    // The sleeper may take a moment to disappear after the kill, so this polls every 10 ms, up to
    // 6000 times, which allows at least a minute.
    for (int i = 0; i < 6000 && !gone; i++) {
        gone = processGone(sleeper);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "background child " << sleeper << " survived";
}

TEST(RunEngine, MasksTheOutput) {
    EngineResult r = runEngine(program("/bin/sh", {"-c", "echo '" + separator(0.25) + "'"}));
    // The raw output keeps the real figure; only the output field is masked.
    EXPECT_EQ(r.rawOutput, separator(0.25) + "\n");
    EXPECT_EQ(r.output, "====================[ T ]====================\n");
}

// Takes a snapshot of the key tables in memory by writing them to a temporary file and reading the
// bytes back. A failed write gives an empty string, which is why callers check the size before
// relying on the result.
std::string keyTablesNow() {
    std::string path = ::testing::TempDir() + "vornesk-keys-now";
    std::string bytes;
    if (writeKeyFile(path.c_str())) {
        FILE* f = std::fopen(path.c_str(), "rb");
        char buf[4096];
        size_t n;
        while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        if (f) std::fclose(f);
    }
    std::remove(path.c_str());
    return bytes;
}

TEST(FixedKeyFile, IsRepeatableAndLeavesTheKeyTablesAlone) {
    const std::string before = keyTablesNow();
    ASSERT_EQ(before.size(), KEY_FILE_SIZE);
    // Puts tables in force that come from a different seed. If makeFixedKeyFile left its own keys
    // behind, the snapshot taken after it would no longer equal this one.
    generateKeyTables(FIXED_KEY_SEED + 1);
    const std::string other = keyTablesNow();

    const std::string keys = makeFixedKeyFile();
    ASSERT_EQ(keys.size(), KEY_FILE_SIZE);
    EXPECT_NE(keys, other) << "another seed must give other keys";
    EXPECT_TRUE(keyTablesNow() == other) << "the tables in force must be restored";
    EXPECT_TRUE(makeFixedKeyFile() == keys) << "the same seed must give the same bytes";
    // The shared copy used by the runner has to hold the same bytes as a freshly made one.
    EXPECT_TRUE(fixedKeyFile() == keys);

    std::string path = ::testing::TempDir() + "vornesk-keys-before";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(before.data(), 1, before.size(), f);
    std::fclose(f);
    // Loads the snapshot from the start of the test, because the tables are shared by the whole
    // process and the changed seed would otherwise carry over into later tests.
    EXPECT_TRUE(readKeyFile(path.c_str()));
    std::remove(path.c_str());
}

// ------------------------------------------------------ the real engine

TEST(EngineRun, StartsWithoutKeysAndWritesThem) {
    // A missing engine binary skips the test instead of failing it, so the support code can be
    // tested on its own.
    if (!engineBinaryAvailable()) GTEST_SKIP() << defaultEngineBinary() << " is not built";
    EngineRun run;
    run.fixedKeys = false;
    EngineResult r = runEngine(run);
    ASSERT_TRUE(expectCleanExit(r));
    ASSERT_EQ(r.workFiles.count("random.tab"), 1u);
    EXPECT_EQ(r.workFiles["random.tab"].size(), KEY_FILE_SIZE);
    // Without a key file there is nothing to read, so the message announcing the read must not
    // appear.
    EXPECT_FALSE(containsInOrder(r.output, {"Reading random values from 'random.tab'"}));
    // The prompt "\n> " has no newline of its own: at end of input the
    // statistics follow it on the same line.
    EXPECT_TRUE(containsInOrder(r.output, {"> Allocated move lists: 0", "Allocated path moves: 0"}));
}

TEST(EngineRun, ReadsTheFixedKeys) {
    if (!engineBinaryAvailable()) GTEST_SKIP() << defaultEngineBinary() << " is not built";
    // All defaults: the fixed keys are in place, and with no arguments and no input the engine
    // reaches its prompt and then end of input.
    EngineResult r = runEngine(EngineRun{});
    ASSERT_TRUE(expectCleanExit(r));
    EXPECT_TRUE(containsInOrder(r.output, {"Reading random values from 'random.tab'", "> Allocated move lists: 0"}));
    EXPECT_TRUE(r.workFiles["random.tab"] == fixedKeyFile()) << "the engine must not rewrite a key file it read";
}

// With fixed keys a test search must give the same masked transcript every
// time; anything else varying would make exact transcripts impossible.
TEST(EngineRun, TestSearchTranscriptIsRepeatable) {
    if (!engineBinaryAvailable()) GTEST_SKIP() << defaultEngineBinary() << " is not built";
    EngineRun run;
    run.args = {"-depth", "3", "-color", "white"};
    EngineResult first = runEngine(run);
    ASSERT_TRUE(expectCleanExit(first));
    // Makes sure at least one iteration finished, so the comparison below covers real search
    // output.
    EXPECT_TRUE(containsInOrder(first.output, {"====================[ T ]===================="}));
    // The masked output of the first run serves as the expected text, with the same arguments and
    // empty input. The raw output would not do, since it holds times and rates that differ from
    // run to run.
    expectTranscript({"repeat of -depth 3 -color white", run.args, "", first.output});
}

}  // namespace
