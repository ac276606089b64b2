// Game files: the loader in process (run in a temporary working folder with
// its games/ folder, so the loaded position can be looked at square by
// square), and through the binary, where a loaded game is the start of the
// protocol dialogue.

#include "engine_run.h"
#include "test_position.h"

#include "harness/gamefile.h"
#include "position/position.h"
#include "shell/protocol.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A piece code is its kind joined with its colour by OR, the form in which the board cells hold
// it, so the expected squares below compare directly with the board.
constexpr Piece WP = PAWN | WHITE, WN = KNIGHT | WHITE, WB = BISHOP | WHITE, WR = ROOK | WHITE, WQ = QUEEN | WHITE,
                WK = KING | WHITE;
constexpr Piece BP = PAWN | BLACK, BN = KNIGHT | BLACK, BR = ROOK | BLACK, BK = KING | BLACK;

// Works as a mark because colours, ply counts, castling bits and piece counts are not negative.
// The printed output and the en-passant square have no such way out: check compares them for every
// case.
constexpr int ANY = -1;  // a field of a case that is not checked

// One file and the state it must leave behind. The members are filled by position in the tables
// below, so a new member belongs at the end and needs a default, or the existing rows shift their
// meaning.
struct LoadCase {
    const char* name;
    std::string text;    // contents of games/t.game
    std::string output;  // what loadGame prints
    int side;            // side to move afterwards
    // Also the expected recordLength: "1.e2e4 e7e5 2.g1f3" plays three half-moves, so both
    // counters must read 3.
    int plies;           // ply counter afterwards
    // Taken from the start of the game, so a castling played later does not alter it: the file
    // "WTM ws" followed by e1g1 still expects WS here.
    int rights;          // castling rights of ply 0
    // Like the rights, this belongs to the start position. After "WTM d6" and the capture e5d6 it
    // is still d6, and a double step within the moves section does not show up here.
    std::string ep;      // en-passant square of ply 0, "" for none
    // Only the squares that tell right from wrong are listed, EMPTY included, since a moved or
    // captured piece must also have left its old square.
    std::vector<std::pair<const char*, Piece>> squares;
    // The counts find what the list of squares cannot: a piece too many on a square nobody looks
    // at, or a captured one that is still counted.
    int whitePieces = ANY;
    int blackPieces = ANY;
};

// Carries the file name through captureStdout, which calls a plain function with one untyped
// pointer. It borrows the characters, so the string must outlive the call.
struct LoadContext {
    const char* name;
};

// The pointer must come from a LoadContext, as load passes it; the cast cannot check that.
void loadInContext(void* context) { loadGame(static_cast<LoadContext*>(context)->name); }

// Gives each test its own folder under /tmp and makes it the working folder, because the loader
// opens "games/" plus the name relative to it. The working folder and the engine's position are
// shared by the whole process, so these tests cannot run side by side in threads.
class GameFile : public ::testing::Test {
protected:
    // The engine's state is global and survives from one test to the next, so it is set anew each
    // time. The folder must exist before it becomes the working folder, and the snapshot of the
    // board comes last, once the engine is initialised.
    void SetUp() override {
        initEngineForTests();
        // The castling cases rest on this: "0-0-0" is accepted for Black as the engine's colour,
        // while the same notation for White is refused as an illegal move.
        engineColor = BLACK;
        forceMode = 0;
        newGameFlag = 0;
        // A writable array and not a pointer to a literal, since mkdtemp writes the chosen name
        // over the X characters.
        char templ[] = "/tmp/vornesk-gamefile-XXXXXX";
        // A fatal failure here leaves SetUp, and GoogleTest then does not run the test body, so no
        // test writes its files into the folder the program was started from.
        ASSERT_NE(mkdtemp(templ), nullptr);
        folder = templ;
        fs::create_directory(folder / "games");
        // Must be read before the change of folder, or TearDown would lead back into the folder it
        // is about to delete.
        previous = fs::current_path();
        fs::current_path(folder);
        initialBoard();
    }
    // Leaves the temporary folder before deleting it, so that the process is not left standing in
    // a folder that no longer exists.
    void TearDown() override {
        fs::current_path(previous);
        std::error_code ec;
        // The form with an error code does not throw when something cannot be removed; a leftover
        // folder does not fail the test. Subfolders and the FIFO go with it.
        fs::remove_all(folder, ec);
    }

    // Replaces a file of the same name, which lets check use t.game again for each case. A name
    // such as "old/one.game" needs its folder made beforehand. The stream closes on return, so the
    // text is on disk before load runs.
    void write(const std::string& name, const std::string& text) {
        // Binary mode and the output of a whole std::string keep CR LF and NUL bytes exactly as
        // the case spells them.
        std::ofstream out(folder / "games" / name, std::ios::binary);
        out << text;
    }
    // Runs the real loader in this process and returns what it printed; the position it leaves is
    // then read from the engine's globals. The context lives on the stack, which is enough because
    // the call ends before this function does.
    std::string load(const std::string& name) {
        LoadContext ctx{name.c_str()};
        return captureStdout(loadInContext, &ctx);
    }
    // The board of the standard initial position, to compare with.
    void initialBoard() {
        // Setting the position through a FEN gives a reference that does not depend on the
        // loader's own reset, which is one of the things under test.
        ASSERT_TRUE(setFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
        // Copies the whole array, so the later comparison covers every cell of it and not just a
        // few chosen squares.
        std::memcpy(initial, board, sizeof initial);
    }
    // Compares with the snapshot taken in SetUp, then the state the board does not show. A reset
    // that restored the pieces but kept the ply counter, the rights or the piece counts of the
    // refused file would fail here.
    void expectInitialPosition() {
        EXPECT_EQ(std::memcmp(initial, board, sizeof initial), 0) << "not the initial position";
        EXPECT_EQ(ply, 0);
        EXPECT_EQ(sideToMove, WHITE);
        EXPECT_EQ(castleRights[0], WS | WL | BS | BL);
        EXPECT_EQ(pieceCount[WHITE], 16);
        EXPECT_EQ(pieceCount[BLACK], 16);
    }
    // Writes the text, loads it and compares output and state. The comparisons do not stop at the
    // first difference, so one run shows everything that is wrong with a case.
    void check(const LoadCase& c) {
        // Puts the name of the case into each failure message below; the line number alone would
        // be the same for the whole table.
        SCOPED_TRACE(c.name);
        write("t.game", c.text);
        EXPECT_EQ(load("t.game"), c.output);
        if (c.side != ANY) {
            EXPECT_EQ(sideToMove, c.side);
        }
        if (c.plies != ANY) {
            EXPECT_EQ(ply, c.plies);
            // The record of moves must grow in step with the ply counter, or taking back moves
            // after a load would go wrong.
            EXPECT_EQ(recordLength, c.plies);
        }
        if (c.rights != ANY) {
            EXPECT_EQ(castleRights[0], c.rights);
        }
        // An empty string stands for "no en-passant square" and is compared with EP_NONE; sq is
        // called only for a real square name.
        EXPECT_EQ(epSquare[0], c.ep.empty() ? EP_NONE : sq(c.ep.c_str()));
        for (const auto& [square, piece] : c.squares) {
            EXPECT_EQ(board[sq(square)], piece) << "on " << square;
        }
        if (c.whitePieces != ANY) {
            EXPECT_EQ(pieceCount[WHITE], c.whitePieces);
        }
        if (c.blackPieces != ANY) {
            EXPECT_EQ(pieceCount[BLACK], c.blackPieces);
        }
    }

    // The temporary folder, kept as an absolute path so that it stays valid whatever the working
    // folder is, and the folder to return to.
    fs::path folder, previous;
    Piece initial[BOARD_CELLS];
};

// The loader resets the board first; the reset prints the empty line.
const std::string LOADED = "\nGame loaded\n";

// Different spellings of the same three half-moves must all lead to one position, so the rows
// differ in little but the text.
TEST_F(GameFile, MovesFromTheInitialPosition) {
    // The three squares moved to and the three left behind. Testing both ends shows that the
    // pieces were moved and not copied.
    const std::vector<std::pair<const char*, Piece>> after3 = {{"e4", WP},    {"e5", BP},    {"f3", WN},
                                                               {"e2", EMPTY}, {"e7", EMPTY}, {"g1", EMPTY}};
    const int all = WS | WL | BS | BL;
    // The two long rows are counted out. The comment line is 1 + 300 + 11 + 288 = 600 characters,
    // with its moves beyond the 255th. The other is 6 + 240 + 9 = 255, the longest line accepted,
    // and its CR is not counted.
    const LoadCase cases[] = {
        {"numbers joined to the moves", "1.e2e4 e7e5 2.g1f3\n", LOADED, BLACK, 3, all, "", after3},
        {"bare move numbers", "1. e2e4 e7e5 2. g1f3\n", LOADED, BLACK, 3, all, "", after3},
        {"numbers of two digits and several lines", "1.e2e4\ne7e5\n\n12. g1f3\n", LOADED, BLACK, 3, all, "", after3},
        {"the last line without its newline", "1.e2e4 e7e5 2.g1f3", LOADED, BLACK, 3, all, "", after3},
        {"lines ending in CR LF", "1.e2e4 e7e5\r\n2.g1f3\r\n", LOADED, BLACK, 3, all, "", after3},
        {"comment lines anywhere, also indented", "% a game\n1.e2e4\n   % between\ne7e5\n%\n2.g1f3\n% end\n", LOADED,
         BLACK, 3, all, "", after3},
        {"dash form for White's moves", "1.e2-e4 e7e5 2.g1-f3\n", LOADED, BLACK, 3, all, "", after3},
        // A comment is skipped to its end, however long: the moves that a
        // 256-character reading would have found in its tail stay unplayed.
        {"a comment line of 600 characters",
         "%" + std::string(300, ' ') + "1.d2d4 d7d5" + std::string(288, 'x') + "\n1.e2e4 e7e5 2.g1f3\n", LOADED, BLACK,
         3, all, "", after3},
        {"a line of exactly 255 characters, also with CR LF", "1.e2e4" + std::string(240, ' ') + "e7e5 g1f3\r\n",
         LOADED, BLACK, 3, all, "", after3},
    };
    for (const LoadCase& c : cases) check(c);
}

// Castling in a game file: White by the king's squares, Black (the
// engine's colour while loading) by "e8g8"/"e8c8" or "0-0"/"0-0-0".
TEST_F(GameFile, CastlingAndEnPassantInTheMovesSection) {
    // Seven moves by each side clear the squares between king and rook on both wings for both
    // colours. One opening thus serves all the castling rows, and the eighth move brings the count
    // to 16 half-moves with White to move.
    const std::string opening = "1.e2e4 e7e5 2.g1f3 b8c6 3.f1c4 f8c5 4.d2d3 g8f6 5.c1g5 d7d6 6.b1c3 c8g4 7.d1d2 d8d7\n";
    // The rook's square is checked along with the king's, since a king that merely stepped two
    // squares would otherwise pass. The en-passant row expects d5 empty: the captured pawn does
    // not stand on the square moved to.
    const LoadCase cases[] = {
        {"White short, Black long",
         opening + "8.e1g1 e8c8\n",
         LOADED,
         WHITE,
         16,
         ANY,
         "",
         {{"g1", WK}, {"f1", WR}, {"c8", BK}, {"d8", BR}, {"e1", EMPTY}, {"e8", EMPTY}}},
        {"White long, Black short",
         opening + "8.e1c1 e8g8\n",
         LOADED,
         WHITE,
         16,
         ANY,
         "",
         {{"c1", WK}, {"d1", WR}, {"g8", BK}, {"f8", BR}}},
        {"Black castles as 0-0-0, White by dash form",
         opening + "8.e1-g1 0-0-0\n",
         LOADED,
         WHITE,
         16,
         ANY,
         "",
         {{"g1", WK}, {"c8", BK}, {"d8", BR}}},
        {"en passant",
         "1.e2e4 g8f6 2.e4e5 d7d5 3.e5d6\n",
         LOADED,
         BLACK,
         5,
         ANY,
         "",
         {{"d6", WP}, {"d5", EMPTY}, {"e5", EMPTY}}},
    };
    for (const LoadCase& c : cases) check(c);
}

// A position section: White's pieces, Black's pieces, side to move with an
// optional en-passant square and castling words.
TEST_F(GameFile, PositionSection) {
    // The row with a second queen is the limit of the promotion rule: seven pawns and one extra
    // piece make eight. Its pieces also fill the list exactly, nine and seven being 16. In the
    // en-passant row Black's count drops from 2 to 1 through the capture.
    const LoadCase cases[] = {
        {"kings and a rook, White may castle short",
         "Ke1 Rh1\nKe8\nWTM ws\n",
         LOADED,
         WHITE,
         0,
         WS,
         "",
         {{"e1", WK}, {"h1", WR}, {"e8", BK}},
         2,
         1},
        {"the same with the castling played",
         "Ke1 Rh1\nKe8\nWTM ws\ne1g1\n",
         LOADED,
         BLACK,
         1,
         WS,
         "",
         {{"g1", WK}, {"f1", WR}, {"h1", EMPTY}},
         2,
         1},
        {"every piece letter, either case, bare and lettered pawns",
         "Ke1 qd1 Ra1 bC1 Nb1 Pe2 f2 G2\nKe8 pe7 D7\nBTM\n",
         LOADED,
         BLACK,
         0,
         0,
         "",
         {{"e1", WK},
          {"d1", WQ},
          {"a1", WR},
          {"c1", WB},
          {"b1", WN},
          {"e2", WP},
          {"f2", WP},
          {"g2", WP},
          {"e8", BK},
          {"e7", BP},
          {"d7", BP}},
         8,
         3},
        {"Black to move with all four castling words, long forms too",
         "Ke1 Ra1 Rh1\nKe8 Ra8 Rh8\nBTM wshort WL bs bLong\n",
         LOADED,
         BLACK,
         0,
         WS | WL | BS | BL,
         "",
         {},
         3,
         3},
        {"en-passant square, then the capture",
         "Ke1 e5\nKe8 d5\nWTM d6\ne5d6\n",
         LOADED,
         BLACK,
         1,
         0,
         "d6",
         {{"d6", WP}, {"d5", EMPTY}, {"e5", EMPTY}},
         2,
         1},
        {"en-passant square in capitals, then castling",
         "Ke1 Rh1 e5\nKe8 d5\nWTM D6 ws\n",
         LOADED,
         WHITE,
         0,
         WS,
         "d6",
         {},
         3,
         2},
        {"comments between the three lines",
         "% White\nKe1\n% Black\nKe8\n  % side\nBTM\n",
         LOADED,
         BLACK,
         0,
         0,
         "",
         {{"e1", WK}, {"e8", BK}},
         1,
         1},
        {"a position section and no moves line", "Ke1\nKe8\nWTM", LOADED, WHITE, 0, 0, "", {}, 1, 1},
        {"lines ending in CR LF, a move in dash form",
         "Ke1 Rh1\r\nKe8\r\nWTM ws\r\ne1-g1\r\n",
         LOADED,
         BLACK,
         1,
         WS,
         "",
         {{"g1", WK}, {"f1", WR}},
         2,
         1},
        {"eight pawns and the original pieces, a promoted queen for a missing pawn",
         "Ke1 Qd1 Qd3 Ra1 Rh1 Bc1 Bf1 Nb1 Ng1 a2 b2 c2 d2 e2 f2 g2\nKe8\nWTM\n",
         LOADED,
         WHITE,
         0,
         0,
         "",
         {},
         16,
         1},
        {"a double check of the side to move", "Kh1\nKe8 Rh8 Bd5\nWTM\n", LOADED, WHITE, 0, 0, "", {}, 1, 3},
    };
    for (const LoadCase& c : cases) check(c);
}

// Errors that refuse the whole file: "Game not loaded" and the standard
// initial position after it.
TEST_F(GameFile, RefusedFilesLeaveTheInitialPosition) {
    // The second newline is the empty line of another reset, the one that brings back the initial
    // position after the refusal.
    const std::string notLoaded = "Game not loaded\n\n";
    // One message covers a missing king, a second king and too many pieces, so several rows share
    // it.
    const std::string king = "ERROR: a position needs exactly one king and at most 16 pieces of each colour\n";
    // Side, plies and rights are left open because expectInitialPosition checks them after each
    // row. The White 0-0 row clears f1 and g1 first, so the notation alone is at fault. Strings
    // with NUL bytes are given their length (10 and 22), as they would otherwise end at the first
    // NUL, and "\x7f" stands apart from "ELF" because the E would be read as another hex digit.
    const LoadCase cases[] = {
        {"only the White line", "Ke1 Rh1\n", "\nERROR: file too small\n" + notLoaded, ANY, ANY, ANY, "", {}},
        {"no side line", "Ke1\nKe8\n", "\nERROR: file too small\n" + notLoaded, ANY, ANY, ANY, "", {}},
        {"an unknown side", "Ke1\nKe8\nXTM\n", "\nERROR: unknown color in 'XTM'\n" + notLoaded, ANY, ANY, ANY, "", {}},
        {"the side in small letters",
         "Ke1\nKe8\nwtm\n",
         "\nERROR: unknown color in 'wtm'\n" + notLoaded,
         ANY,
         ANY,
         ANY,
         "",
         {}},
        {"an empty side line",
         "Ke1\nKe8\n\ne2e4\n",
         "\nERROR: unknown color in ''\n" + notLoaded,
         ANY,
         ANY,
         ANY,
         "",
         {}},
        {"a castling word of no colour",
         "Ke1 Rh1\nKe8\nWTM ws xs\n",
         "\nERROR: unknown color in 'xs'\n" + notLoaded,
         ANY,
         ANY,
         ANY,
         "",
         {}},
        {"a castling word of no side",
         "Ke1 Rh1\nKe8\nWTM ws wk\n",
         "\nERROR: unknown castling in 'wk'\n" + notLoaded,
         ANY,
         ANY,
         ANY,
         "",
         {}},
        {"no White king", "Qd1\nKe8\nWTM\n", "\n" + king + notLoaded, ANY, ANY, ANY, "", {}},
        {"two Black kings", "Ke1\nKe8 Kd8\nWTM\n", "\n" + king + notLoaded, ANY, ANY, ANY, "", {}},
        {"seventeen White pieces",
         "Ke1 a2 b2 c2 d2 e2 f2 g2 h2 a3 b3 c3 d3 e3 f3 g3 h3\nKe8\nWTM\n",
         "\nERROR: no room for a 17th piece of WTM\n" + king + notLoaded,
         ANY,
         ANY,
         ANY,
         "",
         {}},
        // Every error refuses the file: no piece, right or move of it is
        // dropped while the rest is played on another position.
        {"placement errors, each reported",
         "Ke1 Xe2 Ki9 e1 Pe\nKe8\nWTM\n",
         "\nERROR: unknown piece in piece 'wXe2'\nERROR: wrong square in piece 'wKi9'\n"
         "ERROR: wrong square in piece 'we1'\nERROR: wrong square in piece 'wPe'\n" +
             notLoaded,
         ANY,
         ANY,
         ANY,
         "",
         {}},
        // No Black pawn has just passed e6 / d3 is not on Black's third rank.
        {"an impossible en-passant square",
         "Ke1 e5\nKe8 d7\nWTM d6\n",
         "\nERROR: impossible en-passant square in 'd6'\n" + notLoaded,
         ANY,
         ANY,
         ANY,
         "",
         {}},
        {"an en-passant square on the wrong rank",
         "Ke1 e5\nKe8 d5\nWTM d3\n",
         "\nERROR: impossible en-passant square in 'd3'\n" + notLoaded,
         ANY,
         ANY,
         ANY,
         "",
         {}},
        {"castling without the rook at home",
         "Ke1 Rh2\nKe8 Ra8\nWTM ws bl\n",
         "\nERROR: impossible castling in 'ws'\n" + notLoaded,
         ANY,
         ANY,
         ANY,
         "",
         {}},
        {"castling without the king at home",
         "Kf1 Rh1\nKe8 Rh8\nWTM bs ws\n",
         "\nERROR: impossible castling in 'ws'\n" + notLoaded,
         ANY,
         ANY,
         ANY,
         "",
         {}},
        {"a White pawn on the eighth rank",
         "Ke1 e8\nKa5\nWTM\n",
         "\nERROR: a pawn on e8: pawns never stand on the first or eighth rank\n" + notLoaded,
         ANY,
         ANY,
         ANY,
         "",
         {}},
        {"a White pawn on the first rank",
         "Ke1 h1\nKe8\nWTM\n",
         "\nERROR: a pawn on h1: pawns never stand on the first or eighth rank\n" + notLoaded,
         ANY,
         ANY,
         ANY,
         "",
         {}},
        {"a Black pawn on the first rank",
         "Ke1\nKe8 Pa1\nBTM\n",
         "\nERROR: a pawn on a1: pawns never stand on the first or eighth rank\n" + notLoaded,
         ANY,
         ANY,
         ANY,
         "",
         {}},
        {"three checkers: rook, bishop and knight",
         "Ke1\nKa8 Re8 Bb4 Nd3\nWTM\n",
         "\nERROR: the side to move is in check by 3 pieces\n" + notLoaded,
         ANY,
         ANY,
         ANY,
         "",
         {}},
        {"two promoted queens and seven pawns",
         "Ke1 Qa1 Qb1 Qc1 a2 b2 c2 d2 e2 f2 g2\nKe8\nWTM\n",
         "\nERROR: WTM has 7 pawns and 2 promoted pieces: more than its eight pawns\n" + notLoaded,
         ANY,
         ANY,
         ANY,
         "",
         {}},
        {"three Black knights and eight pawns",
         "Ke1\nKe8 Nb8 Ng8 Nc6 a7 b7 c7 d7 e7 f7 g7 h7\nBTM\n",
         "\nERROR: BTM has 8 pawns and 1 promoted pieces: more than its eight pawns\n" + notLoaded,
         ANY,
         ANY,
         ANY,
         "",
         {}},
        {"an illegal move: nothing after it is played",
         "1.e2e4 e7e4 2.g1f3 e7e5\n",
         "\nERROR: illegal move 'e7-e4'\n" + notLoaded,
         ANY,
         ANY,
         ANY,
         "",
         {}},
        {"White's castling as 0-0 is no move",
         "1.e2e4 e7e5 2.g1f3 b8c6 3.f1c4 f8c5 4.0-0\n",
         "\nERROR: illegal move '0-0'\n" + notLoaded,
         ANY,
         ANY,
         ANY,
         "",
         {}},
        {"a move word longer than seven characters",
         "1.e2e4 e7e5xxxx 2.e7e5\n",
         "\nERROR: illegal move 'e7e5xxxx'\n" + notLoaded,
         ANY,
         ANY,
         ANY,
         "",
         {}},
        {"an empty file", "", "\nERROR: file too small\n" + notLoaded, ANY, ANY, ANY, "", {}},
        // Cutting it would read its tail as a line of its own.
        {"a moves line of 256 characters",
         "1.e2e4" + std::string(249, ' ') + " e7e5\n",
         "\nERROR: a line of the file is longer than 255 characters\n" + notLoaded,
         ANY,
         ANY,
         ANY,
         "",
         {}},
        {"a long line in the position section",
         "Ke1" + std::string(300, ' ') + "\nKe8\nWTM\n",
         "\nERROR: a line of the file is longer than 255 characters\n" + notLoaded,
         ANY,
         ANY,
         ANY,
         "",
         {}},
        {"a binary file",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0",
                     10) +
             "e2e4\n",
         "\nERROR: the file holds bytes that are not text\n" + notLoaded,
         ANY,
         ANY,
         ANY,
         "",
         {}},
        {"a NUL byte after the position section",
         std::string("Ke1\nKe8\nWTM\ne2e4\0e7e5\n", 22),
         "\nERROR: the file holds bytes that are not text\n" + notLoaded,
         ANY,
         ANY,
         ANY,
         "",
         {}},
    };
    for (const LoadCase& c : cases) {
        // Some rows fail halfway, after e2e4 has been played or pieces have been placed, so the
        // state must be looked at before the next row loads over it.
        check(c);
        expectInitialPosition();
    }
}

// The outputs here lack the leading empty line: these names are refused before the first reset,
// and only the closing one prints. Good loads stand between the bad ones, so that a refusal must
// also clear away a game loaded earlier.
TEST_F(GameFile, NamesThatCannotBeOpened) {
    EXPECT_EQ(load(""), "ERROR: filename required\nGame not loaded\n\n");
    expectInitialPosition();
    EXPECT_EQ(load("absent.game"), "ERROR: cannot open file 'games/absent.game'\nGame not loaded\n\n");
    expectInitialPosition();
    // Folders below games/ are allowed; the name is used as it is.
    fs::create_directory(folder / "games" / "old");
    write("old/one.game", "1.d2d4\n");
    EXPECT_EQ(load("old/one.game"), LOADED);
    EXPECT_EQ(board[sq("d4")], WP);

    // 200 characters are accepted, 201 refused before any file is opened.
    const std::string longest = std::string(195, 'g') + ".game";
    // 195 letters and ".game" make exactly 200 characters, the last length accepted.
    write(longest, "1.c2c4\n");
    EXPECT_EQ(load(longest), LOADED);
    EXPECT_EQ(board[sq("c4")], WP);
    // Only regular files are read: a folder would read as an empty file,
    // and opening a FIFO would wait for a writer for ever.
    fs::create_directory(folder / "games" / "folder.game");
    // The position still has the pawn on c4 from the load above; the check after the FIFO shows
    // that it is gone.
    EXPECT_EQ(load("folder.game"),
              "ERROR: cannot open file 'games/folder.game': not a regular file\nGame not loaded\n\n");
    // Nothing ever writes to this FIFO, so a loader that opened it before looking at its type
    // would hang the test instead of failing it.
    ASSERT_EQ(mkfifo((folder / "games" / "fifo.game").c_str(), 0600), 0);
    EXPECT_EQ(load("fifo.game"), "ERROR: cannot open file 'games/fifo.game': not a regular file\nGame not loaded\n\n");
    expectInitialPosition();

    const std::string tooLong = "g" + longest;
    // The file is really there, so only the length of its name, 201, can be the reason for the
    // refusal.
    write(tooLong, "1.c2c4\n");
    EXPECT_EQ(load(tooLong), "ERROR: file name longer than 200 characters\nGame not loaded\n\n");
    expectInitialPosition();
}

// ------------------------------------------------------------ the binary

#define REQUIRE_ENGINE() \
    if (!engineBinaryAvailable()) GTEST_SKIP() << defaultEngineBinary() << " is not built"

// In protocol mode the loaded game is where the dialogue starts; after a
// refused file it starts from the initial position. The record is shown by
// taking it back in force mode.
TEST(GameFileEngine, LoadedGameIsTheStartOfTheDialogue) {
    // Must stand in the test body itself: GTEST_SKIP returns from the function it is used in, and
    // in a helper it would leave only the helper.
    REQUIRE_ENGINE();
    struct Case {
        const char* name;
        std::string file;
        std::string input;
        std::vector<std::string> lines;  // the lines from "Game ..." and "Undoing" and "ERROR"
    };
    // "undo 9" asks for more than any of these records holds, so the list of answers shows the
    // whole record and where it ends. In the last row the file has no pawns at all; e2e4 can be
    // played and taken back only if the dialogue began from the initial position.
    const Case cases[] = {
        {"a game that ends with White to move",
         "1.e2e4 e7e5 2.g1f3 b8c6\n",
         "force\nundo 9\n",
         {"Game loaded", "> Undoing move 2... b8-c6 ", "Undoing move 2. g1-f3 ", "Undoing move 1... e7-e5 ",
          "Undoing move 1. e2-e4 "}},
        {"a position with Black to move and its record",
         "Ke1 Rh1\nKe8 Ra8\nBTM bl ws\ne8c8 2.e1g1 c8b8\n",
         "force\nundo 9\n",
         {"Game loaded", "> Undoing move 2... c8-b8 ", "Undoing move 2. e1-g1 ", "Undoing move 1... 0-0-0 "}},
        {"a refused file: the initial position",
         "Ke1\nKe8\nXTM\n",
         "force\ne2e4\nundo\n",
         {"ERROR: unknown color in 'XTM'", "Game not loaded", "> Undoing move 1. e2-e4 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run;
        run.args = {"-file", "g.game"};
        run.gameFiles = {{"g.game", c.file}};
        run.input = c.input;
        EngineResult r = runEngine(run);
        expectCleanExit(r);
        // Keeps only the lines of interest. "Undoing" may stand anywhere in a line because the
        // first answer follows the prompt "> ", while the other two must begin it.
        std::vector<std::string> lines;
        for (const std::string& line : splitLines(r.output))
            if (line.find("Undoing") != std::string::npos || line.compare(0, 5, "Game ") == 0 ||
                line.compare(0, 6, "ERROR:") == 0)
                lines.push_back(line);
        // Compares the full lists, so an extra undone move or a second error line fails as well as
        // a missing one.
        EXPECT_EQ(lines, c.lines);
    }
}

// The shipped example files load without a single error line (a search
// for White at depth 1 follows, taking back Black's last move if need be).
TEST(GameFileEngine, ShippedExamplesLoadCleanly) {
    REQUIRE_ENGINE();
    for (const char* name : {"example-position.game", "example-both-castles.game"}) {
        SCOPED_TRACE(name);
        // The examples are read from the source tree, whose path the build supplies, and handed to
        // the engine under their own names.
        std::ifstream in(std::string(VORNESK_SOURCE_DIR) + "/games/" + name);
        std::stringstream text;
        text << in.rdbuf();
        // A file that cannot be opened gives an empty text; stopping here names the missing
        // example instead of leaving a puzzling failure of the engine.
        ASSERT_FALSE(text.str().empty()) << "games/" << name << " is missing";
        EngineRun run;
        run.args = {"-file", name, "-transpos", "0", "-depth", "1", "-color", "white"};
        run.gameFiles = {{name, text.str()}};
        EngineResult r = runEngine(run);
        expectCleanExit(r);
        EXPECT_TRUE(containsInOrder(r.output, {"Game loaded"}));
        // Looks for the word anywhere in the output, so errors printed during the search count
        // too. The line "Game loaded" is needed besides, as silence alone would not prove that the
        // file was read.
        EXPECT_EQ(r.output.find("ERROR"), std::string::npos) << r.output;
    }
}

}  // namespace
