// Evaluation: piece values, the scaled centre table, the piece-square
// tables built from it and from the pawn table, and the positional sums.

#include "test_position.h"

#include "eval/evaluation.h"
#include "position/position.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Rank 8 first, files a to h, as a player reads the board.
const int CENTRE[8][8] = {{0, 1, 2, 4, 4, 2, 1, 0},     {1, 3, 5, 7, 7, 5, 3, 1},     {2, 5, 8, 11, 11, 8, 5, 2},
                          {4, 7, 11, 16, 16, 11, 7, 4}, {4, 7, 11, 16, 16, 11, 7, 4}, {2, 5, 8, 11, 11, 8, 5, 2},
                          {1, 3, 5, 7, 7, 5, 3, 1},     {0, 1, 2, 4, 4, 2, 1, 0}};
// Both colours read the same entry for a square, with no mirroring, so the two halves of the board
// matter separately: f2 holds 50 where f7 holds 0. That is why the sides' opening sums differ.
const int PAWN_TABLE[8][8] = {{0, 10, 20, 40, 40, 20, 10, 0},       {10, 30, 50, 70, 70, 0, 0, 0},
                              {20, 50, 80, 80, 80, -70, 70, -70},   {40, 70, 100, 100, 100, 0, -70, -70},
                              {40, 70, 110, 120, 120, 110, 70, 40}, {20, 50, 80, 110, 110, 80, 50, 20},
                              {10, 30, 50, 70, 70, 50, 30, 10},     {0, 10, 20, 40, 40, 20, 10, 0}};

// Row 0 is rank 8 and column 0 is file a, so e4 (file 5, rank 4) reads CENTRE[4][4], which is 16.
// File and rank must both be 1 to 8; callers test for the border first.
int centre(int file, int rank) { return CENTRE[8 - rank][file - 1]; }
int pawnEntry(int file, int rank) { return PAWN_TABLE[8 - rank][file - 1]; }

// The build prints an empty line between the two sums; capturing it keeps the test log clean where
// the output itself is not checked.
void buildQuietly() {
    captureStdout([](void*) { buildPieceSquareTables(); }, nullptr);
}

TEST(Evaluation, PieceValuesByCode) {
    initEngineForTests();
    const int base[6] = {100, 325, 325, 500, 900, 3200};
    for (int code = 0; code < 128; code++) {
        int want = 0;
        // A type is one bit, 2 << t, and the lowest bit is the colour. For t = 3 the codes 16 and
        // 17 both want 500; a code with two type bits, such as 6, matches nothing and wants 0.
        for (int t = 0; t < 6; t++)
            if (code == (2 << t) || code == ((2 << t) | 1)) want = base[t];
        EXPECT_EQ(pieceValue[code], want) << "code " << code;
    }
    EXPECT_EQ(pieceValue[0], 0);
    EXPECT_EQ(pieceValue[1], 0) << "the colour bit alone is no piece";
}

TEST(Evaluation, InitialMaterialAndPositionalSums) {
    initEngineForTests();
    // Eight pawns 800, four minor pieces 1300, two rooks 1000, the queen 900 and the king 3200 add
    // up to 7200.
    EXPECT_EQ(material[WHITE], 7200);
    EXPECT_EQ(material[BLACK], 7200);
    const std::string out = captureStdout([](void*) { buildPieceSquareTables(); }, nullptr);
    EXPECT_EQ(out, "\n");
    // The eight pieces give 6 for either side, the king's -4 cancelling the queen's 4. White's
    // pawns add 416, Black's 326.
    EXPECT_EQ(pstSum[WHITE], 422);
    EXPECT_EQ(pstSum[BLACK], 332) << "the pawn table is not symmetric";

    // The sums piece by piece, in list order.
    const int whiteParts[16] = {1, 1, 2, 2, 0, 0, 4, -4, 22, 42, 62, 82, 82, 62, 42, 22};
    // Black's f7, g7 and h7 pawns have a table entry of 0 and keep just the rank bonus, 6 * (9 -
    // 7) = 12. White's f2 pawn gets 50 + 6 * 2 = 62.
    const int blackParts[16] = {1, 1, 2, 2, 0, 0, 4, -4, 22, 42, 62, 82, 82, 12, 12, 12};
    for (int i = 0; i < 16; i++) {
        const PieceEntry& w = pieceList[WHITE][i];
        const PieceEntry& b = pieceList[BLACK][i];
        EXPECT_EQ(GetEvalTable(w.piece)[w.square], whiteParts[i]) << "white list position " << i;
        EXPECT_EQ(GetEvalTable(b.piece)[b.square], blackParts[i]) << "black list position " << i;
    }
}

TEST(Evaluation, PieceSquareTablesFromTheCentreAndPawnTables) {
    initEngineForTests();
    buildQuietly();
    // Table entry plus six points a rank, counted from the pawn's own side: e4 is 120 + 6 * 4 for
    // White, e5 is 100 + 6 * 4 for Black.
    EXPECT_EQ(pieceSquareTable[0][WHITE][sq("e4")], 144);
    EXPECT_EQ(pieceSquareTable[0][BLACK][sq("e5")], 124);
    EXPECT_EQ(pieceSquareTable[0][WHITE][sq("f6")], -70 + 36);
    EXPECT_EQ(pieceSquareTable[0][BLACK][sq("f6")], -70 + 18) << "unmirrored table, mirrored rank bonus";
    // The table holds 0 on h1, so the whole 48 is the bonus for Black's eighth rank, 6 * 8.
    EXPECT_EQ(pieceSquareTable[0][BLACK][sq("h1")], 48);
    EXPECT_EQ(pieceSquareTable[5][WHITE][sq("d4")], -16);

    for (int s = 0; s < SQUARE_TABLE_SIZE; s++) {
        // The low four bits are the file and the high bits the rank plus one: e4 is 85, giving
        // file 5 and rank 5 - 1 = 4. Cells outside 1 to 8 must hold 0 in the tables checked here.
        const int f = s & 15, r = (s >> 4) - 1;
        const bool onBoard = f >= 1 && f <= 8 && r >= 1 && r <= 8;
        EXPECT_EQ(centreTable[s], onBoard ? centre(f, r) : 0) << "centre table, square " << s;
        for (int c = 0; c < 2; c++) {
            SCOPED_TRACE("square " + std::to_string(s) + (c == WHITE ? " white" : " black"));
            const int pawn = onBoard ? pawnEntry(f, r) + 6 * (c == WHITE ? r : 9 - r) : 0;
            const int piece = onBoard ? centre(f, r) : 0;
            EXPECT_EQ(pieceSquareTable[0][c][s], pawn);
            for (int t = 1; t <= 4; t++) EXPECT_EQ(pieceSquareTable[t][c][s], piece) << "type " << t;
            // The king's table is the centre table negated, so a king in the middle costs its side
            // points: -16 on d4.
            EXPECT_EQ(pieceSquareTable[5][c][s], -piece) << "king";
        }
    }
    // Each piece code finds its own half.
    const struct {
        Piece piece;
        int type;
    } codes[] = {{3, 0}, {2, 0}, {5, 1}, {4, 1}, {9, 2}, {8, 2}, {17, 3}, {16, 3}, {33, 4}, {32, 4}, {65, 5}, {64, 5}};
    for (const auto& c : codes) EXPECT_EQ(GetEvalTable(c.piece), pieceSquareTable[c.type][c.piece & 1]) << int(c.piece);
}

TEST(Evaluation, PositionalSumsOfAnotherPosition) {
    initEngineForTests();
    ASSERT_TRUE(setFen("4k3/8/8/4p3/4P3/8/8/4K3 w - - 0 1"));
    buildQuietly();
    // The e4 pawn gives 144 and the king on e1 takes 4 off; for Black the e5 pawn gives 124 and
    // the king on e8 takes 4 off.
    EXPECT_EQ(pstSum[WHITE], 144 - 4);
    EXPECT_EQ(pstSum[BLACK], 124 - 4);
    EXPECT_EQ(material[WHITE], 3300);
    EXPECT_EQ(material[BLACK], 3300);
    initEngineForTests();
}

// A list entry whose code has no type bit (only a damaged list holds one)
// has no table: it is reported and counts nothing; White is summed before
// the empty line, Black after it.
TEST(Evaluation, PieceWithoutTypeBitCountsNothing) {
    initEngineForTests();
    ASSERT_TRUE(setFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
    // The entry goes straight into the list, past placePiece, leaving the board untouched, because
    // the sums walk the lists. Codes 1 and 128 both lack the type bits 2 to 64.
    pieceList[WHITE][pieceCount[WHITE]++] = {sq("d4"), 1};
    pieceList[BLACK][pieceCount[BLACK]++] = {sq("d5"), 128};
    const std::string out = captureStdout([](void*) { buildPieceSquareTables(); }, nullptr);
    EXPECT_EQ(out, "ERROR: wrong piece 1 in GetEvalTable\n\nERROR: wrong piece 128 in GetEvalTable\n");
    EXPECT_EQ(pstSum[WHITE], -4);
    EXPECT_EQ(pstSum[BLACK], -4);
    initEngineForTests();
}

}  // namespace
