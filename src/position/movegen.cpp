#include "position/movegen.h"

#include <cstdio>

#include "base/fatal.h"
#include "base/say.h"
#include "position/directions.h"
#include "position/movelist.h"
#include "position/position.h"

static inline void addMove(Move* moves, uint8_t& count, Square from, Square to, Piece captured, Piece promotion,
                           uint8_t kind) {
    moves[count++] = Move{from, to, captured, promotion, kind};
}

// Queen, knight, rook, bishop: the order the rest of the engine relies on.
static inline void addPromotions(Move* moves, uint8_t& count, Square from, Square to, Piece captured, uint8_t c) {
    const uint8_t kind = captured ? (MOVE_CAPTURE | MOVE_PROMOTION) : MOVE_PROMOTION;
    addMove(moves, count, from, to, captured, QUEEN | c, kind);
    addMove(moves, count, from, to, captured, KNIGHT | c, kind);
    addMove(moves, count, from, to, captured, ROOK | c, kind);
    addMove(moves, count, from, to, captured, BISHOP | c, kind);
}

// The generators of the common path, specialised by side and by whether
// they store moves or only count them. Each returns the end of the moves
// written so far.
template <bool STORE>
static inline Move* put(Move* out, Square from, int to, Piece captured, Piece promotion, uint8_t kind) {
    if constexpr (STORE) *out = Move{from, (Square)to, captured, promotion, kind};
    return out + 1;
}

template <uint8_t C, bool STORE>
static inline Move* putPromotions(Move* out, Square from, int to, Piece captured) {
    const uint8_t kind = captured ? (MOVE_CAPTURE | MOVE_PROMOTION) : MOVE_PROMOTION;
    out = put<STORE>(out, from, to, captured, QUEEN | C, kind);
    out = put<STORE>(out, from, to, captured, KNIGHT | C, kind);
    out = put<STORE>(out, from, to, captured, ROOK | C, kind);
    return put<STORE>(out, from, to, captured, BISHOP | C, kind);
}

template <uint8_t C, bool STORE>
static inline Move* pawnMoves(Square s, int16_t p, Square ep, Move* out) {
    constexpr int forward = C == WHITE ? 16 : -16;
    constexpr int16_t capture0 = C == WHITE ? 17 : -15, capture1 = C == WHITE ? 15 : -17;
    constexpr int seventhRow = C == WHITE ? 8 : 3, secondRow = C == WHITE ? 3 : 8;  // s >> 4
    const bool seventh = (s >> 4) == seventhRow;
    if (p == 0 || p == 16 || p == -16) {
        const int t1 = s + forward;
        if (board[t1] == EMPTY) {
            if (seventh) {
                out = putPromotions<C, STORE>(out, s, t1, 0);
            } else {
                out = put<STORE>(out, s, t1, 0, 0, 0);
                if ((s >> 4) == secondRow && board[t1 + forward] == EMPTY)
                    out = put<STORE>(out, s, t1 + forward, 0, 0, MOVE_DOUBLE_PUSH);
            }
        }
    }
    for (int k = 0; k < 2; k++) {
        const int16_t step = k == 0 ? capture0 : capture1;
        if (!onPinLine(p, step)) continue;
        const int t = s + step;
        const Piece v = board[t];
        if (t == ep && v != OFF_BOARD) {
            if (!enPassantExposesKing(s, (Square)t))
                out = put<STORE>(out, s, t, PAWN | (C ^ 1), 0, MOVE_EN_PASSANT | MOVE_CAPTURE);
        } else if (enemyOf<C>(v)) {
            if (seventh)
                out = putPromotions<C, STORE>(out, s, t, v);
            else
                out = put<STORE>(out, s, t, v, 0, MOVE_CAPTURE);
        }
    }
    return out;
}

// The number of set bits: the processor's instruction where the build may
// use it, else by halves (a library call would be slower still).
static inline int bitCount(uint64_t x) {
#ifdef __POPCNT__
    return __builtin_popcountll(x);
#else
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return (int)((x * 0x0101010101010101ull) >> 56);
#endif
}

// The moves of all unpinned pawns of the side C, counted as sets: pushes,
// double pushes, captures each way (four moves on the last rank), and en
// passant one pawn at a time.
template <uint8_t C>
static inline int countFreePawnMoves(uint64_t own, uint64_t occ, Square ep) {
    constexpr uint64_t LAST_RANK = C == WHITE ? 0xFFull << 56 : 0xFFull;
    constexpr uint64_t THIRD_RANK = C == WHITE ? 0xFFull << 16 : 0xFFull << 40;
    const uint64_t pawns = pawnSquares & own & ~pinnedBits;
    const bool epOnBoard = ep < BOARD_CELLS && board[ep] != OFF_BOARD;
    const uint64_t enemy = occupiedBy[C ^ 1] & ~(epOnBoard ? squareBit(ep) : 0);
    uint64_t single, twice, up, down;  // up: toward the h file, down: toward a
    if constexpr (C == WHITE) {
        single = (pawns << 8) & ~occ;
        twice = ((single & THIRD_RANK) << 8) & ~occ;
        up = ((pawns & ~FILE_H_BITS) << 9) & enemy;
        down = ((pawns & ~FILE_A_BITS) << 7) & enemy;
    } else {
        single = (pawns >> 8) & ~occ;
        twice = ((single & THIRD_RANK) >> 8) & ~occ;
        up = ((pawns & ~FILE_H_BITS) >> 7) & enemy;
        down = ((pawns & ~FILE_A_BITS) >> 9) & enemy;
    }
    int n = bitCount(single & ~LAST_RANK) + bitCount(twice) + bitCount(up & ~LAST_RANK) + bitCount(down & ~LAST_RANK);
    if ((single | up | down) & LAST_RANK)
        n += 4 * (bitCount(single & LAST_RANK) + bitCount(up & LAST_RANK) + bitCount(down & LAST_RANK));
    if (epOnBoard) {
        constexpr Piece pawn = PAWN | C;
        constexpr int16_t capture0 = C == WHITE ? 17 : -15, capture1 = C == WHITE ? 15 : -17;
        for (int k = 0; k < 2; k++) {
            const int s = ep - (k == 0 ? capture0 : capture1);
            if (board[s] == pawn && pinDir[s] == 0 && !enPassantExposesKing((Square)s, ep)) n++;
        }
    }
    return n;
}

template <uint8_t C, bool STORE>
static inline Move* knightMoves(Square s, uint64_t own, Move* out) {
    if constexpr (!STORE) return out + bitCount(knightBits[bitIndex(s)] & ~own);
    for (int k = 0; k < 8; k++) {
        const int t = s + KNIGHT_STEPS[k];
        const Piece v = board[t];
        if (v == EMPTY)
            out = put<STORE>(out, s, t, 0, 0, 0);
        else if (enemyOf<C>(v))
            out = put<STORE>(out, s, t, v, 0, MOVE_CAPTURE);
    }
    return out;
}

// One ray of a slider, along RAY_STEPS[D], near squares first. The
// occupied bits give the end of the ray; the squares before it are empty.
template <uint8_t C, bool STORE, int D>
static inline Move* slideRay(Square s, int b, uint64_t occ, uint64_t own, Move* out) {
    const uint64_t blockers = rayBits[D][b] & occ;
    if constexpr (!STORE) {
        // The ray up to and with its first piece, less an own one.
        int reach = rayLength[D][b];
        if (blockers) {
            const int f = nearestBit(D, blockers);
            reach -= rayLength[D][f] + (int)((own >> f) & 1);
        }
        return out + reach;
    } else {
        int empties = rayLength[D][b];
        int end = 0;
        if (blockers) {
            const int f = nearestBit(D, blockers);
            empties -= rayLength[D][f] + 1;
            end = squareOfBit[f];
        }
        int t = s;
        for (int i = 0; i < empties; i++) out = put<STORE>(out, s, t += RAY_STEPS[D], 0, 0, 0);
        if (end) {
            const Piece v = board[end];
            if (enemyOf<C>(v)) out = put<STORE>(out, s, end, v, 0, MOVE_CAPTURE);
        }
        return out;
    }
}

// The squares a slider reaches along ray D from the square with bit b, up
// to and with the first piece: the ray less what lies beyond that piece.
// An empty ray ends on a corner bit from which the ray goes no further, so
// that neither case costs a jump.
template <int D>
static inline uint64_t rayReach(int b, uint64_t occ) {
    const uint64_t ray = rayBits[D][b];
    unsigned f;
    if constexpr (RAY_STEPS[D] > 0)
        f = lowestBit((ray & occ) | (uint64_t)1 << 63);
    else
        f = highestBit((ray & occ) | 1);
    return ray ^ rayBits[D][f];
}

// The number of moves of an unpinned slider along rays FIRST to FIRST + 3.
template <int FIRST>
static inline int countFreeSlides(int b, uint64_t occ, uint64_t own) {
    const uint64_t reach = rayReach<FIRST>(b, occ) | rayReach<FIRST + 1>(b, occ) | rayReach<FIRST + 2>(b, occ) |
                           rayReach<FIRST + 3>(b, occ);
    return bitCount(reach & ~own);
}

// The four rays of a slider from RAY_STEPS[FIRST] on, in order; a pinned
// slider only along the line of its pin.
template <uint8_t C, bool STORE, int FIRST>
static inline Move* slides(Square s, int16_t p, uint64_t occ, uint64_t own, Move* out) {
    const int b = bitIndex(s);
    if (p == 0) {
        out = slideRay<C, STORE, FIRST>(s, b, occ, own, out);
        out = slideRay<C, STORE, FIRST + 1>(s, b, occ, own, out);
        out = slideRay<C, STORE, FIRST + 2>(s, b, occ, own, out);
        return slideRay<C, STORE, FIRST + 3>(s, b, occ, own, out);
    }
    if (onPinLine(p, RAY_STEPS[FIRST])) out = slideRay<C, STORE, FIRST>(s, b, occ, own, out);
    if (onPinLine(p, RAY_STEPS[FIRST + 1])) out = slideRay<C, STORE, FIRST + 1>(s, b, occ, own, out);
    if (onPinLine(p, RAY_STEPS[FIRST + 2])) out = slideRay<C, STORE, FIRST + 2>(s, b, occ, own, out);
    if (onPinLine(p, RAY_STEPS[FIRST + 3])) out = slideRay<C, STORE, FIRST + 3>(s, b, occ, own, out);
    return out;
}

// The neighbours of the king an enemy pawn, knight or king attacks, from
// the sets: the part of the attack test that does not depend on which
// pieces stand between.
template <uint8_t O>
static inline uint64_t leaperAttacks(uint64_t enemy) {
    uint64_t attacked = pawnAttackBits<O>(pawnSquares & enemy);
    for (uint64_t x = knightSquares & enemy; x; x &= x - 1) attacked |= knightBits[__builtin_ctzll(x)];
    for (uint64_t x = kingsAmong(enemy); x; x &= x - 1) attacked |= kingBits[__builtin_ctzll(x)];
    return attacked;
}

// The king's steps in the order of the stored moves, orthogonal ones
// first; the same steps as differences of square bits; and per difference
// (offset by 9) the place of the step in that order.
constexpr int16_t KING_STEP_ORDER[8] = {16, -16, 1, -1, 17, 15, -15, -17};
constexpr int8_t KING_BIT_STEPS[8] = {8, -8, 1, -1, 9, 7, -7, -9};
constexpr uint8_t KING_STEP_PLACE[19] = {7, 1, 6, 0, 0, 0, 0, 0, 3, 0, 2, 0, 0, 0, 0, 0, 5, 0, 4};

// The bit of b when b is a square bit, else none. A step off the board
// sideways gives the bit of a square on the far edge, never a neighbour.
static inline uint64_t bitIfOnBoard(int b) { return (unsigned)b < 64 ? (uint64_t)1 << b : 0; }

// The neighbours of the king on the line of a sliding checker that the
// king may not step to: behind it, and ahead when that square is empty
// (the checker itself may be taken).
static inline uint64_t checkLineSteps(int kb, int16_t d, uint64_t enemy) {
    if (d == 0) return 0;
    const int bd = d - 8 * ((d + 8) >> 4);
    return bitIfOnBoard(kb - bd) | (bitIfOnBoard(kb + bd) & ~enemy);
}

// King steps, orthogonal ones first, then castling when not in check. A
// step along the line of a sliding checker is refused before the attack
// test, which sees the king still on its square.
template <uint8_t C, bool STORE>
static inline Move* kingMoves(Square s, Move* out) {
    constexpr uint8_t O = C ^ 1;
    const int16_t d0 = checkers[0].direction, d1 = checkers[1].direction;
    const int kb = bitIndex(s);
    // The neighbours not held by own pieces; often there is none.
    uint64_t targets = kingBits[kb] & ~occupiedBy[C];
    if constexpr (!STORE) {
        // Counting needs no order.
        for (; targets; targets &= targets - 1) {
            const int t = squareOfBit[__builtin_ctzll(targets)];
            const int16_t step = (int16_t)(t - s);
            if (board[t] == EMPTY) {
                if (step == d0 || -step == d0 || step == d1 || -step == d1) continue;
            } else if (d0 == -step || d1 == -step) {
                continue;
            }
            if (!attackedOnBoard<O>(t)) out++;
        }
    } else if (targets) {
        // The sets are read before the first store, which may alias them.
        const uint64_t enemy = occupiedBy[O], occ = enemy | occupiedBy[C];
        const uint64_t diagonal = diagonalSliders & enemy, orthogonal = orthogonalSliders & enemy;
        targets &= ~(leaperAttacks<O>(enemy) | checkLineSteps(kb, d0, enemy) | checkLineSteps(kb, d1, enemy));
        unsigned places = 0;
        for (; targets; targets &= targets - 1) places |= 1u << KING_STEP_PLACE[__builtin_ctzll(targets) - kb + 9];
        for (; places; places &= places - 1) {
            const int i = __builtin_ctz(places);
            const int b = kb + KING_BIT_STEPS[i];
            if (sliderAttacks(b, occ, diagonal, orthogonal)) continue;
            const int t = s + KING_STEP_ORDER[i];
            if ((enemy >> b) & 1)
                out = put<STORE>(out, s, t, board[t], 0, MOVE_CAPTURE);
            else
                out = put<STORE>(out, s, t, 0, 0, 0);
        }
    }
    if (checkCount != 0) return out;
    constexpr Square e = C == WHITE ? E1 : E8;
    if (castlingAllowedFor<C, true>(true)) out = put<STORE>(out, e, e + 2, 0, 0, MOVE_SHORT_CASTLE);
    if (castlingAllowedFor<C, true>(false)) out = put<STORE>(out, e, e - 2, 0, 0, MOVE_LONG_CASTLE);
    return out;
}

static inline bool onSeventhRank(Square s, uint8_t c) { return rankOf(s) == (c == WHITE ? 7 : 2); }

static inline void pawnCaptures(Square square, uint8_t c, int16_t p, Move* moves, uint8_t& count) {
    const bool seventh = onSeventhRank(square, c);
    for (int k = 0; k < 2; k++) {
        if (!onPinLine(p, pawnCaptureOffsets[c][k])) continue;
        Square t = pawnCaptureTargets[c][square][k];
        if (t == 0) continue;
        if (t == epSquare[ply]) {
            if (!enPassantExposesKing(square, t))
                addMove(moves, count, square, t, PAWN | (c ^ 1), 0, MOVE_EN_PASSANT | MOVE_CAPTURE);
        } else if (isEnemyCell(board[t], c)) {
            if (seventh)
                addPromotions(moves, count, square, t, board[t], c);
            else
                addMove(moves, count, square, t, board[t], 0, MOVE_CAPTURE);
        }
    }
}

void generatePawnTactics(Square square, Move* moves, uint8_t& count) {
    const uint8_t c = sideToMove;
    const int16_t p = pinDir[square];
    if ((p == 0 || p == 16 || p == -16) && onSeventhRank(square, c)) {
        Square t1 = pawnPushTargets[c][square][0];
        if (board[t1] == EMPTY) addPromotions(moves, count, square, t1, 0, c);
    }
    // Most pawns have nothing to take: neither square ahead on a diagonal
    // holds an enemy piece or is the en-passant square.
    const uint64_t bit = squareBit(square);
    const uint64_t reach = c == WHITE ? pawnAttackBits<WHITE>(bit) : pawnAttackBits<BLACK>(bit);
    uint64_t targets = occupiedBy[c ^ 1];
    const Square ep = epSquare[ply];
    if (ep < BOARD_CELLS && board[ep] != OFF_BOARD) targets |= squareBit(ep);
    if (!(reach & targets)) return;
    pawnCaptures(square, c, p, moves, count);
}

void generateKingMoves(Square square, Move* moves, uint8_t& count) {
    Move* end = sideToMove == WHITE ? kingMoves<WHITE, true>(square, moves + count)
                                    : kingMoves<BLACK, true>(square, moves + count);
    count = (uint8_t)(end - moves);
}

// The moves to square S of the sliders of colour c that reach it, diagonal
// rays first, each ray in the order of RAY_STEPS (the order of the
// diagonal and orthogonal offsets): per ray the nearest piece, found from
// the sets, when it is an own slider moving along the ray and not pinned
// off it.
static inline void slidersReaching(Square S, uint8_t c, Piece captured, uint8_t kind, Move* moves, uint8_t& count) {
    const int b = bitIndex(S);
    const uint64_t own = occupiedBy[c], occ = own | occupiedBy[c ^ 1];
    const uint64_t diagonal = diagonalSliders & own, orthogonal = orthogonalSliders & own;
    // Most squares have no own slider of the right kind on any of their
    // lines.
    const uint64_t diagonalLines = rayBits[0][b] | rayBits[1][b] | rayBits[2][b] | rayBits[3][b];
    const uint64_t orthogonalLines = rayBits[4][b] | rayBits[5][b] | rayBits[6][b] | rayBits[7][b];
    if (!((diagonalLines & diagonal) | (orthogonalLines & orthogonal))) return;
    for (int d = 0; d < 8; d++) {
        const Square from = sliderReachingAlong(d, b, d < 4 ? diagonal : orthogonal, occ);
        if (from) addMove(moves, count, from, S, captured, 0, kind);
    }
}

void generateCheckerCaptures(const Checker& checker, Move* moves, uint8_t& count) {
    const uint8_t c = sideToMove, o = c ^ 1;
    const Square C = checker.square;
    const Piece victim = board[C];
    const Piece pawn = PAWN | c;
    for (int k = 0; k < 2; k++) {
        Square P = pawnCaptureTargets[o][C][k];
        if (P && board[P] == pawn && onPinLine(pinDir[P], pawnCaptureOffsets[o][k])) {
            if (onSeventhRank(P, c))
                addPromotions(moves, count, P, C, victim, c);
            else
                addMove(moves, count, P, C, victim, 0, MOVE_CAPTURE);
        }
    }
    const Square ep = epSquare[ply];
    if (ep == (c == WHITE ? C + 16 : C - 16)) {
        for (int i = 0; i < 2; i++) {
            Square P = i == 0 ? C + 1 : C - 1;
            if (board[P] == pawn && onPinLine(pinDir[P], (int16_t)(ep - P)))
                addMove(moves, count, P, ep, victim, 0, MOVE_EN_PASSANT | MOVE_CAPTURE);
        }
    }
    const Piece knight = KNIGHT | c;
    if (knightBits[bitIndex(C)] & knightSquares & occupiedBy[c])
        for (int k = 0; k < 8 && knightTargets[C][k]; k++) {
            Square N = knightTargets[C][k];
            if (board[N] == knight && pinDir[N] == 0) addMove(moves, count, N, C, victim, 0, MOVE_CAPTURE);
        }
    slidersReaching(C, c, victim, MOVE_CAPTURE, moves, count);
}

void generateBlocks(const Checker& checker, Move* moves, uint8_t& count) {
    const uint8_t c = sideToMove, o = c ^ 1;
    const Piece pawn = PAWN | c, knight = KNIGHT | c;
    const int thirdRank = c == WHITE ? 3 : 6;
    const uint64_t knights = knightSquares & occupiedBy[c];
    for (int B = kingSquare[c] + checker.direction; B != checker.square; B += checker.direction) {
        Square P1 = pawnPushTargets[o][B][0];
        Square P;
        uint8_t kind;
        if (board[P1] == EMPTY && rankOf(P1) == thirdRank) {
            P = pawnPushTargets[o][P1][0];
            kind = MOVE_DOUBLE_PUSH;
        } else {
            P = P1;
            kind = 0;
        }
        if (board[P] == pawn && (pinDir[P] == 0 || pinDir[P] == 16 || pinDir[P] == -16)) {
            if (onSeventhRank(P, c))
                addPromotions(moves, count, P, (Square)B, 0, c);
            else
                addMove(moves, count, P, (Square)B, 0, 0, kind);
        }
        if (knightBits[bitIndex((Square)B)] & knights)
            for (int k = 0; k < 8 && knightTargets[B][k]; k++) {
                Square N = knightTargets[B][k];
                if (board[N] == knight && pinDir[N] == 0) addMove(moves, count, N, (Square)B, 0, 0, 0);
            }
        slidersReaching((Square)B, c, 0, 0, moves, count);
    }
}

void generateEvasions(Move* moves, uint8_t& count) {
    const Square K = kingSquare[sideToMove];
    generateCheckerCaptures(checkers[0], moves, count);
    if (checkers[0].direction != 0 && K + checkers[0].direction != checkers[0].square)
        generateBlocks(checkers[0], moves, count);
    generateKingMoves(K, moves, count);
}

void reportImpossibleCheckCount() {
    say("ERROR: %d times in check", checkCount);
    fatalExit();
}

// The whole generation for the side C. With STORE false the moves are
// only counted, for the last ply of a perft: the same per-piece generators
// with the stores left out, the unpinned pawns taken together.
template <uint8_t C, bool STORE>
static uint8_t generateAll(Move* scratch) {
    analyseChecksAndPinsFor<C>();
    if (checkCount == 0 && !STORE && !listsMayDisagree) {
        // Counting needs no order: the pieces are taken by kind from the
        // bit sets, which spares the branch on each piece's type (when the
        // lists may disagree with the board, the lists decide, below).
        Move* out = scratch;
        const uint64_t own = occupiedBy[C], occ = own | occupiedBy[C ^ 1];
        const Square ep = epSquare[ply];
        out += countFreePawnMoves<C>(own, occ, ep);
        for (uint64_t x = own & pawnSquares & pinnedBits; x; x &= x - 1) {
            const Square s = squareOfBit[__builtin_ctzll(x)];
            out = pawnMoves<C, false>(s, pinDir[s], ep, out);
        }
        for (uint64_t x = own & diagonalSliders; x; x &= x - 1) {
            const Square s = squareOfBit[__builtin_ctzll(x)];
            const int16_t p = pinDir[s];
            out = p == 0 ? out + countFreeSlides<0>(__builtin_ctzll(x), occ, own)
                         : slides<C, false, 0>(s, p, occ, own, out);
        }
        for (uint64_t x = own & orthogonalSliders; x; x &= x - 1) {
            const Square s = squareOfBit[__builtin_ctzll(x)];
            const int16_t p = pinDir[s];
            out = p == 0 ? out + countFreeSlides<4>(__builtin_ctzll(x), occ, own)
                         : slides<C, false, 4>(s, p, occ, own, out);
        }
        for (uint64_t x = own & knightSquares & ~pinnedBits; x; x &= x - 1)
            out += bitCount(knightBits[__builtin_ctzll(x)] & ~own);
        for (uint64_t x = kingsAmong(own); x; x &= x - 1)
            out = kingMoves<C, false>(squareOfBit[__builtin_ctzll(x)], out);
        return (uint8_t)(out - scratch);
    }
    if (checkCount == 0) {
        Move* out = scratch;
        const uint64_t own = occupiedBy[C], occ = own | occupiedBy[C ^ 1];
        const int n = pieceCount[C];
        const Square ep = epSquare[ply];
        for (int i = 0; i < n; i++) {
            const PieceEntry e = pieceList[C][i];
            const Square s = e.square;
            const Piece piece = e.piece;
            if (piece & PAWN) {
                out = pawnMoves<C, STORE>(s, pinDir[s], ep, out);
            } else if (piece & KNIGHT) {
                if (pinDir[s] == 0) out = knightMoves<C, STORE>(s, own, out);
            } else if (piece & KING) {
                out = kingMoves<C, STORE>(s, out);
            } else {
                const int16_t p = pinDir[s];
                if (piece & DIAGONAL_SLIDER) out = slides<C, STORE, 0>(s, p, occ, own, out);
                if (piece & ORTHOGONAL_SLIDER) out = slides<C, STORE, 4>(s, p, occ, own, out);
            }
        }
        return (uint8_t)(out - scratch);
    }
    uint8_t count = 0;
    if (checkCount == 1) {
        generateEvasions(scratch, count);
    } else if (checkCount == 2) {
        count = (uint8_t)(kingMoves<C, STORE>(kingSquare[C], scratch) - scratch);
    } else {
        reportImpossibleCheckCount();
    }
    return count;
}

uint8_t generateLegalMovesInto(Move* scratch) {
    return sideToMove == WHITE ? generateAll<WHITE, true>(scratch) : generateAll<BLACK, true>(scratch);
}

uint8_t countLegalMoves() {
    // Nothing is stored but the evasions, which are counted from the list
    // they make; the scratch takes them and is the base of every count.
    Move scratch[MOVE_SCRATCH_SIZE];
    return sideToMove == WHITE ? generateAll<WHITE, false>(scratch) : generateAll<BLACK, false>(scratch);
}

uint8_t generateLegalMoves(Move*& list) {
    Move scratch[MOVE_SCRATCH_SIZE];
    uint8_t count = generateLegalMovesInto(scratch);
    generationCalls++;
    if (count == 0) return 0;
    list = allocMoveList(scratch, count);
    generatedMoves += count;
    return count;
}
