#include "search/quiesce.h"

#include <cstring>

#include "base/settings.h"
#include "position/attacks.h"
#include "position/directions.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/position.h"
#include "search/ordering.h"
#include "search/stats.h"

// The border cells of the mailbox hold OFF_BOARD, so a step off the board
// lands on a cell that is neither empty nor a piece of either colour.
static inline bool knightHasMove(Square s, uint8_t c) {
    if (pinDir[s] != 0) return false;
    for (int k = 0; k < 8; k++) {
        const Piece v = board[s + knightOffsets[k]];
        if (v == EMPTY || (v != OFF_BOARD && (v & 1) != c)) return true;
    }
    return false;
}

// A slider has a move when the neighbour square along a direction it may
// use is empty or holds an enemy piece.
static inline bool sliderHasMove(Square s, uint8_t c, const int16_t* offsets) {
    const int16_t p = pinDir[s];
    for (int d = 0; d < 4; d++) {
        if (!onPinLine(p, offsets[d])) continue;
        const Piece v = board[s + offsets[d]];
        if (v == EMPTY || (v != OFF_BOARD && (v & 1) != c)) return true;
    }
    return false;
}

// Out of check, a push of a pawn that is not pinned and a move of a knight
// that is not pinned to a square without an own piece are legal: the sets
// tell whether there is one before any piece is looked at one by one.
static inline bool freePawnOrKnightMove(uint8_t c) {
    const uint64_t own = occupiedBy[c], free = ~(own | occupiedBy[c ^ 1]);
    const uint64_t pawns = pawnSquares & own & ~pinnedBits;
    if ((c == WHITE ? pawns << 8 : pawns >> 8) & free) return true;
    for (uint64_t x = knightSquares & own & ~pinnedBits; x; x &= x - 1)
        if (knightBits[__builtin_ctzll(x)] & ~own) return true;
    return false;
}

// Only whether a move exists counts, not which piece has it: the king's
// test, with an attack test per square, comes after the cheap ones.
[[gnu::noinline]] static bool anyPieceMoveNotInCheck(uint8_t c) {
    for (int i = 0; i < pieceCount[c]; i++) {
        const Square s = pieceList[c][i].square;
        const Piece piece = pieceList[c][i].piece;
        if (piece & PAWN) {
            if (pawnHasLegalMove(s)) return true;
        } else if (piece & KNIGHT) {
            if (knightHasMove(s, c)) return true;
        } else if (piece & KING) {
            continue;
        } else {
            if ((piece & DIAGONAL_SLIDER) && sliderHasMove(s, c, diagonalOffsets)) return true;
            if ((piece & ORTHOGONAL_SLIDER) && sliderHasMove(s, c, orthogonalOffsets)) return true;
        }
    }
    for (int i = 0; i < pieceCount[c]; i++)
        if ((pieceList[c][i].piece & KING) && kingHasLegalMove(pieceList[c][i].square)) return true;
    return false;
}

// The sets answer for nearly every leaf, so only the piece-by-piece test
// is a call. When the lists may disagree with the board, the lists decide.
static inline bool anyMoveNotInCheck(uint8_t c) {
    return (!listsMayDisagree && freePawnOrKnightMove(c)) || anyPieceMoveNotInCheck(c);
}

// Whether some own piece (not the king) can reach square S legally while
// in single check: the capture of the checker or a block. Knights and
// sliders are found from the sets, a slider by the nearest piece along
// each ray that holds one.
template <uint8_t C>
static bool pieceReachesFor(Square S, bool allowPawnSteps) {
    constexpr Piece pawn = PAWN | C;
    if (allowPawnSteps) {
        constexpr uint8_t O = C ^ 1;
        Square P1 = pawnPushTargets[O][S][0];
        if (board[P1] == pawn && (pinDir[P1] == 0 || pinDir[P1] == 16 || pinDir[P1] == -16)) return true;
        if (board[P1] == EMPTY && rankOf(P1) == (C == WHITE ? 3 : 6)) {
            Square P = pawnPushTargets[O][P1][0];
            if (board[P] == pawn && (pinDir[P] == 0 || pinDir[P] == 16 || pinDir[P] == -16)) return true;
        }
    }
    const int b = bitIndex(S);
    const uint64_t own = occupiedBy[C], occ = own | occupiedBy[C ^ 1];
    if (knightBits[b] & knightSquares & own & ~pinnedBits) return true;
    const uint64_t diagonal = diagonalSliders & own, orthogonal = orthogonalSliders & own;
    for (int d = 0; d < 8; d++)
        if (sliderReachingAlong(d, b, d < 4 ? diagonal : orthogonal, occ)) return true;
    return false;
}

static inline bool pieceReaches(Square S, uint8_t c, bool allowPawnSteps) {
    return c == WHITE ? pieceReachesFor<WHITE>(S, allowPawnSteps) : pieceReachesFor<BLACK>(S, allowPawnSteps);
}

static bool anyMoveInSingleCheck(uint8_t c) {
    const Square C = checkers[0].square, K = kingSquare[c];
    const int16_t D = checkers[0].direction;
    if (pawnCanCaptureChecker()) return true;
    if (pieceReaches(C, c, false)) return true;
    if (D != 0 && K + D != C)
        for (int S = K + D; S != C; S += D)
            if (pieceReaches((Square)S, c, true)) return true;
    return kingHasLegalMove(K);
}

// The table lookup of a leaf not looked up yet.
static inline void lookUpLeaf(TtProbe& probe) {
    if (probe.depth != PROBE_NOT_DONE) return;
    Move unused;
    if (!(settings.transpo && TtLookup(probe, unused, ply - search.startPly))) probe.depth = PROBE_NONE;
}

static inline LeafFacts analyseLeaf() {
    analyseChecksAndPins();
    const uint8_t c = sideToMove, o = c ^ 1;
    LeafFacts facts{true, false, 0};
    if (checkCount == 0)
        facts.hasMove = anyMoveNotInCheck(c);
    else if (checkCount == 1)
        facts.hasMove = anyMoveInSingleCheck(c);
    else if (checkCount == 2)
        facts.hasMove = kingHasLegalMove(kingSquare[c]);
    else
        facts.impossible = true;
    facts.staticValue =
        (int16_t)((int16_t)((int16_t)material[c] + pstSum[c]) - (int16_t)((int16_t)material[o] + pstSum[o]));
    return facts;
}

// The value, from the facts and the table.
static inline int16_t finishLeaf(const LeafFacts& facts, TtProbe& probe) {
    lookUpLeaf(probe);
    if (facts.impossible) reportImpossibleCheckCount();
    if (!facts.hasMove) return checkCount ? (int16_t)(ply - search.startPly - SCORE_MATE) : 0;
    if (checkCount) return SCORE_IN_CHECK;
    const int16_t s = facts.staticValue;
    if (probe.depth == PROBE_NONE || !settings.ttValue) return s;
    // The stored value ends the leaf when it is exact or a bound past the
    // static value.
    const bool cut = probe.flag == BOUND_EXACT || (probe.flag == BOUND_UPPER && probe.value < s) ||
                     (probe.flag == BOUND_LOWER && probe.value > s);
    creditStoredNodes(probe.nodes, cut);
    return cut ? probe.value : s;
}

int16_t LeafValue(TtProbe probe) {
    // The lookup reads nothing that the analysis and the move test change
    // (they leave the board as they found it), so it comes after them:
    // meanwhile the slot the parent asked for arrives from memory.
    const LeafFacts facts = analyseLeaf();
    return finishLeaf(facts, probe);
}

// A move written as one word: from, to, captured, promotion and kind in
// the places the struct gives them (the last byte is padding).
static inline void putWord(Move* at, uint64_t word) { memcpy(at, &word, sizeof word); }
static inline uint64_t captureWord(Square from) { return (uint64_t)from | (uint64_t)MOVE_CAPTURE << 48; }
static inline uint64_t targetWord(Square to) { return (uint64_t)to << 16 | (uint64_t)board[to] << 32; }

// The capture along ray D from the square with bit b, if the ray's first
// piece is an enemy: found from the sets, and written in any case with the
// end raised only for a capture, so that neither the length of the ray nor
// what stands at its end costs a jump. An empty ray ends on a corner bit
// that the blockers do not hold, so nothing is counted.
template <int D>
static inline Move* sliderCapture(Move* out, uint64_t from, int b, uint64_t occupied, uint64_t enemies) {
    const uint64_t blockers = rayBits[D][b] & occupied;
    unsigned f;
    if constexpr (RAY_STEPS[D] > 0)
        f = lowestBit(blockers | (uint64_t)1 << 63);
    else
        f = highestBit(blockers | 1);
    putWord(out, from | targetWord(squareOfBit[f]));
    return out + (((blockers & enemies) >> f) & 1);
}

// The captures of a slider along rays FIRST to FIRST + 3; a pinned one only
// along the line of its pin.
template <int FIRST>
static inline Move* sliderCaptures(Move* out, Square s, int16_t pin, uint64_t occupied, uint64_t enemies) {
    const uint64_t from = captureWord(s);
    const int b = bitIndex(s);
    if (pin == 0) {
        out = sliderCapture<FIRST>(out, from, b, occupied, enemies);
        out = sliderCapture<FIRST + 1>(out, from, b, occupied, enemies);
        out = sliderCapture<FIRST + 2>(out, from, b, occupied, enemies);
        return sliderCapture<FIRST + 3>(out, from, b, occupied, enemies);
    }
    if (onPinLine(pin, RAY_STEPS[FIRST])) out = sliderCapture<FIRST>(out, from, b, occupied, enemies);
    if (onPinLine(pin, RAY_STEPS[FIRST + 1])) out = sliderCapture<FIRST + 1>(out, from, b, occupied, enemies);
    if (onPinLine(pin, RAY_STEPS[FIRST + 2])) out = sliderCapture<FIRST + 2>(out, from, b, occupied, enemies);
    if (onPinLine(pin, RAY_STEPS[FIRST + 3])) out = sliderCapture<FIRST + 3>(out, from, b, occupied, enemies);
    return out;
}

// The squares from which a pawn of the side C may have a capture (an enemy
// piece or the en-passant square diagonally ahead) or a promotion: a pawn
// elsewhere has no tactical move at all.
template <uint8_t C>
static inline uint64_t tacticalPawns(uint64_t enemies) {
    constexpr uint64_t SEVENTH = C == WHITE ? 0xFFull << 48 : 0xFFull << 8;
    uint64_t targets = enemies;
    const Square ep = epSquare[ply];
    if (ep < BOARD_CELLS && board[ep] != OFF_BOARD) targets |= squareBit(ep);
    // A pawn of C takes on a square from where a pawn of the other side
    // standing there would take.
    return pawnAttackBits<C ^ 1>(targets) | SEVENTH;
}

// The squares a knight reaches from any square of x, as a set.
static inline uint64_t knightReach(uint64_t x) {
    constexpr uint64_t FILE_B = FILE_A_BITS << 1, FILE_G = FILE_A_BITS << 6;
    const uint64_t one = ((x >> 1) & ~FILE_H_BITS) | ((x << 1) & ~FILE_A_BITS);
    const uint64_t two = ((x >> 2) & ~(FILE_G | FILE_H_BITS)) | ((x << 2) & ~(FILE_A_BITS | FILE_B));
    return one << 16 | one >> 16 | two << 8 | two >> 8;
}

// The squares of x and their neighbours, as a set.
static inline uint64_t neighbours(uint64_t x) {
    const uint64_t row = x | ((x >> 1) & ~FILE_H_BITS) | ((x << 1) & ~FILE_A_BITS);
    return row | row << 8 | row >> 8;
}

// The list places of the pieces of the side C that may have a capture or
// a promotion, from the sets: the pawns on the squares tacticalPawns gave
// (`pawns`), the unpinned knights and the king with an enemy in reach, and
// every slider (its captures cost no jump). The others have nothing to generate, and
// visiting the places lowest first keeps the order of the list.
template <uint8_t C>
static inline unsigned tacticalPlaces(uint64_t pawns, uint64_t enemies) {
    const uint64_t own = occupiedBy[C];
    uint64_t squares = own & (diagonalSliders | orthogonalSliders | (pawnSquares & pawns));
    squares |= own & knightSquares & ~pinnedBits & knightReach(enemies);
    squares |= kingsAmong(own) & neighbours(enemies);
    unsigned places = 0;
    for (; squares; squares &= squares - 1) places |= 1u << pieceIndex[squareOfBit[__builtin_ctzll(squares)]];
    return places;
}

// The tactical moves of the piece at list place i. With TESTED the place
// is one tacticalPlaces gave, which has passed the tests of its pawn or
// knight or king already.
template <uint8_t C, bool TESTED>
static inline Move* pieceTactics(int i, Move* moves, Move* out, uint64_t pawns, uint64_t occupied, uint64_t enemies) {
    constexpr uint8_t O = C ^ 1;
    const PieceEntry e = pieceList[C][i];
    const Square s = e.square;
    const Piece piece = e.piece;
    if (piece & PAWN) {
        if (!TESTED && !((pawns >> bitIndex(s)) & 1)) return out;
        uint8_t count = (uint8_t)(out - moves);
        generatePawnTactics(s, moves, count);
        return moves + count;
    }
    if (piece & KNIGHT) {
        // In the order of the target lists: the offsets' order, border
        // cells left out.
        // Most knights have nothing to take, which the sets tell at once.
        if (!TESTED && (pinDir[s] != 0 || !(knightBits[bitIndex(s)] & enemies))) return out;
        const uint64_t from = captureWord(s);
        for (int k = 0; k < 8; k++) {
            const Square t = (Square)(s + KNIGHT_STEPS[k]);
            const Piece v = board[t];
            putWord(out, from | (uint64_t)t << 16 | (uint64_t)v << 32);
            out += enemyOf<C>(v);
        }
        return out;
    }
    if (piece & KING) {
        // The king leaves its square for the test, so that a capture
        // along the line of an attacker behind it is seen as attacked.
        if (!TESTED && !(kingBits[bitIndex(s)] & enemies)) return out;
        board[s] = EMPTY;
        for (int pass = 0; pass < 2; pass++)
            for (int d = 0; d < 4; d++) {
                Square t = pass == 0 ? orthogonalRays[s][d][0] : diagonalRays[s][d][0];
                if (t && isEnemyCell(board[t], C) && !attackedBy<O>(t)) *out++ = Move{s, t, board[t], 0, MOVE_CAPTURE};
            }
        board[s] = piece;
        return out;
    }
    const int16_t pin = pinDir[s];
    if (piece & DIAGONAL_SLIDER) out = sliderCaptures<0>(out, s, pin, occupied, enemies);
    if (piece & ORTHOGONAL_SLIDER) out = sliderCaptures<4>(out, s, pin, occupied, enemies);
    return out;
}

// When the lists may disagree with the sets, the lists decide: every
// place is visited and tested.
template <uint8_t C>
static uint8_t quiescenceMovesFor(Move* moves) {
    constexpr uint8_t O = C ^ 1;
    const uint64_t enemies = occupiedBy[O], occupied = occupiedBy[C] | enemies;
    const uint64_t pawns = tacticalPawns<C>(enemies);
    Move* out = moves;
    if (listsMayDisagree) {
        for (int i = 0; i < pieceCount[C]; i++) out = pieceTactics<C, false>(i, moves, out, pawns, occupied, enemies);
    } else {
        for (unsigned places = tacticalPlaces<C>(pawns, enemies); places; places &= places - 1)
            out = pieceTactics<C, true>(__builtin_ctz(places), moves, out, pawns, occupied, enemies);
    }
    return (uint8_t)(out - moves);
}

uint8_t generateQuiescenceMoves(Move* moves) {
    const uint8_t c = sideToMove;
    uint8_t count = 0;
    if (checkCount == 1) {
        generateEvasions(moves, count);
        return count;
    }
    if (checkCount == 2) {
        generateKingMoves(kingSquare[c], moves, count);
        return count;
    }
    if (checkCount > 2) reportImpossibleCheckCount();
    return c == WHITE ? quiescenceMovesFor<WHITE>(moves) : quiescenceMovesFor<BLACK>(moves);
}

// A quiescence leaf: counted, the node budget not looked at.
static inline void countQuiescenceLeaf() {
    search.leafCount++;
    search.nodeCount++;
}

// The children's slots asked for from memory.
static inline void prefetchChildren(const Move* moves, uint8_t count) {
    HashKey keys[MOVE_SCRATCH_SIZE];
    childKeys(moves, count, keys);
    for (int i = 0; i < count; i++) TtPrefetchBoth(keys[i]);
}

// The analysis and, when early is set and the node will most likely search
// its moves (its value without its table entry stays below beta), the moves
// generated and their children's slots asked for, while the node's own
// lookup waits for memory. Nothing until the usual place changes what the
// generator reads, so the list is the one it would make there.
static void beginLeaf(QuiescenceStart& start, Move* moves, int16_t beta, bool early) {
    start.facts = analyseLeaf();
    start.generated = false;
    start.count = 0;
    const LeafFacts& f = start.facts;
    if (early && settings.transpo && f.hasMove && !f.impossible &&
        (checkCount ? SCORE_IN_CHECK : f.staticValue) < beta && roomForMove()) {
        start.count = generateQuiescenceMoves(moves);
        start.generated = true;
        prefetchChildren(moves, start.count);
    }
}

void StartQuiescence(QuiescenceStart& start, Move* moves, int16_t beta) { beginLeaf(start, moves, beta, true); }

int16_t Quiesce(int16_t alpha, int16_t beta, PathNode** slot, TtProbe probe) {
    Move scratch[MOVE_SCRATCH_SIZE];
    QuiescenceStart start;
    // A probe already looked up leaves nothing to overlap.
    beginLeaf(start, scratch, beta, probe.depth == PROBE_NOT_DONE);
    return QuiesceStarted(alpha, beta, slot, probe, start, scratch);
}

int16_t QuiesceStarted(int16_t alpha, int16_t beta, PathNode** slot, TtProbe probe, const QuiescenceStart& start,
                       Move* scratch) {
    const int16_t standPat = finishLeaf(start.facts, probe);
    const bool generated = start.generated;
    uint8_t count = start.count;
    // At the end of the per-ply stacks no move can be made: a leaf. Under a
    // clock, a quiescence search can grow far beyond its node search; past
    // the hard deadline every node is a leaf, and the search unwinds.
    bool outOfTime = false;
    if (hardDeadlinePassed()) {
        search.stopSearch = 1;
        outOfTime = true;
    }
    if (standPat >= beta || !roomForMove() || outOfTime) {
        countQuiescenceLeaf();
        freePathChain(*slot);
        *slot = nullptr;
        return standPat;
    }
    int16_t best = standPat;
    if (best > alpha) alpha = best;
    if (!generated) count = generateQuiescenceMoves(scratch);
    if (count == 0) {
        countQuiescenceLeaf();
        freePathChain(*slot);
        *slot = nullptr;
        return best;
    }
    // The list stays in this frame, which outlives the node's search, and
    // is counted as a live list like the one a node search allocates.
    const Move* list = scratch;
    allocatedMoveLists++;
    if (settings.transpo && !generated) prefetchChildren(scratch, count);
    search.interiorCount++;
    search.quiesCount++;
    search.nodeCount++;

    const TtProbe notDone = {PROBE_NOT_DONE, 0, BOUND_NONE, 0};
    bool haveStored = false;
    Move stored{};
    if (settings.ref && *slot) {
        PathNode* N = *slot;
        stored = N->move;
        haveStored = true;
        makeMove(stored);
        const int16_t v = (int16_t)-Quiesce((int16_t)-beta, (int16_t)-alpha, &N->next, notDone);
        unmakeMove();
        if (v > best) {
            best = v;
            if (v >= beta) {
                allocatedMoveLists--;
                return best;
            }
            if (v > alpha) alpha = v;
        } else {
            freePathChain(*slot);
            *slot = nullptr;
        }
    } else {
        freePathChain(*slot);
        *slot = nullptr;
    }

    // A single capture needs no ordering (nothing here changes the
    // history counters, and one move is taken first whatever they hold).
    MoveHeap heap;
    const bool single = count == 1;
    if (!single) heapBuildUnpeeked(heap, list, count);
    Move m;
    for (bool more = true; more;) {
        if (single) {
            m = list[0];
            more = false;
        } else if (!heapNext(heap, m)) {
            break;
        }
        if (haveStored && sameMove(m, stored)) continue;
        makeMove(m);
        PathNode* child = nullptr;
        const int16_t v = (int16_t)-Quiesce((int16_t)-beta, (int16_t)-alpha, &child, notDone);
        unmakeMove();
        if (v > best) {
            best = v;
            freePathChain(*slot);
            PathNode* node = newPathNode();
            setPathMove(node, m);
            node->next = child;
            *slot = node;
            if (v >= beta) break;
            if (v > alpha) alpha = v;
        } else {
            freePathChain(child);
        }
    }
    allocatedMoveLists--;
    return best;
}
