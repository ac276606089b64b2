// Precomputed per-square target and ray tables; zero-terminated lists.
#pragma once
#include "base/types.h"

// The steps over the bordered board, in the order the generators use.
// Stepping from a playing square by any of them lands inside the board
// array (the border is two cells deep above and below, and a row is 16
// cells wide), so a walk may step until it meets a non-empty cell.
constexpr int16_t KNIGHT_STEPS[8] = {33, 31, -31, -33, 18, -14, 14, -18};
constexpr int16_t DIAGONAL_STEPS[4] = {17, 15, -15, -17};
constexpr int16_t ORTHOGONAL_STEPS[4] = {16, -16, 1, -1};

// The eight slider directions of the generators, diagonal steps then
// orthogonal ones. Per direction and square bit (see bitIndex): the bits
// of the squares along the ray, and how many there are.
constexpr int16_t RAY_STEPS[8] = {17, 15, -15, -17, 16, -16, 1, -1};

// The tables below, filled once at start-up, in one record for the reason
// the position is one (position/position.h).
struct DirectionTables {
    uint64_t rayBits[8][64];
    uint8_t rayLength[8][64];
    // The square of a bit.
    Square squareOfBit[64];
    // Per square bit, the squares a knight or a king reaches from it.
    uint64_t knightBits[64];
    uint64_t kingBits[64];
    // Per square of the bordered board: zero-terminated lists of targets
    // and rays.
    Square knightTargets[SQUARE_TABLE_SIZE][8];
    Square diagonalRays[SQUARE_TABLE_SIZE][4][13];
    Square orthogonalRays[SQUARE_TABLE_SIZE][4][14];
    Square pawnCaptureTargets[2][SQUARE_TABLE_SIZE][2];
    Square pawnPushTargets[2][SQUARE_TABLE_SIZE][2];
};
extern DirectionTables directionTables;
inline constexpr auto& rayBits = directionTables.rayBits;
inline constexpr auto& rayLength = directionTables.rayLength;
inline constexpr auto& squareOfBit = directionTables.squareOfBit;
inline constexpr auto& knightBits = directionTables.knightBits;
inline constexpr auto& kingBits = directionTables.kingBits;
inline constexpr auto& knightTargets = directionTables.knightTargets;
inline constexpr auto& diagonalRays = directionTables.diagonalRays;
inline constexpr auto& orthogonalRays = directionTables.orthogonalRays;
inline constexpr auto& pawnCaptureTargets = directionTables.pawnCaptureTargets;
inline constexpr auto& pawnPushTargets = directionTables.pawnPushTargets;

// The index of the highest set bit of x (not zero). Written as an
// exclusive or, which the compiler folds into the bit scan where 63 - clz
// can leave it two instructions more; unsigned, so that an index needs no
// sign extension.
inline unsigned highestBit(uint64_t x) { return 63u ^ (unsigned)__builtin_clzll(x); }
inline unsigned lowestBit(uint64_t x) { return (unsigned)__builtin_ctzll(x); }

// The nearest occupied square along direction d from the square with bit
// b, as a bit index, given the ray's occupied bits (not zero): steps up
// the board raise the bit index, steps down lower it.
inline int nearestBit(int d, uint64_t blockers) {
    return (int)(RAY_STEPS[d] > 0 ? lowestBit(blockers) : highestBit(blockers));
}

extern const int16_t knightOffsets[8];
extern const int16_t diagonalOffsets[4];
extern const int16_t orthogonalOffsets[4];
extern const int16_t pawnCaptureOffsets[2][2];

// Must run while the board is empty (right after resetPosition).
void buildDirectionTables();
