#include "position/attacks.h"

#include "position/directions.h"
#include "position/position.h"

CheckAnalysis checkAnalysis;

RayHit scanRay(const Square* list, int maxSlots) {
    for (int i = 0; i < maxSlots && list[i] != 0; i++) {
        Piece v = board[list[i]];
        if (v != EMPTY) return {true, list[i], v};
    }
    return {false, 0, 0};
}

bool isSquareAttacked(Square square, uint8_t byColour) {
    // Only playing squares can be attacked; a king square of 0 (no king on
    // the board) or another border cell never is.
    if (square >= BOARD_CELLS || board[square] == OFF_BOARD) return false;
    return byColour == WHITE ? attackedBy<WHITE>(square) : attackedBy<BLACK>(square);
}

static inline void recordChecker(Square s, int16_t direction) {
    if (checkCount < 2) checkers[checkCount] = {s, direction};
    checkCount++;
}

static constexpr auto& pinnedSquares = checkAnalysis.pinnedSquares;
static constexpr auto& pinnedCount = checkAnalysis.pinnedCount;

// Per square bit, the squares on its diagonals and on its rank and file:
// the only places from which a slider can check a king there or pin a
// piece to it.
struct KingLines {
    uint64_t diagonal[64];
    uint64_t orthogonal[64];
};

static constexpr KingLines makeKingLines() {
    KingLines lines{};
    for (int b = 0; b < 64; b++)
        for (int u = 0; u < 64; u++) {
            const int df = (u & 7) - (b & 7), dr = (u >> 3) - (b >> 3);
            if (u == b) continue;
            if (df == dr || df == -dr) lines.diagonal[b] |= 1ull << u;
            if (df == 0 || dr == 0) lines.orthogonal[b] |= 1ull << u;
        }
    return lines;
}

static constexpr KingLines kingLines = makeKingLines();

// The ray (an index into RAY_STEPS) from the square with bit k to the one
// with bit u, which lies on one of its lines.
static inline int rayTowards(int k, int u, bool diagonal) {
    const bool up = u > k, right = (u & 7) > (k & 7);
    if (diagonal) return 2 * !up + !right;
    if ((u & 7) == (k & 7)) return up ? 4 : 5;
    return right ? 6 : 7;
}

template <uint8_t C>
void analyseChecksAndPinsFor() {
    constexpr uint8_t O = C ^ 1;
    const Square K = kingSquare[C];
    checkCount = 0;
    checkers[0].direction = checkers[1].direction = 0;
    for (int i = 0; i < pinnedCount; i++) pinDir[pinnedSquares[i]] = 0;
    pinnedCount = 0;
    pinnedBits = 0;
    // Without a king on the board nothing is in check or pinned.
    if (K >= BOARD_CELLS || board[K] == OFF_BOARD) return;
    // Only an enemy slider on a line of the king, able to move along it,
    // can give a check or a pin: with nothing between them it checks, with
    // one own piece between them that piece is pinned. A farther slider on
    // the same ray has the nearer one between, so it does neither.
    const int kb = bitIndex(K);
    const uint64_t occ = occupiedBy[WHITE] | occupiedBy[BLACK];
    const uint64_t diagonal = kingLines.diagonal[kb] & diagonalSliders & occupiedBy[O];
    const uint64_t orthogonal = kingLines.orthogonal[kb] & orthogonalSliders & occupiedBy[O];
    // Sliding checks are recorded in the order of the rays' scan (diagonal
    // ray d, then orthogonal ray d + 4, for d = 0 to 3), whatever the order
    // of the bits: rank 2d for the one, 2d + 1 for the other.
    Checker sliding[8];
    uint8_t order[8];
    int slidingCount = 0;
    for (uint64_t x = diagonal | orthogonal; x; x &= x - 1) {
        const int u = __builtin_ctzll(x);
        const bool onDiagonal = (diagonal >> u) & 1;
        const int d = rayTowards(kb, u, onDiagonal);
        const uint64_t between = rayBits[d][kb] & ~rayBits[d][u] & ~(1ull << u) & occ;
        if (between == 0) {
            const uint8_t rank = (uint8_t)(onDiagonal ? 2 * d : 2 * (d - 4) + 1);
            int i = slidingCount++;
            for (; i > 0 && order[i - 1] > rank; i--) {
                sliding[i] = sliding[i - 1];
                order[i] = order[i - 1];
            }
            sliding[i] = {squareOfBit[u], RAY_STEPS[d]};
            order[i] = rank;
        } else if ((between & (between - 1)) == 0 && (between & occupiedBy[C])) {
            const int f = __builtin_ctzll(between);
            const Square p = squareOfBit[f];
            pinDir[p] = RAY_STEPS[d];
            pinnedSquares[pinnedCount++] = p;
            pinnedBits |= between;
        }
    }
    for (int i = 0; i < slidingCount; i++) recordChecker(sliding[i].square, sliding[i].direction);
    constexpr Piece knight = KNIGHT | O;
    if (knightBits[kb] & knightSquares & occupiedBy[O])
        for (int k = 0; k < 8; k++)
            if (board[K + KNIGHT_STEPS[k]] == knight) recordChecker((Square)(K + KNIGHT_STEPS[k]), 0);
    constexpr Piece pawn = PAWN | O;
    constexpr int16_t p0 = C == WHITE ? 17 : -15, p1 = C == WHITE ? 15 : -17;
    if (board[K + p0] == pawn) recordChecker((Square)(K + p0), 0);
    if (board[K + p1] == pawn) recordChecker((Square)(K + p1), 0);
}

template void analyseChecksAndPinsFor<WHITE>();
template void analyseChecksAndPinsFor<BLACK>();

void analyseChecksAndPins() {
    if (sideToMove == WHITE)
        analyseChecksAndPinsFor<WHITE>();
    else
        analyseChecksAndPinsFor<BLACK>();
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
    return c == WHITE ? castlingAllowedFor<WHITE>(shortSide) : castlingAllowedFor<BLACK>(shortSide);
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
