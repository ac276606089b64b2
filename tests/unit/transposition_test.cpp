// The transposition table: packing of moves and values, the keep methods
// of the one- and two-level table, lookups, aging, the counters, and the
// allocation with its size checks.
//
// Positions are forged by writing their key into keyStack[ply]; the table
// never looks at anything else of a position except the board, when it
// rebuilds a captured piece or the colour of a promotion.

#include "engine_run.h"
#include "test_position.h"

#include "base/settings.h"
#include "hash/keeprules.h"
#include "hash/transposition.h"
#include "position/position.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The root ply of the search the table is told of, from which a lookup
// counts its distance.
uint16_t testRoot;
void newSearch(uint16_t root) {
    testRoot = root;
    TtNewSearch(root);
}

// The allocation's messages go to standard output; keep them out of the
// test log but let a test look at them.
std::string allocate(uint8_t bits, bool twoLevel) {
    settingsStore.nrTtBits = bits;
    settingsStore.twoLevelTable = twoLevel ? 1 : 0;
    return captureStdout([](void*) { TtAllocate(); }, nullptr);
}

class Tt : public ::testing::Test {
protected:
    void SetUp() override {
        initEngineForTests();
        setDefaultSettings();
        newSearch(0);
        ttStats = TtStats{};
    }
    void TearDown() override {
        TtRelease();
        setDefaultSettings();
        newSearch(0);
        initEngineForTests();
    }
    void open(uint8_t bits, bool twoLevel) {
        allocate(bits, twoLevel);
        ASSERT_NE(ttTable, nullptr);
        ttStats = TtStats{};
    }
    // A fresh table of that layout under the default settings, for each case
    // of a table-driven test.
    void reopen(uint8_t bits, bool twoLevel) {
        TtRelease();
        setDefaultSettings();
        open(bits, twoLevel);
    }
};

void setKey(const HashKey& key) { keyStack[ply] = key; }

// A key whose index is `index` and whose bits above the index are `high`.
HashKey keyAt(uint32_t index, uint32_t high, uint32_t word1) {
    const int b = TtIndexBits();
    return {(b < 32 ? high << b : 0) | index, word1};
}

uint32_t indexOf(const HashKey& key) { return key.word0 & ((1u << TtIndexBits()) - 1); }

int valueOf(const TtEntry& e) { return int(e.word2 & 32767) - 16000; }

void store(const HashKey& key, int depth, uint8_t flag, uint32_t nodes, int16_t value, uint16_t atStartPly,
           const Move& move = Move{0, 0, 0, 0, 0}) {
    newSearch(atStartPly);
    ply = atStartPly;
    setKey(key);
    TtStore(depth, (Bound)flag, move, value, nodes);
}

struct Found {
    bool hit;
    TtProbe probe;
    Move move;
};

Found lookUp(const HashKey& key) {
    setKey(key);
    Found f{};
    f.hit = TtLookup(f.probe, f.move, ply - testRoot);
    return f;
}

std::string moveText(const Move& m) {
    return "{" + std::to_string(m.from) + "," + std::to_string(m.to) + ", captured " + std::to_string(m.captured) +
           ", promotion " + std::to_string(m.promotion) + ", kind " + std::to_string(m.kind) + "}";
}

// ------------------------------------------------------------ packing

TEST_F(Tt, MovesSurviveTheRoundTrip) {
    open(10, false);
    const char* white = "r1n1k2r/1P6/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1";
    const char* black = "r3k2r/8/8/8/3Pp3/8/6p1/R3K2R b KQkq d3 0 1";
    struct Case {
        const char* what;
        const char* fen;
        Move stored;
        Move decoded;  // from, to, captured as rebuilt, promotion, kind
    };
    auto mv = [](const char* from, const char* to, Piece captured, Piece promotion, uint8_t kind) {
        return Move{sq(from), sq(to), captured, promotion, kind};
    };
    const Case cases[] = {
        {"quiet move", white, mv("a1", "a7", 0, 0, 0), mv("a1", "a7", 0, 0, 0)},
        {"corner to corner, onto an occupied square without capture", white, mv("h8", "a1", 0, 0, 0),
         mv("h8", "a1", 0, 0, 0)},
        {"double step", white, mv("e2", "e4", 0, 0, MOVE_DOUBLE_PUSH), mv("e2", "e4", 0, 0, MOVE_DOUBLE_PUSH)},
        {"short castling", white, mv("e1", "g1", 0, 0, MOVE_SHORT_CASTLE), mv("e1", "g1", 0, 0, MOVE_SHORT_CASTLE)},
        {"long castling", white, mv("e1", "c1", 0, 0, MOVE_LONG_CASTLE), mv("e1", "c1", 0, 0, MOVE_LONG_CASTLE)},
        {"en passant: the captured pawn is rebuilt", white, mv("e5", "d6", PAWN, 0, MOVE_EN_PASSANT | MOVE_CAPTURE),
         mv("e5", "d6", PAWN | BLACK, 0, MOVE_EN_PASSANT | MOVE_CAPTURE)},
        {"capture: the piece on the to-square", white, mv("a1", "a8", ROOK, 0, MOVE_CAPTURE),
         mv("a1", "a8", ROOK | BLACK, 0, MOVE_CAPTURE)},
        {"promotion to a knight", white, mv("b7", "b8", 0, KNIGHT | WHITE, MOVE_PROMOTION),
         mv("b7", "b8", 0, KNIGHT | WHITE, MOVE_PROMOTION)},
        {"promotion to a bishop", white, mv("b7", "b8", 0, BISHOP | WHITE, MOVE_PROMOTION),
         mv("b7", "b8", 0, BISHOP | WHITE, MOVE_PROMOTION)},
        {"promotion to a rook", white, mv("b7", "b8", 0, ROOK | WHITE, MOVE_PROMOTION),
         mv("b7", "b8", 0, ROOK | WHITE, MOVE_PROMOTION)},
        {"promotion to a queen", white, mv("b7", "b8", 0, QUEEN | WHITE, MOVE_PROMOTION),
         mv("b7", "b8", 0, QUEEN | WHITE, MOVE_PROMOTION)},
        {"capture with promotion to a queen", white,
         mv("b7", "a8", ROOK | BLACK, QUEEN | WHITE, MOVE_CAPTURE | MOVE_PROMOTION),
         mv("b7", "a8", ROOK | BLACK, QUEEN | WHITE, MOVE_CAPTURE | MOVE_PROMOTION)},
        {"capture with promotion to a knight", white,
         mv("b7", "c8", KNIGHT | BLACK, KNIGHT | WHITE, MOVE_CAPTURE | MOVE_PROMOTION),
         mv("b7", "c8", KNIGHT | BLACK, KNIGHT | WHITE, MOVE_CAPTURE | MOVE_PROMOTION)},
        {"black en passant", black, mv("e4", "d3", PAWN | WHITE, 0, MOVE_EN_PASSANT | MOVE_CAPTURE),
         mv("e4", "d3", PAWN | WHITE, 0, MOVE_EN_PASSANT | MOVE_CAPTURE)},
        {"black promotion: the colour of the side to move", black, mv("g2", "g1", 0, QUEEN | BLACK, MOVE_PROMOTION),
         mv("g2", "g1", 0, QUEEN | BLACK, MOVE_PROMOTION)},
        {"black capture with promotion", black,
         mv("g2", "h1", ROOK | WHITE, KNIGHT | BLACK, MOVE_CAPTURE | MOVE_PROMOTION),
         mv("g2", "h1", ROOK | WHITE, KNIGHT | BLACK, MOVE_CAPTURE | MOVE_PROMOTION)},
        {"black short castling", black, mv("e8", "g8", 0, 0, MOVE_SHORT_CASTLE),
         mv("e8", "g8", 0, 0, MOVE_SHORT_CASTLE)},
        {"a kind no move has encodes as 0", white, mv("a1", "b1", 0, 0, MOVE_DOUBLE_PUSH | MOVE_SHORT_CASTLE),
         mv("a1", "b1", 0, 0, 0)},
    };
    const HashKey key = keyAt(0x155, 0x3A5A5, 0xC0FFEE11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(setFen(c.fen));
        store(key, 3, 1, 77, 0, 0, c.stored);
        const Found f = lookUp(key);
        ASSERT_TRUE(f.hit);
        EXPECT_TRUE(sameMove(f.move, c.decoded)) << moveText(f.move) << " instead of " << moveText(c.decoded);
    }
}

TEST_F(Tt, DepthFlagNodesAndStampSurviveTheRoundTrip) {
    open(10, true);
    struct Case {
        int depth;
        uint8_t flag;
        uint32_t nodes;
        uint16_t startPly;
        uint8_t depthBack;
    };
    const Case cases[] = {
        {0, 1, 0, 0, 0},     {5, 2, 12345, 7, 5},          {31, 3, 0xFFFFFFFFu, 255, 31},
        {32, 1, 1, 100, 31}, {120, 3, 0x80000000u, 1, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const HashKey key = keyAt(0x40 + c.depth, 0x1234, 0xBEEF0000u + c.depth);
        store(key, c.depth, c.flag, c.nodes, -321, c.startPly);
        const TtEntry& e = *TtSlot(indexOf(key), 0);
        EXPECT_EQ(e.timeStamp, uint8_t(c.startPly));
        EXPECT_EQ(e.word0 & ((1u << TtIndexBits()) - 1) & ~127u, 0u) << "index bits above depth stay 0";
        const Found f = lookUp(key);
        ASSERT_TRUE(f.hit);
        EXPECT_EQ(f.probe.depth, c.depthBack);
        EXPECT_EQ(f.probe.flag, c.flag);
        EXPECT_EQ(f.probe.nodes, c.nodes);
        EXPECT_EQ(f.probe.value, -321);
    }
}

// Values come back as stored, except that mate scores move towards 0 by
// the distance of the looking-up node from its root.
TEST_F(Tt, ValuesAndMateDistance) {
    open(10, false);
    struct Case {
        int16_t value;
        int storedAt;  // plies from the storing search's root
        int lookedAt;  // plies from the looking-up search's root
        int16_t decoded;
    };
    const Case cases[] = {
        {9995, 3, 3, 9992}, {-9995, 3, 3, -9992}, {9995, 3, 0, 9995},   {-9995, 0, 7, -9988}, {9900, 0, 5, 9895},
        {9899, 0, 5, 9899}, {-9900, 0, 5, -9895}, {-9899, 0, 5, -9899}, {16000, 0, 0, 16000}, {-16000, 0, 0, -16000},
        {0, 2, 9, 0},       {1234, 0, 7, 1234},   {-1, 1, 1, -1},
    };
    const HashKey key = keyAt(0x2B, 0x99, 0x5151);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " stored " + std::to_string(c.storedAt) + " plies, looked up " +
                     std::to_string(c.lookedAt) + " plies from the root");
        newSearch(10);
        ply = uint16_t(10 + c.storedAt);
        setKey(key);
        TtStore(4, BOUND_EXACT, Move{0, 0, 0, 0, 0}, c.value, 1);
        newSearch(40);
        ply = uint16_t(40 + c.lookedAt);
        const Found f = lookUp(key);
        ASSERT_TRUE(f.hit);
        EXPECT_EQ(f.probe.value, c.decoded);
        EXPECT_EQ(valueOf(*TtSlot(indexOf(key), 0)), c.value) << "stored without correction";
    }
}

// ------------------------------------------------------------ keep methods

// One store of a replacement case. Every store has its own value, so that
// what a slot holds afterwards can be named.
struct StoreCall {
    char position;  // 'P' or 'Q' (same index, other position), 0 = no store
    int depth;
    uint8_t flag;
    uint32_t nodes;
    uint16_t startPly;
};

struct ReplaceCase {
    const char* what;
    bool twoLevel;
    uint8_t scheme;
    bool timeStamp;
    bool useFlag;
    uint16_t keepPly;
    StoreCall stored;    // "A": already in the first slot
    StoreCall fresh;     // "B": the store under test
    const char* first;   // what the first slot holds afterwards: "A", "B", "R" or "-"
    const char* second;  // two levels: what the second slot holds (it held "R")
};

constexpr StoreCall NONE = {0, 0, 0, 0, 0};
StoreCall P(int depth, uint8_t flag, uint32_t nodes, uint16_t at = 20) { return {'P', depth, flag, nodes, at}; }
StoreCall Q(int depth, uint8_t flag, uint32_t nodes, uint16_t at = 20) { return {'Q', depth, flag, nodes, at}; }

constexpr uint32_t INDEX = 0x5A;
constexpr int16_t VALUE_A = 111, VALUE_B = 222, VALUE_R = 333;

HashKey positionKey(char position) {
    switch (position) {
        case 'P': return keyAt(INDEX, 0x1111, 0xAAAA0001u);
        case 'Q': return keyAt(INDEX, 0x2222, 0xAAAA0002u);
        default: return keyAt(INDEX, 0x3333, 0xAAAA0003u);  // 'R'
    }
}

bool holds(const TtEntry& e, const HashKey& key, int16_t value) {
    const int b = TtIndexBits();
    return (e.word0 & 3) != 0 && e.word1 == key.word1 && (e.word0 >> b) == (key.word0 >> b) && valueOf(e) == value;
}

std::string describe(const TtEntry& e, const ReplaceCase& c) {
    if ((e.word0 & 3) == 0) return "-";
    if (c.stored.position && holds(e, positionKey(c.stored.position), VALUE_A)) return "A";
    if (holds(e, positionKey(c.fresh.position), VALUE_B)) return "B";
    if (holds(e, positionKey('R'), VALUE_R)) return "R";
    return "?";
}

TEST_F(Tt, KeepMethodsDecideWhichEntryStays) {
    const uint8_t NEW = SCHEME_NEW, OLD = SCHEME_OLD, DEEP = SCHEME_DEEP, BIG1 = SCHEME_BIG1, BIGALL = SCHEME_BIGALL;
    const ReplaceCase cases[] = {
        // One level.
        {"1: empty slot takes the store", false, OLD, true, true, 360, NONE, Q(1, 2, 1), "B", ""},
        {"1: same position, Old, smaller depth and count", false, OLD, true, true, 360, P(10, 1, 1000), P(2, 2, 1), "B",
         ""},
        {"1: same position, Deep, smaller depth", false, DEEP, true, true, 360, P(10, 1, 1000), P(2, 2, 1), "B", ""},
        {"1: same position, Big1, smaller count", false, BIG1, true, true, 360, P(10, 1, 1000), P(2, 2, 1), "B", ""},
        {"1: old entry replaced under Old", false, OLD, true, true, 5, P(5, 1, 9, 10), Q(1, 2, 1, 16), "B", ""},
        {"1: keepPly plies older is not yet old", false, OLD, true, true, 5, P(5, 1, 9, 10), Q(1, 2, 1, 15), "A", ""},
        {"1: old entry kept with timeStamp off", false, OLD, false, true, 5, P(5, 1, 9, 10), Q(1, 2, 1, 16), "A", ""},
        {"1: useFlag: exact replaces an upper bound", false, OLD, true, true, 360, P(5, 2, 9), Q(1, 1, 1), "B", ""},
        {"1: useFlag: exact replaces a lower bound", false, OLD, true, true, 360, P(5, 3, 9), Q(1, 1, 1), "B", ""},
        {"1: useFlag: exact does not replace exact", false, OLD, true, true, 360, P(5, 1, 9), Q(9, 1, 99), "A", ""},
        {"1: useFlag: a bound does not replace a bound", false, OLD, true, true, 360, P(5, 2, 9), Q(9, 3, 99), "A", ""},
        {"1: useFlag off: exact does not replace a bound", false, OLD, true, false, 360, P(5, 2, 9), Q(1, 1, 1), "A",
         ""},
        {"1: useFlag comes before Deep", false, DEEP, true, true, 360, P(9, 3, 9), Q(1, 1, 1), "B", ""},
        {"1: New replaces anything", false, NEW, true, true, 360, P(10, 1, 1000), Q(1, 2, 1), "B", ""},
        {"1: Deep, equal depth replaces", false, DEEP, true, true, 360, P(5, 1, 9), Q(5, 1, 1), "B", ""},
        {"1: Deep, smaller depth is dropped", false, DEEP, true, true, 360, P(5, 1, 9), Q(4, 1, 99), "A", ""},
        {"1: Deep, depth beyond 31 against a stored 31", false, DEEP, true, true, 360, P(40, 1, 9), Q(35, 1, 1), "B",
         ""},
        {"1: Big1, equal count replaces", false, BIG1, true, true, 360, P(5, 1, 1000), Q(1, 1, 1000), "B", ""},
        {"1: Big1, smaller count is dropped", false, BIG1, true, true, 360, P(5, 1, 1000), Q(9, 1, 999), "A", ""},
        {"1: Big1, counts compare unsigned", false, BIG1, true, true, 360, P(5, 1, 5), Q(1, 1, 0x80000000u), "B", ""},
        {"1: Big1, counts compare unsigned (kept)", false, BIG1, true, true, 360, P(5, 1, 0x80000000u), Q(9, 1, 5), "A",
         ""},
        {"1: BigAll, larger count replaces", false, BIGALL, true, true, 360, P(9, 1, 10), Q(1, 1, 11), "B", ""},
        {"1: BigAll, smaller count is dropped", false, BIGALL, true, true, 360, P(1, 1, 10), Q(9, 1, 9), "A", ""},
        // Two levels; the second slot held R before the store under test.
        {"2: empty first slot", true, OLD, true, true, 360, NONE, Q(1, 2, 1), "B", "R"},
        {"2: first slot holds the same position", true, DEEP, true, true, 360, P(10, 1, 1000), P(2, 2, 1), "B", "R"},
        {"2: old first entry moves down under Old", true, OLD, true, true, 5, P(5, 1, 9, 10), Q(1, 2, 1, 16), "B", "A"},
        {"2: old first entry moves down under New", true, NEW, true, true, 5, P(5, 1, 9, 10), Q(1, 2, 1, 16), "B", "A"},
        {"2: old first entry moves down under Deep", true, DEEP, true, true, 5, P(9, 1, 9, 10), Q(1, 2, 1, 16), "B",
         "A"},
        {"2: not yet old: Old sends the store down", true, OLD, true, true, 5, P(5, 1, 9, 10), Q(1, 2, 1, 15), "A",
         "B"},
        {"2: timeStamp off: Old sends the store down", true, OLD, false, true, 5, P(5, 1, 9, 10), Q(1, 2, 1, 16), "A",
         "B"},
        {"2: useFlag plays no part", true, OLD, true, true, 360, P(5, 2, 9), Q(1, 1, 1), "A", "B"},
        {"2: New sends every colliding store down", true, NEW, true, true, 360, P(1, 2, 1), Q(20, 1, 1000), "A", "B"},
        {"2: Deep, equal depth moves the first down", true, DEEP, true, true, 360, P(5, 1, 9), Q(5, 2, 1), "B", "A"},
        {"2: Deep, smaller depth goes down", true, DEEP, true, true, 360, P(5, 1, 9), Q(4, 1, 99), "A", "B"},
        {"2: Big1, equal count moves the first down", true, BIG1, true, true, 360, P(5, 1, 1000), Q(1, 2, 1000), "B",
         "A"},
        {"2: Big1, smaller count goes down", true, BIG1, true, true, 360, P(1, 1, 1000), Q(9, 1, 999), "A", "B"},
        {"2: Big1, counts compare unsigned", true, BIG1, true, true, 360, P(5, 1, 5), Q(1, 1, 0x80000000u), "B", "A"},
        {"2: BigAll, larger count moves the first down", true, BIGALL, true, true, 360, P(9, 1, 10), Q(1, 1, 11), "B",
         "A"},
        {"2: BigAll, smaller count goes down", true, BIGALL, true, true, 360, P(1, 1, 10), Q(9, 1, 9), "A", "B"},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        reopen(10, c.twoLevel);
        settingsStore.scheme = c.scheme;
        settingsStore.timeStamp = c.timeStamp;
        settingsStore.useFlag = c.useFlag;
        settingsStore.keepPly = c.keepPly;
        TtEntry& first = *TtSlot(INDEX, 0);
        TtEntry& second = *TtSlot(INDEX, 1);
        if (c.twoLevel) {
            store(positionKey('R'), 7, 1, 7, VALUE_R, 0);  // into the empty first slot...
            second = first;                                // ...and moved down by hand
            first.word0 = 0;
        }
        if (c.stored.position)
            store(positionKey(c.stored.position), c.stored.depth, c.stored.flag, c.stored.nodes, VALUE_A,
                  c.stored.startPly);
        ttStats.writes = 0;
        store(positionKey(c.fresh.position), c.fresh.depth, c.fresh.flag, c.fresh.nodes, VALUE_B, c.fresh.startPly);
        EXPECT_EQ(ttStats.writes, 1u);

        EXPECT_EQ(describe(first, c), c.first) << "first slot";
        if (c.twoLevel) {
            EXPECT_EQ(describe(second, c), c.second) << "second slot";
        }

        // Wherever B went, it went whole.
        for (const TtEntry* e : {&first, &second})
            if (describe(*e, c) == "B") {
                EXPECT_EQ(e->word0 & 3, c.fresh.flag);
                EXPECT_EQ(int((e->word0 >> 2) & 31), c.fresh.depth > 31 ? 31 : c.fresh.depth);
                EXPECT_EQ(e->word3, c.fresh.nodes);
                EXPECT_EQ(e->timeStamp, uint8_t(c.fresh.startPly));
            }
        // Nothing else of the table changed.
        for (uint32_t i = 0; i < TtAllocatedEntries(); i++) {
            if (&ttTable[i] != &first && &ttTable[i] != &second) {
                ASSERT_EQ(ttTable[i].word0, 0u) << "entry " << i;
            }
        }
    }
}

// newFirst changes two-level New only: the colliding store takes the first
// slot and the entry there moves down over the second; with one level New
// replaces anyway, and the other methods keep their rules.
TEST_F(Tt, NewFirstPutsTheNewcomerFirst) {
    struct Case {
        const char* what;
        bool twoLevel;
        uint8_t scheme;
        bool firstHoldsNew;  // else the first slot still holds the older entry
    };
    const Case cases[] = {
        {"two-level New", true, SCHEME_NEW, true},
        {"one-level New", false, SCHEME_NEW, true},
        {"two-level Old", true, SCHEME_OLD, false},
        {"two-level Deep, shallower store", true, SCHEME_DEEP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reopen(10, c.twoLevel);
        settingsStore.scheme = c.scheme;
        settingsStore.newFirst = 1;
        store(positionKey('P'), 9, 1, 900, VALUE_A, 20);
        store(positionKey('Q'), 2, 1, 20, VALUE_B, 20);
        const TtEntry& first = *TtSlot(INDEX, 0);
        EXPECT_EQ(holds(first, positionKey('Q'), VALUE_B), c.firstHoldsNew);
        if (c.twoLevel) {
            const TtEntry& second = *TtSlot(INDEX, 1);
            EXPECT_TRUE(c.firstHoldsNew ? holds(second, positionKey('P'), VALUE_A)
                                        : holds(second, positionKey('Q'), VALUE_B));
        }
    }
}

// An entry moves down whole, spare bytes included; a store never writes them.
TEST_F(Tt, MovingDownCopiesAllTwentyBytes) {
    open(10, true);
    settingsStore.scheme = SCHEME_DEEP;
    store(positionKey('P'), 3, 2, 30, VALUE_A, 9);
    TtEntry& first = *TtSlot(INDEX, 0);
    TtEntry& second = *TtSlot(INDEX, 1);
    first.spare[0] = 1, first.spare[1] = 2, first.spare[2] = 3;
    second.spare[0] = 7, second.spare[1] = 8, second.spare[2] = 9;
    const TtEntry before = first;

    store(positionKey('Q'), 2, 1, 20, VALUE_B, 9);  // shallower: into the second slot
    EXPECT_EQ(std::memcmp(&first, &before, sizeof before), 0);
    EXPECT_EQ(valueOf(second), VALUE_B);
    EXPECT_EQ(second.spare[0] + 0, 7) << "a store leaves the spare bytes alone";
    EXPECT_EQ(second.spare[2] + 0, 9);

    store(positionKey('Q'), 4, 1, 40, VALUE_B, 9);  // deeper: the first moves down
    EXPECT_EQ(std::memcmp(&second, &before, sizeof before), 0) << "the 20 bytes of the first slot, as they were";
    EXPECT_EQ(valueOf(first), VALUE_B);
    EXPECT_EQ(first.spare[0] + first.spare[1] + first.spare[2], 6);
}

// ------------------------------------------------------------ lookups

struct Layout {
    const char* what;
    uint8_t bits;
    bool twoLevel;
};

const Layout LAYOUTS[] = {
    {"one level, 7 index bits", 7, false},
    {"two levels, 7 index bits", 8, true},
    {"two levels, 10 index bits", 11, true},
};

TEST_F(Tt, LookupReadsOneSlotOrTwoAndComparesTheWholeKey) {
    for (const Layout& layout : LAYOUTS) {
        SCOPED_TRACE(layout.what);
        reopen(layout.bits, layout.twoLevel);
        settingsStore.scheme = SCHEME_NEW;
        const int b = TtIndexBits();
        const uint32_t index = (1u << b) - 3;
        const HashKey p = keyAt(index, 0x15, 0x100);
        const HashKey q = keyAt(index, 0x16, 0x200);
        store(p, 5, 1, 50, 11, 0);
        store(q, 6, 3, 60, 22, 0);  // New: one level overwrites, two levels go down
        struct Probe {
            const char* what;
            HashKey key;
            bool hitOneLevel, hitTwoLevels;
            uint32_t readsOneLevel, readsTwoLevels;
        };
        const Probe probes[] = {
            {"first slot's position", layout.twoLevel ? p : q, true, true, 1, 1},
            {"second slot's position", q, true, true, 1, 2},
            {"other position at the same index", keyAt(index, 0x17, 0x300), false, false, 1, 2},
            {"word 1 differs", HashKey{q.word0, q.word1 ^ 1}, false, false, 1, 2},
            {"lowest bit above the index differs", HashKey{q.word0 ^ (1u << b), q.word1}, false, false, 1, 2},
            {"top bit differs", HashKey{q.word0 ^ 0x80000000u, q.word1}, false, false, 1, 2},
            {"empty index", keyAt(index - 1, 0x16, 0x200), false, false, 1, 1},
        };
        for (const Probe& pr : probes) {
            SCOPED_TRACE(pr.what);
            ttStats = TtStats{};
            const Found f = lookUp(pr.key);
            const bool wantHit = layout.twoLevel ? pr.hitTwoLevels : pr.hitOneLevel;
            EXPECT_EQ(f.hit, wantHit);
            EXPECT_EQ(ttStats.reads, layout.twoLevel ? pr.readsTwoLevels : pr.readsOneLevel);
            EXPECT_EQ(ttStats.hits, wantHit ? 1u : 0u);
            if (f.hit && pr.key.word1 == q.word1) {
                EXPECT_EQ(f.probe.value, 22);
                EXPECT_EQ(f.probe.depth, 6);
                EXPECT_EQ(f.probe.flag, 3);
                EXPECT_EQ(f.probe.nodes, 60u);
            }
        }
    }
}

TEST_F(Tt, LookupStopsAtAnEmptyFirstSlot) {
    open(10, true);
    settingsStore.scheme = SCHEME_OLD;
    store(positionKey('P'), 5, 1, 9, VALUE_A, 0);
    store(positionKey('Q'), 5, 1, 9, VALUE_B, 0);
    ASSERT_EQ(valueOf(*TtSlot(INDEX, 1)), VALUE_B);
    ASSERT_TRUE(lookUp(positionKey('Q')).hit);

    TtSlot(INDEX, 0)->word0 = 0;  // as aging empties an old first-level entry
    ttStats = TtStats{};
    EXPECT_FALSE(lookUp(positionKey('Q')).hit);
    EXPECT_EQ(ttStats.reads, 1u);
    EXPECT_EQ(ttStats.hits, 0u);
}

// A lookup finds every entry put into the table since it was last emptied,
// however it got there: stored (also under a rule outside the classic five,
// which stores a one-level table as a bucket of one) or written through
// TtSlot, as tools and tests do. Once the table is emptied (TtClear, a new
// allocation) nothing is found until an entry is put there again.
TEST_F(Tt, LookupFindsEveryEntryPutSinceTheTableWasEmptied) {
    struct Case {
        const char* what;
        bool twoLevel;
        uint8_t scheme;
        bool throughSlot;
    };
    const Case cases[] = {
        {"stored, two levels", true, SCHEME_NEW, false},
        {"stored, one level", false, SCHEME_DEEP, false},
        {"stored, one level, a rule outside the classic five", false, SCHEME_DEPTH_AGE, false},
        {"written through TtSlot, two levels", true, SCHEME_NEW, true},
        {"written through TtSlot, one level", false, SCHEME_NEW, true},
    };
    const HashKey p = positionKey('P');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reopen(10, c.twoLevel);
        settingsStore.scheme = c.scheme;
        // An entry as a store writes it, taken out of the table that is then
        // emptied, to be written back through TtSlot.
        store(p, 5, 1, 9, VALUE_A, 0);
        const TtEntry stored = *TtSlot(INDEX, 0);
        ASSERT_NE(stored.word0 & 3, 0u);
        auto put = [&] {
            if (c.throughSlot)
                *TtSlot(INDEX, 0) = stored;
            else
                store(p, 5, 1, 9, VALUE_A, 0);
        };
        for (const char* emptied : {"TtClear", "a new allocation"}) {
            SCOPED_TRACE(emptied);
            if (emptied[0] == 'T')
                TtClear();
            else
                open(10, c.twoLevel);
            EXPECT_FALSE(lookUp(p).hit) << "in the emptied table";
            put();
            const Found f = lookUp(p);
            ASSERT_TRUE(f.hit) << "once put there";
            EXPECT_EQ(f.probe.value, VALUE_A);
        }
    }
}

TEST_F(Tt, TableSwitchedOffNeitherReadsNorWrites) {
    open(10, true);
    settingsStore.transpo = 0;
    store(positionKey('P'), 5, 1, 9, VALUE_A, 0);
    EXPECT_EQ(ttStats.writes, 0u);
    EXPECT_EQ(TtCountFilled(), 0u);
    EXPECT_FALSE(lookUp(positionKey('P')).hit);
    EXPECT_EQ(ttStats.reads, 0u);
    settingsStore.transpo = 1;
    store(positionKey('P'), 5, 1, 9, VALUE_A, 0);
    EXPECT_TRUE(lookUp(positionKey('P')).hit);
}

// ------------------------------------------------------------ counters, aging

TEST_F(Tt, WritesCountEveryStoreAlsoTheDroppedOnes) {
    open(10, false);
    settingsStore.scheme = SCHEME_OLD;
    store(positionKey('P'), 5, 1, 9, VALUE_A, 0);
    store(positionKey('Q'), 9, 1, 99, VALUE_B, 0);  // dropped
    store(positionKey('Q'), 9, 2, 99, VALUE_B, 0);  // dropped
    store(positionKey('P'), 1, 2, 1, VALUE_A, 0);   // same position
    EXPECT_EQ(ttStats.writes, 4u);
    EXPECT_EQ(TtCountFilled(), 1u);
    EXPECT_TRUE(lookUp(positionKey('P')).hit);
    EXPECT_FALSE(lookUp(positionKey('Q')).hit);
}

TEST_F(Tt, ClearOldAgesAgainstTheGamePlyOverBothLevels) {
    open(10, true);
    settingsStore.scheme = SCHEME_NEW;
    settingsStore.keepPly = 5;
    EXPECT_EQ(TtCountFilled(), 0u);
    const HashKey a = keyAt(1, 1, 0xA), b = keyAt(2, 1, 0xB), c = keyAt(3, 1, 0xC), d = keyAt(3, 2, 0xD);
    store(a, 1, 1, 1, 1, 10);
    store(b, 1, 1, 1, 2, 11);
    store(c, 1, 1, 1, 3, 20);  // first slot of index 3
    store(d, 1, 1, 1, 4, 10);  // New: into the second slot of index 3
    ASSERT_EQ(valueOf(*TtSlot(3, 1)), 4);
    EXPECT_EQ(TtCountFilled(), 4u) << "both levels count";

    // The search root's startPly says nothing is old; the game ply decides.
    newSearch(0);
    ply = 16;
    TtClearOld(ply);
    EXPECT_EQ(TtCountFilled(), 2u);
    EXPECT_EQ(TtSlot(1, 0)->word0 & 3, 0u) << "stamp 10 + 5 < 16";
    EXPECT_EQ(TtSlot(2, 0)->word0 & 3, 1u) << "stamp 11 + 5 is not below 16";
    EXPECT_EQ(TtSlot(3, 0)->word0 & 3, 1u);
    EXPECT_EQ(TtSlot(3, 1)->word0 & 3, 0u) << "second level too";
    EXPECT_EQ(TtSlot(1, 0)->word1, 0xAu) << "only word 0 is emptied";
    EXPECT_EQ(valueOf(*TtSlot(1, 0)), 1);

    // The game ply is not limited to 255 as a stamp is.
    ply = 300;
    TtClearOld(ply);
    EXPECT_EQ(TtCountFilled(), 0u);
}

// ------------------------------------------------------------ allocation

TEST_F(Tt, DefaultTableHasTwoLevelsOfTwentyIndexBits) {
    const std::string out = allocate(149, true);
    ASSERT_NE(ttTable, nullptr);
    EXPECT_EQ(out, "Initializing transposition table (2097152 entries * 20) --> 41943040 bytes\n");
    EXPECT_EQ(settings.nrTtBits, 149) << "the table keeps its own index width";
    EXPECT_EQ(TtIndexBits(), 20);
    EXPECT_EQ(TtAllocatedEntries(), 2097152u);
    EXPECT_EQ(TtCountFilled(), 0u);
    // The last index: its second level is the last entry of the allocation.
    settingsStore.scheme = SCHEME_NEW;
    const HashKey p = {0xABCFFFFFu, 1}, q = {0x123FFFFFu, 2};
    store(p, 1, 1, 1, 5, 0);
    store(q, 1, 1, 1, 6, 0);
    EXPECT_EQ(valueOf(*TtSlot(1048575, 0)), 5);
    EXPECT_EQ(valueOf(*TtSlot(1048575, 1)), 6);
    EXPECT_EQ(TtSlot(1048575, 1), &ttTable[2097151]);
    EXPECT_EQ(TtSlot(1048575, 0), &ttTable[2097150]);
    EXPECT_EQ(TtCountFilled(), 2u);
    EXPECT_TRUE(lookUp(q).hit);
}

// The size line, the messages and the exit status, from the engine binary.
TEST(TtEngine, AllocationMessagesAndRefusedSizes) {
    if (!engineBinaryAvailable()) GTEST_SKIP() << defaultEngineBinary() << " is not built";
    const std::string settingsEnd = "timeStamp    : True\n";
    const std::string help =
        "\n--------\n\nThis version of Vornesk is Winboard only!.\n\nIt must be loaded into a Winboard compatible\n"
        "\nchess gui interface.\n\nType 'quit' or 'exit' to terminate\n\n\n> "
        "Allocated move lists: 0\nAllocated path moves: 0\n";
    const std::string tooFew = "\nERROR: nrTtBits must be at least 7.\n";
    const std::string tooFewForTwo = "\nERROR: nrTtBits must be at least 8.\n";  // seven index bits a level
    auto size = [](unsigned long entries) {
        return "Initializing transposition table (" + std::to_string(entries) + " entries * 20) --> " +
               std::to_string(entries * 20) + " bytes\n";
    };
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string after;  // the output after the settings report; "" = refused up front
    };
    const Case cases[] = {
        {{}, 0, size(2097152) + help},
        {{"-ttBits", "149", "-table", "1"}, 0, size(2097152) + help},
        {{"-ttBits", "6"}, 1, size(64) + tooFewForTwo},
        {{"-ttBits", "7"}, 1, size(128) + tooFewForTwo},
        {{"-ttBits", "7", "-table", "2"}, 1, size(128) + tooFewForTwo},
        {{"-ttBits", "0", "-table", "1"}, 1, size(1) + tooFew},
        {{"-ttBits", "7", "-table", "1"}, 0, size(128) + help},
        {{"-ttBits", "8"}, 0, size(256) + help},
        {{"-ttBits", "39", "-table", "1"}, 0, size(128) + help},
        {{"-ttBits", "40"}, 0, size(256) + help},
        {{"-ttBits", "33"}, 1, ""},
        {{"-ttBits", "33", "-table", "1"}, 1, ""},
        {{"-ttBits", "38", "-table", "1"}, 1, ""},
        {{"-ttBits", "32"}, 1, ""},
        {{"-ttBits", "32", "-table", "1"}, 1, ""},
        {{"-ttBits", "0"}, 1, ""},
        {{"-ttBits", "31"}, 1, ""},
        {{"-ttBits", "31", "-table", "1"}, 1, ""},
        {{"-ttBits", "160"}, 1, ""},
        {{"-ttBits", "255"}, 1, ""},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        SCOPED_TRACE(label);
        EngineRun run;
        run.args = c.args;
        EngineResult r = runEngine(run);
        ASSERT_TRUE(r.started) << r.error;
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, c.status);
        const size_t at = r.output.find(settingsEnd);
        ASSERT_NE(at, std::string::npos) << r.output;
        const std::string after = r.output.substr(at + settingsEnd.size());
        if (!c.after.empty()) {
            EXPECT_EQ(describeMismatch(c.after, after), "");
        } else {
            const std::vector<std::string> lines = splitLines(after);
            ASSERT_EQ(lines.size(), 1u) << after;
            EXPECT_EQ(lines[0].rfind("ERROR: nrTtBits ", 0), 0u) << after;
            EXPECT_EQ(after.back(), '\n');
        }
        const std::string bits = c.args.empty() ? "149" : c.args[1];
        expectContainsInOrder(r.output, {"Choosing default nrTtBits " + bits});
    }

    // Without a table there is neither a size line nor a size check.
    EngineRun off;
    off.args = {"-transpos", "0", "-ttBits", "6"};
    EngineResult r = runEngine(off);
    ASSERT_TRUE(expectCleanExit(r));
    EXPECT_EQ(r.output.find("Initializing transposition table"), std::string::npos);
    EXPECT_EQ(r.output.find("ERROR"), std::string::npos);
    expectContainsInOrder(r.output, {"Transposition table: False", "--------", "> Allocated move lists: 0"});
}

}  // namespace

namespace {

// A table that cannot fit is refused before anything is allocated, with
// the size and the limit; one that passes that test but still cannot be
// allocated gets the allocation error on a line of its own. The limit here
// is the address-space limit a shell sets (the machine's physical memory
// is the same test with a limit the test cannot choose). Sanitizer builds
// reserve terabytes of address space at their start and cannot run under
// such a limit at all.
TEST(TtEngine, TablesLargerThanTheMemoryAreRefusedBeforeAllocating) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit stops a sanitizer build before main";
#else
    if (!engineBinaryAvailable()) GTEST_SKIP() << defaultEngineBinary() << " is not built";
    const std::string settingsEnd = "timeStamp    : True\n";
    struct Case {
        const char* name;
        const char* limitKb;
        std::vector<std::string> args;
        std::string after;  // the output after the settings report
    };
    const Case cases[] = {
        {"2^26 entries under a limit of 1,024,000,000 bytes",
         "1000000",
         {"-ttBits", "26", "-table", "1"},
         "ERROR: a transposition table of 1342177280 bytes (2^26 entries) is larger than the address-space "
         "limit of this process (1024000000 bytes)\n"},
        {"two levels of 2^26 entries in all, the same refusal",
         "1000000",
         {"-ttBits", "26"},
         "ERROR: a transposition table of 1342177280 bytes (2^26 entries) is larger than the address-space "
         "limit of this process (1024000000 bytes)\n"},
        // The limit equals the table: the code and stack of the process
        // already take some of it, so the allocation itself fails.
        {"a limit of exactly the table's size",
         "1310720",
         {"-ttBits", "26", "-table", "1"},
         "Initializing transposition table (67108864 entries * 20) --> 1342177280 bytes\n"
         "ERROR: malloc van ptr mislukt\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run;
        run.binary = "/bin/sh";
        run.args = {"-c", std::string("ulimit -v ") + c.limitKb + " && exec \"$0\" \"$@\"", defaultEngineBinary()};
        run.args.insert(run.args.end(), c.args.begin(), c.args.end());
        EngineResult r = runEngine(run);
        ASSERT_TRUE(r.started) << r.error;
        EXPECT_TRUE(r.exited && r.exitCode == 1) << "exit code " << r.exitCode << ", signal " << r.termSignal;
        EXPECT_EQ(r.errorOutput, "");
        const size_t at = r.output.find(settingsEnd);
        ASSERT_NE(at, std::string::npos) << r.output;
        EXPECT_EQ(describeMismatch(c.after, r.output.substr(at + settingsEnd.size())), "");
    }
#endif
}

// The machine's own memory: the smallest table above three quarters of it
// is refused before anything is allocated (no test can choose the machine,
// so the size is worked out from what it reports). Sanitizer builds keep
// their own large reservations and are left out, as above.
TEST(TtEngine, TablesAboveThreeQuartersOfThePhysicalMemoryAreRefused) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer build is checked against a limit it sets itself";
#else
    if (!engineBinaryAvailable()) GTEST_SKIP() << defaultEngineBinary() << " is not built";
    const uint64_t physical = (uint64_t)sysconf(_SC_PHYS_PAGES) * (uint64_t)sysconf(_SC_PAGE_SIZE);
    const uint64_t limit = physical / 4 * 3;
    int bits = 7;
    while (bits < 30 && (uint64_t(1) << bits) * 20 <= limit) bits++;
    if ((uint64_t(1) << bits) * 20 <= limit) GTEST_SKIP() << "this machine holds even the largest table";
    EngineRun run;
    run.args = {"-ttBits", std::to_string(bits), "-table", "1"};
    EngineResult r = runEngine(run);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_TRUE(r.exited && r.exitCode == 1) << "exit code " << r.exitCode << ", signal " << r.termSignal;
    EXPECT_EQ(r.output.find("Initializing transposition table"), std::string::npos) << r.output;
    // The process may be held to even less (a control group): then that
    // limit is named instead, still before the allocation.
    EXPECT_NE(r.output.find("ERROR: a transposition table of " + std::to_string((uint64_t(1) << bits) * 20) +
                            " bytes (2^" + std::to_string(bits) + " entries) is larger than "),
              std::string::npos)
        << r.output;
#endif
}

}  // namespace
