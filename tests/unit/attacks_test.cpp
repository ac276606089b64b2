// Check and pin analysis, the en-passant rank test and the existence tests
// the leaf node relies on to tell mate and stalemate from a quiet position.

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "position/attacks.h"
#include "position/movegen.h"
#include "position/position.h"
#include "test_position.h"

namespace {

// The tests share the engine's globals (board, checkCount, checkers, pinDir), so the order within
// a row matters: setFen places the pieces, analyseChecksAndPins derives checks and pins from them,
// and only then are the results read or the existence tests asked.
class Analysis : public ::testing::Test {
protected:
    void SetUp() override { initEngineForTests(); }
};

// Expected contents of the two checker slots. A direction is the step from the king toward a
// sliding checker, with 16 one rank up and 1 one file to the right. Knights, pawns and unused
// slots have direction 0.
struct CheckerCase {
    const char* name;
    const char* fen;
    int count;
    const char* square0;  // nullptr: no entry expected
    int16_t direction0;
    const char* square1;
    int16_t direction1;
};

// Rows follow each other on purpose: a row with fewer checkers after one
// with sliding checkers shows that every analysis clears both directions.
TEST_F(Analysis, CheckersAreFoundRaysFirstThenKnightsThenPawns) {
    // Slot order follows the scan. From e1, the bishop on h4 (17) comes before the rook on e8
    // (16), and that rook before the bishop on a5 (15). With three checkers the two rays fill both
    // slots, so the knight on d3 shows only in the count.
    const CheckerCase cases[] = {
        {"rook and knight (discovered check)", "4r2k/8/8/8/8/3n4/8/4K3 w - - 0 1", 2, "e8", 16, "d3", 0},
        {"knight and pawn", "7k/8/5n2/3p4/4K3/8/8/8 w - - 0 1", 2, "f6", 0, "d5", 0},
        {"bishop before rook in the same direction index", "4r2k/8/8/8/7b/8/8/4K3 w - - 0 1", 2, "h4", 17, "e8", 16},
        {"single pawn", "7k/8/8/8/8/8/3p4/4K3 w - - 0 1", 1, "d2", 0, nullptr, 0},
        {"rook (direction 0) before bishop (direction 1)", "4r2k/8/8/b7/8/8/8/4K3 w - - 0 1", 2, "e8", 16, "a5", 15},
        {"blocked by an own piece", "4r2k/8/8/8/8/8/4N3/4K3 w - - 0 1", 0, nullptr, 0, nullptr, 0},
        {"queen below the black king", "4k3/8/8/8/8/8/8/K3Q3 b - - 0 1", 1, "e1", -16, nullptr, 0},
        {"queen on the long diagonal", "4k3/8/8/8/Q7/8/8/K7 b - - 0 1", 1, "a4", -17, nullptr, 0},
        {"adjacent rook", "7k/8/8/8/8/8/4r3/4K3 w - - 0 1", 1, "e2", 16, nullptr, 0},
        {"three checkers: two stored, all counted", "4r2k/8/8/8/7b/3n4/8/4K3 w - - 0 1", 3, "h4", 17, "e8", 16},
        {"knight alone", "7k/8/8/8/8/3n4/8/4K3 w - - 0 1", 1, "d3", 0, nullptr, 0},
        {"no check", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, nullptr, 0, nullptr, 0},
    };
    for (const CheckerCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setFen(c.fen));
        analyseChecksAndPins();
        EXPECT_EQ(checkCount, c.count);
        // A square is compared only where the row expects an entry. The directions further down
        // are compared in every row, so an unused slot must hold 0.
        if (c.square0) {
            EXPECT_EQ(checkers[0].square, sq(c.square0));
        }
        if (c.square1) {
            EXPECT_EQ(checkers[1].square, sq(c.square1));
        }
        EXPECT_EQ(checkers[0].direction, c.direction0);
        EXPECT_EQ(checkers[1].direction, c.direction1);
        // A second route to the same answer: the attack test on the king's square, asked for the
        // opponent (sideToMove ^ 1), must say yes exactly when at least one checker was counted.
        EXPECT_EQ(isSquareAttacked(kingSquare[sideToMove], sideToMove ^ 1), c.count > 0);
    }
}

TEST_F(Analysis, MoreThanTwoCheckersEndTheEngine) {
    ASSERT_TRUE(setFen("4r2k/8/8/8/7b/3n4/8/4K3 w - - 0 1"));
    // EXPECT_EXIT runs the block in a child process, so the engine's exit does not end the test
    // program. It matches the message against the child's standard error, which is why descriptor
    // 1 is pointed there first.
    EXPECT_EXIT(
        {
            dup2(2, 1);  // the message goes to standard output
            Move scratch[MOVE_SCRATCH_SIZE];
            generateLegalMovesInto(scratch);
        },
        ::testing::ExitedWithCode(1), "ERROR: 3 times in check");
}

// pinDir is the expected entry for the named square, 0 when the piece there is not pinned.
// checkCount is compared too, because a pin and a check can occur together.
struct PinCase {
    const char* name;
    const char* fen;
    const char* square;
    int16_t pinDir;
    int checkCount;
};

// A row that expects 0 on a square that the row before had pinned also
// shows that stale entries of the side to move are cleared.
TEST_F(Analysis, PinDirectionIsTheStepFromTheKingTowardThePinnedPiece) {
    // With the king on e1, a knight on e2 before a rook on e8 gives 16, a rook on c1 before a
    // queen on a1 gives -1. The pinner must be able to move along that line, and exactly one piece
    // may stand between it and the king, so with two own pieces neither is pinned.
    const PinCase cases[] = {
        {"knight before a rook", "4r2k/8/8/8/8/8/4N3/4K3 w - - 0 1", "e2", 16, 0},
        {"bishop before a rook", "4r2k/8/8/8/8/8/4B3/4K3 w - - 0 1", "e2", 16, 0},
        {"bishop behind is no pinner on a file", "4b2k/8/8/8/8/8/4B3/4K3 w - - 0 1", "e2", 0, 0},
        {"pawn on a diagonal", "7k/8/8/8/7b/8/5P2/4K3 w - - 0 1", "f2", 17, 0},
        {"rook on the rank, westward", "7k/8/8/8/8/8/8/q1R1K3 w - - 0 1", "c1", -1, 0},
        {"two own pieces: first", "4r2k/8/8/8/8/4B3/4N3/4K3 w - - 0 1", "e2", 0, 0},
        {"two own pieces: second", "4r2k/8/8/8/8/4B3/4N3/4K3 w - - 0 1", "e3", 0, 0},
        {"enemy piece in between", "4r2k/8/8/8/4n3/8/4N3/4K3 w - - 0 1", "e2", 0, 0},
        {"black knight, south-west", "4k3/3n4/8/8/B7/8/8/K7 b - - 0 1", "d7", -17, 0},
        {"pinned and in check", "4r2k/8/8/8/8/3n4/4N3/4K3 w - - 0 1", "e2", 16, 1},
    };
    for (const PinCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setFen(c.fen));
        analyseChecksAndPins();
        EXPECT_EQ(pinDir[sq(c.square)], c.pinDir);
        EXPECT_EQ(checkCount, c.checkCount);
    }
}

// One row for the three existence tests below. square names the pawn to ask about; it is nullptr
// where the tested function looks at all pawns or at the king.
struct ExistenceCase {
    const char* name;
    const char* fen;
    const char* square;
    bool expected;
};

TEST_F(Analysis, PawnHasLegalMove) {
    // In the en-passant rows the knight on e6 blocks the push, leaving only e5xd6. That capture
    // takes both pawns off the fifth rank, so the rook on h5 reaches a king on a5 but not one on
    // a4. Two pawns stand between rook and king, so the ordinary pin rule does not cover this
    // case.
    const ExistenceCase cases[] = {
        {"blocked", "k7/8/8/4p3/4P3/8/8/K7 w - - 0 1", "e4", false},
        {"blocked, can capture", "k7/8/8/3pp3/4P3/8/8/K7 w - - 0 1", "e4", true},
        {"pinned on the file, steps", "k3r3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2", true},
        {"pinned on the file by the blocker, capture off the line", "k7/8/8/8/8/3br3/4P3/4K3 w - - 0 1", "e2", false},
        {"pinned on a diagonal, takes the pinner", "k7/8/8/8/8/4n1b1/5P2/4K3 w - - 0 1", "f2", true},
        {"pinned on a diagonal, capture off the line", "k7/8/8/8/1b6/4n3/3P4/4K3 w - - 0 1", "d2", false},
        {"only en passant, exposing the king", "k7/8/4n3/K2pP2r/8/8/8/8 w - d6 0 1", "e5", false},
        {"only en passant, safe", "k7/8/4n3/3pP2r/K7/8/8/8 w - d6 0 1", "e5", true},
        {"black, blocked", "k7/8/8/8/4p3/4P3/8/K7 b - - 0 1", "e4", false},
        {"black, can capture", "k7/8/8/8/4p3/3NP3/8/K7 b - - 0 1", "e4", true},
        {"seventh rank, blocked", "k1n5/2P5/8/8/8/8/8/K7 w - - 0 1", "c7", false},
        {"seventh rank, capture-promotion", "krn5/2P5/8/8/8/8/8/K7 w - - 0 1", "c7", true},
    };
    for (const ExistenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setFen(c.fen));
        analyseChecksAndPins();
        // No row may start in check, so the answer depends only on blocking, captures, pins and en
        // passant.
        ASSERT_EQ(checkCount, 0);
        // Read before the call, so the comparison afterwards shows that the question left the pawn
        // on its square.
        const Piece before = board[sq(c.square)];
        EXPECT_EQ(pawnHasLegalMove(sq(c.square)), c.expected);
        EXPECT_EQ(board[sq(c.square)], before);
    }
}

TEST_F(Analysis, PawnCanCaptureChecker) {
    // En passant removes a checker that is not on the target square: the pawn on d5 checks the
    // king on e4, and e5xd6 takes it from d5. A capture still fails when the pawn is pinned, as on
    // e2 before a rook on e8, where taking on d3 would leave the file.
    const ExistenceCase cases[] = {
        {"knight taken by a pawn", "k7/8/8/8/8/3n4/2P5/4K3 w - - 0 1", nullptr, true},
        {"only pawn pinned on the file", "k3r3/8/8/8/8/3n4/4P3/4K3 w - - 0 1", nullptr, false},
        {"no pawn near", "7k/8/8/8/8/3n4/8/4K3 w - - 0 1", nullptr, false},
        {"checking pawn taken en passant", "7k/8/8/3pP3/4K3/8/8/8 w - d6 0 1", nullptr, true},
        {"same without the en-passant square", "7k/8/8/3pP3/4K3/8/8/8 w - - 0 1", nullptr, false},
        {"en passant by a pawn pinned on the file", "4r2k/8/8/3pP3/4K3/8/8/8 w - d6 0 1", nullptr, false},
        {"capture-promotion of the checker", "3r3k/4P3/8/8/8/8/8/3K4 w - - 0 1", nullptr, true},
        {"black pawn takes a knight", "4k3/6p1/5N2/8/8/8/8/K7 b - - 0 1", nullptr, true},
        {"black takes the checking pawn en passant", "8/8/8/5k2/3pP3/8/8/K7 b - e3 0 1", nullptr, true},
    };
    for (const ExistenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setFen(c.fen));
        analyseChecksAndPins();
        // Exactly one checker is required, since a single pawn capture cannot remove two.
        ASSERT_EQ(checkCount, 1);
        EXPECT_EQ(pawnCanCaptureChecker(), c.expected);
    }
}

TEST_F(Analysis, KingHasLegalMove) {
    // With the king on e4, the rooks on d8 and f8 cover the neighbouring files and the one on e8
    // gives check. If the king still counted as a blocker, e3 would wrongly look free. A checker
    // next to the king may be taken only when nothing defends it: the queen on h2 is lost without
    // the rook on h8.
    const ExistenceCase cases[] = {
        {"free king", "k7/8/8/8/8/8/8/K7 w - - 0 1", nullptr, true},
        {"stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", nullptr, false},
        {"boxed in by own pieces", "k7/8/8/8/8/8/PP6/KB6 w - - 0 1", nullptr, false},
        // e3 is shielded from the rook only by the king itself.
        {"the square behind the king on the checking line", "3rrr1k/8/8/8/4K3/8/8/8 w - - 0 1", nullptr, false},
        {"capture behind the king on the checking line", "3rrr1k/8/8/8/4K3/4n3/8/8 w - - 0 1", nullptr, false},
        {"defended checker", "k6r/8/8/8/8/8/7q/7K w - - 0 1", nullptr, false},
        {"undefended checker", "k7/8/8/8/8/8/7q/7K w - - 0 1", nullptr, true},
        {"double check, one way out", "k7/7b/8/8/4K3/8/3n4/7Q w - - 0 1", nullptr, true},
        {"black king mated on the back rank", "4R2k/6pp/8/8/8/8/8/6K1 b - - 0 1", nullptr, false},
        {"long castling with b1 attacked", "4k3/8/8/8/4b3/8/8/R3K3 w Q - 0 1", nullptr, true},
    };
    for (const ExistenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setFen(c.fen));
        analyseChecksAndPins();
        const Square k = kingSquare[sideToMove];
        EXPECT_EQ(kingHasLegalMove(k), c.expected);
        // The board code of the king is its kind combined with its side. It must be back on its
        // square here, because the generator below works on the same board.
        EXPECT_EQ(board[k], KING | sideToMove) << "the king is put back";
        // The generator must agree.
        Move scratch[MOVE_SCRATCH_SIZE];
        // The return value is the number of legal moves, and only that many entries of scratch are
        // read.
        const uint8_t n = generateLegalMovesInto(scratch);
        bool kingMoves = false;
        // One move starting on the king's square is enough, whether a step, a capture or castling,
        // because kingHasLegalMove answers only whether such a move exists.
        for (int i = 0; i < n; i++) kingMoves |= scratch[i].from == k;
        EXPECT_EQ(kingMoves, c.expected);
    }
}

}  // namespace
