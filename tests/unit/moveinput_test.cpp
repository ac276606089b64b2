// Reading moves and taking them back: in process, where the board can be
// looked at after each input, and through the binary for what only a whole
// game shows (promotion letters over the protocol, the end of the per-ply
// stacks).

#include "engine_run.h"
#include "test_position.h"

#include "position/movetext.h"
#include "position/position.h"
#include "shell/moveinput.h"
#include "shell/protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const std::string CASTLING_WHITE = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
const std::string CASTLING_BLACK = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1";
const std::string ONLY_LONG_BLACK = "r3k3/8/8/8/8/8/8/4K3 b q - 0 1";
// White pawn on e7 with a rook on d8 to take; Black pawn on e2.
const std::string PROMOTION_WHITE = "3r4/4P3/8/8/8/8/8/k6K w - - 0 1";
const std::string PROMOTION_BLACK = "k6K/8/8/8/8/8/4p3/3R4 b - - 0 1";

struct InputContext {
    char text[256];
};

void playInput(void* context) { playInputMove(static_cast<InputContext*>(context)->text); }

void undoInput(void* context) { undoMoves(static_cast<InputContext*>(context)->text); }

// Runs fn on the text and returns what it printed.
std::string feed(void (*fn)(void*), const std::string& text) {
    InputContext ctx;
    std::snprintf(ctx.text, sizeof ctx.text, "%s", text.c_str());
    return captureStdout(fn, &ctx);
}

class MoveInput : public ::testing::Test {
protected:
    void SetUp() override {
        initEngineForTests();
        restoreProtocolState();
    }
    void TearDown() override { restoreProtocolState(); }
    static void restoreProtocolState() {
        engineColor = BLACK;
        forceMode = 0;
        newGameFlag = 0;
    }
};

struct InputCase {
    const char* name;
    std::string fen;
    uint8_t engine;  // engineColor
    uint8_t force;   // forceMode
    std::string input;
    std::string output;                                  // what playInputMove prints
    std::vector<std::pair<const char*, Piece>> squares;  // board afterwards
    std::string recorded;                                // move text of the played move; "" when none is played
};

constexpr Piece WP = PAWN | WHITE, WN = KNIGHT | WHITE, WB = BISHOP | WHITE, WR = ROOK | WHITE, WQ = QUEEN | WHITE,
                WK = KING | WHITE;
constexpr Piece BN = KNIGHT | BLACK, BR = ROOK | BLACK, BQ = QUEEN | BLACK, BK = KING | BLACK;

TEST_F(MoveInput, InputFormsPlayTheMoveTheyNameOrAreReported) {
    const InputCase cases[] = {
        {"coordinate form", START_FEN, BLACK, 0, "e2e4", "", {{"e2", EMPTY}, {"e4", WP}}, " e2-e4 "},
        {"dash form outside force mode", START_FEN, BLACK, 0, "g1-f3", "", {{"g1", EMPTY}, {"f3", WN}}, " g1-f3 "},
        {"dash form in force mode is taken apart like a coordinate move",
         START_FEN,
         BLACK,
         1,
         "e2-e4",
         "ERROR: illegal move 'e2--e'\n",
         {{"e2", WP}},
         ""},
        {"coordinate form in force mode", START_FEN, BLACK, 1, "e2e4", "", {{"e4", WP}}, " e2-e4 "},
        {"no such move", START_FEN, BLACK, 0, "e2e5", "ERROR: illegal move 'e2-e5'\n", {{"e2", WP}, {"e5", EMPTY}}, ""},
        {"a move of the side not to move",
         START_FEN,
         BLACK,
         0,
         "e7e5",
         "ERROR: illegal move 'e7-e5'\n",
         {{"e7", BLACK | PAWN}},
         ""},
        {"three letters", START_FEN, BLACK, 0, "abc", "ERROR: illegal move 'ab-c'\n", {}, ""},
        {"empty text", START_FEN, BLACK, 0, "", "ERROR: move required\n", {}, ""},

        // A move names both squares completely; what only begins like one
        // (or goes on past it) is no move.
        {"a file letter alone", START_FEN, BLACK, 0, "g", "ERROR: illegal move 'g'\n", {{"g1", WN}, {"h3", EMPTY}}, ""},
        {"a from-square alone", START_FEN, BLACK, 0, "e2", "ERROR: illegal move 'e2-'\n", {{"e2", WP}}, ""},
        {"a from-square and a file", START_FEN, BLACK, 0, "e2e", "ERROR: illegal move 'e2-e'\n", {{"e2", WP}}, ""},
        {"a move and a square more",
         START_FEN,
         BLACK,
         0,
         "e2e4e5",
         "ERROR: illegal move 'e2-e4'\n",
         {{"e2", WP}, {"e4", EMPTY}},
         ""},
        {"a move and a letter that names no piece",
         START_FEN,
         BLACK,
         0,
         "e2e4x",
         "ERROR: illegal move 'e2-e4'\n",
         {{"e2", WP}},
         ""},
        {"a promotion letter on a move that promotes nothing",
         START_FEN,
         BLACK,
         0,
         "e2e4q",
         "ERROR: illegal move 'e2-e4'\n",
         {{"e2", WP}, {"e4", EMPTY}},
         ""},
        {"dash form cut short", START_FEN, BLACK, 0, "e2-", "ERROR: illegal move 'e2-'\n", {{"e2", WP}}, ""},
        {"dash form without the rank", START_FEN, BLACK, 0, "e2-e", "ERROR: illegal move 'e2-e'\n", {{"e2", WP}}, ""},
        {"dash form with more after it",
         START_FEN,
         BLACK,
         0,
         "g1-f3x",
         "ERROR: illegal move 'g1-f3x'\n",
         {{"g1", WN}},
         ""},
        {"half a castling", CASTLING_WHITE, WHITE, 0, "0-", "ERROR: illegal move '0-'\n", {{"e1", WK}}, ""},
        {"a promotion with a letter that names no piece",
         PROMOTION_WHITE,
         BLACK,
         0,
         "e7e8k",
         "ERROR: illegal move 'e7-e8'\n",
         {{"e7", WP}, {"e8", EMPTY}},
         ""},

        // The opponent castles by the king's squares; the engine's own side
        // also by "0-0" / "0-0-0" and, in coordinates, as its castling.
        {"engine Black, White castles short",
         CASTLING_WHITE,
         BLACK,
         0,
         "e1g1",
         "",
         {{"g1", WK}, {"f1", WR}, {"h1", EMPTY}, {"e1", EMPTY}},
         " e1-g1 "},
        {"engine Black, White castles long",
         CASTLING_WHITE,
         BLACK,
         0,
         "e1c1",
         "",
         {{"c1", WK}, {"d1", WR}, {"a1", EMPTY}, {"e1", EMPTY}},
         " e1-c1 "},
        {"engine Black, White's 0-0 is no move of White's",
         CASTLING_WHITE,
         BLACK,
         0,
         "0-0",
         "ERROR: illegal move '0-0'\n",
         {{"e1", WK}},
         ""},
        {"engine White in force mode: e1g1 is its own castling",
         CASTLING_WHITE,
         WHITE,
         1,
         "e1g1",
         "",
         {{"g1", WK}, {"f1", WR}},
         "  0-0  "},
        {"engine White: 0-0", CASTLING_WHITE, WHITE, 0, "0-0", "", {{"g1", WK}, {"f1", WR}}, "  0-0  "},
        {"engine White: 0-0-0", CASTLING_WHITE, WHITE, 0, "0-0-0", "", {{"c1", WK}, {"d1", WR}}, " 0-0-0 "},
        {"engine Black, Black's e8g8 (as a game file reads it)",
         CASTLING_BLACK,
         BLACK,
         0,
         "e8g8",
         "",
         {{"g8", BK}, {"f8", BR}},
         "  0-0  "},
        {"engine Black, Black's e8c8", CASTLING_BLACK, BLACK, 0, "e8c8", "", {{"c8", BK}, {"d8", BR}}, " 0-0-0 "},
        {"engine White, Black castles by the king's squares",
         CASTLING_BLACK,
         WHITE,
         0,
         "e8g8",
         "",
         {{"g8", BK}, {"f8", BR}},
         " e8-g8 "},
        {"0-0 is short castling only",
         ONLY_LONG_BLACK,
         BLACK,
         0,
         "0-0",
         "ERROR: illegal move '0-0'\n",
         {{"e8", BK}, {"a8", BR}},
         ""},
        {"0-0-0 when only that is legal", ONLY_LONG_BLACK, BLACK, 0, "0-0-0", "", {{"c8", BK}, {"d8", BR}}, " 0-0-0 "},
        // The castling words of the engine's colour are castling only when
        // the king stands on the from-square; a rook makes the same step.
        {"engine White, a rook's e1g1",
         "k7/8/8/8/8/8/8/4R2K w - - 0 1",
         WHITE,
         1,
         "e1g1",
         "",
         {{"g1", WR}, {"e1", EMPTY}, {"h1", WK}},
         " e1-g1 "},
        {"engine Black, a rook's e8c8",
         "4r2k/8/8/8/8/8/8/K7 b - - 0 1",
         BLACK,
         0,
         "e8c8",
         "",
         {{"c8", BR}, {"e8", EMPTY}},
         " e8-c8 "},

        // Promotion: without a letter the queen; a letter names the piece
        // in either input form; the record shows no letter.
        {"promotion without a letter", PROMOTION_WHITE, BLACK, 0, "e7e8", "", {{"e8", WQ}, {"e7", EMPTY}}, " e7-e8 "},
        {"promotion to a queen by letter", PROMOTION_WHITE, BLACK, 0, "e7e8q", "", {{"e8", WQ}}, " e7-e8 "},
        {"promotion to a knight", PROMOTION_WHITE, BLACK, 0, "e7e8n", "", {{"e8", WN}, {"e7", EMPTY}}, " e7-e8 "},
        {"promotion to a rook", PROMOTION_WHITE, BLACK, 0, "e7e8r", "", {{"e8", WR}}, " e7-e8 "},
        {"promotion to a bishop", PROMOTION_WHITE, BLACK, 0, "e7e8b", "", {{"e8", WB}}, " e7-e8 "},
        {"capital promotion letter", PROMOTION_WHITE, BLACK, 0, "e7e8N", "", {{"e8", WN}}, " e7-e8 "},
        {"dash form with a letter", PROMOTION_WHITE, BLACK, 0, "e7-e8n", "", {{"e8", WN}}, " e7-e8 "},
        {"dash form without a letter", PROMOTION_WHITE, BLACK, 0, "e7-e8", "", {{"e8", WQ}}, " e7-e8 "},
        {"capturing promotion to a knight",
         PROMOTION_WHITE,
         BLACK,
         0,
         "e7d8n",
         "",
         {{"d8", WN}, {"e8", EMPTY}, {"e7", EMPTY}},
         " e7-d8 "},
        {"promotion letter in force mode", PROMOTION_WHITE, BLACK, 1, "e7e8r", "", {{"e8", WR}}, " e7-e8 "},
        {"Black's capturing promotion to a knight",
         PROMOTION_BLACK,
         BLACK,
         0,
         "e2d1n",
         "",
         {{"d1", BN}, {"e2", EMPTY}},
         " e2-d1 "},
        {"Black's promotion to a queen", PROMOTION_BLACK, BLACK, 0, "e2e1", "", {{"e1", BQ}, {"d1", WR}}, " e2-e1 "},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setFen(c.fen));
        engineColor = c.engine;
        forceMode = c.force;
        const uint8_t mover = sideToMove;
        EXPECT_EQ(feed(playInput, c.input), c.output);
        for (const auto& [square, piece] : c.squares) EXPECT_EQ(board[sq(square)], piece) << "on " << square;
        if (c.recorded.empty()) {
            EXPECT_EQ(ply, 0);
            EXPECT_EQ(sideToMove, mover);
        } else {
            ASSERT_EQ(ply, 1);
            EXPECT_EQ(std::string(recordText(0)), c.recorded);
            EXPECT_NE(sideToMove, mover);
        }
    }
}

// The protocol's move line names the squares only: castling as the king's
// move whoever castles, a promotion by its lower-case letter.
TEST_F(MoveInput, CoordinateTextOfTheEnginesMoveLine) {
    struct Case {
        const char* from;
        const char* to;
        Piece promotion;
        uint8_t kind;
        const char* text;
    };
    const Case cases[] = {
        {"e2", "e4", 0, MOVE_DOUBLE_PUSH, "e2e4"},
        {"g1", "f3", 0, 0, "g1f3"},
        {"e1", "g1", 0, MOVE_SHORT_CASTLE, "e1g1"},
        {"e8", "c8", 0, MOVE_LONG_CASTLE, "e8c8"},
        {"e5", "d6", 0, MOVE_EN_PASSANT | MOVE_CAPTURE, "e5d6"},
        {"e7", "e8", WQ, MOVE_PROMOTION, "e7e8q"},
        {"e2", "d1", BN, MOVE_PROMOTION | MOVE_CAPTURE, "e2d1n"},
        {"a7", "a8", WR, MOVE_PROMOTION, "a7a8r"},
        {"h2", "h1", BLACK | BISHOP, MOVE_PROMOTION, "h2h1b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Move m{sq(c.from), sq(c.to), EMPTY, c.promotion, c.kind};
        for (uint8_t engine : {WHITE, BLACK}) {
            engineColor = engine;  // the engine's own text depends on it, this one not
            char out[8];
            formatMoveCoordinate(m, out);
            EXPECT_EQ(std::string(out), c.text);
        }
    }
}

// After "new" the next empty move is swallowed, once.
TEST_F(MoveInput, NewGameSwallowsOneEmptyMove) {
    ASSERT_TRUE(setFen(START_FEN));
    newGameFlag = 1;
    EXPECT_EQ(feed(playInput, ""), "");
    EXPECT_EQ(newGameFlag, 0);
    EXPECT_EQ(feed(playInput, ""), "ERROR: move required\n");
    // A real move after "new" leaves the flag for the next empty one.
    newGameFlag = 1;
    EXPECT_EQ(feed(playInput, "e2e4"), "");
    EXPECT_EQ(newGameFlag, 1);
    EXPECT_EQ(ply, 1);
}

struct UndoCase {
    const char* name;
    std::string fen;
    std::vector<std::string> moves;  // played first
    std::string count;               // the text after "undo"
    std::string output;
    int plyAfter;
};

TEST_F(MoveInput, UndoTakesBackTheCountAndNumbersTheMoves) {
    const std::string BLACK_FIRST = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1";
    const std::vector<std::string> e4e5 = {"e2e4", "e7e5"};
    const UndoCase cases[] = {
        {"nothing to take back", START_FEN, {}, "", "ERROR: no moves to take back\n", 0},
        {"nothing to take back, with a count", START_FEN, {}, "3", "ERROR: no moves to take back\n", 0},
        {"no count: one move", START_FEN, e4e5, "", "Undoing move 1... e7-e5 \n", 1},
        {"two", START_FEN, e4e5, "2", "Undoing move 1... e7-e5 \nUndoing move 1. e2-e4 \n", 0},
        {"more than were played", START_FEN, e4e5, "5", "Undoing move 1... e7-e5 \nUndoing move 1. e2-e4 \n", 0},
        {"zero", START_FEN, e4e5, "0", "", 2},
        // A count that cannot be honoured is refused; one beyond the game,
        // however large, takes it all back (not a count wrapped to 16 bits).
        {"negative", START_FEN, e4e5, "-1", "ERROR: cannot take back '-1' moves\n", 2},
        {"negative, wrapping to 1 in 16 bits", START_FEN, e4e5, "-65535", "ERROR: cannot take back '-65535' moves\n",
         2},
        {"65538, wrapping to 2",
         START_FEN,
         {"e2e4", "e7e5", "g1f3"},
         "65538",
         "Undoing move 2. g1-f3 \nUndoing move 1... e7-e5 \nUndoing move 1. e2-e4 \n",
         0},
        {"beyond 64 bits", START_FEN, e4e5, "99999999999999999999999",
         "Undoing move 1... e7-e5 \nUndoing move 1. e2-e4 \n", 0},
        {"beyond 32 bits, negative", START_FEN, e4e5, "-99999999999", "ERROR: cannot take back '-99999999999' moves\n",
         2},
        {"a word that is no number: one move", START_FEN, e4e5, "all", "Undoing move 1... e7-e5 \n", 1},
        {"leading digits count", START_FEN, e4e5, "2moves", "Undoing move 1... e7-e5 \nUndoing move 1. e2-e4 \n", 0},
        {"record started by White, three plies",
         START_FEN,
         {"e2e4", "e7e5", "g1f3"},
         "3",
         "Undoing move 2. g1-f3 \nUndoing move 1... e7-e5 \nUndoing move 1. e2-e4 \n",
         0},
        {"record started by Black, three plies",
         BLACK_FIRST,
         {"e7e5", "e2e4", "d7d5"},
         "3",
         "Undoing move 2... d7-d5 \nUndoing move 2. e2-e4 \nUndoing move 1... e7-e5 \n",
         0},
        {"record started by Black, one ply", BLACK_FIRST, {"e7e5"}, "", "Undoing move 1... e7-e5 \n", 0},
    };
    for (const UndoCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setFen(c.fen));
        const uint8_t firstMover = sideToMove;
        for (const std::string& m : c.moves) ASSERT_EQ(feed(playInput, m), "") << m;
        EXPECT_EQ(feed(undoInput, c.count), c.output);
        EXPECT_EQ(ply, c.plyAfter);
        EXPECT_EQ(sideToMove, (c.plyAfter % 2 == 0) ? firstMover : (uint8_t)(firstMover ^ 1));
    }
}

// Taking back and replaying restores the board: a capture, a castling and a
// promotion come back as they were.
TEST_F(MoveInput, UndoRestoresCapturesCastlingAndPromotion) {
    ASSERT_TRUE(setFen("r3k2r/1P6/8/8/8/8/8/R3K2R w KQkq - 0 1"));
    Piece before[BOARD_CELLS];
    std::memcpy(before, board, sizeof before);
    for (const char* m : {"b7a8n", "e8g8", "e1c1"}) ASSERT_EQ(feed(playInput, m), "") << m;
    EXPECT_EQ(board[sq("a8")], WN);
    EXPECT_EQ(board[sq("g8")], BK);
    EXPECT_EQ(board[sq("c1")], WK);
    EXPECT_EQ(feed(undoInput, "3"), "Undoing move 2. e1-c1 \nUndoing move 1...  0-0  \nUndoing move 1. b7-a8 \n");
    EXPECT_EQ(std::memcmp(before, board, sizeof before), 0);
    EXPECT_EQ(castleRights[0], WS | WL | BS | BL);
}

// ------------------------------------------------------------ the binary

const std::string XBOARD_REPLY = "\n> feature done=0\n";
const std::string EXIT_LINES = "Allocated move lists: 0\nAllocated path moves: 0\n";

// What the engine printed after its reply to "xboard" (the first line).
std::string afterXboard(const std::string& output) {
    const size_t at = output.find(XBOARD_REPLY);
    return at == std::string::npos ? "(no reply to xboard)\n" + output : output.substr(at + XBOARD_REPLY.size());
}

#define REQUIRE_ENGINE() \
    if (!engineBinaryAvailable()) GTEST_SKIP() << defaultEngineBinary() << " is not built"

// Over the protocol the promotion piece shows in what the new piece can do
// next: a knight on e8 reaches f6 but not e1, a queen the other way round.
TEST(MoveInputEngine, PromotionPieceOverTheProtocol) {
    REQUIRE_ENGINE();
    struct Case {
        const char* name;
        std::string moves;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"e7-e8n, then a knight move", "e7-e8n\ne8f6\n", {}},
        {"e7-e8n, then a queen move", "e7-e8n\ne8e1\n", {"ERROR: illegal move 'e8-e1'"}},
        {"e7e8n, then a knight move", "e7e8n\ne8d6\n", {}},
        {"e7e8, then a queen move", "e7e8\ne8e1\n", {}},
        {"e7e8, then a knight move", "e7e8\ne8f6\n", {"ERROR: illegal move 'e8-f6'"}},
        {"e7-e8q with its letter", "e7-e8q\ne8e1\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run;
        run.args = {"-file", "pawn.game"};
        // Black's king on h3 cannot reach e1, d6 or f6 with its one move.
        run.gameFiles = {{"pawn.game", "Ka1 e7\nKh3\nWTM\n"}};
        run.input = "xboard\nsd 1\n" + c.moves;
        EngineResult r = runEngine(run);
        expectCleanExit(r);
        std::vector<std::string> errors;
        for (const std::string& line : splitLines(r.output))
            if (line.compare(0, 6, "ERROR:") == 0) errors.push_back(line);
        EXPECT_EQ(errors, c.errors);
        // Black answered both White moves (or the first when the second was refused).
        size_t moves = 0;
        for (const std::string& line : splitLines(r.output)) moves += line.compare(0, 5, "move ") == 0;
        EXPECT_EQ(moves, 2 - c.errors.size());
    }
}

// A force-mode game of knight moves runs to the end of the per-ply stacks:
// 999 moves are played, then every move is refused before it is even
// matched (an illegal one too), and after "undo" one move fits again.
// A search at the full stacks finds no room for its move and the loop reads
// on; one two plies earlier plays normally (its tree ends at the stacks).
TEST(MoveInputEngine, GameRefusesTheMoveThatWouldPassThePerPlyStacks) {
    REQUIRE_ENGINE();
    std::string input = "xboard\nforce\n";
    for (int i = 0; i < 250; i++)  // 1000 moves: the last, f6g8, is one too many
        input += "g1f3\ng8f6\nf3g1\nf6g8\n";
    input += "e2e5\nundo\nf3g1\nf6g8\nsd 1\ngo\n";
    EngineRun run;
    run.input = input;
    EngineResult r = runEngine(run);
    expectCleanExit(r);
    EXPECT_EQ(describeMismatch("ERROR: game too long, move 'f6-g8' refused\n"
                               "ERROR: game too long, move 'e2-e5' refused\n"
                               "Undoing move 500. f3-g1 \n"
                               "ERROR: game too long, move 'f6-g8' refused\n"
                               "\n"
                               "depth set to 1\n"
                               "# Warning: startPly too big!\n"
                               "# [0 positions remaining in transposition table]\n"
                               "\n"
                               "# ERROR: game too long, no room for another move\n" +
                                   EXIT_LINES,
                               afterXboard(r.output)),
              "");

    // Two plies back the engine (Black, after "go") plays at once, and
    // then White by "go" again: plies 998 and 999.
    run.input = input + "undo 2\ngo\nh6g8\n";
    r = runEngine(run);
    expectCleanExit(r);
    std::vector<std::string> events;
    for (const std::string& line : splitLines(r.output))
        if (line.compare(0, 6, "ERROR:") == 0 || line.compare(0, 8, "# ERROR:") == 0 ||
            line.compare(0, 5, "move ") == 0 || line.compare(0, 9, "Undoing m") == 0)
            events.push_back(line);
    const std::vector<std::string> expected = {
        "ERROR: game too long, move 'f6-g8' refused",
        "ERROR: game too long, move 'e2-e5' refused",
        "Undoing move 500. f3-g1 ",
        "ERROR: game too long, move 'f6-g8' refused",
        "# ERROR: game too long, no room for another move",
        "Undoing move 500. f3-g1 ",
        "Undoing move 499... g8-f6 ",
        "move g8h6",
        "move c2c4",
        "ERROR: game too long, move 'h6-g8' refused",
    };
    EXPECT_EQ(events, expected);
}

}  // namespace
