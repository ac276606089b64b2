// Basic types and constants shared by every part of the engine.
#pragma once
#include <cstddef>
#include <cstdint>

typedef uint16_t Square;  // 16 x 12 mailbox number: 16 * (rank + 1) + file
typedef uint8_t Piece;    // one type bit or-ed with the colour bit

constexpr uint8_t BLACK = 0;
constexpr uint8_t WHITE = 1;

constexpr uint8_t EMPTY = 0;
constexpr uint8_t PAWN = 2;
constexpr uint8_t KNIGHT = 4;
constexpr uint8_t BISHOP = 8;
constexpr uint8_t ROOK = 16;
constexpr uint8_t QUEEN = 32;
constexpr uint8_t KING = 64;
constexpr uint8_t OFF_BOARD = 128;
constexpr uint8_t DIAGONAL_SLIDER = BISHOP | QUEEN;  // 40
constexpr uint8_t ORTHOGONAL_SLIDER = ROOK | QUEEN;  // 48
constexpr uint8_t TYPE_MASK = PAWN | KNIGHT | BISHOP | ROOK | QUEEN | KING;

constexpr int BOARD_CELLS = 192;
constexpr int SQUARE_TABLE_SIZE = 153;  // squares 0..152
constexpr int MAX_GAME_PLY = 1000;
constexpr Square EP_NONE = 1;

// Move kind bits.
constexpr uint8_t MOVE_DOUBLE_PUSH = 1;
constexpr uint8_t MOVE_SHORT_CASTLE = 2;
constexpr uint8_t MOVE_LONG_CASTLE = 4;
constexpr uint8_t MOVE_EN_PASSANT = 8;
constexpr uint8_t MOVE_CAPTURE = 16;
constexpr uint8_t MOVE_PROMOTION = 32;

// Castling-right bits.
constexpr uint8_t WS = 1, WL = 2, BS = 4, BL = 8;

struct Move {
    Square from;
    Square to;
    Piece captured;
    Piece promotion;
    uint8_t kind;
};
// The generators write a move and the move order reads it as one 64-bit
// word: from, to, captured, promotion and kind in these places, the last
// byte padding.
static_assert(sizeof(Move) == 8 && offsetof(Move, to) == 2 && offsetof(Move, captured) == 4 &&
                  offsetof(Move, promotion) == 5 && offsetof(Move, kind) == 6,
              "a move fills one 64-bit word");

inline bool sameMove(const Move& a, const Move& b) {
    return a.from == b.from && a.to == b.to && a.captured == b.captured && a.promotion == b.promotion &&
           a.kind == b.kind;
}

struct HashKey {
    uint32_t word0;
    uint32_t word1;
};

// Scores, from the side to move's point of view.
constexpr int16_t SCORE_INFINITE = 16000;
constexpr int16_t SCORE_MATE = 10000;
constexpr int16_t MATE_THRESHOLD = 9900;
constexpr int16_t SCORE_IN_CHECK = -16000;

// The squares castling moves through, by name; a Black square is the
// White one of the same file plus BLACK_HOME_OFFSET.
constexpr Square A1 = 33, B1 = 34, C1 = 35, D1 = 36, E1 = 37, F1 = 38, G1 = 39, H1 = 40;
constexpr Square A8 = 145, B8 = 146, C8 = 147, D8 = 148, E8 = 149, F8 = 150, G8 = 151, H8 = 152;
constexpr int BLACK_HOME_OFFSET = E8 - E1;  // 112: seven ranks of 16 cells

// Square helpers.
inline int fileOf(Square s) { return s & 15; }
inline int rankOf(Square s) { return (s >> 4) - 1; }
inline Square makeSquare(int file, int rank) { return (Square)(16 * (rank + 1) + file); }
inline uint8_t colourOf(Piece p) { return p & 1; }

// The largest number of legal moves any chess position has is 218; the
// scratch arrays of the generators are sized with room to spare.
constexpr int MOVE_SCRATCH_SIZE = 256;
