// The GUI's edit mode in process, where the position can be looked at after
// each session: what a session sets up (pieces, side to move, castling, a
// fresh record) and that a refused one leaves the game as it was.

#include "test_position.h"

#include "eval/evaluation.h"
#include "harness/gamefile.h"
#include "position/movetext.h"
#include "position/position.h"
#include "shell/edit.h"
#include "shell/moveinput.h"
#include "shell/protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct Lines {
    std::vector<std::string> lines;
};

void runSession(void* context) {
    beginEdit();
    for (const std::string& l : static_cast<Lines*>(context)->lines) editCommand(l.c_str());
}

// "edit", the lines, and what the session printed.
std::string edit(const std::vector<std::string>& lines) {
    Lines ctx{lines};
    return captureStdout(runSession, &ctx);
}

struct MoveContext {
    char text[256];
};

void playMove(void* context) { playInputMove(static_cast<MoveContext*>(context)->text); }

std::string play(const std::string& move) {
    MoveContext ctx;
    std::snprintf(ctx.text, sizeof ctx.text, "%s", move.c_str());
    return captureStdout(playMove, &ctx);
}

constexpr Piece WP = PAWN | WHITE, WR = ROOK | WHITE, WK = KING | WHITE, WQ = QUEEN | WHITE, WN = KNIGHT | WHITE;
constexpr Piece BP = PAWN | BLACK, BR = ROOK | BLACK, BK = KING | BLACK, BB = BISHOP | BLACK;

class Edit : public ::testing::Test {
protected:
    void SetUp() override {
        initEngineForTests();
        engineColor = BLACK;
        forceMode = 1;
    }
    void TearDown() override {
        if (editInProgress()) edit({"."});  // never leave a session open for the next test
        forceMode = 0;
        engineColor = BLACK;
    }
};

struct SetUpCase {
    const char* name;
    std::string fen;                                     // before "edit"
    std::vector<std::string> moves;                      // played before "edit"
    std::vector<std::string> lines;                      // the session, "." included
    std::vector<std::pair<const char*, Piece>> squares;  // afterwards
    int pieces;                                          // on the board afterwards
    uint8_t side;                                        // to move afterwards
    uint8_t rights;                                      // castleRights[0]
};

TEST_F(Edit, SessionsSetUpTheBoardKeepTheSideAndInferCastling) {
    const std::vector<std::string> kingsAndRooks = {"#", "Ke1", "Ra1", "Rh1", "c", "Ke8", "Ra8", "Rh8", "."};
    const SetUpCase cases[] = {
        {"kings and rooks at home: all four rights",
         START_FEN,
         {},
         kingsAndRooks,
         {{"e1", WK}, {"a1", WR}, {"h1", WR}, {"e8", BK}, {"a8", BR}, {"h8", BR}, {"e2", EMPTY}},
         6,
         WHITE,
         WS | WL | BS | BL},
        // xboard's way to a Black-to-move position: a move first, then edit.
        {"after a2a3 Black stays to move",
         START_FEN,
         {"a2a3"},
         kingsAndRooks,
         {{"a3", EMPTY}, {"a2", EMPTY}},
         6,
         BLACK,
         WS | WL | BS | BL},
        {"a king off its square castles nowhere",
         START_FEN,
         {},
         {"#", "Kf1", "Ra1", "Rh1", "c", "Ke8", "Rh8", "."},
         {{"f1", WK}},
         5,
         WHITE,
         BS},
        {"a rook off its corner gives only the other wing",
         START_FEN,
         {},
         {"#", "Ke1", "Rb1", "Rh1", "c", "Ke8", "."},
         {{"b1", WR}},
         4,
         WHITE,
         WS},
        {"letters in either case, colour changes back",
         START_FEN,
         {},
         {"#", "kg1", "c", "Kg8", "bc5", "c", "Nf3", "pa2", "."},
         {{"g1", WK}, {"g8", BK}, {"c5", BB}, {"f3", WN}, {"a2", WP}},
         5,
         WHITE,
         0},
        {"without #: the board is edited, x empties a square",
         START_FEN,
         {},
         {"xe2", "xd1", "Qe4", "c", "xe7", "Pe5", "."},
         {{"e2", EMPTY}, {"d1", EMPTY}, {"e4", WQ}, {"e5", BP}, {"e7", EMPTY}, {"d7", BP}},
         31,
         WHITE,
         WS | WL | BS | BL},
        {"a piece placed twice on a square: the last one stands",
         START_FEN,
         {},
         {"#", "Ke1", "Qd4", "Nd4", "c", "Ke8", "."},
         {{"d4", WN}},
         3,
         WHITE,
         0},
        {"lines that are no edit command change nothing",
         START_FEN,
         {},
         {"#", "Ke1", "Ke9", "Ki1", "Ze4", "e2e4", "Kd1x", "c", "Ke8", "."},
         {{"e1", WK}, {"d1", EMPTY}},
         2,
         WHITE,
         0},
    };
    for (const SetUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setFen(c.fen));
        for (const std::string& m : c.moves) ASSERT_EQ(play(m), "") << m;
        const std::string out = edit(c.lines);
        EXPECT_FALSE(editInProgress());
        EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
        EXPECT_EQ(out.find("tellusererror"), std::string::npos) << out;
        for (const auto& [square, piece] : c.squares) EXPECT_EQ(board[sq(square)], piece) << "on " << square;
        EXPECT_EQ(pieceCount[WHITE] + pieceCount[BLACK], c.pieces);
        EXPECT_EQ(sideToMove, c.side);
        EXPECT_EQ(castleRights[0], c.rights);
        // A fresh game: no earlier moves, no en-passant square.
        EXPECT_EQ(ply, 0);
        EXPECT_EQ(epSquare[0], EP_NONE);
    }
}

// The words the session refuses are reported one by one and leave it open.
TEST_F(Edit, WordsThatAreNoEditCommandAreReported) {
    ASSERT_TRUE(setFen(START_FEN));
    EXPECT_EQ(
        edit({"Ke9", "e2e4", "new"}),
        "Error (not an edit command): Ke9\nError (not an edit command): e2e4\nError (not an edit command): new\n");
    EXPECT_TRUE(editInProgress());
    edit({"."});
}

// Setting up the initial position through edit gives the initial position's
// own key (castling rights included) and the same legal moves.
TEST_F(Edit, TheInitialPositionByEditIsTheInitialPosition) {
    ASSERT_TRUE(setFen(START_FEN));
    resetPosition();
    setInitialPosition();
    const HashKey initial = keyStack[0];
    edit({"#",   "Ra1", "Nb1", "Bc1", "Qd1", "Ke1", "Bf1", "Ng1", "Rh1", "Pa2", "Pb2", "Pc2",
          "Pd2", "Pe2", "Pf2", "Pg2", "Ph2", "c",   "Ra8", "Nb8", "Bc8", "Qd8", "Ke8", "Bf8",
          "Ng8", "Rh8", "Pa7", "Pb7", "Pc7", "Pd7", "Pe7", "Pf7", "Pg7", "Ph7", "."});
    EXPECT_EQ(keyStack[0].word0, initial.word0);
    EXPECT_EQ(keyStack[0].word1, initial.word1);
    EXPECT_EQ(play("e1g1"), "ERROR: illegal move 'e1-g1'\n");
    EXPECT_EQ(play("g1f3"), "");
    EXPECT_EQ(play("e7e5"), "");
    EXPECT_EQ(ply, 2);
}

struct RefusedCase {
    const char* name;
    std::vector<std::string> lines;
    std::string reason;  // the loader's error line
};

// A position the game-file loader refuses is refused here too: the reason,
// a message for the GUI's user, and the game before "edit" stays, moves,
// record and all.
TEST_F(Edit, ARefusedPositionLeavesTheGameAsItWas) {
    const std::string KINGS = "ERROR: a position needs exactly one king and at most 16 pieces of each colour\n";
    std::vector<std::string> crowded = {"#", "Ke1", "c", "Ke8", "c"};
    for (const char* s :
         {"a3", "b3", "c3", "d3", "e3", "f3", "g3", "h3", "a4", "b4", "c4", "d4", "e4", "f4", "g4", "h4"})
        crowded.push_back(std::string("P") + s);
    crowded.push_back(".");
    const RefusedCase cases[] = {
        {"no kings at all", {"#", "."}, KINGS},
        {"no Black king", {"#", "Ke1", "Qd1", "."}, KINGS},
        {"two White kings", {"#", "Ke1", "Kd4", "c", "Ke8", "."}, KINGS},
        {"seventeen White pieces", crowded, KINGS},
        // Black, to move after the three moves, could take the White king.
        {"the side not to move in check",
         {"#", "Ke1", "c", "Ke8", "Qe4", "."},
         "ERROR: the side not to move is in check\n"},
        {"a pawn on the eighth rank",
         {"#", "Ke1", "Pa8", "c", "Ke8", "."},
         "ERROR: a pawn on a8: pawns never stand on the first or eighth rank\n"},
        // Black to move: rook, bishop and knight all give check.
        {"three checkers",
         {"#", "Ke1", "Re2", "Bd7", "Nf6", "c", "Ke8", "."},
         "ERROR: the side to move is in check by 3 pieces\n"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setFen(START_FEN));
        Piece initial[BOARD_CELLS];
        std::memcpy(initial, board, sizeof initial);
        for (const char* m : {"e2e4", "e7e5", "g1f3"}) ASSERT_EQ(play(m), "") << m;
        Piece before[BOARD_CELLS];
        std::memcpy(before, board, sizeof before);
        const HashKey key = keyStack[ply];
        // The board reset of the set-up prints its empty line first.
        EXPECT_EQ(edit(c.lines), "\n" + c.reason + "tellusererror Illegal position\n");
        EXPECT_FALSE(editInProgress());
        EXPECT_EQ(std::memcmp(before, board, sizeof before), 0);
        EXPECT_EQ(ply, 3);
        EXPECT_EQ(sideToMove, BLACK);
        EXPECT_EQ(keyStack[ply].word0, key.word0);
        EXPECT_EQ(std::string(recordText(2)), " g1-f3 ");
        // The game goes on, and the moves before the edit come back.
        EXPECT_EQ(play("b8c6"), "");
        EXPECT_EQ(captureStdout([](void*) { undoMoves("4"); }, nullptr),
                  "Undoing move 2... b8-c6 \nUndoing move 2. g1-f3 \nUndoing move 1... e7-e5 \n"
                  "Undoing move 1. e2-e4 \n");
        EXPECT_EQ(ply, 0);
        EXPECT_EQ(std::memcmp(initial, board, sizeof initial), 0);
    }
}

// After the engine's thirtieth move every placement may switch to the
// endgame's piece values, once a game. A refused session puts the game back,
// values included: it used to keep them raised while the game's flag said
// they were not, so each refused session raised them again, until the
// 16-bit values wrapped and the searches that followed broke the position.
TEST_F(Edit, ARefusedPositionLeavesThePieceValuesAsTheyWere) {
    const std::vector<int32_t> opening(baseValues, baseValues + 6);
    const std::vector<int16_t> values(pieceValue, pieceValue + 128);
    const std::string ENDGAME = "\n[Vornesk] endgame reached\n[Vornesk] setting new piece values\n";
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        engineMoveCount = 0;  // the set-up of the FEN places pieces too
        ASSERT_TRUE(setFen(START_FEN));
        engineMoveCount = 31;
        const int32_t material[2] = {::material[0], ::material[1]};
        const std::string out = edit({"#", "Ke1", "Qd1", "."});
        EXPECT_EQ(out.find(ENDGAME), 1u) << out;
        EXPECT_NE(out.find("tellusererror Illegal position"), std::string::npos) << out;
        EXPECT_EQ(std::vector<int32_t>(baseValues, baseValues + 6), opening);
        EXPECT_EQ(std::vector<int16_t>(pieceValue, pieceValue + 128), values);
        EXPECT_EQ(endgameReached, 0);
        EXPECT_EQ(::material[0], material[0]);
        EXPECT_EQ(::material[1], material[1]);
    }
    // An accepted session switches once, and the next one keeps the values.
    const std::vector<int32_t> endgame = {180, 345, 345, 520, 920, 400};
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        const std::string out = edit({"#", "Ke1", "Qd1", "c", "Ke8", "."});
        EXPECT_EQ(out.find("Illegal position"), std::string::npos) << out;
        EXPECT_EQ(std::vector<int32_t>(baseValues, baseValues + 6), endgame);
        EXPECT_EQ(endgameReached, 1);
        EXPECT_EQ(pieceValue[PAWN | WHITE], 180);
    }
    engineMoveCount = 0;
    endgameReached = 0;
    restoreOpeningBaseValues();
    buildPieceValues();
}

}  // namespace
