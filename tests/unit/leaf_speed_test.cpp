// The leaf's shortcuts against the long way, at every node of perft trees
// and of seeded random games: the check and pin analysis against a plain
// walk of the board from the king, the leaf value (mate, stalemate, check,
// static score) against the full legal list, and the quiescence moves
// against the captures and promotions of that list (all of it in check),
// in its order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "position/attacks.h"
#include "position/directions.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/position.h"
#include "search/quiesce.h"
#include "search/root.h"
#include "test_position.h"

namespace {

// What the analysis should find, from the board alone: each ray from the
// king walked cell by cell (diagonal ray d, then orthogonal ray d, for d =
// 0 to 3), then the knight steps, then the two pawn squares.
struct Expected {
    int count = 0;
    Checker stored[2] = {{0, 0}, {0, 0}};
    int16_t pin[SQUARE_TABLE_SIZE] = {};
    uint64_t pinned = 0;
};

void addChecker(Expected& e, Square s, int16_t direction) {
    if (e.count < 2) e.stored[e.count] = {s, direction};
    e.count++;
}

bool enemySlider(Piece v, uint8_t c, Piece kind) { return v != EMPTY && v != OFF_BOARD && (v & 1) != c && (v & kind); }

void walkRay(Expected& e, Square K, int16_t step, Piece kind, uint8_t c) {
    int t = K + step;
    while (board[t] == EMPTY) t += step;
    const Piece v = board[t];
    if (v == OFF_BOARD) return;
    if ((v & 1) != c) {
        if (v & kind) addChecker(e, (Square)t, step);
        return;
    }
    int u = t + step;
    while (board[u] == EMPTY) u += step;
    if (enemySlider(board[u], c, kind)) {
        e.pin[t] = step;
        e.pinned |= squareBit((Square)t);
    }
}

Expected walkFromKing() {
    Expected e;
    const uint8_t c = sideToMove, o = c ^ 1;
    const Square K = kingSquare[c];
    if (K >= BOARD_CELLS || board[K] == OFF_BOARD) return e;
    for (int d = 0; d < 4; d++) {
        walkRay(e, K, DIAGONAL_STEPS[d], DIAGONAL_SLIDER, c);
        walkRay(e, K, ORTHOGONAL_STEPS[d], ORTHOGONAL_SLIDER, c);
    }
    for (int k = 0; k < 8; k++)
        if (board[K + KNIGHT_STEPS[k]] == (KNIGHT | o)) addChecker(e, (Square)(K + KNIGHT_STEPS[k]), 0);
    const int16_t p0 = c == WHITE ? 17 : -15, p1 = c == WHITE ? 15 : -17;
    if (board[K + p0] == (PAWN | o)) addChecker(e, (Square)(K + p0), 0);
    if (board[K + p1] == (PAWN | o)) addChecker(e, (Square)(K + p1), 0);
    return e;
}

struct Tally {
    uint64_t nodes = 0, checks = 0, doubleChecks = 0, pinned = 0, mates = 0, stalemates = 0;
    uint64_t captures = 0, enPassant = 0, promotions = 0, blocks = 0, sliderEvasions = 0;
    int analysisMismatches = 0, valueMismatches = 0, moveMismatches = 0, orderMismatches = 0;
};

std::string describe(const Move& m) {
    return std::to_string(m.from) + "-" + std::to_string(m.to) + "/" + std::to_string(m.captured) + "/" +
           std::to_string(m.promotion) + "/" + std::to_string(m.kind);
}

std::string describe(const Move* moves, int n) {
    std::string s;
    for (int i = 0; i < n; i++) {
        if (i) s += ' ';
        s += describe(moves[i]);
    }
    return s;
}

// The analysis left behind by whoever ran last, against the walk.
bool analysisIs(const Expected& e, Tally& t, const char* after) {
    bool same = checkCount == e.count && pinnedBits == e.pinned;
    for (int i = 0; i < 2 && i < e.count; i++)
        same = same && checkers[i].square == e.stored[i].square && checkers[i].direction == e.stored[i].direction;
    // Only a sliding checker has a direction; the others leave it 0.
    for (int i = e.count; i < 2; i++) same = same && checkers[i].direction == 0;
    for (int s = 0; s < SQUARE_TABLE_SIZE; s++) same = same && pinDir[s] == e.pin[s];
    if (!same && t.analysisMismatches++ < 5)
        ADD_FAILURE() << "analysis after " << after << " at ply " << ply << " (key " << keyStack[ply].word0
                      << "): " << int(checkCount) << " checks, pinned bits " << pinnedBits << "; expected " << e.count
                      << " checks, pinned bits " << e.pinned;
    return same;
}

// The place of a move in the fixed order of single-check evasions: the
// captures of the checker, then the blocks from the king outward, then the
// king's steps; per target square pawns (by capture side, then en
// passant), knights by step, diagonal sliders by ray, orthogonal ones by
// ray. Promotions of one pawn to one square share a place.
int evasionRank(const Move& m, const Checker& checker) {
    const uint8_t c = sideToMove, o = c ^ 1;
    const Square K = kingSquare[c], C = checker.square;
    if (m.from == K) return 100000;
    const bool onChecker = m.to == C || (m.kind & MOVE_EN_PASSANT);
    int group = 0;
    if (!onChecker) {
        int i = 1;
        for (int B = K + checker.direction; B != C && B != m.to; B += checker.direction) i++;
        group = i;
    }
    const Piece p = board[m.from];
    int within;
    if (p & PAWN) {
        if (m.kind & MOVE_EN_PASSANT)
            within = m.from == C + 1 ? 2 : 3;
        else if (onChecker)
            within = m.from == pawnCaptureTargets[o][C][0] ? 0 : 1;
        else
            within = 0;
    } else if (p & KNIGHT) {
        within = 10;
        while (knightTargets[m.to][within - 10] != m.from) within++;
    } else {
        const int df = (m.from & 15) - (m.to & 15), dr = (m.from >> 4) - (m.to >> 4);
        const int16_t step = (int16_t)(16 * ((dr > 0) - (dr < 0)) + ((df > 0) - (df < 0)));
        within = 0;
        for (int d = 0; d < 4; d++) {
            if (step == DIAGONAL_STEPS[d]) within = 20 + d;
            if (step == ORTHOGONAL_STEPS[d]) within = 30 + d;
        }
    }
    return 100 * group + within;
}

// Every check at one node; returns the legal moves for the walk.
uint8_t checkNode(Move* legal, Tally& t) {
    t.nodes++;
    const Expected e = walkFromKing();
    analyseChecksAndPins();
    analysisIs(e, t, "analyseChecksAndPins");

    // The leaf value first, then the quiescence moves, as Quiesce asks for
    // them: whatever the value skipped must be there for the moves.
    const int16_t value = LeafValue({PROBE_NONE, 0, BOUND_NONE, 0});
    Move tactical[MOVE_SCRATCH_SIZE];
    const uint8_t nt = generateQuiescenceMoves(tactical);

    const uint8_t n = generateLegalMovesInto(legal);
    analysisIs(e, t, "generateLegalMovesInto");
    const uint8_t c = sideToMove, o = c ^ 1;
    int16_t expectedValue;
    if (n == 0)
        expectedValue = e.count ? (int16_t)(ply - search.startPly - SCORE_MATE) : 0;
    else if (e.count)
        expectedValue = SCORE_IN_CHECK;
    else
        expectedValue =
            (int16_t)((int16_t)((int16_t)material[c] + pstSum[c]) - (int16_t)((int16_t)material[o] + pstSum[o]));
    if (value != expectedValue && t.valueMismatches++ < 5)
        ADD_FAILURE() << "leaf value " << value << " instead of " << expectedValue << " at ply " << ply << " ("
                      << int(n) << " legal moves, " << e.count << " checks)";

    Move expected[MOVE_SCRATCH_SIZE];
    int ne = 0;
    for (int i = 0; i < n; i++)
        if (e.count || (legal[i].kind & (MOVE_CAPTURE | MOVE_PROMOTION))) expected[ne++] = legal[i];
    bool same = nt == ne;
    for (int i = 0; same && i < ne; i++) same = sameMove(tactical[i], expected[i]);
    if (!same && t.moveMismatches++ < 5)
        ADD_FAILURE() << "quiescence moves at ply " << ply << ": " << describe(tactical, nt) << "\n  instead of "
                      << describe(expected, ne);

    // The evasions of a single check in their fixed order, from the rule.
    if (e.count == 1) {
        std::vector<Move> ordered(legal, legal + n);
        std::stable_sort(ordered.begin(), ordered.end(), [&](const Move& a, const Move& b) {
            return evasionRank(a, e.stored[0]) < evasionRank(b, e.stored[0]);
        });
        bool inOrder = true;
        for (int i = 0; i < n; i++) inOrder = inOrder && sameMove(ordered[i], legal[i]);
        if (!inOrder && t.orderMismatches++ < 5)
            ADD_FAILURE() << "evasions at ply " << ply << ": " << describe(legal, n) << "\n  instead of "
                          << describe(ordered.data(), n);
        for (int i = 0; i < n; i++) {
            const int r = evasionRank(legal[i], e.stored[0]);
            t.blocks += r >= 100 && r < 100000;
            t.sliderEvasions += r < 100000 && r % 100 >= 20;
        }
    }
    t.checks += e.count > 0;
    t.doubleChecks += e.count > 1;
    t.pinned += e.pinned != 0;
    t.mates += n == 0 && e.count;
    t.stalemates += n == 0 && !e.count;
    for (int i = 0; i < ne; i++) {
        t.captures += (expected[i].kind & MOVE_CAPTURE) != 0;
        t.enPassant += (expected[i].kind & MOVE_EN_PASSANT) != 0;
        t.promotions += (expected[i].kind & MOVE_PROMOTION) != 0;
    }
    return n;
}

void walkTree(int depth, Tally& t) {
    Move legal[MOVE_SCRATCH_SIZE];
    const uint8_t n = checkNode(legal, t);
    if (depth == 0) return;
    for (int i = 0; i < n; i++) {
        makeMove(legal[i]);
        walkTree(depth - 1, t);
        unmakeMove();
    }
}

// Seeded games of random moves (a fixed linear congruential sequence), to
// the end of the game or a ply limit: the endings that perft trees of
// opening and middle-game positions never reach.
void playRandomGames(int games, int maxPly, uint64_t seed, Tally& t) {
    uint64_t x = seed;
    for (int g = 0; g < games; g++) {
        int played = 0;
        for (; played < maxPly; played++) {
            Move legal[MOVE_SCRATCH_SIZE];
            const uint8_t n = checkNode(legal, t);
            if (n == 0 || !roomForMove()) break;
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            makeMove(legal[(x >> 33) % n]);
        }
        for (; played > 0; played--) unmakeMove();
    }
}

const char* const FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    // Knights in front of rooks: discovered and double checks both ways.
    "4k3/2p5/8/8/4N3/8/5P2/R3R1K1 w - - 0 1",
    "4r1k1/5ppp/8/4n3/8/8/2B5/4K3 b - - 0 1",
};

class LeafSpeed : public ::testing::Test {
protected:
    void SetUp() override { initEngineForTests(); }
};

void expectAgreement(const Tally& t) {
    EXPECT_EQ(t.analysisMismatches, 0);
    EXPECT_EQ(t.valueMismatches, 0);
    EXPECT_EQ(t.moveMismatches, 0);
    EXPECT_EQ(t.orderMismatches, 0);
}

TEST_F(LeafSpeed, ShortcutsAgreeWithTheLongWayInPerftTrees) {
    const int depths[] = {3, 3, 5, 3, 3, 3, 4, 3, 4, 4};
    Tally t;
    for (size_t i = 0; i < sizeof FENS / sizeof FENS[0]; i++) {
        SCOPED_TRACE(FENS[i]);
        ASSERT_TRUE(setFen(FENS[i]));
        search.startPly = ply;
        TtNewSearch(search.startPly);
        walkTree(depths[i], t);
        EXPECT_EQ(ply, 0);
    }
    expectAgreement(t);
    // The trees reach what the shortcuts must not get wrong.
    EXPECT_GT(t.nodes, 500000u);
    EXPECT_GT(t.checks, 10000u);
    EXPECT_GT(t.doubleChecks, 50u);
    EXPECT_GT(t.pinned, 10000u);
    EXPECT_GT(t.mates, 50u);
    EXPECT_GT(t.blocks, 10000u);
    EXPECT_GT(t.sliderEvasions, 10000u);
    EXPECT_GT(t.enPassant, 100u);
    EXPECT_GT(t.promotions, 1000u);
}

TEST_F(LeafSpeed, ShortcutsAgreeWithTheLongWayInRandomGames) {
    Tally t;
    for (size_t i = 0; i < sizeof FENS / sizeof FENS[0]; i++) {
        SCOPED_TRACE(FENS[i]);
        ASSERT_TRUE(setFen(FENS[i]));
        search.startPly = ply;
        TtNewSearch(search.startPly);
        playRandomGames(150, 300, 20261222 + i, t);
        EXPECT_EQ(ply, 0);
    }
    expectAgreement(t);
    EXPECT_GT(t.nodes, 100000u);
    EXPECT_GT(t.checks, 1000u);
    EXPECT_GT(t.mates, 20u);
    EXPECT_GT(t.stalemates, 20u);
    EXPECT_GT(t.promotions, 100u);
}

// A castling right without its rook leaves the piece lists behind the
// board: the analysis reads the board and the sets, which still agree.
TEST_F(LeafSpeed, AnalysisAgreesWhenTheListsFallBehind) {
    ASSERT_TRUE(setFen("r3k2r/8/8/8/8/8/8/1R2K1R1 w KQkq - 0 1"));
    castleRights[0] = WS | WL | BS | BL;
    struct Walk {
        Tally t;
        int depth;
    } walk{{}, 3};
    captureStdout(
        [](void* p) {
            Walk& w = *(Walk*)p;
            struct Rec {
                static void go(int depth, Tally& t) {
                    t.nodes++;
                    const Expected e = walkFromKing();
                    analyseChecksAndPins();
                    analysisIs(e, t, "analyseChecksAndPins");
                    if (depth == 0) return;
                    Move legal[MOVE_SCRATCH_SIZE];
                    const uint8_t n = generateLegalMovesInto(legal);
                    for (int i = 0; i < n; i++) {
                        makeMove(legal[i]);
                        go(depth - 1, t);
                        unmakeMove();
                    }
                }
            };
            Rec::go(w.depth, w.t);
        },
        &walk);
    EXPECT_EQ(listsMayDisagree, 1) << "the walk never left the lists behind";
    EXPECT_EQ(walk.t.analysisMismatches, 0);
    EXPECT_GT(walk.t.nodes, 1000u);
}

}  // namespace
