// Bucket tables, the keep rules of the registry, tables sized in MiB and
// lookups on fewer key bits: a bucket of one entry searches as the
// one-level table does, each rule takes the entry it says out of a bucket
// built by hand, partial signatures give false hits that are counted and
// never an unfit move, and the combinations that cannot work are refused.

#include "engine_run.h"
#include "test_position.h"

#include "base/settings.h"
#include "hash/keeprules.h"
#include "hash/transposition.h"
#include "position/position.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

#define REQUIRE_ENGINE() \
    if (!engineBinaryAvailable()) GTEST_SKIP() << defaultEngineBinary() << " is not built"

std::string shippedGame(const std::string& name) {
    std::ifstream in(std::string(VORNESK_SOURCE_DIR) + "/games/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

EngineResult runWith(const std::vector<std::string>& args, const std::string& binary = "",
                     const std::string& input = "") {
    EngineRun run;
    run.args = args;
    run.binary = binary;
    run.input = input;
    run.gameFiles = {{"game.game", shippedGame("adams-torre-1920.game")},
                     {"kiwipete.game",
                      "Ke1 Qf3 Ra1 Rh1 Bd2 Be2 Ne5 Nc3 d5 e4 a2 b2 c2 f2 g2 h2\n"
                      "Ke8 Qe7 Ra8 Rh8 Bg7 Ba6 Nb6 Nf6 a7 c7 d7 f7 e6 g6 b4 h3\n"
                      "WTM ws wl bs bl\n"},
                     {"ending.game", "Ka5 Rb4 b5 e2 g2\nKh4 Rh5 c7 d6 f4\nWTM\n"}};
    return runEngine(run);
}

std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : splitLines(text))
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

std::vector<std::string> nodeLines(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& line : splitLines(text))
        if (line.find(" nodes (int:") != std::string::npos) out.push_back(line);
    return out;
}

// The output without the lines that name the layout.
std::string withoutLayoutLines(const std::string& output) {
    std::string out;
    for (const std::string& line : splitLines(output))
        if (line.rfind("Initializing transposition table", 0) != 0 && line.rfind("Bucket       :", 0) != 0)
            out += line + "\n";
    return out;
}

// ------------------------------------------------------------ one entry a bucket

// A bucket of one entry is the one-level table, line for line: every
// thinking line, node count, table count and move, under each classic
// method, with a table small enough to be full (so entries are replaced),
// with old entries replaced (a short keepPly) and cleared (no time stamps).
TEST(Buckets, OneEntryABucketSearchesAsTheOneLevelTable) {
    REQUIRE_ENGINE();
    const std::vector<std::vector<std::string>> runs = {
        {"-file", "game.game", "-test", "12", "-color", "white", "-depth", "4", "-ttBits", "9"},
        {"-file", "game.game", "-test", "8", "-color", "black", "-depth", "4", "-ttBits", "9", "-keepPly", "4"},
        {"-file", "game.game", "-test", "8", "-color", "black", "-depth", "4", "-ttBits", "9", "-keepPly", "6",
         "-timeStamp", "0", "-flag", "0"},
        {"-file", "kiwipete.game", "-color", "white", "-depth", "4", "-ttBits", "8"},
        {"-file", "ending.game", "-color", "white", "-depth", "7", "-ttBits", "7"},
    };
    for (const char* scheme : {"new", "old", "deep", "big1", "bigAll"})
        for (const std::vector<std::string>& args : runs) {
            std::string label = scheme;
            for (const std::string& a : args) label += " " + a;
            SCOPED_TRACE(label);
            std::vector<std::string> one = args, bucket = args;
            one.insert(one.end(), {"-scheme", scheme, "-table", "1"});
            bucket.insert(bucket.end(), {"-scheme", scheme, "-bucket", "1"});
            const EngineResult a = runWith(one), b = runWith(bucket);
            ASSERT_TRUE(expectCleanExit(a) && expectCleanExit(b));
            // The table was full: entries were replaced, not only filled.
            EXPECT_NE(a.output.find(" filled (100.00%)"), std::string::npos);
            EXPECT_NE(b.output.find("Bucket       : 1 entries\n"), std::string::npos);
            EXPECT_EQ(describeMismatch(withoutLayoutLines(a.output), withoutLayoutLines(b.output)), "");
        }
}

// ------------------------------------------------------------ hand-built buckets

struct Stored {
    int depth;
    Bound bound;
    uint32_t nodes;
    int searchesAgo;  // the entry's generation, that many searches back
    bool old;         // stamped long before the root (time stamps)
};

struct RuleCase {
    const char* what;
    uint8_t scheme;
    Stored entries[4];  // written in this order into the bucket's four entries
    int rewritten;      // an entry stored again (same position) after the four, or -1
    int newDepth;
    Bound newBound;
    uint32_t newNodes;
    int gone;  // the entry the newcomer takes, or -1: the newcomer is dropped
};

class Rules : public ::testing::Test {
protected:
    void SetUp() override {
        initEngineForTests();
        setDefaultSettings();
        ply = 0;
    }
    void TearDown() override {
        TtRelease();
        setDefaultSettings();
        TtNewSearch(0);
        initEngineForTests();
    }
};

constexpr uint32_t INDEX = 0x35;
HashKey keyOf(int n) {
    const int b = TtIndexBits();
    return {((uint32_t)(0x100 + n) << b) | INDEX, 0xC0DE0000u + (uint32_t)n};
}

void storeAt(const HashKey& key, int depth, Bound bound, uint32_t nodes, int16_t value) {
    keyStack[ply] = key;
    TtStore(depth, bound, Move{0, 0, 0, 0, 0}, value, nodes);
}

// Which of the positions 0..3 and the newcomer (4) each entry holds.
std::string bucketContents() {
    std::string s;
    for (int i = 0; i < 4; i++) {
        const TtEntry& e = *TtSlot(INDEX, i);
        int who = -1;
        for (int n = 0; n <= 4; n++)
            if (e.word1 == keyOf(n).word1) who = n;
        s += who < 0 ? '?' : who == 4 ? 'N' : (char)('0' + who);
    }
    return s;
}

TEST_F(Rules, EachRuleTakesItsEntryOutOfAFullBucket) {
    const Bound E = BOUND_EXACT, U = BOUND_UPPER, L = BOUND_LOWER;
    const RuleCase cases[] = {
        // depthAge: lowest depth minus four plies a search since the write; always stored.
        {"depthAge: the shallowest",
         SCHEME_DEPTH_AGE,
         {{5, E, 9, 0, false}, {3, E, 9, 0, false}, {7, E, 9, 0, false}, {4, E, 9, 0, false}},
         -1,
         1,
         E,
         1,
         1},
        {"depthAge: deep but two searches old",
         SCHEME_DEPTH_AGE,
         {{8, E, 9, 2, false}, {3, E, 9, 0, false}, {7, E, 9, 0, false}, {6, E, 9, 0, false}},
         -1,
         1,
         U,
         1,
         0},
        {"depthAge: one search costs four plies",
         SCHEME_DEPTH_AGE,
         {{9, E, 9, 1, false}, {6, E, 9, 0, false}, {7, E, 9, 0, false}, {6, E, 9, 0, false}},
         -1,
         1,
         U,
         1,
         0},
        {"depthAge: equal, the first goes",
         SCHEME_DEPTH_AGE,
         {{4, E, 9, 0, false}, {4, E, 9, 0, false}, {3, U, 9, 0, false}, {3, L, 9, 0, false}},
         -1,
         9,
         E,
         1,
         2},
        // twoTier: the first entry is depth-preferred, the others take the rest.
        {"twoTier: at least as deep takes the first",
         SCHEME_TWO_TIER,
         {{5, E, 9, 0, false}, {1, E, 9, 0, false}, {1, E, 9, 0, false}, {1, E, 9, 0, false}},
         -1,
         5,
         U,
         1,
         0},
        {"twoTier: shallower takes the earliest written of the others",
         SCHEME_TWO_TIER,
         {{5, E, 9, 0, false}, {9, E, 9, 0, false}, {1, E, 9, 0, false}, {1, E, 9, 0, false}},
         -1,
         4,
         E,
         1,
         1},
        {"twoTier: a rewrite makes an entry the latest",
         SCHEME_TWO_TIER,
         {{5, E, 9, 0, false}, {9, E, 9, 0, false}, {1, E, 9, 0, false}, {1, E, 9, 0, false}},
         1,
         4,
         E,
         1,
         2},
        {"twoTier: age does not count",
         SCHEME_TWO_TIER,
         {{5, E, 9, 3, false}, {1, E, 9, 0, false}, {1, E, 9, 0, false}, {1, E, 9, 0, false}},
         -1,
         4,
         E,
         1,
         1},
        // depthAgeBound: depthAge with two plies more for an exact value.
        {"depthAgeBound: a bound before an exact value of the same depth",
         SCHEME_DEPTH_AGE_BOUND,
         {{4, E, 9, 0, false}, {4, U, 9, 0, false}, {4, L, 9, 0, false}, {4, E, 9, 0, false}},
         -1,
         1,
         U,
         1,
         1},
        {"depthAgeBound: exact and one ply shallower still stays",
         SCHEME_DEPTH_AGE_BOUND,
         {{3, E, 9, 0, false}, {4, U, 9, 0, false}, {6, E, 9, 0, false}, {6, E, 9, 0, false}},
         -1,
         1,
         U,
         1,
         1},
        {"depthAgeBound: exact and three plies shallower goes",
         SCHEME_DEPTH_AGE_BOUND,
         {{3, E, 9, 0, false}, {6, L, 9, 0, false}, {6, E, 9, 0, false}, {6, E, 9, 0, false}},
         -1,
         1,
         U,
         1,
         0},
        {"depthAgeBound: an old exact value goes",
         SCHEME_DEPTH_AGE_BOUND,
         {{6, E, 9, 1, false}, {5, U, 9, 0, false}, {6, E, 9, 0, false}, {6, E, 9, 0, false}},
         -1,
         1,
         U,
         1,
         0},
        // The classic methods in a bucket.
        {"New: the earliest written",
         SCHEME_NEW,
         {{9, E, 99, 0, false}, {1, U, 1, 0, false}, {1, U, 1, 0, false}, {1, U, 1, 0, false}},
         -1,
         1,
         U,
         1,
         0},
        {"New: after a rewrite of the first, the second",
         SCHEME_NEW,
         {{9, E, 99, 0, false}, {1, U, 1, 0, false}, {1, U, 1, 0, false}, {1, U, 1, 0, false}},
         0,
         1,
         U,
         1,
         1},
        {"Old: a bound stays against a bound",
         SCHEME_OLD,
         {{1, U, 1, 0, false}, {1, U, 1, 0, false}, {1, L, 1, 0, false}, {1, U, 1, 0, false}},
         -1,
         9,
         L,
         99,
         -1},
        {"Old: an exact value takes the first bound",
         SCHEME_OLD,
         {{1, E, 1, 0, false}, {1, E, 1, 0, false}, {9, L, 1, 0, false}, {1, U, 1, 0, false}},
         -1,
         1,
         E,
         1,
         2},
        {"Deep: the shallowest, if at least as deep",
         SCHEME_DEEP,
         {{5, U, 9, 0, false}, {3, U, 9, 0, false}, {7, U, 9, 0, false}, {4, U, 9, 0, false}},
         -1,
         3,
         U,
         1,
         1},
        {"Deep: shallower than all is dropped",
         SCHEME_DEEP,
         {{5, U, 9, 0, false}, {3, U, 9, 0, false}, {7, U, 9, 0, false}, {4, U, 9, 0, false}},
         -1,
         2,
         U,
         1,
         -1},
        {"Deep: an old entry goes first",
         SCHEME_DEEP,
         {{5, U, 9, 0, false}, {3, U, 9, 0, false}, {9, U, 9, 0, true}, {4, U, 9, 0, false}},
         -1,
         1,
         U,
         1,
         2},
        {"Big1: the smallest subtree, if at least as big",
         SCHEME_BIG1,
         {{1, U, 50, 0, false}, {9, U, 20, 0, false}, {1, U, 70, 0, false}, {1, U, 40, 0, false}},
         -1,
         1,
         U,
         20,
         1},
        {"BigAll: smaller than all is dropped",
         SCHEME_BIGALL,
         {{1, U, 50, 0, false}, {9, U, 20, 0, false}, {1, U, 70, 0, false}, {1, U, 40, 0, false}},
         -1,
         9,
         L,
         19,
         -1},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        TtRelease();
        settingsStore.bucketSize = 4;
        settingsStore.nrTtBits = 7;
        settingsStore.scheme = c.scheme;
        settingsStore.keepPly = 5;
        captureStdout([](void*) { TtAllocate(); }, nullptr);
        ASSERT_NE(ttTable, nullptr);
        TtNewSearch(20);
        for (int i = 0; i < 4; i++)
            storeAt(keyOf(i), c.entries[i].depth, c.entries[i].bound, c.entries[i].nodes, (int16_t)(100 + i));
        ASSERT_EQ(bucketContents(), "0123");
        if (c.rewritten >= 0) {
            const Stored& s = c.entries[c.rewritten];
            storeAt(keyOf(c.rewritten), s.depth, s.bound, s.nodes, (int16_t)(100 + c.rewritten));
        }
        // Ages and stamps set by hand: this search's generation is the one
        // the last store wrote.
        const uint8_t now = TtSlot(INDEX, c.rewritten >= 0 ? c.rewritten : 3)->spare[0];
        for (int i = 0; i < 4; i++) {
            TtSlot(INDEX, i)->spare[0] = (uint8_t)(now - c.entries[i].searchesAgo);
            if (c.entries[i].old) TtSlot(INDEX, i)->timeStamp = 2;
        }
        storeAt(keyOf(4), c.newDepth, c.newBound, c.newNodes, 444);
        std::string expected = "0123";
        if (c.gone >= 0) expected[c.gone] = 'N';
        EXPECT_EQ(bucketContents(), expected);
    }
}

// A lookup compares every entry of the bucket, gaps included, and a store
// of a position the bucket holds overwrites it wherever it is.
TEST_F(Rules, BucketLookupFindsAnyEntryAndAStoreOverwritesItsOwn) {
    settingsStore.bucketSize = 3;
    settingsStore.nrTtBits = 7;
    settingsStore.scheme = SCHEME_OLD;
    captureStdout([](void*) { TtAllocate(); }, nullptr);
    TtNewSearch(0);
    for (int i = 0; i < 3; i++) storeAt(keyOf(i), 4, BOUND_UPPER, 1, (int16_t)(100 + i));
    TtSlot(INDEX, 0)->word0 = 0;  // as clearing an old entry leaves it
    ttStats = TtStats{};
    TtProbe probe;
    Move move;
    keyStack[ply] = keyOf(2);
    ASSERT_TRUE(TtLookup(probe, move, 0));
    EXPECT_EQ(probe.value, 102);
    EXPECT_EQ(ttStats.reads, 3u);
    keyStack[ply] = keyOf(4);
    EXPECT_FALSE(TtLookup(probe, move, 0));
    EXPECT_EQ(ttStats.reads, 6u);
    // Old keeps what it has, but a position's own entry takes its new result,
    // and the gap takes a newcomer.
    storeAt(keyOf(1), 2, BOUND_LOWER, 1, 555);
    storeAt(keyOf(5), 2, BOUND_LOWER, 1, 666);
    EXPECT_EQ(bucketContents().substr(1, 2), "12");
    keyStack[ply] = keyOf(1);
    ASSERT_TRUE(TtLookup(probe, move, 0));
    EXPECT_EQ(probe.value, 555);
    EXPECT_EQ(probe.flag, BOUND_LOWER);
    keyStack[ply] = keyOf(5);
    ASSERT_TRUE(TtLookup(probe, move, 0));
    EXPECT_EQ(probe.value, 666);
}

// ------------------------------------------------------------ signature bits

struct SignatureCase {
    const char* what;
    int checkBits;
    uint32_t flip0;  // bits of key word 0 above the index that differ (as shifted down by the index bits)
    uint32_t flip1;  // bits of key word 1 that differ
    bool hit;
    bool falseHit;
};

TEST_F(Rules, FewerKeyBitsGiveFalseHitsThatAreCounted) {
    const SignatureCase cases[] = {
        {"all bits, same key", 64, 0, 0, true, false},
        {"all bits, word 1 differs", 64, 0, 1, false, false},
        {"all bits, word 0 differs", 64, 1u << 20, 0, false, false},
        {"more than are stored is all", 60, 1u << 20, 0, false, false},
        {"16 bits: word 1's bit 16 is not compared", 16, 0, 1u << 16, true, true},
        {"16 bits: word 1's bit 15 is", 16, 0, 1u << 15, false, false},
        {"16 bits: word 0 is not compared", 16, 0xFFFF, 0, true, true},
        {"35 bits: word 1 and three bits of word 0", 35, 1u << 3, 0, true, true},
        {"35 bits: word 0's third bit above the index is compared", 35, 1u << 2, 0, false, false},
        {"0 bits: any filled entry is a hit", 0, 0x7FFF, 0xFFFFFFFFu, true, true},
        {"0 bits, same key: a true hit", 0, 0, 0, true, false},
    };
    for (const SignatureCase& c : cases) {
        SCOPED_TRACE(c.what);
        TtRelease();
        settingsStore.twoLevelTable = 0;
        settingsStore.nrTtBits = 10;
        settingsStore.checkBits = (uint8_t)c.checkBits;
        captureStdout([](void*) { TtAllocate(); }, nullptr);
        TtNewSearch(0);
        const HashKey stored = {0x12345u << 10 | 0x2A, 0x9ABCDEF0u};
        storeAt(stored, 3, BOUND_EXACT, 1, 77);
        const HashKey asked = {stored.word0 ^ (c.flip0 << 10), stored.word1 ^ c.flip1};
        ttStats = TtStats{};
        keyStack[ply] = asked;
        TtProbe probe;
        Move move;
        EXPECT_EQ(TtLookup(probe, move, 0), c.hit);
        EXPECT_EQ(ttStats.falseHits, c.falseHit ? 1u : 0u);
    }
}

// A stored move that merely fits the board (the check of the full key)
// is taken with all key bits; with fewer, where it may come from another
// position, only a legal move of this position is: castling through the
// bishop on f1, a king move into check and a pawn moving sideways fit the
// board but are not legal.
TEST_F(Rules, WithFewerKeyBitsOnlyALegalStoredMoveIsTaken) {
    struct Case {
        const char* fen;
        Move move;
        bool fits;
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3KB1R w KQkq - 0 1", Move{sq("e1"), sq("g1"), 0, 0, MOVE_SHORT_CASTLE}, true},
        {"5rk1/8/8/8/8/8/8/4K3 w - - 0 1", Move{sq("e1"), sq("f1"), 0, 0, 0}, true},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", Move{sq("e2"), sq("d2"), 0, 0, 0}, true},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", Move{sq("e2"), sq("e4"), 0, 0, MOVE_DOUBLE_PUSH}, true},
    };
    for (const Case& c : cases)
        for (int bits : {64, 20}) {
            SCOPED_TRACE(std::string(c.fen) + " with " + std::to_string(bits) + " bits");
            TtRelease();
            ASSERT_TRUE(setFen(c.fen));
            settingsStore.checkBits = (uint8_t)bits;
            settingsStore.nrTtBits = 10;
            captureStdout([](void*) { TtAllocate(); }, nullptr);
            const bool legal = c.move.kind == MOVE_DOUBLE_PUSH;
            EXPECT_EQ(TtCheckMove(c.move), bits == 64 ? c.fits : legal);
        }
}

// -checkBits 64 is the table as it always was, line for line; at 0 bits
// nearly every lookup is a false hit, and a whole game is still searched to
// its end without an unfit move made or a sanitizer report.
TEST(Buckets, AllKeyBitsAreTheTableAsBeforeAndNoneStillPlaysAGame) {
    REQUIRE_ENGINE();
    const std::vector<std::string> args = {"-file", "game.game", "-test", "14", "-color", "black", "-depth", "4"};
    std::vector<std::string> all = args;
    all.insert(all.end(), {"-checkBits", "64"});
    const EngineResult a = runWith(args), b = runWith(all);
    ASSERT_TRUE(expectCleanExit(a) && expectCleanExit(b));
    EXPECT_EQ(describeMismatch(a.output, b.output), "");
    EXPECT_EQ(a.output.find("false hits"), std::string::npos);

    const std::vector<std::string> game = {"-file", "game.game", "-test", "1",       "-color",
                                           "white", "-depth",    "4",     "-ttBits", "12"};
    const EngineResult full = runWith(game);
    ASSERT_TRUE(expectCleanExit(full));
    for (const char* layout : {"2", "b"}) {
        SCOPED_TRACE(layout);
        std::vector<std::string> none = game;
        none.insert(none.end(), {"-checkBits", "0"});
        if (layout[0] == 'b') {
            none.insert(none.end(), {"-bucket", "4", "-scheme", "depthAge"});
        }
        const EngineResult z = runWith(none);
        ASSERT_TRUE(expectCleanExit(z));
        int searches = 0, falseHitLines = 0;
        for (const std::string& line : splitLines(z.output)) {
            searches += line.rfind("My move: ", 0) == 0;
            if (line.find(" false hits (") != std::string::npos && line.rfind("0 false hits", 0) != 0) falseHitLines++;
            if (line.rfind("ERROR", 0) == 0) {
                EXPECT_NE(line.find(" illegal moves"), std::string::npos) << line;
            }
        }
        EXPECT_GT(searches, 10);
        EXPECT_EQ(falseHitLines, searches);
        // The game was played through to its last move, as with the whole key.
        EXPECT_EQ(linesStarting(z.output, "Forward: "), linesStarting(full.output, "Forward: "));
    }
}

// ------------------------------------------------------------ sizes and refusals

TEST(Buckets, TablesSizedInMiBSayTheirEntriesAndBytes) {
    REQUIRE_ENGINE();
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"-ttMiB", "1", "-table", "1"}, "Initializing transposition table (32768 entries * 20) --> 655360 bytes\n"},
        {{"-ttMiB", "1"}, "Initializing transposition table (32768 entries * 20) --> 655360 bytes\n"},
        {{"-ttMiB", "40"}, "Initializing transposition table (2097152 entries * 20) --> 41943040 bytes\n"},
        {{"-ttMiB", "1", "-bucket", "3"},
         "Initializing transposition table (49152 entries * 20, 3 to a bucket) --> 983040 bytes\n"},
        {{"-ttMiB", "16", "-bucket", "4"},
         "Initializing transposition table (524288 entries * 20, 4 to a bucket) --> 10485760 bytes\n"},
        {{"-ttBits", "10", "-bucket", "8"},
         "Initializing transposition table (8192 entries * 20, 8 to a bucket) --> 163840 bytes\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        std::string label;
        for (const std::string& a : args) label += a + " ";
        SCOPED_TRACE(label);
        args.insert(args.end(), {"-depth", "1", "-color", "white"});
        const EngineResult r = runWith(args);
        ASSERT_TRUE(expectCleanExit(r));
        EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
    }
}

TEST(Buckets, CombinationsThatCannotWorkAreRefused) {
    REQUIRE_ENGINE();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string bucketAndLevels =
        "ERROR: '-bucket' cannot be combined with '-table 2': a bucket table has one level of buckets\n";
    const Case cases[] = {
        {{"-bucket", "4", "-table", "2"}, bucketAndLevels},
        {{"-table", "2", "-bucket", "2"}, bucketAndLevels},
        {{"-ttBits", "12", "-ttMiB", "4"},
         "ERROR: '-ttMiB' cannot be combined with '-ttBits': give the table's size once\n"},
        {{"-scheme", "depthAge"},
         "ERROR: keep method 'depthAge' has no two-level form: add '-table 1' or '-bucket K'\n"},
        {{"-scheme", "twoTier", "-table", "2"},
         "ERROR: keep method 'twoTier' has no two-level form: add '-table 1' or '-bucket K'\n"},
        {{"-bucket", "0"}, "ERROR: 1 to 8 expected after '-bucket'\n"},
        {{"-bucket", "9"}, "ERROR: 1 to 8 expected after '-bucket'\n"},
        {{"-bucket"}, "ERROR: 1 to 8 expected after '-bucket'\n"},
        {{"-checkBits", "65"}, "ERROR: 0 to 64 expected after '-checkBits'\n"},
        {{"-ttMiB", "0"}, "ERROR: 1 to 20480 expected after '-ttMiB'\n"},
        {{"-ttBits", "6", "-bucket", "2"},
         "ERROR: nrTtBits 6 cannot be used with buckets of 2: taken modulo 32 it must give at least 7 index bits and "
         "at most 2^30 entries\n"},
        {{"-ttBits", "29", "-bucket", "4"},
         "ERROR: nrTtBits 29 cannot be used with buckets of 4: taken modulo 32 it must give at least 7 index bits and "
         "at most 2^30 entries\n"},
        {{"-scheme", "upperFirst"},
         "ERROR: 'new', 'old', 'deep', 'big1', 'bigAll', 'depthAge', 'twoTier' or 'depthAgeBound' expected after "
         "'-scheme'\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        std::string label;
        for (const std::string& a : args) label += a + " ";
        SCOPED_TRACE(label);
        args.insert(args.end(), {"-depth", "2", "-color", "white"});
        const EngineResult r = runWith(args);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.errorOutput, "");
        const size_t at = r.output.size() >= c.message.size() ? r.output.size() - c.message.size() : 0;
        EXPECT_EQ(r.output.substr(at), c.message) << r.output;
        EXPECT_EQ(r.output.find("Calculating"), std::string::npos);
    }
}

// ------------------------------------------------------------ a rule of one's own

std::string exampleEngine() { return std::string(VORNESK_BINARY_DIR) + "/vornesk-example-scheme"; }

// The rule of docs/adding-a-scheme.md, built into an engine with nothing
// else changed, is a keep method of the command line and of the UCI combo,
// and it decides: under it, the searches differ from those under Deep.
TEST(Buckets, ARuleAddedThroughTheRegistryIsEverywhere) {
    REQUIRE_ENGINE();
    const std::vector<std::string> args = {"-file",  "game.game", "-test",   "12", "-color",  "white",
                                           "-depth", "5",         "-bucket", "2",  "-ttBits", "8"};
    std::vector<std::string> mine = args, deep = args;
    mine.insert(mine.end(), {"-scheme", "upperFirst"});
    deep.insert(deep.end(), {"-scheme", "deep"});
    const EngineResult r = runWith(mine, exampleEngine()), d = runWith(deep, exampleEngine());
    ASSERT_TRUE(expectCleanExit(r) && expectCleanExit(d));
    EXPECT_NE(r.output.find("Keepmethod   : UpperFirst\n"), std::string::npos);
    ASSERT_FALSE(nodeLines(r.output).empty());
    EXPECT_NE(nodeLines(r.output), nodeLines(d.output));

    const EngineResult u = runWith({}, exampleEngine(),
                                   "uci\nsetoption name BucketSize value 2\n"
                                   "setoption name KeepMethod value upperfirst\n"
                                   "go depth 3\nquit\n");
    ASSERT_TRUE(expectCleanExit(u));
    EXPECT_NE(u.output.find("option name KeepMethod type combo default New var New var Old var Deep var Big1 var "
                            "BigAll var DepthAge var TwoTier var DepthAgeBound var UpperFirst\n"),
              std::string::npos)
        << u.output;
    EXPECT_EQ(u.output.find("info string option"), std::string::npos) << u.output;
    EXPECT_NE(u.output.find("bestmove "), std::string::npos);
}

// The UCI options: the newer rules need one level or buckets, and a bucket
// table has one level.
TEST(Buckets, UciRefusesWhatTheCommandLineRefuses) {
    REQUIRE_ENGINE();
    const EngineResult u = runWith({}, "",
                                   "uci\n"
                                   "setoption name KeepMethod value DepthAge\n"
                                   "setoption name BucketSize value 4\n"
                                   "setoption name TableLevels value 2\n"
                                   "setoption name KeepMethod value DepthAge\n"
                                   "setoption name BucketSize value 0\n"
                                   "setoption name TableLevels value 2\n"
                                   "setoption name BucketSize value 9\n"
                                   "quit\n");
    ASSERT_TRUE(expectCleanExit(u));
    EXPECT_TRUE(containsInOrder(
        u.output,
        {"info string option KeepMethod: DepthAge has no two-level form; set TableLevels to 1 or a BucketSize",
         "info string option TableLevels: a bucket table has one level; set BucketSize to 0 first",
         "info string option TableLevels: KeepMethod DepthAge has no two-level form",
         "info string option BucketSize: a number from 0 to 8 expected, not '9'"}))
        << u.output;
}

}  // namespace
