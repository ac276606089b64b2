// The one move order of all searches (CompareMoves), the root sort, the
// lazy heap of the node and quiescence searches, MoveToFront and the
// printed layout of a line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movelist.h"
#include "position/movetext.h"
#include "position/position.h"
#include "search/ordering.h"
#include "shell/protocol.h"
#include "test_position.h"

namespace {

Piece promotionType(char letter) {
    switch (letter) {
        case 'q': return QUEEN;
        case 'r': return ROOK;
        case 'b': return BISHOP;
        case 'n': return KNIGHT;
        default: return 0;
    }
}

// The legal move "e2e4" / "c7d8q" of the current position, as the
// generator makes it (so captured piece and kind are the real ones).
Move legalMove(const char* text) {
    Move scratch[MOVE_SCRATCH_SIZE];
    const uint8_t n = generateLegalMovesInto(scratch);
    const Square from = sq(text), to = sq(text + 2);
    const Piece promo = promotionType(text[4]);
    for (int i = 0; i < n; i++) {
        const Move& m = scratch[i];
        if (m.from == from && m.to == to && (m.promotion & TYPE_MASK) == promo) return m;
    }
    ADD_FAILURE() << "no legal move " << text;
    return Move{};
}

std::string describe(const Move& m) {
    char buf[64];
    snprintf(buf, sizeof buf, "{%d->%d cap %d promo %d kind %d}", m.from, m.to, m.captured, m.promotion, m.kind);
    return buf;
}

struct OrderCase {
    const char* name;
    const char* fen;
    const char* lastTo;  // "" for none
    const char* a;
    const char* b;
    int expected;  // CompareMoves(a, b)
};

const OrderCase ORDER_CASES[] = {
    // A black knight has just arrived on d5; both recaptures go there.
    {"pawn recapture before queen recapture", "4k3/8/8/3n4/4P3/8/8/3QK3 w - -", "d5", "e4d5", "d1d5", -1},
    {"king recapture before a queen capture elsewhere", "4k3/8/8/1q6/8/8/3n4/1Q2K3 w - -", "d2", "e1d2", "b1b5", -1},
    // Onto the recapture square the promotion piece does not count ...
    {"recapture promotions are not told apart", "3r3k/2P5/8/8/8/8/8/4K3 w - -", "d8", "c7d8q", "c7d8n", 0},
    // ... elsewhere it does.
    {"queen promotion before knight promotion", "3r3k/2P5/8/8/8/8/8/4K3 w - -", "", "c7d8q", "c7d8n", -1},
    {"capture-promotion before the same quiet promotion", "3r3k/2P5/8/8/8/8/8/4K3 w - -", "", "c7d8q", "c7c8q", -1},
    {"quiet knight promotion before a capture of a queen", "q2r3k/2P5/8/8/8/8/8/R3K3 w - -", "", "c7c8n", "a1a8", -1},
    {"rook takes queen before pawn takes rook", "k7/8/8/q2r3r/4P3/8/8/R5KQ w - -", "", "a1a5", "e4d5", -1},
    {"pawn takes rook before queen takes rook", "k7/8/8/q2r3r/4P3/8/8/R5KQ w - -", "", "e4d5", "h1h5", -1},
    {"knight takes queen before bishop takes queen", "4k3/8/8/3q4/5N2/8/B7/4K3 w - -", "", "f4d5", "a2d5", -1},
    {"a capture before a quiet move of a cheaper piece", "4k3/8/8/3q4/5N2/8/B7/4K3 w - -", "", "a2d5", "f4e6", -1},
    {"quiet pawn move before quiet knight move", "4k3/8/8/8/8/8/4P3/1N2K3 w - -", "", "e2e3", "b1c3", -1},
    {"quiet knight move before quiet king move", "4k3/8/8/8/8/8/4P3/1N2K3 w - -", "", "b1c3", "e1d1", -1},
    {"two quiet moves of one piece type, no history", "4k3/8/8/8/8/8/4P3/1N2K3 w - -", "", "b1c3", "b1a3", 0},
    // Black to move: the order is the same from Black's side.
    {"black pawn recapture before black queen recapture", "3qk3/8/8/4p3/3N4/8/8/4K3 b - -", "d4", "e5d4", "d8d4", -1},
};

// Each case also checks the reverse comparison, which must give the
// opposite answer.
TEST(MoveOrder, CompareMovesRanksRecapturesPromotionsVictimsAttackers) {
    initEngineForTests();
    for (const OrderCase& c : ORDER_CASES) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setFen(c.fen));
        lastToSquare = c.lastTo[0] ? sq(c.lastTo) : 0;
        const Move a = legalMove(c.a), b = legalMove(c.b);
        EXPECT_EQ(CompareMoves(a, b), c.expected) << describe(a) << " vs " << describe(b);
        EXPECT_EQ(CompareMoves(b, a), -c.expected) << describe(b) << " vs " << describe(a);
    }
}

// The node searches' heap orders by the same relation: of two moves it
// yields the one searched first first, and of two tied moves the one that
// stood first.
TEST(MoveOrder, NodeHeapAgreesWithCompareMovesOnEveryCase) {
    initEngineForTests();
    for (const OrderCase& c : ORDER_CASES) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setFen(c.fen));
        lastToSquare = c.lastTo[0] ? sq(c.lastTo) : 0;
        const Move a = legalMove(c.a), b = legalMove(c.b);
        for (bool aFirst : {true, false}) {
            Move list[2] = {aFirst ? a : b, aFirst ? b : a};
            MoveHeap heap;
            heapBuild(heap, list, 2);
            Move out;
            ASSERT_TRUE(heapNext(heap, out));
            const Move& expected = c.expected == -1 ? a : c.expected == 1 ? b : list[0];
            EXPECT_TRUE(sameMove(out, expected)) << (aFirst ? "a first" : "b first") << ": got " << describe(out);
        }
    }
}

TEST(MoveOrder, HistoryDecidesBetweenQuietMovesOfOnePieceTypeOnly) {
    initEngineForTests();
    ASSERT_TRUE(setFen("4k3/8/8/8/8/8/4P3/1N2K3 w - -"));
    lastToSquare = 0;
    const Move c3 = legalMove("b1c3"), a3 = legalMove("b1a3"), pawn = legalMove("e2e3");

    clearHistory();
    history[WHITE][c3.from][c3.to] = 4;
    history[WHITE][a3.from][a3.to] = 8;
    EXPECT_EQ(CompareMoves(a3, c3), -1);
    EXPECT_EQ(CompareMoves(c3, a3), 1);

    history[WHITE][c3.from][c3.to] = 8;
    EXPECT_EQ(CompareMoves(a3, c3), 0);

    // The counters of the side not to move play no part.
    history[BLACK][c3.from][c3.to] = 60000;
    EXPECT_EQ(CompareMoves(a3, c3), 0);

    // A cheaper piece comes first whatever the counters say.
    history[WHITE][c3.from][c3.to] = 60000;
    EXPECT_EQ(CompareMoves(pawn, c3), -1);
    clearHistory();
}

// Quiet rook moves that the relation cannot tell apart.
std::vector<Move> tiedRookMoves(int n) {
    EXPECT_TRUE(setFen("7k/8/8/8/8/8/8/R6K w - -"));
    lastToSquare = 0;
    clearHistory();
    const char* targets[] = {"a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "a1b1", "a1c1"};
    std::vector<Move> moves;
    for (int i = 0; i < n; i++) moves.push_back(legalMove(targets[i]));
    return moves;
}

std::vector<int> positionsOf(const std::vector<Move>& sorted, const std::vector<Move>& original) {
    std::vector<int> order;
    for (const Move& m : sorted) {
        int k = -1;
        for (size_t i = 0; i < original.size(); i++)
            if (sameMove(original[i], m)) k = (int)i;
        order.push_back(k);
    }
    return order;
}

// The heap sort leaves moves that compare equal in a fixed order: the
// first of them ends up last. The searches' node counts depend on it.
TEST(RootSort, TiedMovesComeOutWithTheFirstMovedToTheEnd) {
    initEngineForTests();
    const std::vector<std::vector<int>> expected = {
        {0}, {1, 0}, {1, 2, 0}, {1, 2, 3, 0}, {1, 2, 3, 4, 0}, {1, 2, 3, 4, 5, 0},
    };
    for (size_t n = 1; n <= expected.size(); n++) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const std::vector<Move> original = tiedRookMoves((int)n);
        std::vector<Move> list = original;
        SortRootMoves(list.data(), (int)n);
        EXPECT_EQ(positionsOf(list, original), expected[n - 1]);
    }
}

TEST(RootSort, SmallListsWithoutBuildPhase) {
    initEngineForTests();
    // Two quiet rook moves (tied) and a capture, which goes first.
    ASSERT_TRUE(setFen("7k/8/8/8/8/8/8/R2n3K w - -"));
    lastToSquare = 0;
    clearHistory();
    const Move x = legalMove("a1a2"), y = legalMove("a1a3"), capture = legalMove("a1d1");

    // One move stays as it is.
    Move one[1] = {x};
    SortRootMoves(one, 1);
    EXPECT_TRUE(sameMove(one[0], x));

    Move two[2] = {x, capture};
    SortRootMoves(two, 2);
    EXPECT_TRUE(sameMove(two[0], capture));
    EXPECT_TRUE(sameMove(two[1], x));

    Move twoSorted[2] = {capture, x};
    SortRootMoves(twoSorted, 2);
    EXPECT_TRUE(sameMove(twoSorted[0], capture));
    EXPECT_TRUE(sameMove(twoSorted[1], x));

    // Worked through by hand: the capture rises, the tied pair swaps.
    Move three[3] = {x, y, capture};
    SortRootMoves(three, 3);
    EXPECT_TRUE(sameMove(three[0], capture));
    EXPECT_TRUE(sameMove(three[1], y));
    EXPECT_TRUE(sameMove(three[2], x));

    // Every arrangement of three moves of different rank comes out sorted.
    const Move ranked[3] = {capture, legalMove("a1a8"), legalMove("h1g1")};  // capture, rook, king
    int perm[3] = {0, 1, 2};
    do {
        Move l[3] = {ranked[perm[0]], ranked[perm[1]], ranked[perm[2]]};
        SortRootMoves(l, 3);
        for (int i = 0; i < 3; i++)
            EXPECT_TRUE(sameMove(l[i], ranked[i])) << "permutation " << perm[0] << perm[1] << perm[2];
    } while (std::next_permutation(perm, perm + 3));
}

// A middlegame list with captures, a recapture square and history.
std::vector<Move> busyPosition() {
    EXPECT_TRUE(setFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"));
    lastToSquare = sq("h3");  // the black pawn there has just arrived
    clearHistory();
    Move scratch[MOVE_SCRATCH_SIZE];
    const uint8_t n = generateLegalMovesInto(scratch);
    std::vector<Move> moves(scratch, scratch + n);
    // Some history for a few quiet moves.
    history[WHITE][sq("a2")][sq("a3")] = 16;
    history[WHITE][sq("b2")][sq("b3")] = 4;
    history[WHITE][sq("e1")][sq("d1")] = 1024;
    history[WHITE][sq("c3")][sq("b1")] = 2;
    return moves;
}

bool samePermutation(std::vector<Move> a, std::vector<Move> b) {
    if (a.size() != b.size()) return false;
    for (const Move& m : a) {
        bool found = false;
        for (size_t i = 0; i < b.size(); i++)
            if (sameMove(b[i], m)) {
                b.erase(b.begin() + (long)i);
                found = true;
                break;
            }
        if (!found) return false;
    }
    return true;
}

TEST(RootSort, LargeListFollowsTheOrder) {
    initEngineForTests();
    const std::vector<Move> original = busyPosition();
    ASSERT_EQ(original.size(), 48u);
    std::vector<Move> list = original;
    SortRootMoves(list.data(), (int)list.size());
    EXPECT_TRUE(samePermutation(list, original));
    for (size_t i = 0; i < list.size(); i++)
        for (size_t j = i + 1; j < list.size(); j++)
            EXPECT_NE(CompareMoves(list[i], list[j]), 1) << "positions " << i << " and " << j;
    // The two recaptures on h3 lead, the pawn before the queen.
    EXPECT_EQ(list[0].from, sq("g2"));
    EXPECT_EQ(list[0].to, sq("h3"));
    EXPECT_EQ(list[1].from, sq("f3"));
    EXPECT_EQ(list[1].to, sq("h3"));
    clearHistory();
}

std::vector<Move> drainHeap(std::vector<Move> list) {
    MoveHeap heap;
    heapBuild(heap, list.data(), (int)list.size());
    std::vector<Move> out;
    Move m;
    while (heapNext(heap, m)) out.push_back(m);
    return out;
}

TEST(NodeHeap, YieldsEveryMoveInOrder) {
    initEngineForTests();
    const std::vector<Move> original = busyPosition();
    const std::vector<Move> out = drainHeap(original);
    EXPECT_TRUE(samePermutation(out, original));
    for (size_t i = 0; i + 1 < out.size(); i++)
        EXPECT_NE(CompareMoves(out[i], out[i + 1]), 1) << "positions " << i << " and " << i + 1;
    clearHistory();
}

TEST(NodeHeap, TiesAndSmallListsInTheHeapsOwnOrder) {
    initEngineForTests();
    // Tied moves: the first, then the others from the back.
    const std::vector<Move> tied = tiedRookMoves(5);
    EXPECT_EQ(positionsOf(drainHeap(tied), tied), (std::vector<int>{0, 4, 3, 2, 1}));

    // Two tied quiet moves and a capture behind them.
    ASSERT_TRUE(setFen("7k/8/8/8/8/8/8/R2n3K w - -"));
    lastToSquare = 0;
    const std::vector<Move> mixed = {legalMove("a1a2"), legalMove("a1a3"), legalMove("a1d1")};
    EXPECT_EQ(positionsOf(drainHeap(mixed), mixed), (std::vector<int>{2, 0, 1}));

    EXPECT_TRUE(drainHeap({}).empty());
    const std::vector<Move> one = {legalMove("a1a2")};
    EXPECT_EQ(positionsOf(drainHeap(one), one), (std::vector<int>{0}));
}

// The selection as plainly as it can be written: a heap of the moves
// themselves, every comparison a fresh call of CompareMoves (so it reads
// the live history), the root sifted only when a move is taken.
struct ReferenceHeap {
    std::vector<Move> moves;
    int left = 0;
};

void referenceSift(std::vector<Move>& list, int i, int last) {
    const Move x = list[i];
    int c = 2 * i + 1;
    while (c <= last) {
        if (c < last && CompareMoves(list[c + 1], list[c]) == -1) c++;
        if (CompareMoves(list[c], x) != -1) break;
        list[i] = list[c];
        i = c;
        c = 2 * i + 1;
    }
    list[i] = x;
}

void referenceBuild(ReferenceHeap& h, const Move* list, int n) {
    h.moves.assign(list, list + n);
    h.left = n;
    for (int i = n / 2 - 1; i >= 1; i--) referenceSift(h.moves, i, n - 1);
}

bool referenceNext(ReferenceHeap& h, Move& out) {
    if (h.left <= 0) return false;
    if (h.left > 1) referenceSift(h.moves, 0, h.left - 1);
    out = h.moves[0];
    h.moves[0] = h.moves[h.left - 1];
    h.left--;
    return true;
}

// Small deterministic generator for the test's choices.
struct Lcg {
    uint32_t state;
    uint32_t next(uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    }
};

// Over positions from random games, with random counters (many equal, so
// that ties are common) and counters changed between takes as the searches
// below a node change them, the heap gives exactly the reference's sequence,
// ties included.
TEST(NodeHeap, SameSequenceAsPlainCompareMovesHeapWithLiveHistory) {
    initEngineForTests();
    const char* starts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/P1NP1N2/1PP1QPPP/R4RK1 w - -",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    };
    Lcg rng{12345};
    int lists = 0, changedMidway = 0, changedBeforeFirst = 0;
    for (const char* fen : starts) {
        for (int game = 0; game < 12; game++) {
            ASSERT_TRUE(setFen(fen));
            for (int moveNumber = 0; moveNumber < 40; moveNumber++) {
                Move scratch[MOVE_SCRATCH_SIZE];
                const uint8_t n = generateLegalMovesInto(scratch);
                if (n == 0) break;
                lastToSquare = ply > 0 ? moveRecord[ply - 1].to : 0;
                clearHistory();
                // Counters from a small set of values, on a random part of the moves.
                const uint16_t values[] = {0, 1, 2, 4, 4, 64, 1024, 65535};
                for (int i = 0; i < n; i++)
                    if (rng.next(3) != 0) history[sideToMove][scratch[i].from][scratch[i].to] = values[rng.next(8)];
                MoveHeap heap;
                ReferenceHeap reference;
                heapBuild(heap, scratch, n);
                referenceBuild(reference, scratch, n);
                lists++;
                // Before any take, and with the counters as built, the
                // peek names the move the first take gives.
                const Move* peeked = heapPeek(heap);
                ASSERT_NE(peeked, nullptr);
                Move firstExpected;
                {
                    ReferenceHeap copy = reference;
                    ASSERT_TRUE(referenceNext(copy, firstExpected));
                }
                EXPECT_TRUE(sameMove(*peeked, firstExpected)) << fen << " game " << game << " move " << moveNumber;
                // Now and then a counter changes before the first take too.
                if (rng.next(4) == 0) {
                    const Move& m = scratch[rng.next(n)];
                    addHistory(sideToMove, m.from, m.to, (uint16_t)(1u << rng.next(16)));
                    changedBeforeFirst++;
                }
                for (int taken = 0;; taken++) {
                    Move got, expected;
                    const bool more = heapNext(heap, got), referenceMore = referenceNext(reference, expected);
                    ASSERT_EQ(more, referenceMore) << fen << " game " << game << " move " << moveNumber;
                    if (!more) {
                        EXPECT_EQ(taken, n);
                        break;
                    }
                    ASSERT_TRUE(sameMove(got, expected))
                        << fen << " game " << game << " move " << moveNumber << " take " << taken << ": got "
                        << describe(got) << ", expected " << describe(expected);
                    // A search below raises counters of either side now and then.
                    if (rng.next(2) == 0) {
                        const Move& m = scratch[rng.next(n)];
                        const uint8_t side = (uint8_t)(rng.next(4) == 0 ? sideToMove ^ 1 : sideToMove);
                        addHistory(side, m.from, m.to, (uint16_t)(1u << rng.next(16)));
                        changedMidway++;
                    }
                }
                makeMove(scratch[rng.next(n)]);
            }
        }
    }
    EXPECT_GT(lists, 2000);
    EXPECT_GT(changedMidway, 10000);
    EXPECT_GT(changedBeforeFirst, 400);
    clearHistory();
}

// As in the quiescence search, where no counter changes while a list is
// drained: long runs of takes from a heap whose order no refresh has
// touched, over capture lists and whole lists, with counters from so few
// values that most comparisons of one piece type tie; on half of the lists
// a single change after a random number of takes, from then on the heap
// goes on with the live values.
TEST(NodeHeap, SameSequenceAsPlainHeapWithCountersFixedOrChangedOnce) {
    initEngineForTests();
    const char* starts[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/P1NP1N2/1PP1QPPP/R4RK1 w - -",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
    };
    Lcg rng{2024};
    for (const char* fen : starts) {
        for (int game = 0; game < 10; game++) {
            ASSERT_TRUE(setFen(fen));
            for (int moveNumber = 0; moveNumber < 30; moveNumber++) {
                Move scratch[MOVE_SCRATCH_SIZE];
                const uint8_t all = generateLegalMovesInto(scratch);
                if (all == 0) break;
                const Move played = scratch[rng.next(all)];
                for (int captures = 0; captures < 2; captures++) {
                    Move list[MOVE_SCRATCH_SIZE];
                    int n = 0;
                    for (int i = 0; i < all; i++)
                        if (!captures || (scratch[i].kind & MOVE_CAPTURE)) list[n++] = scratch[i];
                    if (n == 0) continue;
                    lastToSquare = ply > 0 ? moveRecord[ply - 1].to : 0;
                    clearHistory();
                    for (int i = 0; i < n; i++)
                        if (rng.next(2)) history[sideToMove][list[i].from][list[i].to] = (uint16_t)rng.next(2);
                    const int changeAt = rng.next(2) ? (int)rng.next((uint32_t)n) : -1;
                    MoveHeap heap;
                    ReferenceHeap reference;
                    heapBuild(heap, list, n);
                    referenceBuild(reference, list, n);
                    for (int taken = 0;; taken++) {
                        Move got, expected;
                        const bool more = heapNext(heap, got), referenceMore = referenceNext(reference, expected);
                        ASSERT_EQ(more, referenceMore) << fen << " game " << game << " move " << moveNumber;
                        if (!more) break;
                        ASSERT_TRUE(sameMove(got, expected))
                            << fen << " game " << game << " move " << moveNumber << " captures " << captures << " take "
                            << taken << ": got " << describe(got) << ", expected " << describe(expected);
                        if (taken == changeAt) {
                            const Move& m = list[rng.next((uint32_t)n)];
                            addHistory(sideToMove, m.from, m.to, (uint16_t)(1u << rng.next(3)));
                        }
                    }
                }
                makeMove(played);
            }
        }
    }
    clearHistory();
}

std::vector<Move> sixMoves() {
    EXPECT_TRUE(setFen("7k/8/8/8/8/8/8/R6K w - -"));
    return {legalMove("a1a2"), legalMove("a1a3"), legalMove("a1a4"),
            legalMove("a1a5"), legalMove("a1a6"), legalMove("a1a7")};
}

TEST(MoveToFrontCase, BringsTheMoveForwardAndKeepsTheRestInOrder) {
    initEngineForTests();
    const std::vector<Move> original = sixMoves();
    struct Case {
        const char* name;
        int index;  // move of original to bring forward; -1: one not in the list
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"index 3", 3, {3, 0, 1, 2, 4, 5}},
        {"index 0", 0, {0, 1, 2, 3, 4, 5}},
        {"last index", 5, {5, 0, 1, 2, 3, 4}},
        {"not in the list", -1, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Move> list = original;
        Move m = c.index >= 0 ? original[c.index] : legalMove("a1b1");
        MoveToFront(m, list.data(), (int)list.size());
        EXPECT_EQ(positionsOf(list, original), c.expected);
    }
}

TEST(MoveToFrontCase, MatchesAllFiveFieldsAndTheFirstOccurrence) {
    initEngineForTests();
    std::vector<Move> original = sixMoves();
    // Same squares, different kind: not the same move.
    Move lookalike = original[4];
    lookalike.kind = MOVE_DOUBLE_PUSH;
    std::vector<Move> list = original;
    MoveToFront(lookalike, list.data(), 6);
    EXPECT_EQ(positionsOf(list, original), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    Move otherPromotion = original[4];
    otherPromotion.promotion = QUEEN | WHITE;
    MoveToFront(otherPromotion, list.data(), 6);
    EXPECT_EQ(positionsOf(list, original), (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // Only the first n entries take part.
    list = original;
    MoveToFront(original[5], list.data(), 5);
    EXPECT_EQ(positionsOf(list, original), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    MoveToFront(original[0], list.data(), 0);
    EXPECT_EQ(positionsOf(list, original), (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // A move that occurs twice: the first occurrence comes forward.
    list = original;
    list[4] = original[2];
    MoveToFront(original[2], list.data(), 6);
    EXPECT_TRUE(sameMove(list[0], original[2]));
    EXPECT_TRUE(sameMove(list[1], original[0]));
    EXPECT_TRUE(sameMove(list[2], original[1]));
    EXPECT_TRUE(sameMove(list[3], original[3]));
    EXPECT_TRUE(sameMove(list[4], original[2]));
    EXPECT_TRUE(sameMove(list[5], original[5]));
}

struct LineContext {
    const PathNode* first;
};

std::string printed(const PathNode* first) {
    LineContext ctx{first};
    return captureStdout([](void* p) { printLine(static_cast<LineContext*>(p)->first); }, &ctx);
}

// A chain of n records with the texts given (cycled).
std::vector<PathNode> chain(int n, const std::vector<const char*>& texts) {
    std::vector<PathNode> nodes(n);
    for (int i = 0; i < n; i++) {
        memset(&nodes[i], 0, sizeof(PathNode));
        snprintf(nodes[i].text, sizeof nodes[i].text, "%s", texts[i % texts.size()]);
        nodes[i].next = i + 1 < n ? &nodes[i + 1] : nullptr;
    }
    return nodes;
}

// The text padded to its 8 columns.
std::string cell(const char* text) {
    std::string s = text;
    s.resize(8, ' ');
    return s;
}

TEST(PrintLine, LayoutOfLinesOfDifferentLengths) {
    const std::vector<const char*> t = {" e2-e4 ", " e7-e5 ", " g1-f3 ", ". b8-c6", "  0-0  ", " 0-0-0 ", " a7-a8 "};
    const std::string empty(8, ' '), newLine = "\n" + std::string(21, ' ');
    const std::string six = cell(t[0]) + cell(t[1]) + cell(t[2]) + cell(t[3]) + cell(t[4]) + cell(t[5]);
    const std::string nextSix = cell(t[6]) + cell(t[0]) + cell(t[1]) + cell(t[2]) + cell(t[3]) + cell(t[4]);
    EXPECT_EQ(six, " e2-e4   e7-e5   g1-f3  . b8-c6   0-0    0-0-0  ");
    struct Case {
        int records;
        std::string expected;
    };
    const Case cases[] = {
        {1, cell(t[0]) + empty + empty + empty + empty + empty + "1"},
        {2, cell(t[0]) + cell(t[1]) + empty + empty + empty + empty + "2"},
        {5, cell(t[0]) + cell(t[1]) + cell(t[2]) + cell(t[3]) + cell(t[4]) + empty + "5"},
        {6, six + "6"},
        {7, six + newLine + cell(t[6]) + empty + empty + empty + empty + empty + "7"},
        {12, six + newLine + nextSix + "12"},
        {13, six + newLine + nextSix + newLine + cell(t[5]) + empty + empty + empty + empty + empty + "13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("records: " + std::to_string(c.records));
        std::vector<PathNode> nodes = chain(c.records, t);
        EXPECT_EQ(printed(&nodes[0]), c.expected);
    }
    EXPECT_EQ(printed(nullptr), "");
    // A short text still takes its 8 columns.
    std::vector<PathNode> shortText = chain(1, {"e4"});
    EXPECT_EQ(printed(&shortText[0]), "e4      " + std::string(40, ' ') + "1");
}

// A record's text is written when first read, after the board has moved
// on: it must be the text the move had when the record was made, with the
// quiescence marks set and taken off in between applied as on a written
// text (marking drops the promotion letter for good).
TEST(PathText, WrittenLateAsItWouldHaveBeenWrittenAtOnce) {
    initEngineForTests();
    const uint8_t engine = engineColor;
    struct Case {
        const char* fen;
        const char* move;
        uint8_t engine;
        const char* marks;  // 'm' mark, 'u' unmark, in order
    };
    const Case cases[] = {
        {"r3k2r/pPpp1ppp/8/4p3/4P3/8/PPPP1PPP/R3K2R w KQkq -", "e1g1", WHITE, ""},
        {"r3k2r/pPpp1ppp/8/4p3/4P3/8/PPPP1PPP/R3K2R w KQkq -", "e1c1", BLACK, "m"},
        {"r3k2r/pPpp1ppp/8/4p3/4P3/8/PPPP1PPP/R3K2R b KQkq -", "e8g8", WHITE, "mu"},
        {"r3k2r/pPpp1ppp/8/4p3/4P3/8/PPPP1PPP/R3K2R w KQkq -", "b7a8q", WHITE, "m"},
        {"r3k2r/pPpp1ppp/8/4p3/4P3/8/PPPP1PPP/R3K2R w KQkq -", "b7b8n", BLACK, "mu"},
        {"r3k2r/pPpp1ppp/8/4p3/4P3/8/PPPP1PPP/R3K2R w KQkq -", "b7b8n", BLACK, "mumm"},
        {"r3k2r/pPpp1ppp/8/4p3/4P3/8/PPPP1PPP/R3K2R w KQkq -", "b7a8q", WHITE, "uumuu"},
        {"4k3/8/8/3q4/5N2/8/B7/4K3 w - -", "f4d5", WHITE, ""},
        {"4k3/8/8/3q4/5N2/8/B7/4K3 w - -", "a2d5", BLACK, "um"},
        {"3qk3/8/8/4p3/3N4/8/8/4K3 b - -", "d8d4", BLACK, "mmu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move + " " + c.marks);
        ASSERT_TRUE(setFen(c.fen));
        engineColor = c.engine;
        const Move m = legalMove(c.move);
        // The eager way: the text written now, the marks applied to it.
        char eager[8];
        formatMove(m, eager);
        for (const char* k = c.marks; *k; k++) {
            if (*k == 'm' && eager[0] != '.') {
                memmove(eager + 1, eager, 6);
                eager[0] = '.';
                eager[7] = 0;
            } else if (*k == 'u' && eager[0] == '.') {
                memmove(eager, eager + 1, 6);
                eager[6] = ' ';
                eager[7] = 0;
            }
        }
        PathNode* node = newPathNode();
        setPathMove(node, m);
        for (const char* k = c.marks; *k; k++) (*k == 'm' ? markQuiescenceHead : unmarkQuiescenceHead)(node);
        // The board, the side to move and the engine's colour move on.
        makeMove(m);
        engineColor = (uint8_t)(c.engine ^ 1);
        Move scratch[MOVE_SCRATCH_SIZE];
        if (generateLegalMovesInto(scratch) > 0) makeMove(scratch[0]);
        const Piece onFrom = board[m.from];
        const uint8_t side = sideToMove;
        EXPECT_EQ(std::string(pathText(node)), std::string(eager));
        EXPECT_TRUE(sameMove(node->move, m));
        // Reading it put nothing out of place, and a second read agrees.
        EXPECT_EQ(board[m.from], onFrom);
        EXPECT_EQ(sideToMove, side);
        EXPECT_EQ(engineColor, (uint8_t)(c.engine ^ 1));
        EXPECT_EQ(std::string(pathText(node)), std::string(eager));
        // Marks on a written text work on the text itself.
        markQuiescenceHead(node);
        EXPECT_EQ(pathText(node)[0], '.');
        freePathChain(node);
    }
    engineColor = engine;
}

}  // namespace
