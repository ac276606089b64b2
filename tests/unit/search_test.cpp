// In-process tests of the search: draws, the leaf value, the stand-pat
// cut, the root driver's stops, history and allocation counters, and the
// game-record printer of the node trace.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/settings.h"
#include "eval/evaluation.h"
#include "hash/transposition.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movelist.h"
#include "position/position.h"
#include "position/record.h"
#include "search/draw.h"
#include "search/node.h"
#include "search/ordering.h"
#include "search/quiesce.h"
#include "search/root.h"
#include "shell/protocol.h"
#include "test_position.h"

namespace {

// captureStdout() takes a plain function pointer and a void pointer, so the closure travels as the
// address of f. A lambda without captures converts to such a pointer; the cast takes the const off
// for the trip and the lambda puts it back before calling.
std::string capture(const std::function<void()>& f) {
    return captureStdout([](void* p) { (*static_cast<const std::function<void()>*>(p))(); }, (void*)&f);
}

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa". An empty pattern would match at every position, the end included.
int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// Plays "e2e4"-style moves (promotion letter fifth) through the generator.
void play(const std::vector<const char*>& moves) {
    // Moves are matched against the legal moves of the position reached so far, so each text must
    // be legal after the ones before it. Each move made raises ply by one, which the tests rely on
    // when they name stack entries.
    for (const char* text : moves) {
        Move scratch[MOVE_SCRATCH_SIZE];
        const uint8_t n = generateLegalMovesInto(scratch);
        bool found = false;
        for (int i = 0; i < n && !found; i++) {
            const Move& m = scratch[i];
            if (m.from != sq(text) || m.to != sq(text + 2)) continue;
            // For a four-letter text, text[4] is the terminating zero and the first legal move
            // with these squares is taken, whatever it promotes to. With a fifth letter, 'q' asks
            // for a queen and any other letter for a knight.
            if (text[4] && (m.promotion & TYPE_MASK) != (text[4] == 'q' ? QUEEN : KNIGHT)) continue;
            makeMove(m);
            found = true;
        }
        // A fatal assertion returns from this helper only. The calling test goes on with the moves
        // played so far, so later failures in the same test may just follow from this one.
        ASSERT_TRUE(found) << "illegal move " << text;
    }
}

// Search state as a test search starts it, without a table.
class SearchTest : public ::testing::Test {
protected:
    // The engine's state is global, so every test starts by resetting it. The defaults come before
    // transpo = 0, because setting them afterwards could switch the table back on.
    void SetUp() override {
        initEngineForTests();
        setDefaultSettings();
        settingsStore.transpo = 0;
        search = SearchStats{};
        searchLimits = SearchLimits{};
    }
    // A table made by useTable() is global as well and would live on into the next test, whose
    // SetUp() turns transpo off but releases nothing.
    void TearDown() override {
        if (ttTable) TtRelease();
        setDefaultSettings();
        search = SearchStats{};
        searchLimits = SearchLimits{};
    }
    // A small table (2^16 entries in two levels).
    void useTable() {
        // TtAllocate() takes no arguments, so the size has to be in the settings before it runs.
        // Capturing keeps whatever it prints out of the test log.
        settingsStore.transpo = 1;
        settingsStore.nrTtBits = 16;
        capture([] { TtAllocate(); });
        ASSERT_NE(ttTable, nullptr);
    }
    // The piece-square tables are built again after each new position, so that the positional sums
    // read by the leaf tests belong to the position on the board. A refused FEN ends this helper
    // but not the test that called it.
    void setPosition(const char* fen) {
        ASSERT_TRUE(setFen(fen));
        capture([] { buildPieceSquareTables(); });
    }
    // Called right before the call under test, so that preparations such as generating moves or
    // reading the static value do not show up in the expected counts.
    void resetCounts() {
        clearSearchCounters();
        ttStats = TtStats{};
        generationCalls = generatedMoves = 0;
    }
};

// ---------------------------------------------------------------- draws

// IsDraw reads only the per-ply stacks: every key here differs from
// every other unless a case makes two equal.
class DrawStacks : public SearchTest {
protected:
    // Gives entries 0 to p distinct keys in both words and one common last irreversible ply, then
    // makes p the current ply. For p = 120 the first words run from 0x1000 to 0x1078 and the
    // second from 0x9000 to 0x9078. Entries above p keep their old contents.
    void fill(int p, int lastIrr) {
        for (int i = 0; i <= p; i++) {
            keyStack[i].word0 = 0x1000u + (uint32_t)i;
            keyStack[i].word1 = 0x9000u + (uint32_t)i;
            lastIrreversible[i] = (uint16_t)lastIrr;
        }
        ply = (uint16_t)p;
    }
    // Must follow fill(), which sets the ply that is copied from and overwrites every key up to
    // it.
    void sameAsNow(int i) { keyStack[i] = keyStack[ply]; }
    // These tests set ply without making a move, so it goes back to 0 before anything else can
    // take it for a game of that length.
    void TearDown() override {
        ply = 0;
        SearchTest::TearDown();
    }
};

TEST_F(DrawStacks, FiftyMoveRuleAndRepetitionCases) {
    struct Case {
        const char* name;
        int ply;
        int lastIrreversible;
        int repeatAt;  // entry made equal to the current key, -1 none
        bool draw;
    };
    // The fifty-move cases turn on ply minus lastIrreversible: 100 - 0 and 120 - 20 reach 100 and
    // draw, 99 - 0 does not. A repetition counts at an even distance, where the same side is to
    // move: 30 - 18 = 12 draws, 30 - 23 = 7 does not. Entry 28 lies at an even distance from 30
    // too, but before an irreversible ply of 30, so it is ignored.
    const Case cases[] = {
        {"100 reversible plies", 100, 0, -1, true},
        {"99 reversible plies", 99, 0, -1, false},
        {"100 reversible plies after a capture at ply 20", 120, 20, -1, true},
        {"repetition two plies back", 30, 10, 28, true},
        {"repetition twelve plies back", 30, 10, 18, true},
        {"repetition exactly at the last irreversible ply", 30, 10, 10, true},
        {"repetition before the last irreversible ply", 30, 11, 9, false},
        {"odd distance one", 30, 0, 29, false},
        {"odd distance seven", 30, 0, 23, false},
        {"right after a pawn move or capture", 30, 30, 28, false},
        {"repetition 98 plies back", 99, 0, 1, true},
        {"repetition 99 plies back", 99, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill(c.ply, c.lastIrreversible);
        // Without a duplicate all keys differ, so a draw can then come from the fifty-move count
        // alone. fill() has already wiped the duplicate of the case before.
        if (c.repeatAt >= 0) sameAsNow(c.repeatAt);
        EXPECT_EQ(IsDraw(), c.draw);
    }
}

TEST_F(DrawStacks, BothKeyWordsMustMatch) {
    fill(30, 0);
    // Entry 26 lies four plies back, a distance at which a full match counts, so the differing
    // second word is what prevents the draw.
    keyStack[26].word0 = keyStack[30].word0;
    EXPECT_FALSE(IsDraw());
    fill(30, 0);
    keyStack[26].word1 = keyStack[30].word1;
    EXPECT_FALSE(IsDraw());
    // The second word is still equal from the step above; with the first one added the whole key
    // matches.
    keyStack[26].word0 = keyStack[30].word0;
    EXPECT_TRUE(IsDraw());
}

TEST_F(SearchTest, RepetitionThroughPlayedMoves) {
    setPosition("4k1n1/8/8/8/8/8/8/1N2K3 w - -");
    // After three plies White's knight is home but Black's still stands on f6, so no earlier
    // position has returned. One earlier occurrence is enough for IsDraw(): the knight's return
    // makes the draw.
    play({"b1c3", "g8f6", "c3b1"});
    EXPECT_FALSE(IsDraw());
    play({"f6g8"});
    EXPECT_TRUE(IsDraw()) << "ply 4 repeats ply 0";

    // The same placement after a king trip, but the castling rights are
    // gone: a different key, no repetition; the next cycle repeats.
    setPosition("r3k3/8/8/8/8/8/8/4K2R w Kq -");
    play({"e1f1", "e8f8", "f1e1", "f8e8"});
    EXPECT_NE(keyStack[4].word0, keyStack[0].word0);
    EXPECT_FALSE(IsDraw());
    // This trip starts at ply 4 with the rights already gone, so ply 8 has the same key as ply 4.
    play({"e1f1", "e8f8", "f1e1", "f8e8"});
    EXPECT_TRUE(IsDraw());
}

// A node below the root asks for draws first: after 100 reversible plies
// even a checkmated side scores 0, and nothing is generated.
TEST_F(SearchTest, FiftyMoveDrawComesBeforeMateDetection) {
    // The two rounds differ only in the last irreversible ply, 100 - 100 = 0 against 100 - 99 = 1.
    // That leaves 100 or 99 reversible plies on the same checkmated board.
    for (int reversible : {100, 99}) {
        SCOPED_TRACE(reversible);
        setPosition("R5k1/5ppp/8/8/8/8/8/6K1 b - -");
        const int p = 100;
        // No moves are played; the stacks are filled by hand up to ply 100 while the board stays
        // as the FEN set it. The keys all differ, so that no repetition can produce the score 0 in
        // place of the fifty-move rule.
        for (int i = 1; i <= p; i++) {
            keyStack[i].word0 = 0x51000u + (uint32_t)i;
            keyStack[i].word1 = 0x73000u + (uint32_t)i;
            castleRights[i] = 0;
            epSquare[i] = EP_NONE;
            lastIrreversible[i] = (uint16_t)(p - reversible);
        }
        ply = (uint16_t)p;
        // Puts the node one ply below the root, so that it may claim a draw and its mate score is
        // 1 - SCORE_MATE.
        search.startPly = (uint16_t)(p - 1);
        TtNewSearch(search.startPly);
        resetCounts();
        PathNode* line = nullptr;
        const int16_t v = SearchNode(1, -SCORE_INFINITE, SCORE_INFINITE, &line);
        if (reversible == 100) {
            EXPECT_EQ(v, 0);
            EXPECT_EQ(generationCalls, 0u);
        } else {
            EXPECT_EQ(v, 1 - SCORE_MATE);
            EXPECT_EQ(generationCalls, 1u);
        }
        // Either way the node counts once, as a leaf: neither the draw nor the mate makes it an
        // interior node.
        EXPECT_EQ(search.leafCount, 1u);
        EXPECT_EQ(search.nodeCount, 1u);
        EXPECT_EQ(search.interiorCount, 0u);
        EXPECT_EQ(line, nullptr);
        ply = 0;
    }
}

// The first occurrence may lie before the root of the search.
TEST_F(SearchTest, RepetitionOfAPositionBeforeTheRootScoresZero) {
    setPosition("4k1n1/8/8/8/8/8/8/1N2K3 w - -");
    play({"b1c3", "g8f6", "c3b1"});
    // The root is at ply 3. Black's knight move back to g8 leads to ply 4, which repeats ply 0,
    // three plies before the root.
    search.startPly = ply;  // the search starts here, Black to move
    TtNewSearch(search.startPly);
    play({"f6g8"});
    resetCounts();
    PathNode* line = nullptr;
    EXPECT_EQ(SearchNode(3, -SCORE_INFINITE, SCORE_INFINITE, &line), 0);
    EXPECT_EQ(search.nodeCount, 1u);
    EXPECT_EQ(search.leafCount, 1u);
    EXPECT_EQ(line, nullptr);
    // Takes back the knight move so that another one can be tried from the same root, with
    // startPly still right.
    unmakeMove();

    // Another knight move: searched, not a draw.
    play({"f6h5"});
    resetCounts();
    const uint16_t lists = allocatedMoveLists, paths = allocatedPathMoves;
    SearchNode(3, -SCORE_INFINITE, SCORE_INFINITE, &line);
    EXPECT_GT(search.nodeCount, 10u);
    // The line that SearchNode() hands back belongs to the caller. It has to be freed before the
    // counters are compared with those taken before the search.
    freePathChain(line);
    EXPECT_EQ(allocatedMoveLists, lists);
    EXPECT_EQ(allocatedPathMoves, paths);
}

// ----------------------------------------------------------- leaf value

struct LeafCase {
    const char* name;
    const char* fen;
    std::vector<const char*> moves;  // played before, to reach a distance
    int distance;                    // ply - startPly
    // The entry is passed in by hand, so these cases need no table. In a relative case its value
    // is an offset to the static score, not a score.
    TtProbe probe;
    bool useValue;  // ttValue
    bool relative;  // expected (and probe value) relative to the static score
    int expected;
};

constexpr uint8_t D = 3;  // a stored depth

TEST_F(SearchTest, LeafValueCases) {
    const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
    const char* quiet = "4k3/8/8/3p4/8/8/2P5/3QK3 w - -";
    // The order of precedence shows in the cases: mate, stalemate and check are settled first, and
    // even an exact entry does not change them. Otherwise an upper bound can only lower the static
    // score, a lower bound can only raise it, and an exact value replaces it.
    const LeafCase cases[] = {
        {"checkmated two plies below the root",
         start,
         {"f2f3", "e7e5", "g2g4", "d8h4"},
         2,
         {PROBE_NONE, 0, BOUND_NONE, 0},
         true,
         false,
         2 - SCORE_MATE},
        {"checkmated four plies below the root",
         start,
         {"f2f3", "e7e5", "g2g4", "d8h4"},
         4,
         {PROBE_NONE, 0, BOUND_NONE, 0},
         true,
         false,
         4 - SCORE_MATE},
        {"checkmated, an exact entry does not count",
         start,
         {"f2f3", "e7e5", "g2g4", "d8h4"},
         2,
         {D, 123, BOUND_EXACT, 0},
         true,
         false,
         2 - SCORE_MATE},
        {"stalemate", "7k/8/6Q1/8/8/8/8/K7 b - -", {}, 0, {PROBE_NONE, 0, BOUND_NONE, 0}, true, false, 0},
        {"stalemate, an exact entry does not count",
         "7k/8/6Q1/8/8/8/8/K7 b - -",
         {},
         0,
         {D, 500, BOUND_EXACT, 0},
         true,
         false,
         0},
        // A pinned pawn with a free square ahead and a pinned knight with
        // free targets have no move: still stalemate.
        {"stalemate, the only pawn pinned",
         "8/8/8/4b3/1n6/8/1Pk5/K7 w - -",
         {},
         0,
         {PROBE_NONE, 0, BOUND_NONE, 0},
         true,
         false,
         0},
        {"stalemate, the only knight pinned",
         "7k/5Kn1/6P1/8/8/8/8/B7 b - -",
         {},
         0,
         {PROBE_NONE, 0, BOUND_NONE, 0},
         true,
         false,
         0},
        {"in check with an evasion",
         "4k3/8/8/8/8/8/8/3KR3 b - -",
         {},
         0,
         {PROBE_NONE, 0, BOUND_NONE, 0},
         true,
         false,
         SCORE_IN_CHECK},
        {"in check, an exact entry does not count",
         "4k3/8/8/8/8/8/8/3KR3 b - -",
         {},
         0,
         {D, 77, BOUND_EXACT, 0},
         true,
         false,
         SCORE_IN_CHECK},
        {"double check with a king move",
         "4k3/8/5N2/8/8/8/8/3KR3 b - -",
         {},
         0,
         {PROBE_NONE, 0, BOUND_NONE, 0},
         true,
         false,
         SCORE_IN_CHECK},
        {"static score", quiet, {}, 0, {PROBE_NONE, 0, BOUND_NONE, 0}, true, true, 0},
        {"upper bound below the score lowers it", quiet, {}, 0, {D, -50, BOUND_UPPER, 0}, true, true, -50},
        {"upper bound above the score leaves it", quiet, {}, 0, {D, 50, BOUND_UPPER, 0}, true, true, 0},
        {"lower bound above the score raises it", quiet, {}, 0, {D, 50, BOUND_LOWER, 0}, true, true, 50},
        {"lower bound below the score leaves it", quiet, {}, 0, {D, -50, BOUND_LOWER, 0}, true, true, 0},
        {"exact value above replaces it", quiet, {}, 0, {D, 77, BOUND_EXACT, 0}, true, true, 77},
        {"exact value below replaces it", quiet, {}, 0, {D, -77, BOUND_EXACT, 0}, true, true, -77},
        {"any stored depth counts", quiet, {}, 0, {0, 90, BOUND_EXACT, 0}, true, true, 90},
        {"ttValue off: exact ignored", quiet, {}, 0, {D, 77, BOUND_EXACT, 0}, false, true, 0},
        {"ttValue off: upper bound ignored", quiet, {}, 0, {D, -50, BOUND_UPPER, 0}, false, true, 0},
        {"ttValue off: lower bound ignored", quiet, {}, 0, {D, 50, BOUND_LOWER, 0}, false, true, 0},
    };
    for (const LeafCase& c : cases) {
        SCOPED_TRACE(c.name);
        setPosition(c.fen);
        play(c.moves);
        // Moves the root instead of the position: after the four moves of the mate ply is 4, so
        // distance 2 puts the root at ply 2 and distance 4 at ply 0. The mate score counts from
        // there.
        search.startPly = (uint16_t)(ply - c.distance);
        TtNewSearch(search.startPly);
        const uint8_t s = sideToMove, o = s ^ 1;
        // The static score from the view of the side to move: its material and positional sum less
        // the opponent's. The casts keep each step in 16 bits, so the expected value is narrowed
        // at every step.
        const int staticScore =
            (int16_t)((int16_t)((int16_t)material[s] + pstSum[s]) - (int16_t)((int16_t)material[o] + pstSum[o]));
        settingsStore.ttValue = c.useValue;
        TtProbe probe = c.probe;
        // With a static score of 300, an offset of -50 makes the stored value 250. As an upper
        // bound that is also the expected result, 300 - 50.
        if (c.relative) probe.value = (int16_t)(staticScore + probe.value);
        const int expected = c.relative ? staticScore + c.expected : c.expected;
        EXPECT_EQ(LeafValue(probe), expected);
    }
}

TEST_F(SearchTest, LeafValueStaticScoreOfAKnownPosition) {
    // White's extra queen and pawn against Black's pawn, in the positional
    // sums the search starts with.
    setPosition("4k3/8/8/3p4/8/8/2P5/3QK3 w - -");
    const int expected = (material[WHITE] + pstSum[WHITE]) - (material[BLACK] + pstSum[BLACK]);
    // Each side has one pawn, so the pawns cancel and the queen is the whole difference in
    // material.
    EXPECT_EQ(material[WHITE] - material[BLACK], pieceValue[QUEEN | WHITE]);
    EXPECT_EQ(LeafValue({PROBE_NONE, 0, BOUND_NONE, 0}), expected);
    // Only the side to move changes, with no move made. The leaf value is seen from that side, so
    // the same board must give the negated score.
    sideToMove = BLACK;
    EXPECT_EQ(LeafValue({PROBE_NONE, 0, BOUND_NONE, 0}), -expected);
}

TEST_F(SearchTest, LeafValueCreditsNodesUnderBigAllOnly) {
    setPosition("4k3/8/8/3p4/8/8/2P5/3QK3 w - -");
    // The static value is read before the cases are built, since they place their stored values
    // around it.
    const int16_t s = LeafValue({PROBE_NONE, 0, BOUND_NONE, 0});
    struct Case {
        const char* name;
        uint8_t scheme;
        bool useValue;
        TtProbe probe;
        uint32_t credit;
    };
    // The last field of a probe is the node count of the stored subtree. Under BigAll with ttValue
    // on it is credited even when the bound, here 50 above the static value, changes nothing. The
    // cases with no credit also show that LeafValue() does not count the leaf itself.
    const Case cases[] = {
        {"BigAll, a bound that changes nothing", SCHEME_BIGALL, true, {D, (int16_t)(s + 50), BOUND_UPPER, 1234}, 1234},
        {"BigAll, exact", SCHEME_BIGALL, true, {D, (int16_t)(s + 5), BOUND_EXACT, 99}, 99},
        {"BigAll, ttValue off", SCHEME_BIGALL, false, {D, (int16_t)(s + 5), BOUND_EXACT, 99}, 0},
        {"BigAll, no entry", SCHEME_BIGALL, true, {PROBE_NONE, 0, BOUND_NONE, 99}, 0},
        {"Big1", SCHEME_BIG1, true, {D, (int16_t)(s + 5), BOUND_EXACT, 99}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settingsStore.scheme = c.scheme;
        settingsStore.ttValue = c.useValue;
        resetCounts();
        LeafValue(c.probe);
        EXPECT_EQ(search.nodeCount, c.credit);
        EXPECT_EQ(search.ttCredit, c.credit);
    }
}

// With creditCuts, BigAll credits a stored subtree only when the stored
// value ends the leaf: an exact value, or a bound beyond the static value.
TEST_F(SearchTest, LeafValueCreditsOnlyCutsWithCreditCuts) {
    setPosition("4k3/8/8/3p4/8/8/2P5/3QK3 w - -");
    const int16_t s = LeafValue({PROBE_NONE, 0, BOUND_NONE, 0});
    struct Case {
        const char* name;
        TtProbe probe;
        int16_t value;
        uint32_t credit;
    };
    const Case cases[] = {
        {"an upper bound above the static value", {D, (int16_t)(s + 50), BOUND_UPPER, 1234}, s, 0},
        {"a lower bound below the static value", {D, (int16_t)(s - 50), BOUND_LOWER, 1234}, s, 0},
        {"an upper bound below the static value", {D, (int16_t)(s - 50), BOUND_UPPER, 77}, (int16_t)(s - 50), 77},
        {"a lower bound above the static value", {D, (int16_t)(s + 50), BOUND_LOWER, 66}, (int16_t)(s + 50), 66},
        {"exact", {D, (int16_t)(s + 5), BOUND_EXACT, 99}, (int16_t)(s + 5), 99},
    };
    settingsStore.scheme = SCHEME_BIGALL;
    // The first case below has the same kind of entry as the first one of the test before, an
    // upper bound 50 above the static value. It earned 1234 nodes there and earns none with this
    // setting.
    settingsStore.creditCuts = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCounts();
        EXPECT_EQ(LeafValue(c.probe), c.value);
        EXPECT_EQ(search.nodeCount, c.credit);
        EXPECT_EQ(search.ttCredit, c.credit);
    }
}

// A leaf that nobody probed for looks the position up itself, when there
// is a table.
TEST_F(SearchTest, LeafValueProbesTheTableWhenAskedTo) {
    setPosition("4k3/8/8/3p4/8/8/2P5/3QK3 w - -");
    const int16_t s = LeafValue({PROBE_NONE, 0, BOUND_NONE, 0});
    resetCounts();
    // PROBE_NOT_DONE asks LeafValue() to look for itself, while PROBE_NONE reports a lookup that
    // found nothing. With transpo off the request is ignored and no read is counted.
    EXPECT_EQ(LeafValue({PROBE_NOT_DONE, 0, BOUND_NONE, 0}), s);  // transpo off
    EXPECT_EQ(ttStats.reads, 0u);

    useTable();
    search.startPly = 0;
    TtNewSearch(search.startPly);
    Move scratch[MOVE_SCRATCH_SIZE];
    ASSERT_GT(generateLegalMovesInto(scratch), 0);
    // The entry is stored for the position on the board, with one of its legal moves. Its value
    // differs from the static one by 40, so a result of s + 40 can only come from the table.
    TtStore(2, BOUND_EXACT, scratch[0], (int16_t)(s + 40), 10);
    resetCounts();
    EXPECT_EQ(LeafValue({PROBE_NOT_DONE, 0, BOUND_NONE, 0}), s + 40);
    EXPECT_EQ(ttStats.hits, 1u);
    EXPECT_GE(ttStats.reads, 1u);
}

// ------------------------------------------------------------ quiescence

TEST_F(SearchTest, StandPatCutFreesTheLineAndCountsALeaf) {
    // White can take a pawn, but the stand-pat value already reaches beta.
    setPosition("4k3/8/8/3p4/4P3/8/8/4K3 w - -");
    const int16_t s = LeafValue({PROBE_NONE, 0, BOUND_NONE, 0});
    // A beta equal to the stand-pat value already cuts, and so does one 100 below it. Both times
    // the result is the stand-pat value itself, not beta.
    for (int16_t beta : {s, (int16_t)(s - 100)}) {
        SCOPED_TRACE(beta);
        const uint16_t lists = allocatedMoveLists, paths = allocatedPathMoves;
        // The slot starts with a line of two nodes, as if left by an earlier search. The cut must
        // free both and clear the slot; the counter was read before they were made, so it must
        // return to exactly that value.
        PathNode* slot = newPathNode();
        slot->next = newPathNode();
        resetCounts();
        EXPECT_EQ(Quiesce(-SCORE_INFINITE, beta, &slot, {PROBE_NONE, 0, BOUND_NONE, 0}), s);
        EXPECT_EQ(slot, nullptr);
        EXPECT_EQ(allocatedPathMoves, paths);
        EXPECT_EQ(allocatedMoveLists, lists);
        EXPECT_EQ(search.leafCount, 1u);
        EXPECT_EQ(search.nodeCount, 1u);
        EXPECT_EQ(search.interiorCount, 0u);
        EXPECT_EQ(search.quiesCount, 0u);
    }

    // One above the stand-pat value the capture is searched and kept.
    const uint16_t lists = allocatedMoveLists, paths = allocatedPathMoves;
    PathNode* slot = nullptr;
    resetCounts();
    // Now the stand-pat value is one short of beta, so the pawn capture is tried and raises the
    // score. The node then counts as an interior and a quiescence node, and the caller owns the
    // line it returns.
    const int16_t v = Quiesce(-SCORE_INFINITE, (int16_t)(s + 1), &slot, {PROBE_NONE, 0, BOUND_NONE, 0});
    EXPECT_GT(v, s);
    EXPECT_EQ(search.quiesCount, 1u);
    EXPECT_EQ(search.interiorCount, 1u);
    ASSERT_NE(slot, nullptr);
    EXPECT_STREQ(pathText(slot), " e4-d5 ");
    EXPECT_EQ(slot->move.to, sq("d5"));
    freePathChain(slot);
    EXPECT_EQ(allocatedPathMoves, paths);
    EXPECT_EQ(allocatedMoveLists, lists);
}

TEST_F(SearchTest, QuietPositionIsALeafAtTheStandPatValue) {
    setPosition("4k3/8/8/8/8/8/4P3/4K3 w - -");
    const int16_t s = LeafValue({PROBE_NONE, 0, BOUND_NONE, 0});
    PathNode* slot = newPathNode();
    // Read after the node was made, unlike in the test above, so freeing the line must bring the
    // counter to one below this value.
    const uint16_t paths = allocatedPathMoves;
    resetCounts();
    EXPECT_EQ(Quiesce(-SCORE_INFINITE, SCORE_INFINITE, &slot, {PROBE_NONE, 0, BOUND_NONE, 0}), s);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(allocatedPathMoves, paths - 1);
    EXPECT_EQ(search.leafCount, 1u);
    EXPECT_EQ(search.quiesCount, 0u);
}

// ------------------------------------------------------------ root search

struct RootResult {
    Move move{};
    int16_t score = 0;
    std::string output;
};

// RootSearch() both reads and writes through the score pointer's target, and some stops leave it
// alone. Passing a recognisable initial score lets a test tell an untouched score from a computed
// one. The depth is narrowed to int8_t, so it must not exceed 127.
RootResult rootSearch(int depth, int16_t initialScore = 0) {
    RootResult r;
    r.score = initialScore;
    r.output = capture([&] { RootSearch((int8_t)depth, &r.move, &r.score); });
    return r;
}

TEST_F(SearchTest, MateInOneStopsAfterTheFirstIteration) {
    setPosition("6k1/5ppp/8/8/8/8/8/R5K1 w - -");
    const RootResult r = rootSearch(6);
    EXPECT_EQ(r.move.from, sq("a1"));
    EXPECT_EQ(r.move.to, sq("a8"));
    EXPECT_EQ(r.score, SCORE_MATE - 1);
    EXPECT_EQ(countOf(r.output, "--> Shortest mate found, stop searching\n"), 1);
    // The marker is printed once per iteration, so one of six iterations ran. The score SCORE_MATE
    // - 1 says that the mate is one ply from the root.
    EXPECT_EQ(countOf(r.output, "====================["), 1);
    EXPECT_EQ(ply, 0);
}

TEST_F(SearchTest, LostMateStopsTheDeepening) {
    // Black's only move is Kb8, after which Rh8 mates.
    setPosition("k7/8/1K6/8/8/8/8/7R b - -");
    const RootResult r = rootSearch(8);
    EXPECT_EQ(r.move.from, sq("a8"));
    EXPECT_EQ(r.move.to, sq("b8"));
    EXPECT_EQ(r.score, 2 - SCORE_MATE);
    EXPECT_EQ(countOf(r.output, "--> Best value loses, stop searching\n"), 1);
    // The mate lies two plies below the root, so the second iteration is the first to see it and
    // the other six are skipped.
    EXPECT_EQ(countOf(r.output, "====================["), 2);
    EXPECT_EQ(countOf(r.output, "Shortest mate"), 0);
}

// The budget is tested before every iteration and at every node of the
// main search (not inside the quiescence search).
TEST_F(SearchTest, NodeBudgetStopsTheSearch) {
    setPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    settingsStore.nodeBudget = 5000;
    // Depth 30 is out of reach, which leaves the budget to end the search. Since the quiescence
    // search does not test it, the count may overshoot by what is left of one such search.
    RootResult r = rootSearch(30);
    EXPECT_GE(search.nodeCount, 5000u);
    EXPECT_LT(search.nodeCount, 5000u + 200u) << "quiescence searches of the initial position are small";
    EXPECT_NE(r.move.from, 0);

    // In Kiwipete the first iteration, nothing but quiescence searches,
    // already passes the budget: the test before the second one stops.
    setPosition("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
    r = rootSearch(30);
    EXPECT_GT(search.nodeCount, 5000u);
    EXPECT_EQ(countOf(r.output, "====================["), 1);
    // The root is counted before the budget is tested, so the second iteration adds its root node
    // although it never prints its marker. With a budget of one, below, the same order gives a
    // total of one interior node.
    EXPECT_EQ(search.interiorCount, search.quiesCount + 2) << "the root's two iteration counts";

    // A budget of one node stops before the first iteration: the first
    // move of the ordered list, the score as it was.
    settingsStore.nodeBudget = 1;
    const RootResult first = rootSearch(30, 1234);
    EXPECT_EQ(first.score, 1234);
    EXPECT_EQ(countOf(first.output, "====================["), 0);
    EXPECT_NE(first.output.find("1 nodes (int:1, leaf:0, quies:0), 0 n/s\n"), std::string::npos) << first.output;
    Move scratch[MOVE_SCRATCH_SIZE];
    const uint8_t n = generateLegalMovesInto(scratch);
    // Repeats the root's own preparation: the ordering depends on lastToSquare and the history, so
    // both must be cleared of what earlier searches left before the list is sorted for comparison.
    lastToSquare = 0;
    clearHistory();
    SortRootMoves(scratch, n);
    EXPECT_TRUE(sameMove(first.move, scratch[0]));
}

// A budget stops the search wherever it runs out: in any iteration, in
// any move, in re-searches. Nothing stays allocated, the position is the
// one the search started in, and the score is one the search has seen.
TEST_F(SearchTest, BudgetStopsAnywhereLeaveNothingBehind) {
    const uint16_t lists = allocatedMoveLists, paths = allocatedPathMoves;
    int stoppedInsideAnIteration = 0;
    // The odd step spreads 26 budgets from 2000 to 39475, so the stops fall at many different
    // points of the search.
    for (int32_t budget = 2000; budget <= 40000; budget += 1499) {
        SCOPED_TRACE(budget);
        setPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
        const HashKey key = keyStack[0];
        settingsStore.nodeBudget = budget;
        const RootResult r = rootSearch(30);
        // A window bound or a half-finished mate score that leaked out of an interrupted search
        // would lie outside these limits.
        EXPECT_GT(r.score, -MATE_THRESHOLD);
        EXPECT_LT(r.score, MATE_THRESHOLD);
        EXPECT_EQ(ply, 0);
        EXPECT_EQ(keyStack[0].word1, key.word1);
        EXPECT_EQ(allocatedMoveLists, lists);
        EXPECT_EQ(allocatedPathMoves, paths);
        // Adds one for each run that began at least a second iteration. The check after the loop
        // makes sure that the budgets were not all used up in the first.
        stoppedInsideAnIteration += countOf(r.output, "====================[") >= 2;
    }
    EXPECT_GT(stoppedInsideAnIteration, 0);
}

TEST_F(SearchTest, MoveNowAnswersAtOnceAndIsUsedUp) {
    setPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    // Unlike a budget of one node, this request lets the first iteration print its marker and sets
    // the score to 0. The flag is cleared by the search, so it holds for one move only.
    searchLimits.moveNow = 1;
    const RootResult r = rootSearch(6, 555);
    EXPECT_EQ(r.score, 0);
    EXPECT_EQ(countOf(r.output, "====================["), 1);
    EXPECT_EQ(searchLimits.moveNow, 0);
    Move scratch[MOVE_SCRATCH_SIZE];
    const uint8_t n = generateLegalMovesInto(scratch);
    clearHistory();
    SortRootMoves(scratch, n);
    EXPECT_TRUE(sameMove(r.move, scratch[0]));
}

TEST_F(SearchTest, DepthZeroIsAQuiescenceSearchOnly) {
    setPosition("4k3/8/8/3p4/4P3/8/8/4K3 w - -");
    Move m{};
    // Both arguments get values the search would not produce here, to show that it clears the move
    // and leaves the score alone. A from square of 0 stands for no move.
    m.from = sq("h2");
    int16_t score = 4321;
    const std::string out = capture([&] { RootSearch(0, &m, &score); });
    EXPECT_EQ(m.from, 0);
    EXPECT_EQ(score, 4321);
    EXPECT_LE(countOf(out, "\n"), 2) << out;  // the empty line of the tables, one thinking line
    EXPECT_EQ(countOf(out, "nodes ("), 0);
}

TEST_F(SearchTest, MateAndStalemateAnnouncements) {
    struct Case {
        const char* fen;
        const char* text;
    };
    const Case cases[] = {
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - -", "[Vornesk] Mate\ncomputer mates\n"},
        {"7k/8/6Q1/8/8/8/8/K7 b - -", "[Vornesk] Stalemate\ngame is a draw\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        setPosition(c.fen);
        // Starts as the side that is not to move: Black is to move in both positions, and the
        // search must have changed engineColor to BLACK by the end.
        engineColor = WHITE;
        Move m{};
        m.from = sq("a1");
        int16_t score = 77;
        const std::string out = capture([&] { RootSearch(5, &m, &score); });
        EXPECT_NE(out.find(c.text), std::string::npos) << out;
        EXPECT_EQ(m.from, 0);
        EXPECT_EQ(score, 77);
        EXPECT_EQ(engineColor, BLACK);
        EXPECT_EQ(searchLimits.moveNow, 1);
        EXPECT_EQ(countOf(out, "nodes ("), 0);
        // The announcement leaves the flag set, and the next search would take it as an order to
        // answer at once.
        searchLimits.moveNow = 0;
    }
}

uint32_t historySum(uint8_t side) {
    uint32_t sum = 0;
    for (int f = 0; f < SQUARE_TABLE_SIZE; f++)
        for (int t = 0; t < SQUARE_TABLE_SIZE; t++) sum += history[side][f][t];
    return sum;
}

// In the initial position no node below the root of a two-ply search is
// in check, so White's counters only get the root's additions: 2 after
// the first iteration, 4 after the second.
TEST_F(SearchTest, RootAddsTwoToThePowerOfTheDepthToItsBestMove) {
    setPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    RootResult r = rootSearch(1);
    EXPECT_EQ(history[WHITE][r.move.from][r.move.to], 2);
    EXPECT_EQ(historySum(WHITE), 2u);
    // Below the root the first iteration has only quiescence searches, and these add nothing to
    // the history.
    EXPECT_EQ(historySum(BLACK), 0u);

    r = rootSearch(2);
    // The first iteration adds 2 and the second adds 4, together 6. If both chose the same move
    // its counter is 6, otherwise the final best move has 4, hence the lower limit in the next
    // check.
    EXPECT_EQ(historySum(WHITE), 6u);
    EXPECT_GE(history[WHITE][r.move.from][r.move.to], 4);
    EXPECT_GT(historySum(BLACK), 0u) << "Black's depth-1 nodes add 2 for their best quiet moves";

    // Every search starts with a clear table.
    r = rootSearch(1);
    EXPECT_EQ(historySum(WHITE), 2u);
    EXPECT_EQ(historySum(BLACK), 0u);
}

// Every move list and line record of a search is released by its end,
// with or without the table, with or without the refutation lines, and
// when a budget cuts the search short.
TEST_F(SearchTest, NoMoveListOrLineRecordOutlivesASearch) {
    struct Case {
        const char* name;
        bool table;
        uint8_t refs;
        uint8_t keep;
        int32_t budget;
        int depth;
    };
    const Case cases[] = {
        {"no table", false, 1, SCHEME_NEW, -1, 4},
        {"table", true, 1, SCHEME_NEW, -1, 4},
        {"table, no refutation lines", true, 0, SCHEME_NEW, -1, 4},
        {"no table, no refutation lines", false, 0, SCHEME_NEW, -1, 4},
        {"table, BigAll", true, 1, SCHEME_BIGALL, -1, 4},
        {"no table, budget", false, 1, SCHEME_NEW, 7777, 30},
        {"table, budget", true, 1, SCHEME_NEW, 12345, 30},
    };
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
    };
    for (const Case& c : cases) {
        for (const char* fen : fens) {
            SCOPED_TRACE(std::string(c.name) + " " + fen);
            // The table is allocated once and kept for the later cases. Since useTable() also
            // turns transpo on, the next line has to come after it; a later case without a table
            // runs with the table present but switched off.
            if (c.table && !ttTable) useTable();
            settingsStore.transpo = c.table;
            settingsStore.ref = c.refs;
            settingsStore.scheme = c.keep;
            settingsStore.nodeBudget = c.budget;
            setPosition(fen);
            // Key, board and counters are recorded after the position is set and before the
            // search, so any move not taken back and any list or line not freed shows as a
            // difference.
            const HashKey key = keyStack[0];
            Piece before[BOARD_CELLS];
            memcpy(before, board, sizeof board);
            const uint16_t lists = allocatedMoveLists, paths = allocatedPathMoves;
            const RootResult r = rootSearch(c.depth);
            EXPECT_EQ(allocatedMoveLists, lists);
            EXPECT_EQ(allocatedPathMoves, paths);
            EXPECT_NE(r.move.from, 0);
            EXPECT_EQ(ply, 0);
            EXPECT_EQ(keyStack[0].word0, key.word0);
            EXPECT_EQ(memcmp(before, board, sizeof board), 0) << "the search leaves the position as it found it";
            if (c.budget > 0) {
                // Confirms that the budget really ran out, so that the checks above looked at an
                // interrupted search.
                EXPECT_GE(search.nodeCount, (uint32_t)c.budget);
            }
        }
    }
}

// --------------------------------------------------- game-record printer

TEST_F(SearchTest, GameRecordPrintsNumberedMovePairs) {
    setPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    play({"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "c2c3", "g8f6", "d2d4"});
    struct Case {
        int first, last;
        std::string expected;
    };
    // The ranges are plies counted from 0, both ends included. An even ply gets the number ply / 2
    // + 1, so ply 2 prints "2."; an odd one gets none, even at the start of a range. A line ends
    // after eight moves and the whole record ends with another newline, hence two for plies 0 to 7
    // and a single one for the empty range 4 to 3.
    const Case cases[] = {
        {0, 3, "  1.  e2-e4   e7-e5   2.  g1-f3   b8-c6 \n"},
        {1, 2, "  e7-e5   2.  g1-f3 \n"},
        {3, 3, "  b8-c6 \n"},
        {4, 3, "\n"},
        {0, 7, "  1.  e2-e4   e7-e5   2.  g1-f3   b8-c6   3.  f1-c4   f8-c5   4.  c2-c3   g8-f6 \n\n"},
        {0, 8, "  1.  e2-e4   e7-e5   2.  g1-f3   b8-c6   3.  f1-c4   f8-c5   4.  c2-c3   g8-f6 \n  5.  d2-d4 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
        EXPECT_EQ(capture([&] { printGameRecord((int16_t)c.first, (int16_t)c.last); }), c.expected);
    }
}

// The pools behind the move lists and path nodes: many lists of mixed
// sizes and chains of mixed lengths live at once, released in a scrambled
// order and asked for again; no block is handed out twice while live, the
// contents stay intact, new nodes come zeroed, and the live counters follow
// every step.
TEST(SearchPools, ListsAndChainsStayIntactThroughReuseAndTheCountersFollow) {
    // The pools are shared by the whole process, so the test measures changes from these values
    // and does not expect zero.
    const uint16_t lists0 = allocatedMoveLists, paths0 = allocatedPathMoves;
    struct LiveList {
        Move* list;
        uint8_t count;
        uint16_t tag;
    };
    struct LiveChain {
        PathNode* first;
        int length;
        uint16_t tag;
    };
    std::vector<LiveList> lists;
    std::vector<LiveChain> chains;
    uint32_t state = 99;
    auto next = [&state](uint32_t bound) {
        // A fixed seed makes every run the same. The product wraps modulo 2^32, and the low eight
        // bits, which repeat soonest in such a generator, are dropped. From 99 the first state is
        // 1178692198, shifted 4604266, and modulo 3 that gives 1, so the first round makes a list.
        // The bound must not be 0.
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    // Each move carries the tag of its list and its own index, so a block handed out twice shows
    // up as a foreign tag and a shifted one as a wrong index.
    auto listIntact = [](const LiveList& l) {
        for (int i = 0; i < l.count; i++)
            if (l.list[i].from != l.tag || l.list[i].to != i) return false;
        return true;
    };
    // The final comparison catches a chain that was cut short, and the index check stops at a node
    // met twice, so a looped chain cannot hang the test.
    auto chainIntact = [](const LiveChain& c) {
        int n = 0;
        for (const PathNode* p = c.first; p; p = p->next, n++)
            if (p->move.from != c.tag || p->move.to != n) return false;
        return n == c.length;
    };
    int livePaths = 0;
    for (int round = 0; round < 4000; round++) {
        // Starts at 1, so that a zeroed block never passes for a live one, and does not repeat in
        // 4000 rounds.
        const uint16_t tag = (uint16_t)(round + 1);
        if (next(3) != 0) {
            Move scratch[MOVE_SCRATCH_SIZE];
            // A quarter of the lists have 1 to 255 moves, the others 1 to 40. The count is never 0
            // and still fits in uint8_t.
            const uint8_t count = (uint8_t)(next(4) == 0 ? 1 + next(255) : 1 + next(40));
            for (int i = 0; i < count; i++) scratch[i] = Move{tag, (Square)i, 0, 0, 0};
            // The scratch array ends with this block while the list is checked in later rounds, so
            // the list must hold its own copy of the moves.
            lists.push_back({allocMoveList(scratch, count), count, tag});
        }
        if (next(3) != 0) {
            // The inner draw picks the range first: one chain in eight has up to 80 nodes, the
            // others up to 6.
            const int length = 1 + (int)next(next(8) == 0 ? 80 : 6);
            PathNode* first = nullptr;
            // Built from the tail, so that the last node made has index 0 and becomes the head.
            // Nodes released in earlier rounds come back here, and the checks show that nothing of
            // their old contents is left.
            for (int i = length - 1; i >= 0; i--) {
                PathNode* node = newPathNode();
                EXPECT_EQ(node->next, nullptr);
                for (char ch : node->text) EXPECT_EQ(ch, 0);
                EXPECT_TRUE(sameMove(node->move, Move{}));
                node->move = Move{tag, (Square)i, 0, 0, 0};
                node->next = first;
                first = node;
            }
            chains.push_back({first, length, tag});
            livePaths += length;
        }
        // Release about as much as is made, from anywhere in the live sets.
        while (lists.size() > 30 || (!lists.empty() && next(2) == 0)) {
            const size_t k = next((uint32_t)lists.size());
            ASSERT_TRUE(listIntact(lists[k])) << "list of round " << lists[k].tag;
            freeMoveList(lists[k].list);
            lists.erase(lists.begin() + (long)k);
        }
        while (chains.size() > 30 || (!chains.empty() && next(2) == 0)) {
            const size_t k = next((uint32_t)chains.size());
            ASSERT_TRUE(chainIntact(chains[k])) << "chain of round " << chains[k].tag;
            freePathChain(chains[k].first);
            // freePathChain() releases every node of the chain, so the expected count drops by its
            // whole length.
            livePaths -= chains[k].length;
            chains.erase(chains.begin() + (long)k);
        }
        // The sums are cut to 16 bits like the counters themselves. Checking in every round ties a
        // wrong count to the round that caused it.
        ASSERT_EQ(allocatedMoveLists, (uint16_t)(lists0 + lists.size()));
        ASSERT_EQ(allocatedPathMoves, (uint16_t)(paths0 + livePaths));
    }
    for (const LiveList& l : lists) {
        EXPECT_TRUE(listIntact(l));
        freeMoveList(l.list);
    }
    for (const LiveChain& c : chains) {
        EXPECT_TRUE(chainIntact(c));
        freePathChain(c.first);
    }
    EXPECT_EQ(allocatedMoveLists, lists0);
    EXPECT_EQ(allocatedPathMoves, paths0);
    // An empty line is a null pointer, and freeing it must be accepted and leave the counter
    // alone.
    freePathChain(nullptr);
    EXPECT_EQ(allocatedPathMoves, paths0);
}

}  // namespace
