// unmakeMove restores the sums makeMove saved before an ordinary move
// (neither castling, en passant nor promotion) instead of working them out
// from the board and the tables. Checked here: what it restores is what the
// working out gives, in perft trees (also ones whose moves leave the lists
// behind and meet empty squares), and after code that changes the sums or
// the piece values between a move and its taking back.
#include <gtest/gtest.h>

#include <string>

#include "eval/evaluation.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/position.h"
#include "test_position.h"

namespace {

int16_t pstOf(Piece p, Square s) {
    const int16_t* t = GetEvalTable(p);  // reports a code without a type bit
    return t ? t[s] : 0;
}

struct Sums {
    int16_t pst[2];
    int32_t material[2];
};

bool operator==(const Sums& a, const Sums& b) {
    return a.pst[0] == b.pst[0] && a.pst[1] == b.pst[1] && a.material[0] == b.material[0] &&
           a.material[1] == b.material[1];
}

Sums currentSums() { return {{pstSum[0], pstSum[1]}, {material[0], material[1]}}; }

// The sums after taking back the ordinary move of the last ply, worked out
// from the sums now and the board: the piece on the to square goes back to
// the from square, a victim comes back with its penalty.
Sums workedOutUnmake(const Move& m) {
    const uint8_t o = sideToMove, c = o ^ 1;
    const Piece mover = board[m.to];
    Sums s = currentSums();
    s.pst[c] = (int16_t)(s.pst[c] + pstOf(mover, m.from) - pstOf(mover, m.to));
    if (m.kind & MOVE_CAPTURE) {
        s.material[o] += pieceValue[m.captured & 127];
        s.pst[o] = (int16_t)(s.pst[o] + pstOf(m.captured, m.to) + CAPTURE_PST_PENALTY);
    }
    return s;
}

bool ordinary(const Move& m) {
    return !(m.kind & (MOVE_SHORT_CASTLE | MOVE_LONG_CASTLE | MOVE_EN_PASSANT | MOVE_PROMOTION)) && m.from != m.to;
}

struct SumsWalk {
    int depth;
    long checked;
    int failures;
};

void walkSums(int depth, SumsWalk& w) {
    Move moves[MOVE_SCRATCH_SIZE];
    const uint8_t n = generateLegalMovesInto(moves);
    for (int i = 0; i < n; i++) {
        makeMove(moves[i]);
        if (depth > 1) walkSums(depth - 1, w);
        const Move m = moveRecord[ply - 1];
        if (ordinary(m)) {
            const Sums expected = workedOutUnmake(m);
            unmakeMove();
            w.checked++;
            if (!(currentSums() == expected) && w.failures++ < 5)
                ADD_FAILURE() << "sums after taking back the move from " << m.from << " to " << m.to << " at ply "
                              << ply << " are not the worked-out ones";
        } else {
            unmakeMove();
        }
    }
}

}  // namespace

TEST(MakeMoveSums, RestoredSumsAreTheWorkedOutOnesThroughoutPerftTrees) {
    struct WalkCase {
        const char* name;
        const char* fen;
        int depth;
        bool rightsWithoutRooks;
    };
    const WalkCase cases[] = {
        {"Kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, false},
        {"promotions both ways", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 3, false},
        {"en passant set at the root", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 3, false},
        {"position 4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, false},
        {"rights without rooks in the corners", "r3k2r/8/8/8/8/8/8/1R2K1R1 w KQkq - 0 1", 4, true},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        initEngineForTests();
        ASSERT_TRUE(setFen(c.fen));
        // Past the FEN reader, which drops rights without their rooks: the
        // castlings then leave the lists behind and later moves start from
        // squares the lists wrongly hold.
        if (c.rightsWithoutRooks) castleRights[0] = WS | WL | BS | BL;
        const Sums root = currentSums();
        SumsWalk w{c.depth, 0, 0};
        captureStdout([](void* p) { walkSums(((SumsWalk*)p)->depth, *(SumsWalk*)p); }, &w);
        EXPECT_GT(w.checked, 1000);
        EXPECT_EQ(w.failures, 0);
        EXPECT_EQ(ply, 0);
        if (c.rightsWithoutRooks) {
            EXPECT_EQ(listsMayDisagree, 1) << "the walk never left the lists behind";
        } else {
            EXPECT_TRUE(currentSums() == root);
        }
    }
    initEngineForTests();
}

namespace {

Move findMove(const char* from, const char* to) {
    Move moves[MOVE_SCRATCH_SIZE];
    const uint8_t n = generateLegalMovesInto(moves);
    for (int i = 0; i < n; i++)
        if (moves[i].from == sq(from) && moves[i].to == sq(to)) return moves[i];
    ADD_FAILURE() << "no move " << from << "-" << to;
    return Move{};
}

}  // namespace

// Sums worked out again (as a search does at its root) or new piece values
// between the moves and their taking back: the moves before that ply take
// back what the board and the tables give now, not what was saved.
TEST(MakeMoveSums, ChangesBetweenMoveAndTakingBackAreFollowed) {
    initEngineForTests();
    ASSERT_TRUE(setFen("4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1"));
    // The set-up leaves the sums of the empty board; these are the pieces'.
    captureStdout([](void*) { computePstSums(); }, nullptr);
    const Sums root = currentSums();
    const Move capture = findMove("e4", "d5");
    makeMove(capture);
    const Move quiet = findMove("e8", "e7");
    makeMove(quiet);

    // Worked out from the lists, the sums lose the capture's penalty.
    captureStdout([](void*) { computePstSums(); }, nullptr);
    Sums expected = workedOutUnmake(quiet);
    unmakeMove();
    EXPECT_TRUE(currentSums() == expected);
    expected = workedOutUnmake(capture);
    unmakeMove();
    EXPECT_TRUE(currentSums() == expected);
    EXPECT_EQ(pstSum[BLACK], root.pst[BLACK] + CAPTURE_PST_PENALTY);
    EXPECT_EQ(pstSum[WHITE], root.pst[WHITE]);

    // New piece values: the knight comes back with its new value.
    ASSERT_TRUE(setFen("4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1"));
    const int32_t blackBefore = material[BLACK];
    const int16_t knightBefore = pieceValue[KNIGHT | BLACK];
    makeMove(findMove("e4", "d5"));
    makeMove(findMove("e8", "e7"));
    baseValues[1] += 20;
    buildPieceValues();
    unmakeMove();
    unmakeMove();
    EXPECT_EQ(pieceValue[KNIGHT | BLACK], knightBefore + 20);
    EXPECT_EQ(material[BLACK], blackBefore + 20);
    baseValues[1] -= 20;
    buildPieceValues();
    initEngineForTests();
}
