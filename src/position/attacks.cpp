#include "position/attacks.h"

#include "position/directions.h"
#include "position/position.h"

uint8_t checkCount;
Checker checkers[2];
int16_t pinDir[SQUARE_TABLE_SIZE];

RayHit scanRay(const Square* list, int maxSlots) {
    for (int i = 0; i < maxSlots && list[i] != 0; i++) {
        Piece v = board[list[i]];
        if (v != EMPTY) return {true, list[i], v};
    }
    return {false, 0, 0};
}

bool isSquareAttacked(Square square, uint8_t byColour) {
    for (int d = 0; d < 4; d++) {
        RayHit h = scanRay(diagonalRays[square][d], 13);
        if (h.found && (h.piece & DIAGONAL_SLIDER) && colourOf(h.piece) == byColour) return true;
        h = scanRay(orthogonalRays[square][d], 14);
        if (h.found && (h.piece & ORTHOGONAL_SLIDER) && colourOf(h.piece) == byColour) return true;
    }
    const Piece knight = KNIGHT | byColour;
    for (int k = 0; k < 8 && knightTargets[square][k]; k++)
        if (board[knightTargets[square][k]] == knight) return true;
    const Piece king = KING | byColour;
    for (int d = 0; d < 4; d++) {
        Square t = diagonalRays[square][d][0];
        if (t && board[t] == king) return true;
        t = orthogonalRays[square][d][0];
        if (t && board[t] == king) return true;
    }
    const Piece pawn = PAWN | byColour;
    for (int k = 0; k < 2; k++) {
        Square t = pawnCaptureTargets[byColour ^ 1][square][k];
        if (t && board[t] == pawn) return true;
    }
    return false;
}

static inline void recordChecker(Square s, int16_t direction) {
    if (checkCount < 2) checkers[checkCount] = {s, direction};
    checkCount++;
}

// For a difference of two square numbers, the ray (bit 0-3 diagonal
// directions, bit 4-7 orthogonal ones, in offset order) on which the second
// square lies as seen from the first; 0 when they share no line. The
// 16-column mailbox makes the difference identify the direction.
static uint8_t rayBitsByDifference[239];

static struct RayBitsBuilder {
    RayBitsBuilder() {
        for (int dr = -7; dr <= 7; dr++)
            for (int df = -7; df <= 7; df++) {
                if (dr == 0 && df == 0) continue;
                uint8_t bits = 0;
                const int diff = 16 * dr + df;
                const int16_t diagonal[4] = {17, 15, -15, -17};
                for (int d = 0; d < 4; d++) {
                    const int sr = diagonal[d] > 0 ? 1 : -1, sf = (diagonal[d] == 17 || diagonal[d] == -15) ? 1 : -1;
                    if (dr == df * sr * sf && dr * sr > 0) bits |= (uint8_t)(1 << d);
                }
                if (df == 0) bits |= (uint8_t)(dr > 0 ? 1 << 4 : 1 << 5);
                if (dr == 0) bits |= (uint8_t)(df > 0 ? 1 << 6 : 1 << 7);
                rayBitsByDifference[diff + 119] = bits;
            }
    }
} rayBitsBuilder;

void analyseChecksAndPins() {
    const uint8_t c = sideToMove;
    const Square K = kingSquare[c];
    checkCount = 0;
    checkers[0].direction = checkers[1].direction = 0;
    for (int i = 0; i < pieceCount[c]; i++) pinDir[pieceList[c][i].square] = 0;
    // Only rays that hold an enemy slider able to move along them can give
    // a check or a pin; the others are not scanned at all.
    unsigned rays = 0;
    const uint8_t o = c ^ 1;
    for (int i = 0; i < pieceCount[o]; i++) {
        const Piece p = pieceList[o][i].piece;
        if (!(p & (DIAGONAL_SLIDER | ORTHOGONAL_SLIDER))) continue;
        const uint8_t bits = rayBitsByDifference[(int)pieceList[o][i].square - (int)K + 119];
        if (p & DIAGONAL_SLIDER) rays |= bits & 0x0F;
        if (p & ORTHOGONAL_SLIDER) rays |= bits & 0xF0;
    }
    for (int d = 0; d < 4 && rays; d++) {
        if (rays & (1u << d)) {
            RayHit h = scanRay(diagonalRays[K][d], 13);
            if (h.found) {
                if (colourOf(h.piece) != c) {
                    if (h.piece & DIAGONAL_SLIDER) recordChecker(h.square, diagonalOffsets[d]);
                } else {
                    RayHit b = scanRay(diagonalRays[h.square][d], 13);
                    if (b.found && colourOf(b.piece) != c && (b.piece & DIAGONAL_SLIDER))
                        pinDir[h.square] = diagonalOffsets[d];
                }
            }
        }
        if (rays & (16u << d)) {
            RayHit h = scanRay(orthogonalRays[K][d], 14);
            if (h.found) {
                if (colourOf(h.piece) != c) {
                    if (h.piece & ORTHOGONAL_SLIDER) recordChecker(h.square, orthogonalOffsets[d]);
                } else {
                    RayHit b = scanRay(orthogonalRays[h.square][d], 14);
                    if (b.found && colourOf(b.piece) != c && (b.piece & ORTHOGONAL_SLIDER))
                        pinDir[h.square] = orthogonalOffsets[d];
                }
            }
        }
    }
    const Piece knight = KNIGHT | (c ^ 1);
    for (int k = 0; k < 8 && knightTargets[K][k]; k++)
        if (board[knightTargets[K][k]] == knight) recordChecker(knightTargets[K][k], 0);
    const Piece pawn = PAWN | (c ^ 1);
    for (int k = 0; k < 2; k++) {
        Square t = pawnCaptureTargets[c][K][k];
        if (t && board[t] == pawn) recordChecker(t, 0);
    }
}

bool enPassantExposesKing(Square from, Square to) {
    const uint8_t c = sideToMove;
    const Square K = kingSquare[c];
    if (rankOf(K) != (c == WHITE ? 5 : 4)) return false;
    const Square x = c == WHITE ? to - 16 : to + 16;
    const Piece own = board[from], taken = board[x];
    board[from] = EMPTY;
    board[x] = EMPTY;
    bool exposed = false;
    for (int d = 2; d <= 3 && !exposed; d++) {
        RayHit h = scanRay(orthogonalRays[K][d], 14);
        exposed = h.found && colourOf(h.piece) != c && (h.piece & ORTHOGONAL_SLIDER);
    }
    board[from] = own;
    board[x] = taken;
    return exposed;
}

bool pawnHasLegalMove(Square square) {
    const uint8_t c = sideToMove;
    const int16_t p = pinDir[square];
    if ((p == 0 || p == 16 || p == -16) && board[pawnPushTargets[c][square][0]] == EMPTY) return true;
    for (int k = 0; k < 2; k++) {
        if (p != 0 && !onPinLine(p, pawnCaptureOffsets[c][k])) continue;
        Square t = pawnCaptureTargets[c][square][k];
        if (t == 0) continue;
        if (t == epSquare[ply]) {
            if (!enPassantExposesKing(square, t)) return true;
        } else if (isEnemyCell(board[t], c)) {
            return true;
        }
    }
    return false;
}

static inline bool onCheckLine(int16_t step) {
    return (checkers[0].direction != 0 && (checkers[0].direction == step || checkers[0].direction == -step)) ||
           (checkers[1].direction != 0 && (checkers[1].direction == step || checkers[1].direction == -step));
}

static inline bool awayFromChecker(int16_t step) {
    return checkers[0].direction == -step || checkers[1].direction == -step;
}

bool castlingAllowed(uint8_t c, bool shortSide) {
    const uint8_t o = c ^ 1;
    const int base = c == WHITE ? 0 : 112;  // e8 is e1 + 112
    if (shortSide) {
        const Square f = 38 + base, g = 39 + base;
        return (castleRights[ply] & (c == WHITE ? WS : BS)) && board[f] == EMPTY && board[g] == EMPTY &&
               !isSquareAttacked(f, o) && !isSquareAttacked(g, o);
    }
    const Square d = 36 + base, cc = 35 + base, b = 34 + base;
    return (castleRights[ply] & (c == WHITE ? WL : BL)) && board[d] == EMPTY && board[cc] == EMPTY &&
           board[b] == EMPTY && !isSquareAttacked(d, o) && !isSquareAttacked(cc, o);
}

bool kingHasLegalMove(Square kingSq) {
    const uint8_t c = sideToMove, o = c ^ 1;
    board[kingSq] = EMPTY;
    bool found = false;
    for (int pass = 0; pass < 2 && !found; pass++)
        for (int d = 0; d < 4 && !found; d++) {
            Square t = pass == 0 ? orthogonalRays[kingSq][d][0] : diagonalRays[kingSq][d][0];
            int16_t s = pass == 0 ? orthogonalOffsets[d] : diagonalOffsets[d];
            if (t == 0) continue;
            Piece v = board[t];
            if (v == EMPTY) {
                if (onCheckLine(s)) continue;
            } else if (colourOf(v) != c) {
                if (awayFromChecker(s)) continue;
            } else {
                continue;
            }
            if (!isSquareAttacked(t, o)) found = true;
        }
    if (!found && checkCount == 0) found = castlingAllowed(c, true) || castlingAllowed(c, false);
    board[kingSq] = KING | c;
    return found;
}

bool pawnCanCaptureChecker() {
    const uint8_t c = sideToMove, o = c ^ 1;
    const Square C = checkers[0].square;
    const Piece pawn = PAWN | c;
    for (int k = 0; k < 2; k++) {
        Square P = pawnCaptureTargets[o][C][k];
        if (P && board[P] == pawn && onPinLine(pinDir[P], pawnCaptureOffsets[o][k])) return true;
    }
    const Square ep = epSquare[ply];
    if (ep == (c == WHITE ? C + 16 : C - 16)) {
        for (int i = 0; i < 2; i++) {
            Square P = i == 0 ? C + 1 : C - 1;
            if (board[P] == pawn && onPinLine(pinDir[P], (int16_t)(ep - P))) return true;
        }
    }
    return false;
}
