#include "position/makemove.h"

#include <cstring>
#include <initializer_list>

#include "eval/evaluation.h"
#include "position/directions.h"
#include "position/keys.h"
#include "position/position.h"

// A key as one 64-bit word, for the short ways: the exclusive or of two
// keys is that of their words either way.
static inline uint64_t keyWord(const HashKey& k) {
    uint64_t w;
    memcpy(&w, &k, sizeof w);
    return w;
}

static inline void storeKeyWord(HashKey& k, uint64_t w) { memcpy(&k, &w, sizeof w); }

static inline void xorKey(HashKey& key, const HashKey& k) {
    key.word0 ^= k.word0;
    key.word1 ^= k.word1;
}

// The key and piece-square tables of every piece code, looked up once:
// GetHashTable and GetEvalTable return fixed arrays, and both have a table
// for exactly the codes with a type bit. A code without one keeps null
// entries and goes to them, so that they report it.
struct PieceTables {
    const HashKey* key;
    const int16_t* pst;
};

// The occupied and piece sets before the move of a ply (setsBefore below).
struct PlySets {
    uint64_t white, black, diagonal, orthogonal, pawns, knights;
};

// Make and unmake's own tables and stacks, in one record for the reason
// the position is one (position/position.h).
static struct MakeState {
    PieceTables tablesOf[256];
    uint8_t rightsKeptAt[SQUARE_TABLE_SIZE];
    uint16_t contextOfColour[2];
    uint16_t contextEngineColour = 0x100;  // no colour yet
    uint16_t sumsSavedFrom;
    PlySets setsBefore[MAX_GAME_PLY];
    uint32_t pstSumBefore[MAX_GAME_PLY];
    uint64_t materialBefore[MAX_GAME_PLY];
} makeState;

static constexpr auto& tablesOf = makeState.tablesOf;

static struct PieceTableBuilder {
    PieceTableBuilder() {
        for (int v = 0; v < 256; v++)
            if (v & TYPE_MASK) tablesOf[v] = {GetHashTable((Piece)v), GetEvalTable((Piece)v)};
    }
} pieceTableBuilder;

// Only a code without a type bit gets here, which the lookups report.
[[gnu::noinline, gnu::cold]] static const HashKey* reportedKeyTable(Piece piece) { return GetHashTable(piece); }
[[gnu::noinline, gnu::cold]] static const int16_t* reportedPstTable(Piece piece) { return GetEvalTable(piece); }

static inline void xorPiece(HashKey& key, Piece piece, Square s) {
    const HashKey* table = tablesOf[piece].key;
    if (__builtin_expect(!table, 0)) table = reportedKeyTable(piece);
    if (table) xorKey(key, table[s]);
}

static inline int16_t pst(Piece piece, Square s) {
    const int16_t* table = tablesOf[piece].pst;
    if (__builtin_expect(!table, 0)) table = reportedPstTable(piece);
    return table ? table[s] : 0;
}

// The castling rights a move keeps when it leaves or reaches a square: a
// rook's home square takes its wing's right.
static constexpr auto& rightsKeptAt = makeState.rightsKeptAt;

static struct RightsTableBuilder {
    RightsTableBuilder() {
        for (int s = 0; s < SQUARE_TABLE_SIZE; s++) rightsKeptAt[s] = WS | WL | BS | BL;
        rightsKeptAt[H1] = (uint8_t)~WS & 15;
        rightsKeptAt[A1] = (uint8_t)~WL & 15;
        rightsKeptAt[H8] = (uint8_t)~BS & 15;
        rightsKeptAt[A8] = (uint8_t)~BL & 15;
    }
} rightsTableBuilder;

static inline void removeFromList(uint8_t o, Square s) {
    uint8_t idx = pieceIndex[s];
    uint8_t last = --pieceCount[o];
    pieceList[o][idx] = pieceList[o][last];
    pieceIndex[pieceList[o][idx].square] = idx;
}

static inline void appendToList(uint8_t o, Square s, Piece piece) {
    uint8_t n = pieceCount[o];
    pieceIndex[s] = n;
    pieceList[o][n].square = s;
    pieceList[o][n].piece = piece;
    pieceCount[o] = n + 1;
    board[s] = piece;
}

// Brings the occupied and piece sets up to date with the board on
// the given squares; it follows the board even for a castling without its
// king or rook.
static inline void refreshOccupied(std::initializer_list<Square> squares) {
    uint64_t white = occupiedBy[WHITE], black = occupiedBy[BLACK];
    uint64_t diagonal = diagonalSliders, orthogonal = orthogonalSliders, pawns = pawnSquares, knights = knightSquares;
    for (const Square s : squares) {
        const uint64_t bit = squareBit(s);
        const Piece v = board[s];
        white = (white & ~bit) | ((v & 1) ? bit : 0);
        black = (black & ~bit) | ((v != EMPTY && !(v & 1)) ? bit : 0);
        diagonal = (diagonal & ~bit) | ((v & DIAGONAL_SLIDER) ? bit : 0);
        orthogonal = (orthogonal & ~bit) | ((v & ORTHOGONAL_SLIDER) ? bit : 0);
        pawns = (pawns & ~bit) | ((v & PAWN) ? bit : 0);
        knights = (knights & ~bit) | ((v & KNIGHT) ? bit : 0);
    }
    occupiedBy[WHITE] = white;
    occupiedBy[BLACK] = black;
    diagonalSliders = diagonal;
    orthogonalSliders = orthogonal;
    pawnSquares = pawns;
    knightSquares = knights;
}

// The occupied and piece sets before the move of each ply, for unmakeMove:
// an ordinary move puts the board back exactly as it was, so its sets come
// back from here instead of being worked out again.
static constexpr auto& setsBefore = makeState.setsBefore;

static inline void saveSets(uint16_t P) {
    setsBefore[P] = {occupiedBy[WHITE], occupiedBy[BLACK], diagonalSliders,
                     orthogonalSliders, pawnSquares,       knightSquares};
}

// The sums before the move of each ply (pstSum and material, both colours,
// as they lie in memory), for unmakeMove. They are the position's own from
// ply sumsSavedFrom on: a move that may not leave board and sums exactly as
// they were when it is taken back (only possible after a set-up the lists
// cannot follow, or with a code without tables), and code that changes the
// sums or the piece values outside make and unmake, move that ply up; the
// moves below it work their sums out again, as they always did.
static constexpr auto& pstSumBefore = makeState.pstSumBefore;
static constexpr auto& materialBefore = makeState.materialBefore;
static constexpr auto& sumsSavedFrom = makeState.sumsSavedFrom;

static_assert(sizeof pstSum == sizeof(uint32_t) && sizeof material == sizeof(uint64_t));

static inline void saveSums(uint16_t P) {
    memcpy(&pstSumBefore[P], pstSum, sizeof pstSum);
    memcpy(&materialBefore[P], material, sizeof material);
}

static inline bool sumsAsSaved(uint16_t P) {
    return !memcmp(&pstSumBefore[P], pstSum, sizeof pstSum) && !memcmp(&materialBefore[P], material, sizeof material);
}

void forgetSavedSums() { sumsSavedFrom = ply; }

static inline void restoreSets(uint16_t P) {
    const PlySets& s = setsBefore[P];
    occupiedBy[WHITE] = s.white;
    occupiedBy[BLACK] = s.black;
    diagonalSliders = s.diagonal;
    orthogonalSliders = s.orthogonal;
    pawnSquares = s.pawns;
    knightSquares = s.knights;
}

// refreshOccupied({from, to}) for a piece that went from one square to
// another: the from square is empty now and the to square holds v.
static inline void refreshMoved(Square from, Square to, Piece v) {
    const uint64_t fromBit = squareBit(from), toBit = squareBit(to), both = fromBit | toBit;
    occupiedBy[WHITE] = (occupiedBy[WHITE] & ~both) | ((v & 1) ? toBit : 0);
    occupiedBy[BLACK] = (occupiedBy[BLACK] & ~both) | ((v != EMPTY && !(v & 1)) ? toBit : 0);
    diagonalSliders = (diagonalSliders & ~both) | ((v & DIAGONAL_SLIDER) ? toBit : 0);
    orthogonalSliders = (orthogonalSliders & ~both) | ((v & ORTHOGONAL_SLIDER) ? toBit : 0);
    pawnSquares = (pawnSquares & ~both) | ((v & PAWN) ? toBit : 0);
    knightSquares = (knightSquares & ~both) | ((v & KNIGHT) ? toBit : 0);
}

static inline void moveRook(uint8_t c, Square from, Square to, HashKey* key) {
    board[to] = board[from];
    board[from] = EMPTY;
    refreshOccupied({from, to});
    uint8_t idx = pieceIndex[from];
    pieceList[c][idx].square = to;
    pieceIndex[to] = idx;
    pieceIndex[from] = 0;
    if (key) {
        xorPiece(*key, ROOK | c, from);
        xorPiece(*key, ROOK | c, to);
    }
}

struct RookHop {
    Square from, to;
};

static inline RookHop castlingRook(uint8_t c, uint8_t kind) {
    const int base = c == WHITE ? 0 : BLACK_HOME_OFFSET;
    if (kind & MOVE_SHORT_CASTLE) return {(Square)(H1 + base), (Square)(F1 + base)};
    return {(Square)(A1 + base), (Square)(D1 + base)};
}

// The high byte of recordContext for a move of each colour, worked out
// again only when engineColor is not the one they were worked out for.
static constexpr auto& contextOfColour = makeState.contextOfColour;
static constexpr auto& contextEngineColour = makeState.contextEngineColour;

[[gnu::noinline]] static void workOutContexts(uint8_t engine) {
    for (int c = 0; c < 2; c++)
        contextOfColour[c] = (uint16_t)((engine == BLACK ? RECORD_ENGINE_BLACK : 0) |
                                        (engine == c ? RECORD_OWN_MOVE : 0) | RECORD_TEXT_PENDING);
    contextEngineColour = engine;
}

// The record context of a move of `piece`, whose colour is c.
static inline uint16_t recordContextOf(Piece piece, uint8_t c) {
    const uint8_t engine = engineColor;
    if (__builtin_expect(engine != contextEngineColour, 0)) workOutContexts(engine);
    return (uint16_t)(piece | contextOfColour[c]);
}

// Every move, with every lookup tested and reported: castling, en passant,
// promotion, and whatever the short way below does not take.
// Whether taking the move back (unmakeMoveGeneral) gives board and sums
// back exactly, asked before it is made: the pieces it moves, takes and
// promotes to have tables, the squares it empties or fills hold what taking
// it back puts there, and a promotion is a pawn's.
static bool comesBackExactly(const Move& move) {
    const uint8_t c = sideToMove, o = c ^ 1;
    const Square from = move.from, to = move.to;
    const uint8_t kind = move.kind;
    const Piece piece = board[from];
    if (from == to || !tablesOf[piece].key) return false;
    if ((kind & MOVE_PROMOTION) && (piece != (PAWN | c) || !tablesOf[move.promotion].key)) return false;
    if (kind & MOVE_EN_PASSANT) {
        const Square x = pawnPushTargets[o][to][0];
        if (x == from || board[to] != EMPTY || board[x] != move.captured || !tablesOf[move.captured].key) return false;
    } else if (kind & MOVE_CAPTURE) {
        if (board[to] != move.captured || !tablesOf[move.captured].key) return false;
    } else if (board[to] != EMPTY) {
        return false;
    }
    if (kind & (MOVE_SHORT_CASTLE | MOVE_LONG_CASTLE)) {
        const RookHop r = castlingRook(c, kind);
        if ((kind & (MOVE_CAPTURE | MOVE_EN_PASSANT | MOVE_PROMOTION)) || r.from == from || r.from == to ||
            r.to == from || r.to == to || board[r.to] != EMPTY)
            return false;
    }
    return true;
}

[[gnu::noinline]] static void makeMoveGeneral(const Move& move) {
    const uint16_t P = ply;
    const uint8_t c = sideToMove, o = c ^ 1;
    const Square from = move.from, to = move.to;
    const uint8_t kind = move.kind;
    const Piece piece = board[from];
    if (!comesBackExactly(move) && sumsSavedFrom <= P) sumsSavedFrom = P + 1;
    saveSums(P);

    lastToSquare = to;
    if (!(recordLength > P && sameMove(moveRecord[P], move))) {
        // The text waits until someone reads it (recordText); the search
        // makes far more moves than anyone ever prints.
        recordContext[P] = recordContextOf(piece, c);
        moveRecord[P] = move;
        recordLength = P + 1;
    }

    // Sums and key are kept in locals and written once: the board's byte
    // stores would otherwise make the compiler reload them after each one.
    const uint16_t n = P + 1;
    uint8_t rights = castleRights[P];
    HashKey key = keyStack[P];
    lastIrreversible[n] = ((piece & PAWN) || move.captured) ? n : lastIrreversible[P];
    ply = n;
    int pstOwn = pstSum[c], pstOther = pstSum[o];
    int32_t materialOwn = material[c], materialOther = material[o];

    pstOwn += pst(piece, to) - pst(piece, from);
    xorPiece(key, piece, from);
    xorPiece(key, piece, to);

    uint8_t kept = (uint8_t)(rightsKeptAt[from] & rightsKeptAt[to]);
    if (piece & KING) {
        kingSquare[c] = to;
        kept &= c == WHITE ? (BS | BL) : (WS | WL);
    }
    const uint8_t lost = (uint8_t)(rights & ~kept);
    if (lost) {
        rights &= kept;
        if (lost & WS) xorKey(key, castlingHashTable[WHITE][0]);
        if (lost & WL) xorKey(key, castlingHashTable[WHITE][1]);
        if (lost & BS) xorKey(key, castlingHashTable[BLACK][0]);
        if (lost & BL) xorKey(key, castlingHashTable[BLACK][1]);
    }
    castleRights[n] = rights;

    saveSets(P);
    Square taken = 0;  // the square of a piece taken en passant
    if (kind & MOVE_EN_PASSANT) {
        taken = pawnPushTargets[o][to][0];
        const Piece victim = board[taken];
        if (victim != (PAWN | o)) listsMayDisagree = 1;
        materialOther -= pieceValue[victim & 127];
        removeFromList(o, taken);
        board[taken] = EMPTY;
        pstOther -= pst(victim, taken);
        xorPiece(key, victim, taken);
    } else if (kind & MOVE_CAPTURE) {
        const Piece victim = board[to];
        materialOther -= pieceValue[victim & 127];
        removeFromList(o, to);
        pstOther -= pst(victim, to) + CAPTURE_PST_PENALTY;
        xorPiece(key, victim, to);
    }

    if (kind & (MOVE_SHORT_CASTLE | MOVE_LONG_CASTLE)) {
        const RookHop r = castlingRook(c, kind);
        if (piece != (KING | c) || board[r.from] != (ROOK | c)) listsMayDisagree = 1;
        moveRook(c, r.from, r.to, &key);
        pstOwn += pst(ROOK | c, r.to) - pst(ROOK | c, r.from) + CASTLING_PST_BONUS;
    }

    if (kind & MOVE_PROMOTION) {
        materialOwn -= pieceValue[piece & 127];
        board[from] = move.promotion;
        materialOwn += pieceValue[move.promotion & 127];
        pieceList[c][pieceIndex[from]].piece = move.promotion;
        pstOwn += pst(move.promotion, to) - pst(piece, to);
        xorPiece(key, move.promotion, to);
        xorPiece(key, piece, to);
    }

    const Piece placed = board[from];
    board[to] = placed;
    board[from] = EMPTY;
    if (taken)
        refreshOccupied({from, to, taken});
    else
        refreshMoved(from, to, placed);
    const uint8_t idx = pieceIndex[from];
    pieceList[c][idx].square = to;
    pieceIndex[to] = idx;
    pieceIndex[from] = 0;

    if (kind & MOVE_DOUBLE_PUSH) {
        epSquare[n] = pawnPushTargets[c][from][0];
        xorKey(key, enPassantHashTable[fileOf(epSquare[n])]);
    } else {
        epSquare[n] = EP_NONE;
    }
    if (epSquare[P] != EP_NONE) xorKey(key, enPassantHashTable[fileOf(epSquare[P])]);

    xorKey(key, movedHash);
    keyStack[n] = key;
    pstSum[c] = (int16_t)pstOwn;
    pstSum[o] = (int16_t)pstOther;
    material[c] = materialOwn;
    material[o] = materialOther;
    sideToMove = o;
}

// The key words of the castling rights a move loses.
static inline uint64_t lostRightsKey(uint8_t lost) {
    uint64_t key = 0;
    if (lost & WS) key ^= keyWord(castlingHashTable[WHITE][0]);
    if (lost & WL) key ^= keyWord(castlingHashTable[WHITE][1]);
    if (lost & BS) key ^= keyWord(castlingHashTable[BLACK][0]);
    if (lost & BL) key ^= keyWord(castlingHashTable[BLACK][1]);
    return key;
}

// Moves other than castling and en passant, of a piece with tables (onto a
// victim with tables), take the short way: what makeMoveGeneral does to
// them, without the tests they cannot need.
// In phases that each load what they need afresh (key, sums, record,
// sets, lists): a reload costs less than the spills of values kept alive
// across the whole function.
template <bool CAPTURE, bool PROMOTION>
[[gnu::always_inline]] static inline void makeShort(const Move& move) {
    // The key, with the castling rights and the en-passant square.
    {
        const Square from = move.from, to = move.to;
        const uint16_t P = ply;
        const uint8_t c = sideToMove;
        const Piece piece = board[from];
        // A promotion's steps (pawn off, promoted piece on) fold into the
        // promoted piece's entry.
        const HashKey* own = tablesOf[piece].key;
        const HashKey* placed = PROMOTION ? tablesOf[move.promotion].key : own;
        uint64_t key = keyWord(keyStack[P]) ^ keyWord(own[from]) ^ keyWord(placed[to]);
        if (CAPTURE) key ^= keyWord(tablesOf[board[to]].key[to]);
        uint8_t rights = castleRights[P];
        uint8_t kept = (uint8_t)(rightsKeptAt[from] & rightsKeptAt[to]);
        if (piece & KING) {
            kingSquare[c] = to;
            kept &= c == WHITE ? (BS | BL) : (WS | WL);
        }
        const uint8_t lost = (uint8_t)(rights & ~kept);
        if (__builtin_expect(lost, 0)) {
            rights &= kept;
            key ^= lostRightsKey(lost);
        }
        const Square epBefore = epSquare[P];
        if (epBefore != EP_NONE) key ^= keyWord(enPassantHashTable[fileOf(epBefore)]);
        if (move.kind & MOVE_DOUBLE_PUSH) {
            const Square ep = pawnPushTargets[c][from][0];
            epSquare[P + 1] = ep;
            key ^= keyWord(enPassantHashTable[fileOf(ep)]);
        } else {
            epSquare[P + 1] = EP_NONE;
        }
        storeKeyWord(keyStack[P + 1], key ^ keyWord(movedHash));
        castleRights[P + 1] = rights;
    }

    // The sums, saved and brought up to date.
    {
        saveSums(ply);
        const Square from = move.from, to = move.to;
        const uint8_t c = sideToMove;
        const Piece piece = board[from];
        const int16_t* own = tablesOf[piece].pst;
        const int16_t* placed = PROMOTION ? tablesOf[move.promotion].pst : own;
        pstSum[c] = (int16_t)(pstSum[c] + placed[to] - own[from]);
        if (PROMOTION) material[c] += pieceValue[move.promotion & 127] - pieceValue[piece & 127];
        if (CAPTURE) {
            const Piece victim = board[to];
            material[c ^ 1] -= pieceValue[victim & 127];
            pstSum[c ^ 1] = (int16_t)(pstSum[c ^ 1] - (tablesOf[victim].pst[to] + CAPTURE_PST_PENALTY));
        }
    }

    // The record and the irreversible mark.
    {
        const uint16_t P = ply;
        const uint8_t c = sideToMove;
        const Piece piece = board[move.from];
        lastToSquare = move.to;
        if (!(recordLength > P && sameMove(moveRecord[P], move))) {
            recordContext[P] = recordContextOf(piece, c);
            moveRecord[P] = move;
            recordLength = P + 1;
        }
        uint16_t mark = lastIrreversible[P];
        if ((piece & PAWN) | move.captured) mark = (uint16_t)(P + 1);
        lastIrreversible[P + 1] = mark;
    }

    // The sets, saved and brought up to date.
    {
        const Square from = move.from, to = move.to;
        const Piece piece = PROMOTION ? move.promotion : board[from];
        const uint64_t white = occupiedBy[WHITE], black = occupiedBy[BLACK];
        const uint64_t diagonal = diagonalSliders, orthogonal = orthogonalSliders;
        const uint64_t pawns = pawnSquares, knights = knightSquares;
        PlySets& saved = setsBefore[ply];
        saved.white = white;
        saved.black = black;
        saved.diagonal = diagonal;
        saved.orthogonal = orthogonal;
        saved.pawns = pawns;
        saved.knights = knights;
        const uint64_t toBit = squareBit(to), both = squareBit(from) | toBit;
        occupiedBy[WHITE] = (white & ~both) | ((piece & 1) ? toBit : 0);
        occupiedBy[BLACK] = (black & ~both) | (!(piece & 1) ? toBit : 0);
        diagonalSliders = (diagonal & ~both) | ((piece & DIAGONAL_SLIDER) ? toBit : 0);
        orthogonalSliders = (orthogonal & ~both) | ((piece & ORTHOGONAL_SLIDER) ? toBit : 0);
        pawnSquares = (pawns & ~both) | ((piece & PAWN) ? toBit : 0);
        knightSquares = (knights & ~both) | ((piece & KNIGHT) ? toBit : 0);
    }

    // Lists and board: the victim's slot takes its side's last entry
    // before the piece moves in its own.
    {
        const Square from = move.from, to = move.to;
        const uint8_t c = sideToMove;
        const Piece piece = board[from];
        ply = (uint16_t)(ply + 1);
        sideToMove = c ^ 1;
        if (CAPTURE) removeFromList(c ^ 1, to);
        const uint8_t idx = pieceIndex[from];
        if (PROMOTION) pieceList[c][idx].piece = move.promotion;
        pieceList[c][idx].square = to;
        pieceIndex[to] = idx;
        pieceIndex[from] = 0;
        board[to] = PROMOTION ? move.promotion : piece;
        board[from] = EMPTY;
    }
}

// Promotions of a pawn into a piece with tables take their own short way.
// Built without the straight-line vectoriser: it packs the saved sets into
// a 32-byte store, for which the function then aligns its stack frame, and
// the register moves cost more than the stores they save.
[[gnu::optimize("no-tree-slp-vectorize")]] void makeMove(const Move& move) {
    const uint8_t kind = move.kind;
    if (__builtin_expect(
            (kind & (MOVE_EN_PASSANT | MOVE_SHORT_CASTLE | MOVE_LONG_CASTLE)) || !tablesOf[board[move.from]].key, 0)) {
        makeMoveGeneral(move);
        return;
    }
    const Piece target = board[move.to];
    if (__builtin_expect(kind & MOVE_PROMOTION, 0)) {
        if (board[move.from] != (PAWN | sideToMove) || !tablesOf[move.promotion].key ||
            ((kind & MOVE_CAPTURE) ? (!tablesOf[target].key || target != move.captured) : target != EMPTY))
            makeMoveGeneral(move);
        else if (kind & MOVE_CAPTURE)
            makeShort<true, true>(move);
        else
            makeShort<false, true>(move);
    } else if (kind & MOVE_CAPTURE) {
        if (__builtin_expect(!tablesOf[target].key || target != move.captured, 0))
            makeMoveGeneral(move);
        else
            makeShort<true, false>(move);
    } else if (__builtin_expect(target != EMPTY, 0)) {
        makeMoveGeneral(move);
    } else {
        makeShort<false, false>(move);
    }
}

// childKey with every lookup tested and a code without a table reported.
[[gnu::noinline, gnu::cold]] static HashKey childKeyReporting(const Move& move) {
    HashKey key = keyStack[ply];
    const uint8_t c = sideToMove, o = c ^ 1;
    const Piece piece = board[move.from];
    xorPiece(key, piece, move.from);
    xorPiece(key, (move.kind & MOVE_PROMOTION) ? move.promotion : piece, move.to);
    if (move.kind & MOVE_EN_PASSANT)
        xorPiece(key, PAWN | o, pawnPushTargets[o][move.to][0]);
    else if (move.kind & MOVE_CAPTURE)
        xorPiece(key, board[move.to], move.to);
    if (move.kind & MOVE_DOUBLE_PUSH) xorKey(key, enPassantHashTable[fileOf(pawnPushTargets[c][move.from][0])]);
    if (epSquare[ply] != EP_NONE) xorKey(key, enPassantHashTable[fileOf(epSquare[ply])]);
    xorKey(key, movedHash);
    return key;
}

HashKey childKey(const Move& move) {
    // Each piece code is tested once; one without a table starts over on
    // the reporting way (nothing has been reported before it).
    const uint8_t kind = move.kind;
    const Square from = move.from, to = move.to;
    const HashKey* lifted = tablesOf[board[from]].key;
    if (__builtin_expect(!lifted, 0)) return childKeyReporting(move);
    const HashKey* placed = (kind & MOVE_PROMOTION) ? tablesOf[move.promotion].key : lifted;
    if (__builtin_expect(!placed, 0)) return childKeyReporting(move);
    const uint16_t P = ply;
    uint64_t key = keyWord(keyStack[P]) ^ keyWord(lifted[from]) ^ keyWord(placed[to]) ^ keyWord(movedHash);
    if (kind & (MOVE_EN_PASSANT | MOVE_CAPTURE)) {
        const uint8_t o = sideToMove ^ 1;
        const Square at = (kind & MOVE_EN_PASSANT) ? pawnPushTargets[o][to][0] : to;
        const HashKey* taken = tablesOf[(kind & MOVE_EN_PASSANT) ? (Piece)(PAWN | o) : board[to]].key;
        if (__builtin_expect(!taken, 0)) return childKeyReporting(move);
        key ^= keyWord(taken[at]);
    }
    if (kind & MOVE_DOUBLE_PUSH) key ^= keyWord(enPassantHashTable[fileOf(pawnPushTargets[sideToMove][from][0])]);
    const Square ep = epSquare[P];
    if (ep != EP_NONE) key ^= keyWord(enPassantHashTable[fileOf(ep)]);
    // The rights the move loses and a castling's rook, as makeMove takes
    // them: early in a game many moves of king and rooks lose a right.
    uint8_t kept = (uint8_t)(rightsKeptAt[from] & rightsKeptAt[to]);
    if (board[from] & KING) kept &= sideToMove == WHITE ? (BS | BL) : (WS | WL);
    const uint8_t lost = (uint8_t)(castleRights[P] & ~kept);
    if (__builtin_expect(lost, 0)) key ^= lostRightsKey(lost);
    if (__builtin_expect(kind & (MOVE_SHORT_CASTLE | MOVE_LONG_CASTLE), 0)) {
        const RookHop r = castlingRook(sideToMove, kind);
        const HashKey* rook = tablesOf[ROOK | sideToMove].key;
        key ^= keyWord(rook[r.from]) ^ keyWord(rook[r.to]);
    }
    HashKey out;
    storeKeyWord(out, key);
    return out;
}

void childKeys(const Move* moves, int n, HashKey* keys) {
    for (int i = 0; i < n; i++) keys[i] = childKey(moves[i]);
}

[[gnu::noinline]] static void unmakeMoveGeneral() {
    const uint16_t P = --ply;
    lastToSquare = P > 0 ? moveRecord[P - 1].to : 0;
    const uint8_t c = sideToMove ^ 1, o = sideToMove;
    const Move move = moveRecord[P];
    const Square from = move.from, to = move.to;
    const uint8_t kind = move.kind;
    int pstOwn = pstSum[c], pstOther = pstSum[o];
    int32_t materialOwn = material[c], materialOther = material[o];

    const uint8_t idx = pieceIndex[to];
    pieceList[c][idx].square = from;
    pieceIndex[from] = idx;
    board[from] = board[to];
    board[to] = EMPTY;
    pieceIndex[to] = 0;
    sideToMove = c;
    if (board[from] & KING) kingSquare[c] = from;

    if (kind & MOVE_PROMOTION) {
        const Piece pawn = PAWN | c;
        materialOwn -= pieceValue[move.promotion & 127];
        board[from] = pawn;
        materialOwn += pieceValue[pawn];
        pieceList[c][idx].piece = pawn;
        pstOwn += pst(pawn, to) - pst(move.promotion, to);
    }

    if (kind & (MOVE_SHORT_CASTLE | MOVE_LONG_CASTLE)) {
        const RookHop r = castlingRook(c, kind);
        moveRook(c, r.to, r.from, nullptr);
        pstOwn += pst(ROOK | c, r.from) - pst(ROOK | c, r.to) - CASTLING_PST_BONUS;
    }

    if (kind & MOVE_EN_PASSANT) {
        const Square x = pawnPushTargets[o][to][0];
        materialOther += pieceValue[move.captured & 127];
        appendToList(o, x, move.captured);
        refreshOccupied({from, to, x});
        pstOther += pst(move.captured, x);
    } else {
        if (kind & MOVE_CAPTURE) {
            materialOther += pieceValue[move.captured & 127];
            appendToList(o, to, move.captured);
            pstOther += pst(move.captured, to) + CAPTURE_PST_PENALTY;
        }
        // Castling and en passant follow the board, which a set-up with
        // such rights or square may not give back as it was.
        if (kind & (MOVE_SHORT_CASTLE | MOVE_LONG_CASTLE))
            refreshOccupied({from, to});
        else
            restoreSets(P);
    }

    const Piece mover = board[from];
    pstOwn += pst(mover, from) - pst(mover, to);
    pstSum[c] = (int16_t)pstOwn;
    pstSum[o] = (int16_t)pstOther;
    material[c] = materialOwn;
    material[o] = materialOther;
    // Below the saved ply the sums were worked out again; and a set-up the
    // lists cannot follow may leave them other than they were.
    if (P < sumsSavedFrom || !sumsAsSaved(P)) sumsSavedFrom = P;
}

// The short way back from the moves other than castling and en passant,
// from the ply on which the saved sums are the position's own:
// what unmakeMoveGeneral does to them, with the sums it would work out (the
// ones before the move) restored.
void unmakeMove() {
    const uint16_t P = ply - 1;
    const Move move = moveRecord[P];
    const uint8_t kind = move.kind;
    const Square from = move.from, to = move.to;
    if (__builtin_expect(
            (kind & (MOVE_EN_PASSANT | MOVE_SHORT_CASTLE | MOVE_LONG_CASTLE)) || from == to || P < sumsSavedFrom, 0)) {
        unmakeMoveGeneral();
        return;
    }
    ply = P;
    lastToSquare = P > 0 ? moveRecord[P - 1].to : 0;
    const uint8_t o = sideToMove, c = o ^ 1;
    const Piece mover = board[to];

    const uint8_t idx = pieceIndex[to];
    pieceList[c][idx].square = from;
    pieceIndex[from] = idx;
    board[from] = mover;
    board[to] = EMPTY;
    pieceIndex[to] = 0;
    sideToMove = c;
    if (mover & KING) kingSquare[c] = from;
    if (kind & MOVE_PROMOTION) {
        board[from] = PAWN | c;
        pieceList[c][idx].piece = PAWN | c;
    }
    if (kind & MOVE_CAPTURE) appendToList(o, to, move.captured);
    restoreSets(P);
    memcpy(pstSum, &pstSumBefore[P], sizeof pstSum);
    memcpy(material, &materialBefore[P], sizeof material);
}
