// Check and pin analysis, attack test and legal-move existence tests.
#pragma once
#include "base/types.h"
#include "position/directions.h"
#include "position/position.h"

struct Checker {
    Square square;
    int16_t direction;  // step from the king toward a sliding checker, else 0
};

// What the last check and pin analysis found, in one record for the same
// reason as the position's.
struct CheckAnalysis {
    uint8_t checkCount;
    Checker checkers[2];
    // The squares with a pin direction, as bits (see bitIndex).
    uint64_t pinnedBits;
    int16_t pinDir[SQUARE_TABLE_SIZE];
    // The squares given a pin direction by the last analysis. Every other
    // entry of pinDir is zero, so the next analysis only has to clear these.
    uint8_t pinnedCount;
    Square pinnedSquares[8];
};
extern CheckAnalysis checkAnalysis;
inline constexpr auto& checkCount = checkAnalysis.checkCount;
inline constexpr auto& checkers = checkAnalysis.checkers;
inline constexpr auto& pinDir = checkAnalysis.pinDir;
inline constexpr auto& pinnedBits = checkAnalysis.pinnedBits;

struct RayHit {
    bool found;
    Square square;
    Piece piece;
};

RayHit scanRay(const Square* list, int maxSlots);
bool isSquareAttacked(Square square, uint8_t byColour);
void analyseChecksAndPins();
bool enPassantExposesKing(Square from, Square to);
bool pawnHasLegalMove(Square square);
bool kingHasLegalMove(Square kingSq);
bool pawnCanCaptureChecker();
// Castling of colour c on one wing: the right held, the squares between
// empty, the king's path unattacked (the caller has ruled out check).
bool castlingAllowed(uint8_t c, bool shortSide);

// Board-cell tests that never mistake a border cell for a piece.
inline bool isEnemyCell(Piece v, uint8_t c) { return v != 0 && v < OFF_BOARD && (v & 1) != c; }
inline bool isOwnCell(Piece v, uint8_t c) { return v != 0 && v < OFF_BOARD && (v & 1) == c; }
// A step lies on the line of a pin when there is no pin or it runs along it.
inline bool onPinLine(int16_t pin, int16_t step) { return pin == 0 || pin == step || pin == -step; }

// Whether a piece of colour O attacks the playing square t, by walking the
// bordered board from t: the same answer as isSquareAttacked, which calls
// it, and the form the generators inline.
template <uint8_t O>
inline bool attackedBy(int t) {
    constexpr Piece pawn = PAWN | O, knight = KNIGHT | O, king = KING | O;
    if constexpr (O == WHITE) {
        if (board[t - 17] == pawn || board[t - 15] == pawn) return true;
    } else {
        if (board[t + 15] == pawn || board[t + 17] == pawn) return true;
    }
    for (int k = 0; k < 8; k++)
        if (board[t + KNIGHT_STEPS[k]] == knight) return true;
    for (int d = 0; d < 4; d++) {
        const int step = DIAGONAL_STEPS[d];
        int u = t + step;
        Piece v = board[u];
        if (v == king) return true;
        while (v == EMPTY) v = board[u += step];
        if ((v & DIAGONAL_SLIDER) && (v & 1) == O) return true;
    }
    for (int d = 0; d < 4; d++) {
        const int step = ORTHOGONAL_STEPS[d];
        int u = t + step;
        Piece v = board[u];
        if (v == king) return true;
        while (v == EMPTY) v = board[u += step];
        if ((v & ORTHOGONAL_SLIDER) && (v & 1) == O) return true;
    }
    return false;
}

// The own slider that can go to the square with bit b along ray d, coming
// from the far end of the ray: the nearest piece on the ray, when it is
// one of `sliders` (the own sliders that move along d) and is not pinned
// off the ray. 0 when there is none.
inline Square sliderReachingAlong(int d, int b, uint64_t sliders, uint64_t occupied) {
    const uint64_t ray = rayBits[d][b];
    if (!(ray & sliders)) return 0;
    const int f = nearestBit(d, ray & occupied);
    if (!((sliders >> f) & 1)) return 0;
    const Square from = squareOfBit[f];
    return onPinLine(pinDir[from], RAY_STEPS[d]) ? from : 0;
}

// Whether one of the given diagonal or orthogonal sliders reaches the
// square with bit b: the nearest piece along some ray is one of them.
inline bool sliderAttacks(int b, uint64_t occ, uint64_t diagonal, uint64_t orthogonal) {
    for (int d = 0; d < 4; d++)
        if ((rayBits[d][b] & diagonal) && ((diagonal >> nearestBit(d, rayBits[d][b] & occ)) & 1)) return true;
    for (int d = 4; d < 8; d++)
        if ((rayBits[d][b] & orthogonal) && ((orthogonal >> nearestBit(d, rayBits[d][b] & occ)) & 1)) return true;
    return false;
}

// attackedBy with the sliders found from the occupied and slider sets: for
// the generators, which run with the sets matching the board (not while a
// piece is lifted off it for a test).
template <uint8_t O>
inline bool attackedOnBoard(int t) {
    constexpr Piece pawn = PAWN | O;
    if constexpr (O == WHITE) {
        if (board[t - 17] == pawn || board[t - 15] == pawn) return true;
    } else {
        if (board[t + 15] == pawn || board[t + 17] == pawn) return true;
    }
    const int b = bitIndex((Square)t);
    const uint64_t enemy = occupiedBy[O], occ = occupiedBy[WHITE] | occupiedBy[BLACK];
    if (knightBits[b] & knightSquares & enemy) return true;
    if (kingBits[b] & kingsAmong(enemy)) return true;
    return sliderAttacks(b, occ, diagonalSliders & occupiedBy[O], orthogonalSliders & occupiedBy[O]);
}

// One of the two attack tests, chosen when compiling.
template <uint8_t O, bool SETS>
inline bool attacked(int t) {
    if constexpr (SETS)
        return attackedOnBoard<O>(t);
    else
        return attackedBy<O>(t);
}

// castlingAllowed for the side C, inlined into the generator (with SETS,
// attackedOnBoard decides).
template <uint8_t C, bool SETS = false>
inline bool castlingAllowedFor(bool shortSide) {
    constexpr uint8_t O = C ^ 1;
    constexpr int base = C == WHITE ? 0 : BLACK_HOME_OFFSET;
    if (shortSide) {
        constexpr Square f = F1 + base, g = G1 + base;
        return (castleRights[ply] & (C == WHITE ? WS : BS)) && board[f] == EMPTY && board[g] == EMPTY &&
               !attacked<O, SETS>(f) && !attacked<O, SETS>(g);
    }
    constexpr Square d = D1 + base, cc = C1 + base, b = B1 + base;
    return (castleRights[ply] & (C == WHITE ? WL : BL)) && board[d] == EMPTY && board[cc] == EMPTY &&
           board[b] == EMPTY && !attacked<O, SETS>(d) && !attacked<O, SETS>(cc);
}

// Enemy piece of the side C on a cell (never empty, never the border):
// white pieces have the colour bit set, black ones clear it, and the
// border code is even.
template <uint8_t C>
inline bool enemyOf(Piece v) {
    if constexpr (C == WHITE)
        return v != 0 && (v & (OFF_BOARD | 1)) == 0;
    else
        return (v & 1) != 0;
}

// The check and pin analysis for the side C (analyseChecksAndPins).
template <uint8_t C>
void analyseChecksAndPinsFor();
