// The single global position: board, piece lists, sums and per-ply stacks.
#pragma once
#include "base/types.h"

struct PieceEntry {
    Square square;
    Piece piece;
};

// The position in one record: the search's hot code reaches every part of
// it from one address, where each global array of its own would cost the
// position-independent code an address computation of its own. The names
// below refer to its parts, so the code reads as over separate globals.
// It is also all that a snapshot (savePosition) keeps.
struct PositionState {
    Piece board[BOARD_CELLS];
    uint8_t sideToMove;
    PieceEntry pieceList[2][16];
    uint8_t pieceCount[2];
    uint8_t pieceIndex[SQUARE_TABLE_SIZE];
    Square kingSquare[2];
    int32_t material[2];
    int16_t pstSum[2];
    uint16_t ply;
    uint16_t recordLength;
    Square lastToSquare;
    // The playing squares each colour occupies, one bit each, bit
    // 8 * (rank - 1) + (file - 1); placePiece, makeMove and unmakeMove keep
    // them with the board, and the generators find the ends of rays and the
    // free targets in them.
    uint64_t occupiedBy[2];
    // In the same bits, the squares of the diagonal sliders (bishops,
    // queens), of the orthogonal ones (rooks, queens), of the pawns and of
    // the knights, of both colours.
    uint64_t diagonalSliders, orthogonalSliders, pawnSquares, knightSquares;
    // Set by a move the piece lists cannot follow (a castling without its
    // king or rook in place, an en-passant capture without the pawn behind,
    // both only possible after a set-up with such rights or square): from
    // then on the lists may disagree with the board and the sets. Cleared by
    // a reset.
    uint8_t listsMayDisagree;
    uint8_t endgameReached;

    // Per-ply stacks, indexed by ply.
    uint8_t castleRights[MAX_GAME_PLY];
    Square epSquare[MAX_GAME_PLY];
    HashKey keyStack[MAX_GAME_PLY];
    uint16_t lastIrreversible[MAX_GAME_PLY];
    Move moveRecord[MAX_GAME_PLY];
    // The record text of each ply is written when it is first read
    // (recordText in position/movetext.h), from what makeMove keeps of the
    // moment its move was made: the moving piece in the low byte, and in the
    // high byte whether the engine played Black (RECORD_ENGINE_BLACK),
    // whether the move was the engine's side's (RECORD_OWN_MOVE) and
    // RECORD_TEXT_PENDING while recordTextCache does not hold the text yet.
    uint16_t recordContext[MAX_GAME_PLY];
    char recordTextCache[MAX_GAME_PLY][8];
};
extern PositionState positionState;

inline constexpr auto& board = positionState.board;
inline constexpr auto& sideToMove = positionState.sideToMove;
inline constexpr auto& pieceList = positionState.pieceList;
inline constexpr auto& pieceCount = positionState.pieceCount;
inline constexpr auto& pieceIndex = positionState.pieceIndex;
inline constexpr auto& kingSquare = positionState.kingSquare;
inline constexpr auto& material = positionState.material;
inline constexpr auto& pstSum = positionState.pstSum;
inline constexpr auto& ply = positionState.ply;
inline constexpr auto& recordLength = positionState.recordLength;
inline constexpr auto& lastToSquare = positionState.lastToSquare;
inline constexpr auto& occupiedBy = positionState.occupiedBy;
inline constexpr auto& diagonalSliders = positionState.diagonalSliders;
inline constexpr auto& orthogonalSliders = positionState.orthogonalSliders;
inline constexpr auto& pawnSquares = positionState.pawnSquares;
inline constexpr auto& knightSquares = positionState.knightSquares;
inline constexpr auto& listsMayDisagree = positionState.listsMayDisagree;
inline constexpr auto& endgameReached = positionState.endgameReached;
inline constexpr auto& castleRights = positionState.castleRights;
inline constexpr auto& epSquare = positionState.epSquare;
inline constexpr auto& keyStack = positionState.keyStack;
inline constexpr auto& lastIrreversible = positionState.lastIrreversible;
inline constexpr auto& moveRecord = positionState.moveRecord;
inline constexpr auto& recordContext = positionState.recordContext;
inline constexpr auto& recordTextCache = positionState.recordTextCache;
constexpr uint16_t RECORD_ENGINE_BLACK = 0x100;
constexpr uint16_t RECORD_OWN_MOVE = 0x200;
constexpr uint16_t RECORD_TEXT_PENDING = 0x8000;

// The game around the position: the colour the engine plays (the record
// and the move texts depend on it) and how many moves it has played.
extern uint8_t engineColor;
extern int32_t engineMoveCount;

// Makes unmakeMove work out the sums above again, instead of restoring the
// ones makeMove saved, for the moves made before the current ply. For code
// that changes pstSum, material, the piece values or the board outside make
// and unmake. (The saved sums are make/unmake's own, in makemove.cpp.)
void forgetSavedSums();

inline int bitIndex(Square s) { return 8 * ((s >> 4) - 2) + (s & 15) - 1; }
inline uint64_t squareBit(Square s) { return 1ull << bitIndex(s); }
// The a and h files in those bits: what a shift sideways must drop.
constexpr uint64_t FILE_A_BITS = 0x0101010101010101ull, FILE_H_BITS = FILE_A_BITS << 7;
// The squares that pawns of colour C standing on `pawns` attack.
template <uint8_t C>
inline uint64_t pawnAttackBits(uint64_t pawns) {
    if constexpr (C == WHITE) return ((pawns & ~FILE_H_BITS) << 9) | ((pawns & ~FILE_A_BITS) << 7);
    return ((pawns & ~FILE_H_BITS) >> 7) | ((pawns & ~FILE_A_BITS) >> 9);
}
// The kings among the squares of `pieces`: a piece that is no pawn,
// knight or slider is a king.
inline uint64_t kingsAmong(uint64_t pieces) {
    return pieces & ~(pawnSquares | knightSquares | diagonalSliders | orthogonalSliders);
}

// Empties the board and the stacks. The search's history is not the
// position's: whoever resets the position for a new game clears it.
void resetPosition();

// The sums make and unmake keep (material, pstSum), and the changes of
// what they are summed from. Each tells unmakeMove that the sums it saved
// before the current ply are no longer the position's own.
// pieceValue from the base values.
void buildPieceValues();
// The piece-square tables, and both pstSums worked out again from them.
void buildPieceSquareTables();
// Recomputes pstSum of both colours from the piece lists; prints "\n".
void computePstSums();
// Endgame piece values (used once, when the endgame switch fires).
void switchToEndgameValues();

// Everything the position holds, game record included, so that a set-up
// that is refused can leave the game exactly as it was.
using PositionSnapshot = PositionState;
void savePosition(PositionSnapshot& s);
// Puts the saved position back; the sums make-move saved for the plies
// below are worked out again when those moves are taken back. Endgame
// piece values taken on since the snapshot are given up again.
void restorePosition(const PositionSnapshot& s);
// Puts a piece on an empty playing square. Refuses (with an "ERROR: "
// line, returning false) a border or occupied square and a seventeenth
// piece of a colour, which would corrupt the lists.
bool placePiece(Square square, Piece piece);
void setInitialPosition();

// True when one more move can be made without leaving the per-ply stacks.
inline bool roomForMove() { return ply + 1 < MAX_GAME_PLY; }
