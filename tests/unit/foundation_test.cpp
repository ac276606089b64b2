// The engine's foundation: the start-up transcript and exit statuses, the
// empty board, the initial position and its list order, the direction and
// ray tables, piece placement and its refusals, and the move text.

#include "engine_run.h"
#include "startup_text.h"
#include "test_position.h"

#include "position/directions.h"
#include "position/keys.h"
#include "position/movetext.h"
#include "position/position.h"
#include "shell/protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

using startup_text::BANNER;
using startup_text::DEFAULTS;
using startup_text::EXIT_LINES;
using startup_text::HELP_AND_PROMPT;
using startup_text::READING;
using startup_text::RESET_LINE;
using startup_text::SETTINGS;
using startup_text::TABLE;

// ------------------------------------------------------------ the binary

TEST(StartupTranscript, NoArgumentsAndNoInput) {
    if (!engineBinaryAvailable()) GTEST_SKIP() << defaultEngineBinary() << " is not built";
    // Both cases share this text; the READING line is the one difference, printed between the
    // banner and the reset line when random.tab is present.
    const std::string rest = RESET_LINE + DEFAULTS + SETTINGS + TABLE + HELP_AND_PROMPT + EXIT_LINES;
    const TranscriptCase cases[] = {
        {"random.tab present: read with its message", {}, "", BANNER + READING + rest, {}, true},
        {"no random.tab: generated without a message", {}, "", BANNER + rest, {}, false},
    };
    for (const TranscriptCase& tc : cases) expectTranscript(tc);
}

TEST(StartupTranscript, BadOptionEndsWithItsMessageAndStatusOne) {
    if (!engineBinaryAvailable()) GTEST_SKIP() << defaultEngineBinary() << " is not built";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Options are taken in order, so in the third case -ttBits 12 passes and the error names
    // -depth, whose value is missing at the end of the line.
    const Case cases[] = {
        {{"-bogus", "1"}, "ERROR: unknown argument '-bogus'\n"},
        {{"-transpos", "2"}, "ERROR: 0 or 1 expected after '-transpos'\n"},
        {{"-ttBits", "12", "-depth"}, "ERROR: ply number expected after '-depth'\n"},
        {{"-color", "purple"}, "ERROR: 'white' or 'black' expected after '-color'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        EngineRun run;
        run.args = c.args;
        EngineResult r = runEngine(run);
        ASSERT_TRUE(r.started) << r.error;
        // An engine that ignored the bad option and went on to its prompt could otherwise be
        // mistaken for one that ended by itself, so the way it ended is checked before the status.
        EXPECT_FALSE(r.timedOut);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 1);
        // Nothing after the message: no reports, no table, no exit lines.
        EXPECT_EQ(describeMismatch(BANNER + READING + RESET_LINE + c.message, r.output), "");
    }
}

// ------------------------------------------------------------ position

std::string name(Square s) {
    // Zero marks an unused slot in the target tables and is no playing square, so it reads as a
    // dash. Square 37 is file 5, rank 2 - 1 = 1, hence "e1"; a border cell such as 41 shows as
    // "#41", which makes a stray target visible in a failure.
    if (s == 0) return "-";
    const int f = s & 15, r = (s >> 4) - 1;
    if (f < 1 || f > 8 || r < 1 || r > 8) return "#" + std::to_string(s);
    return std::string(1, char('a' + f - 1)) + char('0' + r);
}

// Reads exactly n entries, so n must not exceed the table's row length: 8 for knights, 13 for
// diagonals, 14 for orthogonals and 2 for pawns.
std::vector<std::string> slots(const Square* list, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; i++) out.push_back(name(list[i]));
    return out;
}

// Pads the wanted squares with dashes to the full row, so the comparison also proves that the
// slots after the last target are zero. A length below the number of squares would cut some off.
std::vector<std::string> names(std::vector<std::string> squares, size_t length) {
    squares.resize(length, "-");
    return squares;
}

TEST(Position, ResetLeavesAnEmptyBoardInsideItsBorder) {
    initEngineForTests();
    const std::string out = captureStdout([](void*) { resetPosition(); }, nullptr);
    EXPECT_EQ(out, "\n") << "the positional sums print their empty line";
    int empty = 0;
    for (int cell = 0; cell < BOARD_CELLS; cell++) {
        const int f = cell & 15, r = (cell >> 4) - 1;
        const bool playing = f >= 1 && f <= 8 && r >= 1 && r <= 8;
        EXPECT_EQ(board[cell], playing ? EMPTY : OFF_BOARD) << "cell " << cell;
        // Code that reads a cell as a signed byte can tell the border from the board by sign
        // alone, so OFF_BOARD needs its top bit set and EMPTY must not have it.
        EXPECT_EQ(int8_t(board[cell]) < 0, !playing) << "border cells read negative as signed bytes";
        empty += playing;
    }
    EXPECT_EQ(empty, 64);
    EXPECT_EQ(sideToMove, WHITE);
    EXPECT_EQ(pieceCount[WHITE] + pieceCount[BLACK], 0);
    EXPECT_EQ(ply, 0);
    EXPECT_EQ(recordLength, 0);
    EXPECT_EQ(epSquare[0], EP_NONE);
    EXPECT_EQ(castleRights[0], 0);
    // A bitwise or is zero just when both operands are, so one check covers both words; the lines
    // below do the same for the two colours.
    EXPECT_EQ(keyStack[0].word0 | keyStack[0].word1, 0u);
    EXPECT_EQ(material[WHITE] | material[BLACK], 0);
    EXPECT_EQ(pstSum[WHITE] | pstSum[BLACK], 0);
    EXPECT_EQ(kingSquare[WHITE] | kingSquare[BLACK], 0);
    EXPECT_EQ(lastToSquare, 0);
    // The board is empty at this point, and the position is global state shared by the tests in
    // this binary, so the initial position is put back.
    initEngineForTests();
}

// Writes one colour's list as text in list order, White in capitals and Black in small letters. On
// the way it checks that the list, the board and pieceIndex agree: the entry's square must hold
// its piece, and the index must lead back to the same list position.
std::string listText(uint8_t colour) {
    std::string out;
    for (int i = 0; i < pieceCount[colour]; i++) {
        const PieceEntry& e = pieceList[colour][i];
        const char* letters = "PNBRQK";
        int t = 0;
        while (t < 6 && !(e.piece & (PAWN << t))) t++;
        // The loop stops at the first type bit, PAWN << t, in the order of the letters. A code
        // without one ends at t = 6 and shows as a question mark, without reading past the six
        // letters.
        char letter = t < 6 ? letters[t] : '?';
        if ((e.piece & 1) == BLACK) letter = char(letter + 32);
        if (!out.empty()) out += ' ';
        out += letter + name(e.square);
        EXPECT_EQ(board[e.square], e.piece) << out;
        EXPECT_EQ(pieceIndex[e.square], i) << out;
        EXPECT_EQ(e.piece & 1, colour) << out;
    }
    return out;
}

TEST(Position, InitialPositionListsPiecesInPlacementOrder) {
    initEngineForTests();
    // The order is part of the expectation: knights, bishops, rooks, queen, king, then pawns from
    // a to h. The positional parts in the evaluation tests are listed in this same order, so a
    // change here means changing them too.
    EXPECT_EQ(listText(WHITE), "Nb1 Ng1 Bc1 Bf1 Ra1 Rh1 Qd1 Ke1 Pa2 Pb2 Pc2 Pd2 Pe2 Pf2 Pg2 Ph2");
    EXPECT_EQ(listText(BLACK), "nb8 ng8 bc8 bf8 ra8 rh8 qd8 ke8 pa7 pb7 pc7 pd7 pe7 pf7 pg7 ph7");
    // A square is 16 * (rank + 1) + file: e1 is 16 * 2 + 5 = 37 and e8 is 16 * 9 + 5 = 149.
    EXPECT_EQ(kingSquare[WHITE], 37);
    EXPECT_EQ(kingSquare[BLACK], 149);
    EXPECT_EQ(castleRights[0], 15);
    EXPECT_EQ(epSquare[0], EP_NONE);
    EXPECT_EQ(sideToMove, WHITE);
    EXPECT_EQ(ply, 0);
    EXPECT_EQ(material[WHITE], 7200);
    EXPECT_EQ(material[BLACK], 7200);
    int occupied = 0;
    for (int s = 0; s < SQUARE_TABLE_SIZE; s++) occupied += board[s] != EMPTY && board[s] != OFF_BOARD;
    EXPECT_EQ(occupied, 32);
}

TEST(DirectionTables, HoldTheTargetsOfTheSquaresThatMatter) {
    initEngineForTests();
    struct Case {
        const char* what;
        std::vector<std::string> got;
        std::vector<std::string> want;
    };
    // Order within a row counts, not just the set of squares. Knight targets close up when some
    // fall off the board: a1 keeps b3 and c2 in slots 0 and 1. Pawn captures do not: slot 0 is the
    // side towards the h-file and slot 1 the side towards the a-file, so a white pawn on a2 has
    // {b3, -} and a black one on h7 has {-, g6}. A second push square exists from e2 for White and
    // e7 for Black, but not from e1 or e3.
    const Case cases[] = {
        {"knight a1", slots(knightTargets[sq("a1")], 8), names({"b3", "c2"}, 8)},
        {"knight e4, offset order",
         slots(knightTargets[sq("e4")], 8),
         {"f6", "d6", "f2", "d2", "g5", "g3", "c5", "c3"}},
        {"knight h8", slots(knightTargets[sq("h8")], 8), names({"g6", "f7"}, 8)},
        {"diagonal a1 +17", slots(diagonalRays[sq("a1")][0], 13),
         names({"b2", "c3", "d4", "e5", "f6", "g7", "h8"}, 13)},
        {"diagonal a1 +15", slots(diagonalRays[sq("a1")][1], 13), names({}, 13)},
        {"diagonal a1 -15", slots(diagonalRays[sq("a1")][2], 13), names({}, 13)},
        {"diagonal e4 +15", slots(diagonalRays[sq("e4")][1], 13), names({"d5", "c6", "b7", "a8"}, 13)},
        {"diagonal e4 -17", slots(diagonalRays[sq("e4")][3], 13), names({"d3", "c2", "b1"}, 13)},
        {"orthogonal a1 +16", slots(orthogonalRays[sq("a1")][0], 14),
         names({"a2", "a3", "a4", "a5", "a6", "a7", "a8"}, 14)},
        {"orthogonal a1 +1", slots(orthogonalRays[sq("a1")][2], 14),
         names({"b1", "c1", "d1", "e1", "f1", "g1", "h1"}, 14)},
        {"orthogonal a1 -16", slots(orthogonalRays[sq("a1")][1], 14), names({}, 14)},
        {"orthogonal e4 -1", slots(orthogonalRays[sq("e4")][3], 14), names({"d4", "c4", "b4", "a4"}, 14)},
        {"pawn capture white a2", slots(pawnCaptureTargets[WHITE][sq("a2")], 2), {"b3", "-"}},
        {"pawn capture white e4", slots(pawnCaptureTargets[WHITE][sq("e4")], 2), {"f5", "d5"}},
        {"pawn capture white e1", slots(pawnCaptureTargets[WHITE][sq("e1")], 2), {"f2", "d2"}},
        {"pawn capture white e8", slots(pawnCaptureTargets[WHITE][sq("e8")], 2), {"-", "-"}},
        {"pawn capture black e5", slots(pawnCaptureTargets[BLACK][sq("e5")], 2), {"f4", "d4"}},
        {"pawn capture black h7", slots(pawnCaptureTargets[BLACK][sq("h7")], 2), {"-", "g6"}},
        {"pawn capture black e1", slots(pawnCaptureTargets[BLACK][sq("e1")], 2), {"-", "-"}},
        {"pawn push white e2", slots(pawnPushTargets[WHITE][sq("e2")], 2), {"e3", "e4"}},
        {"pawn push white e3", slots(pawnPushTargets[WHITE][sq("e3")], 2), {"e4", "-"}},
        {"pawn push white e1", slots(pawnPushTargets[WHITE][sq("e1")], 2), {"e2", "-"}},
        {"pawn push white e8", slots(pawnPushTargets[WHITE][sq("e8")], 2), {"-", "-"}},
        {"pawn push black e7", slots(pawnPushTargets[BLACK][sq("e7")], 2), {"e6", "e5"}},
        {"pawn push black e2", slots(pawnPushTargets[BLACK][sq("e2")], 2), {"e1", "-"}},
        {"pawn push black e1", slots(pawnPushTargets[BLACK][sq("e1")], 2), {"-", "-"}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

    // Border squares have no targets at all.
    for (Square s : {Square(0), Square(32), Square(41), Square(152 - 8)}) {
        // Cells 32 and 41 lie just left of a1 and right of h1, and 144 just left of a8. Offsets
        // from such cells can land on playing squares, for example 32 + 1 = a1, so the border has
        // to be excluded as a starting point.
        SCOPED_TRACE(s);
        EXPECT_EQ(slots(knightTargets[s], 8), names({}, 8));
        for (int d = 0; d < 4; d++) {
            EXPECT_EQ(slots(diagonalRays[s][d], 13), names({}, 13));
            EXPECT_EQ(slots(orthogonalRays[s][d], 14), names({}, 14));
        }
    }
}

// The state placePiece may change, to see that a refusal changes none of it.
struct PositionSnapshot {
    Piece board[BOARD_CELLS];
    PieceEntry lists[2][16];
    uint8_t counts[2];
    HashKey key;
    int32_t material[2];
    Square kings[2];
};

// The copy lengths come from the globals, so the array sizes in PositionSnapshot have to follow
// them if those ever change. The key is the one at the current ply.
PositionSnapshot snapshot() {
    PositionSnapshot s;
    std::memcpy(s.board, board, sizeof board);
    std::memcpy(s.lists, pieceList, sizeof pieceList);
    std::memcpy(s.counts, pieceCount, sizeof pieceCount);
    s.key = keyStack[ply];
    std::memcpy(s.material, material, sizeof material);
    std::memcpy(s.kings, kingSquare, sizeof kingSquare);
    return s;
}

// Compared member by member, because padding between the members of a struct has no defined
// content and could make equal states look different.
bool sameState(const PositionSnapshot& a, const PositionSnapshot& b) {
    return std::memcmp(a.board, b.board, sizeof a.board) == 0 && std::memcmp(a.lists, b.lists, sizeof a.lists) == 0 &&
           std::memcmp(a.counts, b.counts, sizeof a.counts) == 0 && a.key.word0 == b.key.word0 &&
           a.key.word1 == b.key.word1 && std::memcmp(a.material, b.material, sizeof a.material) == 0 &&
           std::memcmp(a.kings, b.kings, sizeof a.kings) == 0;
}

// Carries the arguments into the captured call and its result back out, since the callback gets a
// single untyped pointer.
struct Placement {
    Square square;
    Piece piece;
    bool result;
};

// The lambda captures nothing, which lets it convert to a plain function pointer; it writes the
// result through the pointer into the caller's Placement, so p must outlive the call.
std::string place(Placement& p) {
    return captureStdout(
        [](void* c) {
            Placement* q = static_cast<Placement*>(c);
            q->result = placePiece(q->square, q->piece);
        },
        &p);
}

TEST(Position, PlacePieceRefusesOccupiedAndBorderSquaresAndASeventeenthPiece) {
    initEngineForTests();
    // White: king and fifteen pawns' worth of pieces, so its list is full.
    ASSERT_TRUE(setFen("4k3/8/8/8/PPPPPPPP/PPPPPPP1/8/4K3 w - - 0 1"));
    // Eight pawns on the fourth rank, seven on the third and the king make 16. h3 stays empty, so
    // a refusal there can come from the full list alone.
    ASSERT_EQ(pieceCount[WHITE], 16);
    ASSERT_EQ(pieceCount[BLACK], 1);
    struct Case {
        const char* what;
        Square square;
        Piece piece;
    };
    // The border cases place a black rook because Black has one piece and plenty of room, so a
    // full list cannot be the cause of the refusal. h8 is 152, which makes 153 the cell just
    // beyond it.
    const Case refused[] = {
        {"occupied by own king", sq("e1"), KNIGHT | BLACK},
        {"occupied by an enemy pawn", sq("a4"), QUEEN | BLACK},
        {"border cell 0", 0, ROOK | BLACK},
        {"border left of a1", 32, ROOK | BLACK},
        {"border right of h1", 41, ROOK | BLACK},
        {"border cell right of h8", 153, ROOK | BLACK},
        {"last cell of the mailbox", 191, ROOK | BLACK},
        {"beyond the mailbox", 200, ROOK | BLACK},
        {"seventeenth white piece", sq("h3"), KNIGHT | WHITE},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        const PositionSnapshot before = snapshot();
        // The result starts as true, so reading false afterwards shows that the call returned it.
        // The accepted placement further down starts from false for the same reason.
        Placement p{c.square, c.piece, true};
        const std::string out = place(p);
        EXPECT_FALSE(p.result);
        ASSERT_EQ(splitLines(out).size(), 1u) << out;
        // Searching backwards from position 0 can match at the very start only, so this tests that
        // the text begins with "ERROR: ".
        EXPECT_EQ(out.rfind("ERROR: ", 0), 0u) << out;
        EXPECT_TRUE(sameState(before, snapshot()));
    }

    // Black still has room, and an accepted placement changes what it must.
    const PositionSnapshot before = snapshot();
    Placement p{sq("h3"), KNIGHT | BLACK, false};
    EXPECT_EQ(place(p), "");
    EXPECT_TRUE(p.result);
    EXPECT_EQ(board[sq("h3")], KNIGHT | BLACK);
    EXPECT_EQ(pieceCount[BLACK], 2);
    // Black's king holds list position 0 and the new piece is appended after it, at 1; pieceIndex
    // for the square must say the same.
    EXPECT_EQ(pieceList[BLACK][1].square, sq("h3"));
    EXPECT_EQ(pieceIndex[sq("h3")], 1);
    EXPECT_EQ(material[BLACK], before.material[BLACK] + 325);
    // Placing a piece XORs its entry for colour and square into the key. The expected value is
    // built from the key before the call, so a missing or doubled XOR shows up. Ply is 0 after
    // setFen, hence keyStack[0].
    EXPECT_EQ(keyStack[0].word0, before.key.word0 ^ knightHashTable[BLACK][sq("h3")].word0);
    EXPECT_EQ(keyStack[0].word1, before.key.word1 ^ knightHashTable[BLACK][sq("h3")].word1);
    initEngineForTests();
}

TEST(Position, PlacePieceWithoutTypeBitReportsAndLeavesTheKey) {
    initEngineForTests();
    ASSERT_TRUE(setFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
    const HashKey before = keyStack[0];
    // Code 1 is the colour bit without a type, so no hash table belongs to it. The square is empty
    // and both lists have room, which leaves the missing type as the thing reported.
    Placement p{sq("d4"), 1, false};
    EXPECT_EQ(place(p), "ERROR: wrong piece 1 in GetHashTable\n");
    EXPECT_EQ(keyStack[0].word0, before.word0);
    EXPECT_EQ(keyStack[0].word1, before.word1);
    initEngineForTests();
}

// ------------------------------------------------------------ move text

TEST(MoveText, PieceLettersAreBlankForTheTwelvePieceCodes) {
    initEngineForTests();
    // Six type bits from 2 to 64, each with the colour bit clear and set, give the twelve codes.
    // The other 244 must read as '#', so a damaged code stands out in printed text.
    const int pieces[] = {2, 3, 4, 5, 8, 9, 16, 17, 32, 33, 64, 65};
    int blanks = 0;
    for (int code = 0; code < 256; code++) {
        const bool isPiece = std::find(std::begin(pieces), std::end(pieces), code) != std::end(pieces);
        EXPECT_EQ(pieceLetters[code], isPiece ? ' ' : '#') << "code " << code;
        blanks += pieceLetters[code] == ' ';
    }
    EXPECT_EQ(blanks, 12);
}

// A move and the text expected for it. The engine's colour belongs to the case because the same
// castling move is written in two ways depending on it.
struct TextCase {
    const char* what;
    const char* fen;
    uint8_t engine;
    const char* from;
    const char* to;
    uint8_t kind;
    Piece promotion;
    const char* text;
};

TEST(MoveText, FormatsMovesAndCastlingByWhoseMoveItIs) {
    initEngineForTests();
    const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const char* castleW = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    const char* castleB = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
    const char* promo = "1r5k/4P3/8/8/8/8/8/4K3 w - - 0 1";
    // Castling is written as 0-0 or 0-0-0 when the engine's own side castles, and as the king's
    // step from square to square when the opponent does. Either way the text fills seven
    // characters, the short form with two blanks at both ends. A promotion's new piece does not
    // appear in the text: queen and knight both give " e7-e8 ".
    const TextCase cases[] = {
        {"pawn double step", start, BLACK, "e2", "e4", MOVE_DOUBLE_PUSH, 0, " e2-e4 "},
        {"knight move: blank piece letter", start, BLACK, "g1", "f3", 0, 0, " g1-f3 "},
        {"black pawn step", "4k3/4p3/8/8/8/8/8/4K3 b - - 0 1", WHITE, "e7", "e6", 0, 0, " e7-e6 "},
        {"promotion to a queen", promo, BLACK, "e7", "e8", MOVE_PROMOTION, QUEEN | WHITE, " e7-e8 "},
        {"promotion to a knight", promo, BLACK, "e7", "e8", MOVE_PROMOTION, KNIGHT | WHITE, " e7-e8 "},
        {"capture with promotion", "3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", WHITE, "e7", "d8", MOVE_PROMOTION | MOVE_CAPTURE,
         ROOK | WHITE, " e7-d8 "},
        {"corner to corner", "7k/8/8/8/8/8/8/B3K3 w - - 0 1", BLACK, "a1", "h8", 0, 0, " a1-h8 "},
        {"king step is no castling", castleW, WHITE, "e1", "f1", 0, 0, " e1-f1 "},
        {"engine Black, White castles short", castleW, BLACK, "e1", "g1", MOVE_SHORT_CASTLE, 0, " e1-g1 "},
        {"engine Black, White castles long", castleW, BLACK, "e1", "c1", MOVE_LONG_CASTLE, 0, " e1-c1 "},
        {"engine Black castles short", castleB, BLACK, "e8", "g8", MOVE_SHORT_CASTLE, 0, "  0-0  "},
        {"engine Black castles long", castleB, BLACK, "e8", "c8", MOVE_LONG_CASTLE, 0, " 0-0-0 "},
        {"engine White castles short", castleW, WHITE, "e1", "g1", MOVE_SHORT_CASTLE, 0, "  0-0  "},
        {"engine White castles long", castleW, WHITE, "e1", "c1", MOVE_LONG_CASTLE, 0, " 0-0-0 "},
        {"engine White, Black castles short", castleB, WHITE, "e8", "g8", MOVE_SHORT_CASTLE, 0, " e8-g8 "},
        {"engine White, Black castles long", castleB, WHITE, "e8", "c8", MOVE_LONG_CASTLE, 0, " e8-c8 "},
    };
    const uint8_t savedEngine = engineColor;
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(setFen(c.fen));
        engineColor = c.engine;
        // The move is only formatted, not played, so the piece taken can be read from the target
        // square: a black rook for e7-d8, EMPTY for a quiet move.
        const Move m{sq(c.from), sq(c.to), board[sq(c.to)], c.promotion, c.kind};
        char out[9];
        // Nine bytes for a text of eight: the filling makes a missing terminator at index 7
        // visible, and the last byte must still be X afterwards, which shows that formatMove
        // stayed within its eight.
        std::memset(out, 'X', sizeof out);
        formatMove(m, out);
        EXPECT_EQ(out[7], '\0') << "seven characters and the terminator";
        EXPECT_EQ(std::string(out), c.text);
        EXPECT_EQ(out[8], 'X') << "nothing written past the 8 bytes";
    }
    // The engine's colour is set apart from the position in each case, so the value saved before
    // the loop is put back explicitly before the engine is set up again.
    engineColor = savedEngine;
    initEngineForTests();
}

}  // namespace
