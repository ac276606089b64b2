// Legal move generation: perft against the published counts, the fixed
// generation order, the direction tables it walks, and the list handling of
// the allocating generator.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "position/attacks.h"
#include "position/directions.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movelist.h"
#include "position/position.h"
#include "test_position.h"

namespace {

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const KIWIPETE_FEN = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// Files and ranks run from 1 to 8, so file 5 and rank 4 give 'a' + 4 and '0' + 4, "e4". A square
// outside that range comes out as "#" and its number, which keeps a failure message readable when
// a move list holds a wrong square.
std::string squareName(Square s) {
    if (fileOf(s) < 1 || fileOf(s) > 8 || rankOf(s) < 1 || rankOf(s) > 8) return "#" + std::to_string(s);
    return std::string(1, (char)('a' + fileOf(s) - 1)) + std::string(1, (char)('0' + rankOf(s)));
}

// Coordinate text with the promotion letter, e.g. "e7e8q".
std::string moveName(const Move& m) {
    std::string text = squareName(m.from) + squareName(m.to);
    // The mask drops the colour bit, so white and black promotions get the same lower-case letter.
    // A move without a promotion falls to the default and stays at four characters.
    switch (m.promotion & TYPE_MASK) {
        case QUEEN: text += 'q'; break;
        case KNIGHT: text += 'n'; break;
        case ROOK: text += 'r'; break;
        case BISHOP: text += 'b'; break;
        default: break;
    }
    return text;
}

// Needs a position set beforehand. The moves are copied out of the stack array into a vector, in
// generation order, so tests can keep them after the next generator call.
std::vector<Move> legalMoves() {
    Move scratch[MOVE_SCRATCH_SIZE];
    // The count fits a uint8_t: the largest list expected here is 218 moves, below the limit of
    // 255.
    const uint8_t n = generateLegalMovesInto(scratch);
    return std::vector<Move>(scratch, scratch + n);
}

// Keeps the order of the moves, so comparing two results checks the generation order as well as
// the set of moves.
std::vector<std::string> names(const std::vector<Move>& moves) {
    std::vector<std::string> out;
    for (const Move& m : moves) out.push_back(moveName(m));
    return out;
}

std::vector<std::string> legalMoveNames() { return names(legalMoves()); }

// The moves of one square, in generation order.
std::vector<std::string> movesFrom(const char* square) {
    std::vector<std::string> out;
    // The vector returned by legalMoves() lives until the loop ends. The full list is generated
    // and then filtered, so the moves of one piece keep their relative order.
    for (const Move& m : legalMoves())
        if (m.from == sq(square)) out.push_back(moveName(m));
    return out;
}

// Counts the leaves below the current position and leaves that position as it found it, since each
// makeMove() is paired with an unmakeMove(). The depth must be at least 1: starting from 0 the
// recursion would step past the stopping test.
uint64_t perft(int depth) {
    // Each recursion level has its own array, because the caller is still walking its list while
    // deeper levels generate theirs.
    Move moves[MOVE_SCRATCH_SIZE];
    const uint8_t n = generateLegalMovesInto(moves);
    // At the last ply the list length already is the number of leaves, so those moves are not
    // made. At depth 2 from the start position, 20 first moves each return 20, which gives 400.
    if (depth == 1) return n;
    uint64_t total = 0;
    for (int i = 0; i < n; i++) {
        makeMove(moves[i]);
        total += perft(depth - 1);
        unmakeMove();
    }
    return total;
}

// The set-up runs before each test, and the direction table test relies on it alone: it reads the
// tables without setting a position.
class MoveGen : public ::testing::Test {
protected:
    void SetUp() override { initEngineForTests(); }
};

// ---------------------------------------------------------------------------
// Perft of the usual test positions: together they reach en-passant pins,
// promotions with and without capture, castling through and out of check,
// discovered and double checks.

struct PerftCase {
    const char* name;
    const char* fen;
    int depth;
    // Zero means that no count is known. CountingGeneratorAgreesWithTheListEverywhereInPerftTrees
    // also takes zero as the sign to force the castling rights.
    uint64_t leaves;
};

TEST_F(MoveGen, PerftOfTheStandardPositionsMatchesThePublishedCounts) {
    // Position 4 appears twice, the second time with colours swapped and the board flipped. Both
    // must reach 422333, so a rule that works for one colour alone shows up as a difference
    // between the two.
    const PerftCase cases[] = {
        {"start position", START_FEN, 5, 4865609},
        {"Kiwipete", KIWIPETE_FEN, 4, 4085603},
        {"position 3 (en-passant pins on the rank)", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5, 674624},
        {"position 4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333},
        {"position 4 mirrored", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 4, 422333},
        {"position 5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4, 2103487},
        {"position 6", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 4, 3894594},
    };
    for (const PerftCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setFen(c.fen));
        EXPECT_EQ(perft(c.depth), c.leaves);
        // A ply other than zero would mean that makes and unmakes did not balance, which would
        // also make the leaf count meaningless.
        EXPECT_EQ(ply, 0);
    }
}

TEST_F(MoveGen, PerftAtShallowDepthsOfTheStartPosition) {
    // Entry depth - 1 belongs to a depth, so 8902 is the count for depth 3. These small trees help
    // to locate an error that the deep counts merely reveal.
    const uint64_t expected[] = {20, 400, 8902, 197281};
    ASSERT_TRUE(setFen(START_FEN));
    for (int depth = 1; depth <= 4; depth++) EXPECT_EQ(perft(depth), expected[depth - 1]) << "depth " << depth;
}

// The counting generator that perft uses for its last ply must give the
// length of the list at every node: in and out of check, with pins,
// promotions, en passant and castling. Both runs also leave the same check
// analysis behind. It counts from the bit sets, except after a move the
// piece lists could not follow (castling rights without the rook in its
// corner): then it walks the lists as the list generator does.
struct CountWalk {
    // Counts the positions visited, including those at the last ply, while leaves adds up the list
    // lengths found there. The mismatches keep counting after the messages have stopped.
    uint64_t nodes;
    uint64_t leaves;
    int mismatches;
};

void walkCounts(int depth, CountWalk& w) {
    // The counting generator goes first and its checkCount is saved at once, because the list
    // generator that follows leaves its own value in the same global.
    const uint8_t counted = countLegalMoves();
    const uint8_t countedChecks = checkCount;
    Move moves[MOVE_SCRATCH_SIZE];
    const uint8_t n = generateLegalMovesInto(moves);
    w.nodes++;
    // The increment is reached only on a disagreement, and the message is printed for the first
    // five of them, so a broken generator does not flood the log. The int casts matter: a uint8_t
    // would be streamed as a character.
    if ((counted != n || countedChecks != checkCount) && w.mismatches++ < 5)
        ADD_FAILURE() << "counted " << int(counted) << " moves (" << int(countedChecks) << " checks), listed " << int(n)
                      << " (" << int(checkCount) << ") at ply " << ply;
    if (depth == 1) {
        // The leaves lie one ply below this node, so the total for a given depth is comparable
        // with perft(): depth 4 from the start position must give 197281.
        w.leaves += n;
        return;
    }
    for (int i = 0; i < n; i++) {
        makeMove(moves[i]);
        walkCounts(depth - 1, w);
        unmakeMove();
    }
}

TEST_F(MoveGen, CountingGeneratorAgreesWithTheListEverywhereInPerftTrees) {
    const PerftCase cases[] = {
        {"start position", START_FEN, 4, 197281},
        {"Kiwipete", KIWIPETE_FEN, 3, 97862},
        {"position 3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5, 674624},
        {"position 4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333},
        {"position 5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379},
        {"promotions both ways", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 4, 182838},
        {"rights without rooks in the corners", "r3k2r/8/8/8/8/8/8/1R2K1R1 w KQkq - 0 1", 4, 0},
    };
    for (const PerftCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setFen(c.fen));
        // The FEN reader drops rights without their rooks; set them past it,
        // as only a corrupt position could have them.
        if (!c.leaves) castleRights[0] = WS | WL | BS | BL;
        // Moves from squares the lists wrongly hold report the empty square.
        struct Walk {
            // CountWalk has no default values, so the empty braces in the initialiser are what
            // sets its three counters to zero before the walk.
            CountWalk w;
            int depth;
        } walk{{}, c.depth};
        // The lambda captures nothing and gets its state through the void pointer, which is why
        // depth and counters are bundled in one struct. The results are read from that struct
        // after the walk has returned.
        captureStdout([](void* p) { walkCounts(((Walk*)p)->depth, ((Walk*)p)->w); }, &walk);
        const CountWalk& w = walk.w;
        // Without a known leaf count the case has to prove something else: that the walk really
        // made a move which the piece lists could not follow. Otherwise the agreement would say
        // nothing about the path that counts from the lists.
        if (c.leaves)
            EXPECT_EQ(w.leaves, c.leaves);
        else
            EXPECT_EQ(listsMayDisagree, 1) << "the walk never left the lists behind";
        // More than one node shows that the walk went below the root, so zero mismatches cannot
        // come from a tree that was never entered.
        EXPECT_GT(w.nodes, 1u);
        EXPECT_EQ(w.mismatches, 0);
        EXPECT_EQ(ply, 0);
    }
}

// ---------------------------------------------------------------------------
// Direction tables: nothing off the board, every ray ends in a 0, and the
// first slots are the king's neighbours, on every square.

TEST_F(MoveGen, DirectionTablesAreEmptyOffTheBoardAndEveryRayEndsInZero) {
    // The loop covers the whole table, including the indices that are not playing squares, since
    // the off-board entries are part of what is checked.
    for (int s = 0; s < SQUARE_TABLE_SIZE; s++) {
        const bool playing = fileOf(s) >= 1 && fileOf(s) <= 8 && rankOf(s) >= 1 && rankOf(s) <= 8;
        SCOPED_TRACE("square " + std::to_string(s));
        // Collects the filled slots of the knight, ray and pawn tables in one sum. For an
        // off-board square a sum of zero proves that they are all empty.
        int nonZero = 0;
        for (int k = 0; k < 8; k++) nonZero += knightTargets[s][k] != 0;
        for (int d = 0; d < 4; d++) {
            for (int i = 0; i < 13; i++) nonZero += diagonalRays[s][d][i] != 0;
            for (int i = 0; i < 14; i++) nonZero += orthogonalRays[s][d][i] != 0;
            if (playing) {
                // A ray holds at most seven squares, so the scanners always meet a 0.
                EXPECT_EQ(diagonalRays[s][d][7], 0);
                // From a1 up the file, a2 to a8 fill slots 0 to 6, so slot 7 is the first that has
                // to be zero even for the longest ray.
                EXPECT_EQ(orthogonalRays[s][d][7], 0);
            }
        }
        for (int c = 0; c < 2; c++)
            for (int k = 0; k < 2; k++) nonZero += (pawnCaptureTargets[c][s][k] != 0) + (pawnPushTargets[c][s][k] != 0);
        if (!playing) {
            EXPECT_EQ(nonZero, 0);
        } else {
            // The first slots of the eight rays are the king's neighbours.
            int neighbours = 0;
            for (int d = 0; d < 4; d++) neighbours += (diagonalRays[s][d][0] != 0) + (orthogonalRays[s][d][0] != 0);
            const bool edgeFile = fileOf(s) == 1 || fileOf(s) == 8, edgeRank = rankOf(s) == 1 || rankOf(s) == 8;
            // The corner is tested first because it also satisfies the edge test. On a1 the
            // neighbours are a2, b1 and b2, so 3; on a4 there are 5, and on d4 all 8.
            EXPECT_EQ(neighbours, edgeFile && edgeRank ? 3 : edgeFile || edgeRank ? 5 : 8);
        }
    }
}

// ---------------------------------------------------------------------------
// Generation order.

TEST_F(MoveGen, InitialPositionGivesTheTwentyMovesInListOrder) {
    // The list order of the real initial position (knights first), not FEN order.
    FILE* saved = stdout;
    // Anything resetPosition() writes through stdout goes to the null device. The real stream is
    // kept in saved so that the test output continues afterwards.
    stdout = fopen("/dev/null", "w");
    resetPosition();
    // The close must come before stdout is restored. In the opposite order it would close the real
    // stream and lose the output of the tests that follow.
    fclose(stdout);
    stdout = saved;
    setInitialPosition();
    const std::vector<Move> moves = legalMoves();
    const std::vector<std::string> expected = {
        "b1c3", "b1a3", "g1h3", "g1f3", "a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4",
        "d2d3", "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4",
    };
    EXPECT_EQ(names(moves), expected);
    // The first four moves are the knights'. From there each pawn gives a single step and then a
    // double step: "a2a3" at index 4 has offset 0 and kind 0, "a2a4" at index 5 has offset 1 and
    // must be a double push.
    for (size_t i = 4; i < moves.size(); i++)
        EXPECT_EQ(moves[i].kind, (i - 4) % 2 == 0 ? 0 : MOVE_DOUBLE_PUSH) << moveName(moves[i]);
}

struct OrderCase {
    const char* name;
    const char* fen;
    const char* square;  // only the moves of this piece; nullptr: all moves
    // The complete sequence, compared element by element. An empty list states that there must be
    // no move at all.
    std::vector<std::string> expected;
};

// A FEN that cannot be read ends this helper alone, because the assertion returns from the
// function it stands in. The caller's loop goes on to the next case.
void expectOrder(const OrderCase& c) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(setFen(c.fen));
    EXPECT_EQ(c.square ? movesFrom(c.square) : legalMoveNames(), c.expected);
}

TEST_F(MoveGen, PawnMovesComeInTheFixedOrder) {
    // Ranks are 16 apart and files 1 apart, so from e7 an offset of +17 reaches f8 and +15 reaches
    // d8. For black on d2, -15 reaches e1 and -17 reaches c1. Both colours therefore try the
    // capture towards the h-file first.
    const OrderCase cases[] = {
        {"white promotions: quiet, then +17, then +15",
         "3r1n2/4P3/7k/8/8/8/8/K7 w - - 0 1",
         "e7",
         {"e7e8q", "e7e8n", "e7e8r", "e7e8b", "e7f8q", "e7f8n", "e7f8r", "e7f8b", "e7d8q", "e7d8n", "e7d8r", "e7d8b"}},
        {"black promotions: quiet, then -15, then -17",
         "k7/8/8/8/8/8/3p4/2R1N2K b - - 0 1",
         "d2",
         {"d2d1q", "d2d1n", "d2d1r", "d2d1b", "d2e1q", "d2e1n", "d2e1r", "d2e1b", "d2c1q", "d2c1n", "d2c1r", "d2c1b"}},
        {"step, double step, captures", "k7/8/8/8/8/3n1b2/4P3/K7 w - - 0 1", "e2", {"e2e3", "e2e4", "e2f3", "e2d3"}},
        {"blocked double step", "k7/8/8/8/4n3/8/4P3/K7 w - - 0 1", "e2", {"e2e3"}},
        {"pinned on the file: steps, no captures", "k3r3/8/8/8/8/3b1b2/4P3/4K3 w - - 0 1", "e2", {"e2e3", "e2e4"}},
        {"pinned on a diagonal: takes the pinner only", "k7/8/8/8/8/4n1b1/5P2/4K3 w - - 0 1", "f2", {"f2g3"}},
        {"pinned on the other diagonal: nothing", "k7/8/8/8/1b6/4n3/3P4/4K3 w - - 0 1", "d2", {}},
        {"pinned on the rank: nothing", "k7/8/3b1n2/K3P2r/8/8/8/8 w - - 0 1", "e5", {}},
        {"en passant", "k7/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5", {"e5e6", "e5d6"}},
    };
    for (const OrderCase& c : cases) expectOrder(c);
}

TEST_F(MoveGen, PromotionsCarryCodeKindAndVictim) {
    ASSERT_TRUE(setFen("3r1n2/4P3/7k/8/8/8/8/K7 w - - 0 1"));
    std::vector<Move> pawn;
    for (const Move& m : legalMoves())
        if (m.from == sq("e7")) pawn.push_back(m);
    // The loop below reads twelve elements, so a different size has to stop the test here.
    ASSERT_EQ(pawn.size(), 12u);
    const Piece codes[4] = {QUEEN | WHITE, KNIGHT | WHITE, ROOK | WHITE, BISHOP | WHITE};
    // In destination order: e8 is empty, f8 holds the knight and d8 the rook.
    const Piece victims[3] = {0, KNIGHT | BLACK, ROOK | BLACK};
    for (size_t i = 0; i < 12; i++) {
        SCOPED_TRACE(moveName(pawn[i]));
        // Moves come in groups of four per destination, so i % 4 selects the promotion piece and i
        // / 4 the victim. Index 6 gives a rook and the knight, which is "e7f8r".
        EXPECT_EQ(pawn[i].promotion, codes[i % 4]);
        EXPECT_EQ(pawn[i].captured, victims[i / 4]);
        EXPECT_EQ(pawn[i].kind, i < 4 ? MOVE_PROMOTION : MOVE_PROMOTION | MOVE_CAPTURE);
    }
}

TEST_F(MoveGen, PawnTacticsLeaveOutQuietStepsOnly) {
    struct TacticsCase {
        const char* fen;
        const char* square;
        std::vector<std::string> expected;
    };
    // A promotion without a capture counts as a tactic, so the black pawn on e2 gives four moves
    // to e1. The white pawn on e2 with nothing to take gives none.
    const TacticsCase cases[] = {
        {"3r1n2/4P3/7k/8/8/8/8/K7 w - - 0 1",
         "e7",
         {"e7e8q", "e7e8n", "e7e8r", "e7e8b", "e7f8q", "e7f8n", "e7f8r", "e7f8b", "e7d8q", "e7d8n", "e7d8r", "e7d8b"}},
        {"k7/8/8/8/8/3n1b2/4P3/K7 w - - 0 1", "e2", {"e2f3", "e2d3"}},
        {"k7/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5", {"e5d6"}},
        {"k7/8/8/8/8/8/4P3/K7 w - - 0 1", "e2", {}},
        {"k7/8/8/8/8/8/4p3/K7 b - - 0 1", "e2", {"e2e1q", "e2e1n", "e2e1r", "e2e1b"}},
    };
    for (const TacticsCase& c : cases) {
        SCOPED_TRACE(c.fen);
        ASSERT_TRUE(setFen(c.fen));
        // The pawn generator is called directly here, so the check and pin analysis is run for the
        // new position first. In walkTactics() the list generator has already left it behind.
        analyseChecksAndPins();
        Move moves[MOVE_SCRATCH_SIZE];
        uint8_t count = 0;
        generatePawnTactics(sq(c.square), moves, count);
        EXPECT_EQ(names(std::vector<Move>(moves, moves + count)), c.expected);
    }
}

// Out of check, the tactics of a pawn are exactly its captures and
// promotions among the legal moves, in their order: checked for every pawn
// at every node of perft trees with pins, en passant and promotions.
struct TacticsWalk {
    // These show that the walk met the interesting cases. The test demands minimum values, so that
    // a run without pins or en passant cannot pass by comparing nothing of note.
    uint64_t pawnsWithTactics = 0, enPassant = 0, pinned = 0;
    int mismatches = 0;
};

void walkTactics(int depth, TacticsWalk& w) {
    Move moves[MOVE_SCRATCH_SIZE];
    const uint8_t n = generateLegalMovesInto(moves);
    // In check the legal list is cut down to evasions, so it is no yardstick for a pawn's tactics.
    // The walk still descends through such nodes. The comparison stands before the recursion
    // because generating for a child position replaces the analysis it depends on.
    if (checkCount == 0) {
        const uint8_t c = sideToMove;
        for (int i = 0; i < pieceCount[c]; i++) {
            const Square s = pieceList[c][i].square;
            if (!(pieceList[c][i].piece & PAWN)) continue;
            std::vector<Move> expected;
            for (int j = 0; j < n; j++)
                if (moves[j].from == s && (moves[j].kind & (MOVE_CAPTURE | MOVE_PROMOTION)))
                    expected.push_back(moves[j]);
            Move tactics[MOVE_SCRATCH_SIZE];
            uint8_t count = 0;
            generatePawnTactics(s, tactics, count);
            // Comparing the sizes first keeps the loop from reading tactics beyond count. The loop
            // then stops at the first move that differs, and a different order also counts as a
            // mismatch.
            bool same = count == expected.size();
            for (size_t j = 0; same && j < expected.size(); j++) same = sameMove(tactics[j], expected[j]);
            if (!same && w.mismatches++ < 5)
                ADD_FAILURE() << "pawn " << squareName(s) << " at ply " << ply << ": "
                              << ::testing::PrintToString(names(std::vector<Move>(tactics, tactics + count)))
                              << " instead of " << ::testing::PrintToString(names(expected));
            // Counts pawns that have at least one tactic, not the tactics themselves.
            w.pawnsWithTactics += count != 0;
            w.pinned += pinDir[s] != 0;
            for (const Move& m : expected) w.enPassant += (m.kind & MOVE_EN_PASSANT) != 0;
        }
    }
    // Tested after the comparison, so the last positions are compared too: depth 2 covers plies 0,
    // 1 and 2. Depth 0 is valid here, unlike in perft().
    if (depth == 0) return;
    for (int i = 0; i < n; i++) {
        makeMove(moves[i]);
        walkTactics(depth - 1, w);
        unmakeMove();
    }
}

TEST_F(MoveGen, PawnTacticsAreTheCapturesAndPromotionsOfTheLegalList) {
    const std::pair<const char*, int> cases[] = {
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 3},
    };
    // One object serves all the cases, so the minimum values below apply to their sum, and so does
    // the limit of five printed mismatches.
    TacticsWalk w;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ASSERT_TRUE(setFen(c.first));
        walkTactics(c.second, w);
    }
    EXPECT_EQ(w.mismatches, 0);
    EXPECT_GT(w.pawnsWithTactics, 1000u);
    EXPECT_GT(w.enPassant, 10u);
    EXPECT_GT(w.pinned, 10u);
}

TEST_F(MoveGen, CheckEvasionsComeInTheFixedOrder) {
    // The whole list is compared in these cases, as the order between pieces matters as much as
    // that within one. In the pawn block case, c3 is nearer the king on e1 than b4, so "c2c3"
    // precedes "b2b4". In the double check, d3 is missing because it lies behind the king on the
    // bishop's line from h7.
    const OrderCase cases[] = {
        // The king stays on e4 while its steps are tested: e3 looks safe but
        // lies on the rook's line behind the king.
        {"rook check from afar: no step along the file",
         "4r2k/8/8/8/4K3/8/8/8 w - - 0 1",
         nullptr,
         {"e4f4", "e4d4", "e4f5", "e4d5", "e4f3", "e4d3"}},
        // Taking the knight would leave the king on the rook's file.
        {"no capture behind the king on the checking line",
         "4r2k/8/8/8/4K3/4n3/8/8 w - - 0 1",
         nullptr,
         {"e4f4", "e4d4", "e4f3", "e4d3"}},
        {"pinned knight does not take the checker",
         "k7/8/8/8/7b/3n4/5N2/4K3 w - - 0 1",
         nullptr,
         {"e1e2", "e1f1", "e1d1", "e1d2"}},
        {"pinned rook does not block", "k7/8/8/b7/8/8/8/q1R1K3 w - - 0 1", nullptr, {"e1e2", "e1f1", "e1d1", "e1f2"}},
        {"adjacent rook undefended: taken",
         "7k/8/8/4r3/4K3/8/8/8 w - - 0 1",
         nullptr,
         {"e4e5", "e4f4", "e4d4", "e4f3", "e4d3"}},
        {"adjacent rook defended: not taken",
         "7k/8/5p2/4r3/4K3/8/8/8 w - - 0 1",
         nullptr,
         {"e4f4", "e4d4", "e4f3", "e4d3"}},
        // Pawn, knight, diagonal and orthogonal captures of the checker, then
        // blocks square by square from the king, then the king.
        {"captures, then blocks, then king",
         "k3r2Q/5P2/3N4/1B6/8/R7/8/4K3 w - - 0 1",
         nullptr,
         {"f7e8q", "f7e8n", "f7e8r", "f7e8b", "d6e8", "b5e8", "h8e8", "b5e2", "a3e3", "d6e4", "h8e5", "e1f1", "e1d1",
          "e1f2", "e1d2"}},
        {"double check: king only, orthogonal steps before diagonal",
         "k7/7b/8/8/4K3/8/3n4/7Q w - - 0 1",
         nullptr,
         {"e4e5", "e4e3", "e4f4", "e4d4", "e4d5"}},
        {"pawn blocks with a single and a double step",
         "k7/8/8/b7/8/8/1PP5/4K3 w - - 0 1",
         nullptr,
         {"c2c3", "b2b4", "e1e2", "e1f1", "e1d1", "e1f2"}},
        {"checking pawn taken en passant",
         "7k/8/8/2PpP3/4K3/8/8/8 w - d6 0 1",
         nullptr,
         {"e5d6", "c5d6", "e4e3", "e4f4", "e4d4", "e4f5", "e4d5", "e4f3", "e4d3"}},
        {"no castling out of check", "4k3/8/8/8/8/3n4/8/R3K2R w KQ - 0 1", nullptr, {"e1e2", "e1f1", "e1d1", "e1d2"}},
    };
    for (const OrderCase& c : cases) expectOrder(c);
}

TEST_F(MoveGen, KingStepsOnlyToUnattackedSquares) {
    // King steps run up, down, right, left, then up-right, up-left, down-right, down-left, for
    // black as well. With kings on d3 and d5, the squares c4, d4 and e4 drop out, which leaves d2,
    // e3, c3, e2 and c2 in that order.
    const OrderCase cases[] = {
        {"kings keep apart", "8/8/8/3k4/8/3K4/8/8 w - - 0 1", nullptr, {"d3d2", "d3e3", "d3c3", "d3e2", "d3c2"}},
        {"pawn attacks", "8/8/4p3/8/4K3/8/8/k7 w - - 0 1", nullptr, {"e4e5", "e4e3", "e4f4", "e4d4", "e4f3", "e4d3"}},
        {"defended knight not taken, undefended bishop taken",
         "k7/8/5p2/4n3/3bK3/8/8/8 w - - 0 1",
         nullptr,
         {"e4f4", "e4d4", "e4f5", "e4d5"}},
    };
    for (const OrderCase& c : cases) expectOrder(c);
}

TEST_F(MoveGen, CastlingNeedsEmptyUnattackedKingSquaresOnly) {
    // In long castling the king crosses d1 and lands on c1, while the rook alone passes b1. The
    // bishop on e4 attacks b1 and castling remains, but a knight standing on b1 blocks the rook's
    // path. Castling comes after the ordinary king steps, short before long.
    const OrderCase cases[] = {
        {"long castling with b1 attacked",
         "4k3/8/8/8/4b3/8/8/R3K3 w Q - 0 1",
         "e1",
         {"e1e2", "e1f1", "e1d1", "e1f2", "e1d2", "e1c1"}},
        {"long castling with b1 occupied",
         "4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1",
         "e1",
         {"e1e2", "e1f1", "e1d1", "e1f2", "e1d2"}},
        {"long castling with c1 attacked", "4k3/8/8/8/8/4b3/8/R3K3 w Q - 0 1", "e1", {"e1e2", "e1f1", "e1d1"}},
        {"short castling through an attacked f1",
         "4k3/8/8/8/8/7b/8/4K2R w K - 0 1",
         "e1",
         {"e1e2", "e1d1", "e1f2", "e1d2"}},
        {"short then long for black",
         "r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1",
         "e8",
         {"e8e7", "e8f8", "e8d8", "e8f7", "e8d7", "e8g8", "e8c8"}},
        {"right lost", "r3k2r/8/8/8/8/8/8/4K3 b q - 0 1", "e8", {"e8e7", "e8f8", "e8d8", "e8f7", "e8d7", "e8c8"}},
    };
    for (const OrderCase& c : cases) expectOrder(c);
    ASSERT_TRUE(setFen("4k3/8/8/8/4b3/8/8/R3K3 w Q - 0 1"));
    const std::vector<Move> moves = legalMoves();
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // generated.
    ASSERT_FALSE(moves.empty());
    // The text "e1c1" does not say how the move is to be carried out, so the kind is checked
    // separately. Castling is expected at the very end of the list.
    EXPECT_EQ(moves.back().kind, MOVE_LONG_CASTLE);
}

// Removing both pawns from the rank would expose the king: the capture is
// refused, whichever side the rook stands on and for either colour.
TEST_F(MoveGen, EnPassantThatExposesTheKingAlongTheRankIsRefused) {
    struct EpCase {
        const char* name;
        const char* fen;
        const char* from;
        const char* to;
        bool exposes;
    };
    // In the first case the king is on a5 and the rook on h5, with pawns on d5 and e5 between
    // them. Taking on d6 clears both pawns from the rank and opens the line. A piece left between,
    // or a king on another rank, makes the same capture legal.
    const EpCase cases[] = {
        {"rook on the far side", "7k/8/8/K2pP2r/8/8/8/8 w - d6 0 1", "e5", "d6", true},
        {"king off the rank", "7k/8/8/3pP2r/K7/8/8/8 w - d6 0 1", "e5", "d6", false},
        {"nothing on the far side", "7k/8/8/K2pP3/8/8/8/8 w - d6 0 1", "e5", "d6", false},
        {"rook on the king's left", "7k/8/8/r2pP2K/8/8/8/8 w - d6 0 1", "e5", "d6", true},
        {"queen, capture towards the king", "7k/8/8/K2Pp2q/8/8/8/8 w - e6 0 1", "d5", "e6", true},
        {"own piece in between", "7k/8/8/K2pPN1r/8/8/8/8 w - d6 0 1", "e5", "d6", false},
        {"enemy bishop in between", "7k/8/8/K2pPb1r/8/8/8/8 w - d6 0 1", "e5", "d6", false},
        {"own rook beyond", "7k/8/8/K2pP2R/8/8/8/8 w - d6 0 1", "e5", "d6", false},
        {"black capturing", "7K/8/8/8/R2Pp2k/8/8/8 b - d3 0 1", "e4", "d3", true},
        {"black capturing, king off the rank", "8/8/8/7k/R2Pp3/8/8/7K b - d3 0 1", "e4", "d3", false},
    };
    for (const EpCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setFen(c.fen));
        analyseChecksAndPins();
        const Square from = sq(c.from), to = sq(c.to);
        // The captured pawn is not on the target square but one rank behind it, as seen by the
        // capturing side: d6 - 16 is d5 for white, and d3 + 16 is d4 for black.
        const Square taken = sideToMove == WHITE ? to - 16 : to + 16;
        // Both squares are remembered before the call, so the test can tell whether
        // enPassantExposesKing() hands the board back unchanged.
        const Piece mover = board[from], victim = board[taken];
        EXPECT_EQ(enPassantExposesKing(from, to), c.exposes);
        EXPECT_EQ(board[from], mover) << "capturing pawn put back";
        EXPECT_EQ(board[taken], victim) << "captured pawn put back";
        bool generated = false;
        // The generator must agree with the direct answer: the capture is in the list exactly when
        // it does not expose the king. Its victim has to be the pawn behind the target, although
        // the target square itself is empty.
        for (const Move& m : legalMoves())
            if (m.from == from && m.to == to) {
                generated = true;
                EXPECT_EQ(m.kind, MOVE_EN_PASSANT | MOVE_CAPTURE);
                EXPECT_EQ(m.captured, victim);
            }
        EXPECT_EQ(generated, !c.exposes);
    }
}

// ---------------------------------------------------------------------------
// The allocating generator and its counters.

TEST_F(MoveGen, NoLegalMoveAllocatesNothingButCountsTheCall) {
    const char* fens[] = {
        "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",    // stalemate
        "6rk/5Npp/8/8/8/8/8/6K1 b - - 0 1",  // smothered mate
        "4R2k/6pp/8/8/8/8/8/6K1 b - - 0 1",  // back-rank mate
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        ASSERT_TRUE(setFen(fen));
        Move sentinel{};
        // The pointer starts on a local object, so the test can tell an untouched pointer from one
        // that was set to null or to a new list.
        Move* list = &sentinel;
        // The counters run on across calls, so the test compares against values taken just before.
        // An empty result must raise the number of calls and leave the other two as they were.
        const uint16_t lists = allocatedMoveLists;
        const uint32_t calls = generationCalls, generated = generatedMoves;
        EXPECT_EQ(generateLegalMoves(list), 0);
        EXPECT_EQ(list, &sentinel);
        EXPECT_EQ(allocatedMoveLists, lists);
        EXPECT_EQ(generationCalls, calls + 1);
        EXPECT_EQ(generatedMoves, generated);
    }
}

TEST_F(MoveGen, ListHoldsExactlyTheGeneratedMoves) {
    ASSERT_TRUE(setFen(KIWIPETE_FEN));
    const std::vector<Move> expected = legalMoves();
    ASSERT_EQ(expected.size(), 48u);
    // The values are taken after legalMoves() has run, so whatever that call does to the counters
    // stays out of the differences checked below.
    const uint16_t lists = allocatedMoveLists;
    const uint32_t calls = generationCalls, generated = generatedMoves;
    Move* list = nullptr;
    const uint8_t n = generateLegalMoves(list);
    // A wrong count or a null pointer ends the test here, before the loop reads the list.
    ASSERT_EQ(n, 48);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(allocatedMoveLists, lists + 1);
    EXPECT_EQ(generationCalls, calls + 1);
    EXPECT_EQ(generatedMoves, generated + 48);
    for (int i = 0; i < n; i++) EXPECT_TRUE(sameMove(list[i], expected[i])) << i;
    // The caller owns the list and has to give it back. The live count returning to its starting
    // value shows that this release was recorded.
    freeMoveList(list);
    EXPECT_EQ(allocatedMoveLists, lists);
}

// The most moves any position has: the scratch arrays must hold them all
// (the sanitizer build catches an overrun).
TEST_F(MoveGen, PositionWithTwoHundredEighteenMoves) {
    ASSERT_TRUE(setFen("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1"));
    const std::vector<Move> moves = legalMoves();
    // 218 still fits the uint8_t count, but it would not fit a signed 8-bit type, whose limit is
    // 127.
    EXPECT_EQ(moves.size(), 218u);
    // A set drops repeated names, so equal sizes prove that no move was generated twice. Checking
    // the count alone would miss a duplicate that makes up for a lost move.
    std::set<std::string> distinct;
    for (const Move& m : moves) distinct.insert(moveName(m));
    EXPECT_EQ(distinct.size(), moves.size());
    Move* list = nullptr;
    // The allocating generator must report the same total before its list is read up to index 217
    // and compared, in order, with the scratch version.
    ASSERT_EQ(generateLegalMoves(list), 218);
    for (int i = 0; i < 218; i++) EXPECT_TRUE(sameMove(list[i], moves[i])) << i;
    freeMoveList(list);
}

}  // namespace
