// Position keys: the generator, random.tab (layout, first start, second
// start, damaged files, an interrupted write), the uniqueness check and the
// key of the initial position.
//
// The reference for the generator is glibc's drand48 after srand48: the
// same 48-bit congruential generator, written by someone else, so a fault
// in the engine's 16-bit arithmetic cannot hide in the expected values.

#include "engine_run.h"
#include "test_position.h"

#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/position.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr size_t BLOCK_BYTES = 153 * 8;
constexpr size_t EP_OFFSET = 12 * BLOCK_BYTES;        // 14688
constexpr size_t MOVED_OFFSET = EP_OFFSET + 9 * 8;    // 14760
constexpr size_t CASTLING_OFFSET = MOVED_OFFSET + 8;  // 14768: White 0, White 1, Black 0, Black 1

const char* const TABLE_NAMES[12] = {"pawnHashTable[ White ]",   "pawnHashTable[ Black ]",   "knightHashTable[ White ]",
                                     "knightHashTable[ Black ]", "bishopHashTable[ White ]", "bishopHashTable[ Black ]",
                                     "rookHashTable[ White ]",   "rookHashTable[ Black ]",   "queenHashTable[ White ]",
                                     "queenHashTable[ Black ]",  "kingHashTable[ White ]",   "kingHashTable[ Black ]"};

int squareNumber(int file, int rank) { return 16 * (rank + 1) + file; }

std::string squareName(int file, int rank) {
    const char text[3] = {char('a' + file - 1), char('0' + rank), 0};
    return text;
}

void putWord(std::string& bytes, size_t at, uint32_t w) {
    for (int i = 0; i < 4; i++) bytes[at + i] = char((w >> (8 * i)) & 0xFF);
}

uint32_t getWord(const std::string& bytes, size_t at) {
    uint32_t w = 0;
    for (int i = 0; i < 4; i++) w |= uint32_t((unsigned char)bytes[at + i]) << (8 * i);
    return w;
}

// random.tab as a first start at calendar time `seed` must write it, built
// from drand48: the drawing order file by file, rank by rank, twelve
// tables per square, the file's en-passant entry after its eight squares;
// then movedHash and the four castling entries.
std::string referenceKeyFile(uint32_t seed) {
    srand48(long(seed));
    auto word = [] {
        uint32_t w;
        do w = uint32_t(drand48() * 4294967295.0);
        while (w == 0);
        return w;
    };
    std::string bytes(KEY_FILE_SIZE, '\0');
    auto entry = [&](size_t at) {
        uint32_t w0 = word();
        uint32_t w1 = word();
        putWord(bytes, at, w0);
        putWord(bytes, at + 4, w1);
    };
    for (int f = 1; f <= 8; f++) {
        for (int r = 1; r <= 8; r++)
            for (int t = 0; t < 12; t++) entry(t * BLOCK_BYTES + squareNumber(f, r) * 8);
        entry(EP_OFFSET + f * 8);
    }
    entry(MOVED_OFFSET);
    for (int k = 0; k < 4; k++) entry(CASTLING_OFFSET + k * 8);
    return bytes;
}

// The entries the uniqueness check examines, in its order, with the name
// its message gives each and the entry's place in random.tab.
struct ExaminedEntry {
    std::string name;
    size_t offset;
};

std::vector<ExaminedEntry> examinedEntries() {
    std::vector<ExaminedEntry> out;
    for (int f = 1; f <= 8; f++) {
        for (int r = 1; r <= 8; r++)
            for (int t = 0; t < 12; t++)
                out.push_back({TABLE_NAMES[t] + std::string("[ ") + squareName(f, r) + " ]",
                               t * BLOCK_BYTES + squareNumber(f, r) * 8});
        const char file[2] = {char('A' + f - 1), 0};
        out.push_back({"enPassantHashTable[ " + std::string(file) + " ]", EP_OFFSET + f * 8});
    }
    out.push_back({"movedHash", MOVED_OFFSET});
    out.push_back({"castlingHashTable[ White ][ 0 ]", CASTLING_OFFSET});
    out.push_back({"castlingHashTable[ Black ][ 0 ]", CASTLING_OFFSET + 16});
    out.push_back({"castlingHashTable[ White ][ 1 ]", CASTLING_OFFSET + 8});
    out.push_back({"castlingHashTable[ Black ][ 1 ]", CASTLING_OFFSET + 24});
    return out;
}

size_t offsetOf(const std::string& name) {
    for (const ExaminedEntry& e : examinedEntries())
        if (e.name == name) return e.offset;
    ADD_FAILURE() << "no entry " << name;
    return 0;
}

std::string errorLine(const std::string& name) { return "ERROR: " + name + " not unique"; }

std::vector<std::string> errorLines(const std::string& output) {
    std::vector<std::string> out;
    for (const std::string& line : splitLines(output))
        if (line.rfind("ERROR: ", 0) == 0) out.push_back(line);
    return out;
}

std::string tempPath(const char* stem) { return ::testing::TempDir() + stem + "-" + std::to_string(getpid()); }

bool writeBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string readBytes(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

// The key tables in force, in the file layout.
std::string tablesNow() {
    const std::string path = tempPath("vornesk-keys-now");
    EXPECT_TRUE(writeKeyFile(path.c_str()));
    std::string bytes = readBytes(path);
    std::remove(path.c_str());
    return bytes;
}

void loadTables(const std::string& bytes) {
    const std::string path = tempPath("vornesk-keys-load");
    ASSERT_TRUE(writeBytes(path, bytes));
    EXPECT_TRUE(readKeyFile(path.c_str()));
    std::remove(path.c_str());
}

void zeroAllTables() {
    std::memset(pawnHashTable, 0, sizeof pawnHashTable);
    std::memset(knightHashTable, 0, sizeof knightHashTable);
    std::memset(bishopHashTable, 0, sizeof bishopHashTable);
    std::memset(rookHashTable, 0, sizeof rookHashTable);
    std::memset(queenHashTable, 0, sizeof queenHashTable);
    std::memset(kingHashTable, 0, sizeof kingHashTable);
    std::memset(enPassantHashTable, 0, sizeof enPassantHashTable);
    std::memset(&movedHash, 0, sizeof movedHash);
    std::memset(castlingHashTable, 0, sizeof castlingHashTable);
}

std::string uniquenessReport() {
    return captureStdout([](void*) { checkKeyUniqueness(); }, nullptr);
}

// Every test leaves the engine with the fixed keys (and nothing in the
// non-board entries, which generation never writes).
class Keys : public ::testing::Test {
protected:
    void SetUp() override { initEngineForTests(); }
    void TearDown() override {
        zeroAllTables();
        initEngineForTests();
    }
};

// ------------------------------------------------------------ generator

TEST_F(Keys, DrawUniformIsDrand48) {
    for (uint32_t seed : {0u, 1u, 0xFFFFu, 0x10000u, FIXED_KEY_SEED, 0xFFFFFFFFu, 1044884276u}) {
        SCOPED_TRACE(seed);
        seedKeyGenerator(seed);
        srand48(long(seed));
        for (int i = 0; i < 2000; i++) {
            const double want = drand48();
            const double got = drawUniform();
            ASSERT_EQ(got, want) << "draw " << i;
        }
    }
}

TEST_F(Keys, DrawKeyWordPinnedAndNeverZero) {
    // glibc: srand48(20261222), then (uint32_t)(drand48() * 4294967295.0).
    seedKeyGenerator(FIXED_KEY_SEED);
    const uint32_t first[8] = {278374218u,  2426767958u, 2465213746u, 893610216u,
                               1756858095u, 1542910491u, 561247185u,  3770034050u};
    for (uint32_t want : first) EXPECT_EQ(drawKeyWord(), want);

    // This seed makes the very first draw 7.4e-11, which truncates to the
    // word 0; the word handed out is the next draw's.
    const uint32_t seed = 1044884276u;
    srand48(long(seed));
    ASSERT_EQ(uint32_t(drand48() * 4294967295.0), 0u) << "the reference must start with a zero word";
    const uint32_t second = uint32_t(drand48() * 4294967295.0);
    EXPECT_EQ(second, 3683570644u);
    seedKeyGenerator(seed);
    EXPECT_EQ(drawKeyWord(), second);
}

TEST_F(Keys, GeneratedTablesFollowTheDrawingOrderAndFileLayout) {
    for (uint32_t seed : {FIXED_KEY_SEED, 1u, 1044884276u}) {
        SCOPED_TRACE(seed);
        zeroAllTables();
        generateKeyTables(seed);
        const std::string want = referenceKeyFile(seed);
        const std::string got = tablesNow();
        ASSERT_EQ(got.size(), KEY_FILE_SIZE);
        for (size_t at = 0; at < KEY_FILE_SIZE; at += 8)
            ASSERT_EQ(got.substr(at, 8), want.substr(at, 8)) << "entry at byte " << at;
    }
    // A few entries read through the table names, against the file layout.
    generateKeyTables(FIXED_KEY_SEED);
    const std::string ref = referenceKeyFile(FIXED_KEY_SEED);
    const int e4 = squareNumber(5, 4);
    EXPECT_EQ(pawnHashTable[WHITE][33].word0, getWord(ref, 33 * 8));
    EXPECT_EQ(pawnHashTable[WHITE][33].word0, 278374218u) << "first word drawn";
    EXPECT_EQ(pawnHashTable[WHITE][33].word1, 2426767958u);
    EXPECT_EQ(pawnHashTable[BLACK][33].word0, 2465213746u) << "Black's pawn table is the second drawn";
    EXPECT_EQ(knightHashTable[BLACK][e4].word1, getWord(ref, 3 * BLOCK_BYTES + e4 * 8 + 4));
    EXPECT_EQ(kingHashTable[BLACK][152].word0, getWord(ref, 11 * BLOCK_BYTES + 152 * 8));
    EXPECT_EQ(enPassantHashTable[5].word0, getWord(ref, EP_OFFSET + 5 * 8));
    EXPECT_EQ(movedHash.word1, getWord(ref, MOVED_OFFSET + 4));
    EXPECT_EQ(castlingHashTable[WHITE][1].word0, getWord(ref, CASTLING_OFFSET + 8));
    EXPECT_EQ(castlingHashTable[BLACK][0].word0, getWord(ref, CASTLING_OFFSET + 16));
    EXPECT_EQ(castlingHashTable[BLACK][1].word1, getWord(ref, CASTLING_OFFSET + 28));
}

// Only a regular file of exactly 14,800 bytes is read; anything else is
// refused with the reason and leaves the tables as they were.
TEST_F(Keys, ReadingAFileTakesExactly14800Bytes) {
    const std::string full = referenceKeyFile(1);
    const std::string dir = tempPath("vornesk-keys-read");
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir + "/folder");
    struct Case {
        const char* name;
        std::string path;
        std::string bytes;  // written to path unless it is one of the two above
        std::string why;    // "" = read
    };
    const Case cases[] = {
        {"whole file", dir + "/whole", full, ""},
        {"longer by 100 bytes", dir + "/longer", full + std::string(100, '\x5A'), "14900 bytes instead of 14800"},
        {"cut after the white pawn on a1", dir + "/cut", full.substr(0, 34 * 8), "272 bytes instead of 14800"},
        {"cut before the black castling entries", dir + "/cut2", full.substr(0, CASTLING_OFFSET + 16),
         std::to_string(CASTLING_OFFSET + 16) + " bytes instead of 14800"},
        {"empty file", dir + "/empty", "", "0 bytes instead of 14800"},
        {"a FIFO, which must not block", dir + "/fifo", "", "not a regular file"},
        {"a folder", dir + "/folder", "", "not a regular file"},
        {"nothing there", dir + "/absent", "", "No such file or directory"},
    };
    const std::string fixed = fixedKeyFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.path != dir + "/fifo" && c.path != dir + "/folder" && c.path != dir + "/absent") {
            ASSERT_TRUE(writeBytes(c.path, c.bytes));
        }
        zeroAllTables();
        loadTables(fixed);
        std::string why;
        EXPECT_EQ(readKeyFile(c.path.c_str(), &why), c.why.empty());
        EXPECT_EQ(why, c.why);
        const std::string got = tablesNow();
        EXPECT_TRUE(got == (c.why.empty() ? full : fixed)) << "the tables must be the file's or stay unchanged";
    }
    std::filesystem::remove_all(dir);
}

// ------------------------------------------------------------ uniqueness

TEST_F(Keys, UniquenessCheckReportsEveryEntryThatIsNotUnique) {
    // Changes to the fixed key file: copy the 8 bytes (or the first 4, or
    // zeros) of one entry over another.
    struct Change {
        std::string target;
        std::string source;  // "" = zero
        size_t bytes = 8;
        size_t targetOffset = SIZE_MAX;  // raw offset instead of a named entry
    };
    struct Case {
        const char* name;
        std::vector<Change> changes;
        std::vector<std::string> reported;
    };
    const Case cases[] = {
        {"fixed keys", {}, {}},
        {"two equal piece entries, both named, in examination order",
         {{"knightHashTable[ Black ][ e4 ]", "pawnHashTable[ White ][ a1 ]"}},
         {"pawnHashTable[ White ][ a1 ]", "knightHashTable[ Black ][ e4 ]"}},
        {"three equal entries across tables",
         {{"kingHashTable[ White ][ h8 ]", "rookHashTable[ Black ][ c3 ]"},
          {"enPassantHashTable[ B ]", "rookHashTable[ Black ][ c3 ]"}},
         {"enPassantHashTable[ B ]", "rookHashTable[ Black ][ c3 ]", "kingHashTable[ White ][ h8 ]"}},
        {"movedHash equal to a castling entry",
         {{"movedHash", "castlingHashTable[ Black ][ 1 ]"}},
         {"movedHash", "castlingHashTable[ Black ][ 1 ]"}},
        {"castling entries are examined White k, Black k",
         {{"castlingHashTable[ White ][ 1 ]", "castlingHashTable[ Black ][ 0 ]"}},
         {"castlingHashTable[ Black ][ 0 ]", "castlingHashTable[ White ][ 1 ]"}},
        {"a single zero entry is reported although nothing equals it",
         {{"enPassantHashTable[ H ]", ""}},
         {"enPassantHashTable[ H ]"}},
        {"equal word 0 alone is no duplicate",
         {{"queenHashTable[ White ][ d1 ]", "queenHashTable[ Black ][ d8 ]", 4}},
         {}},
        {"a zero word 0 alone keeps an entry unique", {{"bishopHashTable[ Black ][ f5 ]", "", 4}}, {}},
        {"a zero word 1 alone keeps an entry unique",
         {{"", "", 4, offsetOf("bishopHashTable[ White ][ g2 ]") + 4}},
         {}},
        {"entries outside the key set may repeat anything",
         {{"", "pawnHashTable[ White ][ a1 ]", 8, 0},           // pawn White, square 0
          {"", "pawnHashTable[ White ][ a1 ]", 8, 41 * 8},      // pawn White, border cell 41
          {"", "pawnHashTable[ White ][ a1 ]", 8, EP_OFFSET}},  // en-passant entry 0
         {}},
    };
    const std::string fixed = fixedKeyFile();
    ASSERT_EQ(fixed.size(), KEY_FILE_SIZE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = fixed;
        for (const Change& ch : c.changes) {
            const size_t to = ch.targetOffset != SIZE_MAX ? ch.targetOffset : offsetOf(ch.target);
            const std::string with =
                ch.source.empty() ? std::string(ch.bytes, '\0') : fixed.substr(offsetOf(ch.source), ch.bytes);
            bytes.replace(to, ch.bytes, with);
        }
        loadTables(bytes);
        std::vector<std::string> want;
        for (const std::string& name : c.reported) want.push_back(errorLine(name));
        const std::string out = uniquenessReport();
        EXPECT_EQ(splitLines(out), want) << out;
    }
}

// ------------------------------------------------------------ start-up in-process

TEST_F(Keys, FirstStartWritesTheFileAndASecondStartReadsTheSameKeys) {
    char dirTemplate[] = "/tmp/vornesk-keys-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    char oldDir[4096];
    ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);

    zeroAllTables();
    const time_t before = time(nullptr);
    const std::string firstOut = captureStdout([](void*) { initKeyTables(); }, nullptr);
    const time_t after = time(nullptr);
    const std::string generated = tablesNow();
    const std::string written = readBytes("random.tab");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());

    zeroAllTables();
    const std::string secondOut = captureStdout([](void*) { initKeyTables(); }, nullptr);
    const std::string read = tablesNow();

    ASSERT_EQ(chdir(oldDir), 0);
    std::filesystem::remove_all(dir);

    EXPECT_EQ(firstOut, "") << "generating prints nothing";
    EXPECT_EQ(left, std::vector<std::string>{"random.tab"}) << "no temporary file may stay behind";
    ASSERT_EQ(written.size(), KEY_FILE_SIZE);
    EXPECT_TRUE(written == generated) << "the file holds the keys in force";
    bool fromClock = false;
    for (time_t t = before; t <= after && !fromClock; t++) fromClock = written == referenceKeyFile(uint32_t(t));
    EXPECT_TRUE(fromClock) << "keys must be drawn from the calendar time of the start";

    EXPECT_EQ(secondOut, "\nReading random values from 'random.tab'\n");
    EXPECT_TRUE(read == generated) << "the second start must use the same keys";
}

// ------------------------------------------------------------ the engine binary

TEST(KeysEngine, GeneratedRandomTabHasTheLayoutAndIsReadBack) {
    if (!engineBinaryAvailable()) GTEST_SKIP() << defaultEngineBinary() << " is not built";
    EngineRun run;
    run.fixedKeys = false;
    const time_t before = time(nullptr);
    EngineResult first = runEngine(run);
    const time_t after = time(nullptr);
    ASSERT_TRUE(expectCleanExit(first));
    EXPECT_EQ(first.workFiles.size(), 1u) << "random.tab and nothing else (no temporary file)";
    ASSERT_EQ(first.workFiles.count("random.tab"), 1u);
    const std::string keys = first.workFiles["random.tab"];
    ASSERT_EQ(keys.size(), KEY_FILE_SIZE);
    EXPECT_FALSE(containsInOrder(first.output, {"Reading random values from 'random.tab'"}));
    EXPECT_TRUE(errorLines(first.output).empty()) << first.output;

    // Zero bytes wherever no key lives: non-board squares of the twelve
    // tables and en-passant entry 0; no zero word where one does.
    std::vector<bool> isKey(KEY_FILE_SIZE / 8, false);
    for (const ExaminedEntry& e : examinedEntries()) isKey[e.offset / 8] = true;
    int keyEntries = 0;
    for (size_t i = 0; i < isKey.size(); i++) {
        const uint32_t w0 = getWord(keys, i * 8), w1 = getWord(keys, i * 8 + 4);
        if (isKey[i]) {
            keyEntries++;
            EXPECT_NE(w0, 0u) << "word 0 of entry at byte " << i * 8;
            EXPECT_NE(w1, 0u) << "word 1 of entry at byte " << i * 8;
        } else {
            EXPECT_EQ(w0 | w1, 0u) << "non-key entry at byte " << i * 8;
        }
    }
    EXPECT_EQ(keyEntries, 12 * 64 + 8 + 1 + 4);
    bool fromClock = false;
    for (time_t t = before; t <= after && !fromClock; t++) fromClock = keys == referenceKeyFile(uint32_t(t));
    EXPECT_TRUE(fromClock) << "the file must hold the keys drawn from the start time";

    // The second run reads the file and does not touch it.
    EngineRun again;
    again.fixedKeys = false;
    again.files["random.tab"] = keys;
    EngineResult second = runEngine(again);
    ASSERT_TRUE(expectCleanExit(second));
    expectContainsInOrder(second.output,
                          {"", "Reading random values from 'random.tab'", "", "Choosing default transpo 1"});
    EXPECT_TRUE(errorLines(second.output).empty()) << second.output;
    EXPECT_TRUE(second.workFiles["random.tab"] == keys);
}

// A file of the right size with zero or duplicate entries: every examined
// entry that is zero or not unique is reported, in examination order, and
// the engine then stops (status 1) with the file as it was: equal keys let
// the table take one position for another, so no figure of such a run
// could be trusted.
TEST(KeysEngine, DuplicateKeysAreReportedAndStopTheEngine) {
    if (!engineBinaryAvailable()) GTEST_SKIP() << defaultEngineBinary() << " is not built";
    const std::string& fixed = fixedKeyFile();
    ASSERT_EQ(fixed.size(), KEY_FILE_SIZE);
    const std::vector<ExaminedEntry> entries = examinedEntries();
    // Every key entry holding the fixed file's first key.
    std::string repeated = fixed;
    for (const ExaminedEntry& e : entries) repeated.replace(e.offset, 8, fixed.substr(entries.front().offset, 8));
    // A single pair: the white king on h8 holds the black queen's key on a1.
    std::string onePair = fixed;
    onePair.replace(offsetOf("kingHashTable[ White ][ h8 ]"), 8,
                    fixed.substr(offsetOf("queenHashTable[ Black ][ a1 ]"), 8));
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> reported;  // empty: every entry from filledUpTo on
        size_t filledUpTo = 0;              // entries wholly below this byte hold keys
    };
    const Case cases[] = {
        {"14,800 zero bytes", std::string(KEY_FILE_SIZE, '\0'), {}},
        {"zeros from the middle of the bishop tables",
         fixed.substr(0, 5 * BLOCK_BYTES + 696) + std::string(KEY_FILE_SIZE - 5 * BLOCK_BYTES - 696, '\0'),
         {},
         5 * BLOCK_BYTES + 696},
        {"one key in every entry", repeated, {}},
        {"one pair of equal keys", onePair, {"queenHashTable[ Black ][ a1 ]", "kingHashTable[ White ][ h8 ]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run;
        run.files["random.tab"] = c.file;
        EngineResult r = runEngine(run);
        ASSERT_TRUE(r.started) << r.error;
        EXPECT_TRUE(r.exited && r.exitCode == 1) << "exit code " << r.exitCode;
        EXPECT_EQ(r.errorOutput, "");
        std::vector<std::string> want;
        if (c.reported.empty()) {
            for (const ExaminedEntry& e : entries)
                if (e.offset + 8 > c.filledUpTo) want.push_back(errorLine(e.name));
        } else {
            for (const std::string& name : c.reported) want.push_back(errorLine(name));
        }
        want.push_back("ERROR: " + std::to_string(want.size()) +
                       " keys are zero or not unique; 'random.tab' is left as it is and the engine stops");
        EXPECT_EQ(errorLines(r.output), want);
        // The report follows the reading message, and nothing after it runs.
        expectContainsInOrder(r.output, {"Reading random values from 'random.tab'", want.front(), want.back()});
        EXPECT_EQ(r.output.find("Choosing default"), std::string::npos) << "the engine went on";
        EXPECT_EQ(r.workFiles.size(), 1u);
        EXPECT_TRUE(r.workFiles["random.tab"] == c.file) << "random.tab was changed";
    }
    // The first line of the all-zero report, spelled out.
    EXPECT_EQ(errorLine(entries.front().name), "ERROR: pawnHashTable[ White ][ a1 ] not unique");
    EXPECT_EQ(entries.size(), 781u);
}

// A random.tab that is there but cannot be read as 14,800 bytes of keys
// stops the engine before anything else (status 1), and is left exactly as
// it was: new keys in its place would quietly change every later search.
// Folders, FIFOs (which used to block the start) and links that lead
// nowhere are made by a shell that then runs the engine and looks at what
// is left.
TEST(KeysEngine, ARandomTabThatCannotBeUsedStopsTheEngine) {
    if (!engineBinaryAvailable()) GTEST_SKIP() << defaultEngineBinary() << " is not built";
    const std::string& fixed = fixedKeyFile();
    ASSERT_EQ(fixed.size(), KEY_FILE_SIZE);
    struct Case {
        const char* name;
        std::string file;   // written as random.tab when `make` is empty
        std::string make;   // shell commands that make random.tab
        std::string check;  // shell test that it is still there afterwards
        std::string why;
    };
    const Case cases[] = {
        {"empty file", "", "", "", "0 bytes instead of 14800"},
        {"cut after the white pawn on a1", fixed.substr(0, 34 * 8), "", "", "272 bytes instead of 14800"},
        {"cut by one byte", fixed.substr(0, KEY_FILE_SIZE - 1), "", "", "14799 bytes instead of 14800"},
        {"longer by 64 bytes", fixed + std::string(64, '\0'), "", "", "14864 bytes instead of 14800"},
        {"a folder", "", "mkdir random.tab", "[ -d random.tab ]", "not a regular file"},
        {"a FIFO", "", "mkfifo random.tab", "[ -p random.tab ]", "not a regular file"},
        {"a link to nothing", "", "ln -s nowhere random.tab", "[ -L random.tab ]", "No such file or directory"},
        {"a link to itself", "", "ln -s random.tab random.tab", "[ -L random.tab ]",
         "Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run;
        run.fixedKeys = false;
        if (c.make.empty()) {
            run.files["random.tab"] = c.file;
        } else {
            run.binary = "/bin/sh";
            run.args = {"-c", c.make + "; \"$0\"; s=$?; " + c.check + " && echo still there; exit $s",
                        defaultEngineBinary()};
        }
        run.timeoutSeconds = 30;  // a blocked open of the FIFO
        EngineResult r = runEngine(run);
        ASSERT_TRUE(r.started) << r.error;
        EXPECT_FALSE(r.timedOut);
        EXPECT_TRUE(r.exited && r.exitCode == 1) << "exit code " << r.exitCode;
        EXPECT_EQ(r.errorOutput, "");
        const std::string error =
            "ERROR: 'random.tab' cannot be used (" + c.why + "); it is left as it is and the engine stops";
        std::vector<std::string> wanted = {"Reading random values from 'random.tab'", error};
        if (!c.make.empty()) wanted.push_back("still there");
        EXPECT_TRUE(containsInOrder(r.output, wanted)) << r.output;
        EXPECT_EQ(r.output.find("Choosing default"), std::string::npos) << "the engine went on";
        if (c.make.empty()) {
            EXPECT_EQ(r.workFiles.size(), 1u);
            EXPECT_TRUE(r.workFiles["random.tab"] == c.file) << "random.tab was changed";
        }
    }
}

// The file is written under another name and linked into place, so a write
// that cannot complete leaves no random.tab and no temporary file. A file
// size limit cuts the write short, as a full disk would (the engine ignores
// SIGXFSZ for the write, which would otherwise end it with the temporary
// file in place); a folder of the read-only sysfs cannot take the file at
// all. Both runs warn that their keys are not kept and go on with them.
TEST(KeysEngine, AWriteThatFailsIsReportedAndLeavesNoFile) {
    if (!engineBinaryAvailable()) GTEST_SKIP() << defaultEngineBinary() << " is not built";
    EngineRun normal;
    normal.fixedKeys = false;
    EngineResult n = runEngine(normal);
    ASSERT_TRUE(expectCleanExit(n));
    struct Case {
        const char* name;
        std::string shell;
        std::string warning;
    };
    const Case cases[] = {
        {"a file size limit of 8 blocks", "ulimit -f 8 && exec \"$0\"",
         "Warning: 'random.tab' cannot be written (File too large): the keys of this run will not be kept"},
        {"a folder that takes no files", "cd /sys && exec \"$0\"",
         "Warning: 'random.tab' cannot be written (Permission denied): the keys of this run will not be kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun limited;
        limited.fixedKeys = false;
        limited.binary = "/bin/sh";
        limited.args = {"-c", c.shell, defaultEngineBinary()};
        EngineResult r = runEngine(limited);
        ASSERT_TRUE(expectCleanExit(r)) << r.errorOutput;
        EXPECT_TRUE(r.workFiles.empty()) << "left behind: " << (r.workFiles.empty() ? "" : r.workFiles.begin()->first);
        EXPECT_TRUE(errorLines(r.output).empty()) << r.output;
        // The normal transcript with the warning where the reading message
        // would stand.
        std::string expected = n.output;
        const std::string mark = "WinBoard/xboard protocol support, 22 December 2026\n";
        ASSERT_NE(expected.find(mark), std::string::npos);
        expected.insert(expected.find(mark) + mark.size(), "\n" + c.warning + "\n");
        EXPECT_EQ(describeMismatch(expected, r.output), "");
    }
}

// ------------------------------------------------------------ position keys

// GetHashTable(piece) into `got`; returns what it printed.
std::string lookUpTable(Piece piece, const HashKey*& got) {
    struct Ctx {
        Piece piece;
        const HashKey** got;
    } ctx{piece, &got};
    return captureStdout(
        [](void* p) {
            Ctx* c = static_cast<Ctx*>(p);
            *c->got = GetHashTable(c->piece);
        },
        &ctx);
}

TEST_F(Keys, GetHashTableSelectsByFirstTypeBitAndColour) {
    struct Case {
        Piece piece;
        const HashKey* table;
    };
    const Case cases[] = {
        {3, pawnHashTable[WHITE]},         {2, pawnHashTable[BLACK]},
        {5, knightHashTable[WHITE]},       {4, knightHashTable[BLACK]},
        {9, bishopHashTable[WHITE]},       {8, bishopHashTable[BLACK]},
        {17, rookHashTable[WHITE]},        {16, rookHashTable[BLACK]},
        {33, queenHashTable[WHITE]},       {32, queenHashTable[BLACK]},
        {65, kingHashTable[WHITE]},        {64, kingHashTable[BLACK]},
        {2 | 4 | 1, pawnHashTable[WHITE]}, {4 | 8 | 64, knightHashTable[BLACK]},
        {8 | 16, bishopHashTable[BLACK]},  {16 | 32 | 1, rookHashTable[WHITE]},
        {32 | 64, queenHashTable[BLACK]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.piece));
        const HashKey* got = nullptr;
        EXPECT_EQ(lookUpTable(c.piece, got), "");
        EXPECT_EQ(got, c.table);
    }
    for (int code : {0, 1, 128, 129}) {
        SCOPED_TRACE(code);
        const HashKey* got = pawnHashTable[WHITE];
        EXPECT_EQ(lookUpTable(Piece(code), got), "ERROR: wrong piece " + std::to_string(code) + " in GetHashTable\n");
        EXPECT_EQ(got, nullptr);
    }
}

HashKey xorOf(HashKey a, const HashKey& b) {
    a.word0 ^= b.word0;
    a.word1 ^= b.word1;
    return a;
}

::testing::AssertionResult sameKey(const HashKey& a, const HashKey& b) {
    if (a.word0 == b.word0 && a.word1 == b.word1) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << "(" << a.word0 << ", " << a.word1 << ") vs (" << b.word0 << ", "
                                         << b.word1 << ")";
}

TEST_F(Keys, InitialKeyIsTheExclusiveOrOfItsEntries) {
    // Each piece's table chosen here by its letter, not through GetHashTable.
    const char* const ranks[8] = {"RNBQKBNR", "PPPPPPPP", "", "", "", "", "pppppppp", "rnbqkbnr"};
    HashKey want = {0, 0};
    int pieces = 0;
    for (int r = 1; r <= 8; r++)
        for (int f = 1; f <= 8 && ranks[r - 1][0]; f++) {
            const char ch = ranks[r - 1][f - 1];
            const int colour = (ch >= 'A' && ch <= 'Z') ? WHITE : BLACK;
            const HashKey(*table)[SQUARE_TABLE_SIZE] = nullptr;
            switch (ch | 0x20) {
                case 'p': table = pawnHashTable; break;
                case 'n': table = knightHashTable; break;
                case 'b': table = bishopHashTable; break;
                case 'r': table = rookHashTable; break;
                case 'q': table = queenHashTable; break;
                case 'k': table = kingHashTable; break;
            }
            want = xorOf(want, table[colour][squareNumber(f, r)]);
            pieces++;
        }
    ASSERT_EQ(pieces, 32);
    const HashKey piecesOnly = want;
    for (const HashKey& k : {castlingHashTable[WHITE][0], castlingHashTable[WHITE][1], castlingHashTable[BLACK][0],
                             castlingHashTable[BLACK][1]})
        want = xorOf(want, k);
    ASSERT_EQ(ply, 0);
    EXPECT_TRUE(sameKey(keyStack[0], want)) << "pieces and all four castling entries";
    EXPECT_FALSE(sameKey(keyStack[0], piecesOnly));

    // 1. e4: the pawn's two squares, the en-passant file e and movedHash.
    Move moves[MOVE_SCRATCH_SIZE];
    const uint8_t n = generateLegalMovesInto(moves);
    const Move* e4 = nullptr;
    for (int i = 0; i < n; i++)
        if (moves[i].from == squareNumber(5, 2) && moves[i].to == squareNumber(5, 4)) e4 = &moves[i];
    ASSERT_NE(e4, nullptr);
    makeMove(*e4);
    ASSERT_EQ(ply, 1);
    HashKey after = keyStack[0];
    after = xorOf(after, pawnHashTable[WHITE][squareNumber(5, 2)]);
    after = xorOf(after, pawnHashTable[WHITE][squareNumber(5, 4)]);
    after = xorOf(after, enPassantHashTable[5]);
    after = xorOf(after, movedHash);
    EXPECT_TRUE(sameKey(keyStack[1], after));
    unmakeMove();
    EXPECT_TRUE(sameKey(keyStack[0], want));
}

}  // namespace
