// Making and unmaking moves: every incremental piece of state checked
// against a recomputation at every node of perft trees, and the single
// cases whose exact effect matters (keys, rights, sums, list order, record).

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "eval/evaluation.h"
#include "position/attacks.h"
#include "position/directions.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"
#include "position/position.h"
#include "shell/protocol.h"
#include "test_position.h"

// At global scope so that the assertion macros find them; static keeps
// them out of the other test files' way.
static bool operator==(const HashKey& a, const HashKey& b) { return a.word0 == b.word0 && a.word1 == b.word1; }
// Exclusive-or undoes itself, so the same operator puts a key in and takes it out. The expected
// keys below use this: a square left and a square entered are both simply combined with the old
// key.
static HashKey operator^(const HashKey& a, const HashKey& b) { return {a.word0 ^ b.word0, a.word1 ^ b.word1}; }
// The stream goes back to decimal at the end, because the failure messages print plies and counts
// after a key on the same stream.
static std::ostream& operator<<(std::ostream& os, const HashKey& k) {
    return os << std::hex << k.word0 << ":" << k.word1 << std::dec;
}

namespace {

// Files and ranks of playing squares count from 1 to 8; a cell with either one outside that range
// belongs to the border.
bool isPlaying(int s) { return fileOf(s) >= 1 && fileOf(s) <= 8 && rankOf(s) >= 1 && rankOf(s) <= 8; }

// The 64 playing squares and the 128 border cells, for quick scans.
struct Cells {
    Square playing[64];
    // Both array sizes rest on isPlaying accepting exactly 64 of the BOARD_CELLS cells. Were it to
    // accept more or fewer, the filling loop in cells() would run past the end of one of the two
    // arrays.
    Square border[BOARD_CELLS - 64];
};

// Filled on the first call and shared afterwards, with the squares in ascending order, so that
// checkNode does not have to sort out the border again at each of the many nodes of a tree.
const Cells& cells() {
    static const Cells all = [] {
        Cells c{};
        int p = 0, b = 0;
        for (int s = 0; s < BOARD_CELLS; s++) {
            if (isPlaying(s))
                c.playing[p++] = (Square)s;
            else
                c.border[b++] = (Square)s;
        }
        return c;
    }();
    return all;
}

// Tests the type bits and ignores the colour bit. The order of the types is the first index of
// pieceSquareTable, so it must not be changed on its own. A code without a type bit gives -1,
// which checkNode uses to report a bad board cell; psv needs a real piece, because it indexes with
// the result.
int typeIndex(Piece p) {
    const Piece types[6] = {PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING};
    for (int t = 0; t < 6; t++)
        if (p & types[t]) return t;
    return -1;
}

// Picks the table by type, then the entry by colour and square. The default case takes the king
// and also the -1 of typeIndex, so checkNode skips bad codes before it asks for a key.
const HashKey& pieceKey(Piece p, Square s) {
    const uint8_t c = colourOf(p);
    switch (typeIndex(p)) {
        case 0: return pawnHashTable[c][s];
        case 1: return knightHashTable[c][s];
        case 2: return bishopHashTable[c][s];
        case 3: return rookHashTable[c][s];
        case 4: return queenHashTable[c][s];
        default: return kingHashTable[c][s];
    }
}

// Reads the table entry itself, without going through the running pstSum, so a sum built from
// these values is independent of what makeMove and unmakeMove keep up to date.
int16_t psv(Piece p, Square s) { return pieceSquareTable[typeIndex(p)][colourOf(p)][s]; }

// From the board alone: the exclusive-or of the piece keys.
HashKey boardKey() {
    HashKey k{0, 0};
    for (const Square s : cells().playing)
        if (board[s] != EMPTY) k = k ^ pieceKey(board[s], s);
    return k;
}

// One key for each right still held. Because keys combine by exclusive-or, rightsKey(before &
// ~after) is the whole change in the key when rights are lost: going from all four to BS | BL
// gives the WS and WL keys, and losing nothing gives the zero key.
HashKey rightsKey(uint8_t rights) {
    HashKey k{0, 0};
    if (rights & WS) k = k ^ castlingHashTable[WHITE][0];
    if (rights & WL) k = k ^ castlingHashTable[WHITE][1];
    if (rights & BS) k = k ^ castlingHashTable[BLACK][0];
    if (rights & BL) k = k ^ castlingHashTable[BLACK][1];
    return k;
}

// Only the file of the en-passant square enters the key: for e3, square 69, that is file 5.
// Without such a square the zero key leaves the rest unchanged.
HashKey epKey(Square ep) { return ep == EP_NONE ? HashKey{0, 0} : enPassantHashTable[fileOf(ep)]; }

// The tests that compare sums call this after setting the position, because checkNode expects
// pstSum at the root to equal the table values of the pieces on the board.
void rebuildSums() {
    captureStdout([](void*) { buildPieceSquareTables(); }, nullptr);
}

void quietReset() {
    captureStdout([](void*) { resetPosition(); }, nullptr);
}

// A promotion is stored with its colour, as in KNIGHT | WHITE, so the colour is masked off before
// comparing with the bare type. The default 0 matches only moves that do not promote; for a
// promotion the type is needed, since several moves then share the same two squares. When nothing
// matches, a failure is recorded but the test runs on.
Move findMove(const char* from, const char* to, Piece promotionType = 0) {
    Move scratch[MOVE_SCRATCH_SIZE];
    const uint8_t n = generateLegalMovesInto(scratch);
    for (int i = 0; i < n; i++)
        if (scratch[i].from == sq(from) && scratch[i].to == sq(to) &&
            (scratch[i].promotion & TYPE_MASK) == promotionType)
            return scratch[i];
    ADD_FAILURE() << "no legal move " << from << "-" << to;
    return Move{0, 0, 0, 0, 0};
}

// Everything that make followed by unmake must give back.
struct Snapshot {
    Piece board[BOARD_CELLS];
    // All 16 slots are copied, also those beyond the count, whose contents mean nothing to the
    // position. differences() therefore compares only the first count entries.
    PieceEntry list[2][16];
    uint8_t count[2];
    Square king[2];
    int32_t material[2];
    int16_t pst[2];
    uint16_t ply;
    uint8_t side;
    // The rights, the en-passant square, the key and the irreversible mark live in arrays indexed
    // by ply; the snapshot holds just the entry of the ply at which it is taken.
    uint8_t rights;
    Square ep;
    HashKey key;
    uint16_t irreversible;
    Square lastTo;
};

// The sizes come from the engine's arrays, so the members of Snapshot must keep the same
// dimensions; otherwise a copy would overrun its member or leave part of it unset.
Snapshot snapshot() {
    Snapshot s;
    memcpy(s.board, board, sizeof board);
    memcpy(s.list, pieceList, sizeof pieceList);
    memcpy(s.count, pieceCount, sizeof pieceCount);
    memcpy(s.king, kingSquare, sizeof kingSquare);
    memcpy(s.material, material, sizeof material);
    memcpy(s.pst, pstSum, sizeof pstSum);
    s.ply = ply;
    s.side = sideToMove;
    s.rights = castleRights[ply];
    s.ep = epSquare[ply];
    s.key = keyStack[ply];
    s.irreversible = lastIrreversible[ply];
    s.lastTo = lastToSquare;
    return s;
}

bool sameEntry(const PieceEntry& a, const PieceEntry& b) { return a.square == b.square && a.piece == b.piece; }

// What the walk knows about the root and the path to the current node.
struct WalkState {
    // Computed at the root as its key combined with the piece, rights and en-passant keys found
    // there. In checkNode the root's rights and square then cancel, and only later changes show.
    // If all four rights stood at the root and White has lost both of his, the keys of WS and WL
    // remain.
    HashKey keyConstant;  // the set-up's share of the key (rights and en passant not entered)
    // Makes up for what the board cannot show: pstSum carries a penalty for each ordinary capture
    // suffered and a bonus for each castling, both depending on the path and not on where the
    // pieces stand. En passant captures are left out, since they carry no penalty.
    int captured[2];      // ordinary captures suffered by each colour on the path
    int castled[2];       // castlings by each colour on the path
    uint64_t nodes;
    // Shared by all the checks of one walk: the first five failures are printed, and the walk
    // stops once more than five are counted.
    int failures;
};

// Compares the incremental state with a recomputation from the board.
void checkNode(WalkState& w) {
    // Counts every failure but prints only the first five, each with the moves from the root to
    // this node, taken from the record.
    const auto fail = [&w](const std::string& what) {
        if (w.failures++ < 5)
            ADD_FAILURE() << what << " at ply " << ply << " after " << [] {
                std::string line;
                for (int i = 0; i < ply; i++) line += recordText(i);
                return line;
            }();
    };
    int32_t mat[2] = {0, 0};
    int pst[2] = {0, 0};
    int pieces[2] = {0, 0}, kings[2] = {0, 0};
    HashKey pieceKeys{0, 0};
    // The first slider set is for diagonals and the second for ranks and files. The two masks are
    // tested separately, so a piece that matches both is entered in both.
    uint64_t occupiedSquares[2] = {0, 0}, sliderSquares[2] = {0, 0}, pawnBits = 0, knightSet = 0;
    // The cells around the board must keep their OFF_BOARD mark; a move that wrote beyond the edge
    // would show up here.
    for (const Square s : cells().border)
        if (board[s] != OFF_BOARD) fail("border cell " + std::to_string(s) + " overwritten");
    for (const Square s : cells().playing) {
        const Piece v = board[s];
        if (v == EMPTY) continue;
        const uint8_t c = colourOf(v);
        // The rest of the loop uses the type as a table index, so a bad code is reported and
        // skipped.
        if (typeIndex(v) < 0) {
            fail("bad piece code on the board");
            continue;
        }
        mat[c] += pieceValue[v];
        pst[c] += psv(v, s);
        pieceKeys = pieceKeys ^ pieceKey(v, s);
        pieces[c]++;
        // Bit 0 is a1, bit 7 is h1 and bit 63 is h8. For e4, with file 5 and rank 4, it is 8 * 3 +
        // 5 - 1 = 28. The engine's square sets must use the same numbering to match.
        const uint64_t bit = 1ull << (8 * (rankOf(s) - 1) + fileOf(s) - 1);
        occupiedSquares[c] |= bit;
        if (v & DIAGONAL_SLIDER) sliderSquares[0] |= bit;
        if (v & ORTHOGONAL_SLIDER) sliderSquares[1] |= bit;
        if (v & PAWN) pawnBits |= bit;
        if (v & KNIGHT) knightSet |= bit;
        if (v & KING) kings[c]++;
        // Follows the link from the board to the list: the index must lie below the count, and the
        // entry there must name this square and this piece. The count is tested first, because
        // entries beyond it are leftovers.
        const uint8_t i = pieceIndex[s];
        if (i >= pieceCount[c] || pieceList[c][i].square != s || pieceList[c][i].piece != v)
            fail("pieceIndex/list entry of square " + std::to_string(s));
    }
    for (int c = 0; c < 2; c++) {
        if (pieceCount[c] != pieces[c]) fail("piece count of colour " + std::to_string(c));
        if (occupiedBy[c] != occupiedSquares[c]) fail("occupied squares of colour " + std::to_string(c));
        // The opposite direction, from the list to the board. It catches entries for pieces that
        // are gone, and also duplicates: two entries for one square cannot both equal its single
        // pieceIndex.
        for (int i = 0; i < pieceCount[c]; i++) {
            const PieceEntry& e = pieceList[c][i];
            if (board[e.square] != e.piece || colourOf(e.piece) != c || pieceIndex[e.square] != i)
                fail("list entry " + std::to_string(i) + " of colour " + std::to_string(c));
        }
        // The colour doubles as array index and as the colour bit of a piece code. Requiring
        // exactly one king on the board means that kingSquare names the only one.
        if (kings[c] != 1 || board[kingSquare[c]] != (KING | c)) fail("king square of colour " + std::to_string(c));
        if (material[c] != mat[c]) fail("material of colour " + std::to_string(c));
        // Starts from the plain table sum and adds the effects of the path. With the 15 and 80
        // that the single-move tests expect, a side that has suffered two ordinary captures and
        // castled once stands at the table sum - 30 + 80. The cast brings the result to the 16
        // bits of pstSum.
        const int16_t expectedPst =
            (int16_t)(pst[c] - CAPTURE_PST_PENALTY * w.captured[c] + CASTLING_PST_BONUS * w.castled[c]);
        if (pstSum[c] != expectedPst)
            fail("pstSum of colour " + std::to_string(c) + ": " + std::to_string(pstSum[c]) +
                 " != " + std::to_string(expectedPst));
    }
    if (diagonalSliders != sliderSquares[0] || orthogonalSliders != sliderSquares[1]) fail("slider squares");
    if (pawnSquares != pawnBits) fail("pawn squares");
    if (knightSquares != knightSet) fail("knight squares");
    // movedHash depends on the number of moves since the root, not on the colour to move: it is in
    // the key at odd plies and has cancelled itself at even ones. A root with Black to move
    // therefore needs no special case.
    const HashKey expectedKey = pieceKeys ^ rightsKey(castleRights[ply]) ^ epKey(epSquare[ply]) ^
                                (ply % 2 ? movedHash : HashKey{0, 0}) ^ w.keyConstant;
    if (!(keyStack[ply] == expectedKey)) fail("key");
    // Rights only go when king or rook has left home.
    const struct {
        // Squares count 16 to a rank with a1 at 33, so e1 is 37 and h1 is 40. The eighth rank lies
        // 7 * 16 = 112 higher, which gives 149, 152 and 145.
        uint8_t right;
        Square king, rook;
        Piece colour;
    } homes[4] = {{WS, 37, 40, WHITE}, {WL, 37, 33, WHITE}, {BS, 149, 152, BLACK}, {BL, 149, 145, BLACK}};
    // Checked in one direction only: a right that is held needs king and rook at home, while both
    // may stand at home with the right long lost, for instance after moving away and back.
    for (const auto& h : homes)
        if ((castleRights[ply] & h.right) && (board[h.king] != (KING | h.colour) || board[h.rook] != (ROOK | h.colour)))
            fail("castling right without king and rook at home");
    // The remaining checks compare with the previous ply and the move that led here, neither of
    // which exists at the root.
    if (ply > 0) {
        const Move& last = moveRecord[ply - 1];
        if (castleRights[ply] & ~castleRights[ply - 1]) fail("a castling right came back");
        if (lastToSquare != last.to) fail("lastToSquare");
        // The record may be longer than ply, since unmaking keeps the moves taken back, but it
        // must cover the path to this node.
        if (recordLength < ply) fail("recordLength below ply");
        // A promoted pawn is no longer a pawn on its target square, hence the separate test of the
        // kind. En passant is covered by the pawn test. Castling does not count here, although it
        // gives up rights.
        const bool irreversible = (board[last.to] & PAWN) || (last.kind & MOVE_PROMOTION) || last.captured;
        if (lastIrreversible[ply] != (irreversible ? ply : lastIrreversible[ply - 1])) fail("lastIrreversible");
        // The square passed over is the mean of the two ends, for either colour: e2-e4 gives (53 +
        // 85) / 2 = 69, and e7-e5 gives (133 + 101) / 2 = 117. It is expected after every double
        // step, whether or not a pawn could capture there.
        const Square ep = (last.kind & MOVE_DOUBLE_PUSH) ? (Square)((last.from + last.to) / 2) : EP_NONE;
        if (epSquare[ply] != ep) fail("en-passant square");
    }
}

// At a node whose moves were just generated: the existence tests of the
// leaf node must agree with the generator.
void checkExistenceTests(const Move* moves, int n, WalkState& w) {
    const uint8_t c = sideToMove;
    const Square k = kingSquare[c];
    bool kingMoves = false, pawnCaptures = false;
    for (int i = 0; i < n; i++) {
        // Castlings count as king moves too. That does not distort the comparison: when castling
        // is legal, the square the king crosses is empty and not attacked, so the plain step to it
        // is legal as well.
        kingMoves |= moves[i].from == k;
        // En passant and capturing promotions carry MOVE_CAPTURE besides their own flag, so they
        // are included.
        pawnCaptures |= (board[moves[i].from] & PAWN) && (moves[i].kind & MOVE_CAPTURE);
    }
    const auto fail = [&w](const char* what) {
        if (w.failures++ < 5) ADD_FAILURE() << what << " at ply " << ply;
    };
    // The generator's list is the reference here, so it must belong to the position on the board,
    // with no move made since it was generated. With a single checker, a legal pawn capture has to
    // remove that checker, so finding one in the list answers the second test.
    if (kingHasLegalMove(k) != kingMoves) fail("kingHasLegalMove disagrees with the generator");
    if (checkCount == 1 && pawnCanCaptureChecker() != pawnCaptures)
        fail("pawnCanCaptureChecker disagrees with the generator");
    // The pawn test is compared only when the side to move is not in check, one pawn at a time in
    // list order.
    if (checkCount == 0)
        for (int i = 0; i < pieceCount[c]; i++) {
            const Square s = pieceList[c][i].square;
            if (!(pieceList[c][i].piece & PAWN)) continue;
            bool any = false;
            for (int j = 0; j < n; j++) any |= moves[j].from == s;
            if (pawnHasLegalMove(s) != any) fail("pawnHasLegalMove disagrees with the generator");
        }
    if ((checkCount > 0) != isSquareAttacked(k, c ^ 1)) fail("checkCount disagrees with the attack test");
}

// Whether every list entry stands on the board under its own pieceIndex:
// with the board and the counts unchanged, the lists then hold the same
// pieces, in whatever order.
bool listsMatchBoard() {
    for (int c = 0; c < 2; c++)
        for (int i = 0; i < pieceCount[c]; i++) {
            const PieceEntry& e = pieceList[c][i];
            // Comparing the index as well as the piece rules out two entries for the same square.
            // With the right number of entries, no piece can then be missing.
            if (board[e.square] != e.piece || pieceIndex[e.square] != i) return false;
        }
    return true;
}

// What differs between two snapshots ("" when nothing). With expectedLists
// the lists must be those exactly; without, they only have to hold the same
// pieces (a subtree of captures may reorder them).
std::string differences(const Snapshot& before, const Snapshot& after, const PieceEntry (*expectedLists)[16]) {
    std::string differs;
    // Collects the names of all the parts that differ, so that one message shows the whole extent
    // of a failed unmake.
    const auto compare = [&differs](bool equal, const char* what) {
        if (!equal) differs += std::string(" ") + what;
    };
    compare(!memcmp(before.board, after.board, sizeof before.board), "board");
    compare(!memcmp(before.count, after.count, sizeof before.count), "pieceCount");
    compare(!memcmp(before.king, after.king, sizeof before.king), "kingSquare");
    compare(!memcmp(before.material, after.material, sizeof before.material), "material");
    compare(!memcmp(before.pst, after.pst, sizeof before.pst), "pstSum");
    compare(before.ply == after.ply && before.side == after.side, "ply/side");
    compare(before.rights == after.rights, "castleRights");
    compare(before.ep == after.ep, "epSquare");
    compare(before.key == after.key, "key");
    compare(before.irreversible == after.irreversible, "lastIrreversible");
    compare(before.lastTo == after.lastTo, "lastToSquare");
    // This looks at the engine's present lists and board, not at the snapshots, so differences()
    // has to be called while the position is still the one stored in after.
    bool sameLists = listsMatchBoard();
    // The exact order is compared only while the counts agree; a wrong count has already been
    // reported above.
    if (expectedLists)
        for (int c = 0; c < 2 && before.count[c] == after.count[c]; c++)
            for (int j = 0; j < before.count[c]; j++) sameLists &= sameEntry(after.list[c][j], expectedLists[c][j]);
    compare(sameLists, "piece lists");
    return differs;
}

// Depth first: check this node, then make every move twice, once to undo it at once and compare
// exactly, and once to visit its subtree. The root and the leaves count as nodes, so the total can
// be set against the sum of the known perft numbers.
void walk(int depth, WalkState& w) {
    checkNode(w);
    w.nodes++;
    if (depth == 0 || w.failures > 5) return;
    // Each level has its own buffer, so the moves still to be tried here survive the generating
    // done deeper in the tree.
    Move moves[MOVE_SCRATCH_SIZE];
    const uint8_t n = generateLegalMovesInto(moves);
    checkExistenceTests(moves, n, w);
    for (int i = 0; i < n && w.failures <= 5; i++) {
        const Move m = moves[i];
        const uint8_t c = sideToMove, o = c ^ 1;
        const Snapshot before = snapshot();

        // Make and unmake at once: everything comes back exactly; the
        // mover's list in order, the victim's with the captured piece last
        // and the former last entry in its slot.
        PieceEntry expected[2][16];
        // Everything is built from before.list, so the two entries can be exchanged without a
        // temporary. With three victims in the list and the one in slot 1 captured, slot 1 expects
        // the old entry 2 and slot 2 the captured piece. If the captured piece was already last,
        // nothing changes.
        memcpy(expected, before.list, sizeof expected);
        if (m.kind & MOVE_CAPTURE) {
            // In an en passant capture the victim stands one rank behind the target: for White's
            // e5-d6 that is 116 - 16 = 100, the square d5. For Black it is 16 higher.
            const Square victim = (m.kind & MOVE_EN_PASSANT) ? (c == WHITE ? m.to - 16 : m.to + 16) : m.to;
            const int slot = pieceIndex[victim], last = before.count[o] - 1;
            expected[o][slot] = before.list[o][last];
            expected[o][last] = before.list[o][slot];
        }
        // The key childKey foresees is the child's, castling and the
        // rights a move takes away included.
        const HashKey predicted = childKey(m);
        makeMove(m);
        if (!(predicted == keyStack[ply]) && w.failures++ < 5)
            ADD_FAILURE() << "childKey of" << recordText(ply - 1) << "at ply " << ply - 1 << " is " << predicted
                          << ", the key after the move " << keyStack[ply];
        unmakeMove();
        std::string differs = differences(before, snapshot(), expected);
        // ply is back at the parent here, and the record keeps a move that was taken back, so
        // recordText(ply) still names the move just unmade.
        if (!differs.empty() && w.failures++ < 5)
            ADD_FAILURE() << "unmaking" << recordText(ply) << "at ply " << ply << " did not restore:" << differs;

        // Then the subtree, with every node checked.
        const bool ordinary = (m.kind & MOVE_CAPTURE) && !(m.kind & MOVE_EN_PASSANT);
        const bool castles = (m.kind & (MOVE_SHORT_CASTLE | MOVE_LONG_CASTLE)) != 0;
        // The counts must be raised before the child is checked and lowered after it is unmade, so
        // that they always describe the path to the node being looked at. The bools add 1 or 0. A
        // capturing promotion counts as ordinary.
        w.captured[o] += ordinary;
        w.castled[c] += castles;
        makeMove(m);
        // Seen after the move, c is the side that moved and o the side now to move. kingSquare
        // already holds the new square when the king itself has moved.
        if (isSquareAttacked(kingSquare[c], o) && w.failures++ < 5) ADD_FAILURE() << "move leaves the king attacked";
        if (!sameMove(moveRecord[ply - 1], m) && w.failures++ < 5) ADD_FAILURE() << "move not recorded";
        walk(depth - 1, w);
        unmakeMove();
        w.captured[o] -= ordinary;
        w.castled[c] -= castles;
        // No exact order is asked for this time: captures deeper in the tree, and their taking
        // back, may have moved entries of either list.
        differs = differences(before, snapshot(), nullptr);
        if (!differs.empty() && w.failures++ < 5)
            ADD_FAILURE() << "unmaking" << recordText(ply) << "after its subtree at ply " << ply
                          << " did not restore:" << differs;
    }
}

class MakeMove : public ::testing::Test {
protected:
    void SetUp() override {
        initEngineForTests();
        // Castlings are written differently for the engine's own side, so the colour is set to a
        // known value before each test. Tests about the text change it themselves.
        engineColor = BLACK;
    }
};

TEST_F(MakeMove, IncrementalStateMatchesRecomputationThroughoutPerftTrees) {
    struct WalkCase {
        const char* name;
        const char* fen;
        int depth;
        // Written as a sum, one term per depth. Zero means that no total is known for the case and
        // only the checks at the nodes apply.
        uint64_t nodes;  // positions visited, root included
    };
    const WalkCase cases[] = {
        {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3, 1 + 20 + 400 + 8902},
        {"Kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, 1 + 48 + 2039 + 97862},
        {"position 3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4, 1 + 14 + 191 + 2812 + 43238},
        {"position 4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, 1 + 6 + 264 + 9467},
        {"position 5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2, 1 + 44 + 1486},
        {"en passant set at the root", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 3, 0},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setFen(c.fen));
        rebuildSums();
        WalkState w{};
        w.keyConstant = keyStack[0] ^ boardKey() ^ rightsKey(castleRights[0]) ^ epKey(epSquare[0]);
        // The set-up key is the pieces alone, so the constant is what the
        // walk expects the first moves to add for the root's rights and square.
        EXPECT_TRUE(keyStack[0] == boardKey());
        walk(c.depth, w);
        if (c.nodes) {
            EXPECT_EQ(w.nodes, c.nodes);
        }
        EXPECT_EQ(w.failures, 0);
        EXPECT_EQ(ply, 0);
    }
}

// ---------------------------------------------------------------------------
// Single moves with their exact effects.

TEST_F(MakeMove, PawnDoubleStepFromTheInitialPosition) {
    // Sets up the board by setInitialPosition rather than from a FEN, after clearing the old
    // state.
    quietReset();
    setInitialPosition();
    rebuildSums();
    const Snapshot before = snapshot();
    const HashKey key0 = keyStack[0];
    makeMove(findMove("e2", "e4"));
    EXPECT_EQ(ply, 1);
    EXPECT_EQ(sideToMove, BLACK);
    // The square is e3: (53 + 85) / 2 = 69.
    EXPECT_EQ(epSquare[1], 69);
    EXPECT_EQ(lastIrreversible[1], 1);
    // 15 is all four rights together, none of which a pawn move touches.
    EXPECT_EQ(castleRights[1], 15);
    EXPECT_EQ(lastToSquare, sq("e4"));
    EXPECT_STREQ(recordText(0), " e2-e4 ");
    // The pawn leaves one square and enters another, the e file enters as index 5, and the side to
    // move changes. No rights keys appear, because none were lost.
    EXPECT_EQ(keyStack[1], key0 ^ pawnHashTable[WHITE][sq("e2")] ^ pawnHashTable[WHITE][sq("e4")] ^
                               enPassantHashTable[5] ^ movedHash);
    EXPECT_EQ(pstSum[WHITE], before.pst[WHITE] + psv(PAWN | WHITE, sq("e4")) - psv(PAWN | WHITE, sq("e2")));
    unmakeMove();
    const Snapshot after = snapshot();
    EXPECT_EQ(ply, 0);
    // Back at the root there is no last move, and the square returns to 0.
    EXPECT_EQ(lastToSquare, 0);
    EXPECT_EQ(keyStack[0], key0);
    EXPECT_EQ(memcmp(before.board, after.board, sizeof board), 0);
    // The whole arrays can be compared byte for byte here because nothing was captured, so no
    // entry changed its slot.
    EXPECT_EQ(memcmp(before.list, after.list, sizeof pieceList), 0);
    EXPECT_EQ(memcmp(before.pst, after.pst, sizeof pstSum), 0);
    EXPECT_EQ(memcmp(before.material, after.material, sizeof material), 0);
}

TEST_F(MakeMove, CastlingMovesTheRookAndAddsTheBonus) {
    struct CastleCase {
        const char* fen;
        const char* from;
        const char* to;
        const char* rookFrom;
        const char* rookTo;
        uint8_t kind;
        uint8_t rightsAfter;
        // The same castling is written as 0-0 or 0-0-0 when the engine's side makes it, and with
        // its squares when the other side does.
        const char* ownText;  // engineColor is the castling side
        const char* otherText;
    };
    const CastleCase cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1", "g1", "h1", "f1", MOVE_SHORT_CASTLE, BS | BL, "  0-0  ",
         " e1-g1 "},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1", "c1", "a1", "d1", MOVE_LONG_CASTLE, BS | BL, " 0-0-0 ",
         " e1-c1 "},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8", "g8", "h8", "f8", MOVE_SHORT_CASTLE, WS | WL, "  0-0  ",
         " e8-g8 "},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8", "c8", "a8", "d8", MOVE_LONG_CASTLE, WS | WL, " 0-0-0 ",
         " e8-c8 "},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1", "e1", "g1", "h1", "f1", MOVE_SHORT_CASTLE, BS | BL, "  0-0  ",
         " e1-g1 "},
    };
    for (const CastleCase& c : cases) {
        // Each case runs once for the opponent and once for the engine. Only the text may differ;
        // the board, the sums and the key must come out the same.
        for (int own = 0; own < 2; own++) {
            SCOPED_TRACE(std::string(c.fen) + " " + c.from + c.to + (own ? " (engine's own)" : ""));
            ASSERT_TRUE(setFen(c.fen));
            rebuildSums();
            const uint8_t side = sideToMove;
            engineColor = own ? side : side ^ 1;
            const Snapshot before = snapshot();
            const Move m = findMove(c.from, c.to);
            EXPECT_EQ(m.kind, c.kind);
            makeMove(m);
            const Piece king = KING | side, rook = ROOK | side;
            EXPECT_EQ(board[sq(c.to)], king);
            EXPECT_EQ(board[sq(c.rookTo)], rook);
            EXPECT_EQ(board[sq(c.from)], EMPTY);
            EXPECT_EQ(board[sq(c.rookFrom)], EMPTY);
            EXPECT_EQ(kingSquare[side], sq(c.to));
            // Goes through pieceIndex to the rook's entry, which shows that the index moved to the
            // new square together with the entry.
            EXPECT_EQ(pieceList[side][pieceIndex[sq(c.rookTo)]].square, sq(c.rookTo));
            // Both pieces change their table values, and 80 is the bonus. It is written as a
            // number, so a changed constant makes this test fail.
            EXPECT_EQ(pstSum[side], before.pst[side] + psv(king, sq(c.to)) - psv(king, sq(c.from)) +
                                        psv(rook, sq(c.rookTo)) - psv(rook, sq(c.rookFrom)) + 80);
            EXPECT_EQ(pstSum[side ^ 1], before.pst[side ^ 1]);
            EXPECT_EQ(castleRights[1], c.rightsAfter);
            // Only rights actually lost may change the key. In the last case, Kkq, White has just
            // WS to lose, so the WL key must stay out.
            EXPECT_EQ(keyStack[1], before.key ^ pieceKey(king, sq(c.from)) ^ pieceKey(king, sq(c.to)) ^
                                       pieceKey(rook, sq(c.rookFrom)) ^ pieceKey(rook, sq(c.rookTo)) ^
                                       rightsKey(before.rights & ~c.rightsAfter) ^ movedHash);
            // Castling is reversible as far as this mark is concerned, so the 0 of the root is
            // carried on.
            EXPECT_EQ(lastIrreversible[1], 0);
            EXPECT_STREQ(recordText(0), own ? c.ownText : c.otherText);
            unmakeMove();
            const Snapshot after = snapshot();
            EXPECT_EQ(memcmp(before.board, after.board, sizeof board), 0);
            EXPECT_EQ(memcmp(before.list, after.list, sizeof pieceList), 0);
            EXPECT_EQ(memcmp(before.pst, after.pst, sizeof pstSum), 0);
            EXPECT_EQ(kingSquare[side], sq(c.from));
        }
    }
}

TEST_F(MakeMove, CastlingRightsGoWithTheSquaresOfTheMove) {
    struct RightsCase {
        const char* name;
        const char* fen;
        const char* from;
        const char* to;
        // The bare type without its colour, as findMove expects it; 0 when the move does not
        // promote.
        Piece promotion;
        uint8_t rightsAfter;
    };
    // A right goes when a move starts or ends on the king's or rook's home square. Rook a1 takes
    // a8 touches two corners and costs WL and BL together, leaving WS | BS. The last two cases are
    // moves that must take nothing away.
    const RightsCase cases[] = {
        {"rook leaves a1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1", "a2", 0, WS | BS | BL},
        {"rook leaves h1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1", "h2", 0, WL | BS | BL},
        {"black piece captures on h1", "r3k2r/8/8/8/8/8/6b1/R3K2R b KQkq - 0 1", "g2", "h1", 0, WL | BS | BL},
        {"white piece captures on a8", "r3k2r/1B6/8/8/8/8/8/R3K2R w KQkq - 0 1", "b7", "a8", 0, WS | WL | BS},
        {"rook takes rook in the corner", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1", "a8", 0, WS | BS},
        {"white king steps", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1", "f1", 0, BS | BL},
        {"black king steps", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8", "d8", 0, WS | WL},
        {"promotion capturing on a8", "r3k3/1P6/8/8/8/8/8/4K3 w q - 0 1", "b7", "a8", KNIGHT, 0},
        {"right already lost", "r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1", "a1", "a2", 0, WS | BS | BL},
        {"other piece moves", "r3k2r/8/8/8/8/8/8/R3K1NR w KQkq - 0 1", "g1", "f3", 0, WS | WL | BS | BL},
    };
    for (const RightsCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setFen(c.fen));
        rebuildSums();
        const uint8_t rights = castleRights[0];
        const HashKey key = keyStack[0], pieces = boardKey();
        makeMove(findMove(c.from, c.to, c.promotion));
        EXPECT_EQ(castleRights[1], c.rightsAfter);
        // key ^ pieces leaves out the old pieces and boardKey() brings in the new ones, so the
        // move itself need not be spelled out. Where the right was already lost, rightsKey gets 0
        // and adds nothing.
        EXPECT_EQ(keyStack[1], key ^ pieces ^ boardKey() ^ rightsKey(rights & ~c.rightsAfter) ^ movedHash);
        unmakeMove();
        EXPECT_EQ(castleRights[0], rights);
    }
}

TEST_F(MakeMove, CaptureMovesTheLastListEntryIntoTheFreedSlot) {
    // Black's list in FEN order: king e8 (0), pawn d5 (1), pawn b2 (2).
    ASSERT_TRUE(setFen("4k3/8/8/3p4/4P3/8/1p6/4K3 w - - 0 1"));
    rebuildSums();
    const Snapshot before = snapshot();
    const Move m = findMove("e4", "d5");
    EXPECT_EQ(m.captured, PAWN | BLACK);
    makeMove(m);
    ASSERT_EQ(pieceCount[BLACK], 2);
    // The pawn on d5 frees slot 1, and the last entry, b2 from slot 2, fills it.
    EXPECT_EQ(pieceList[BLACK][1].square, sq("b2"));
    EXPECT_EQ(pieceIndex[sq("b2")], 1);
    EXPECT_EQ(lastIrreversible[1], 1);
    // Besides the table value of the lost pawn, the victim's side pays the 15 of an ordinary
    // capture.
    EXPECT_EQ(pstSum[BLACK], before.pst[BLACK] - psv(PAWN | BLACK, sq("d5")) - 15);
    EXPECT_EQ(material[BLACK], before.material[BLACK] - pieceValue[PAWN | BLACK]);
    unmakeMove();
    ASSERT_EQ(pieceCount[BLACK], 3);
    // Unmaking does not reverse the exchange: b2 stays in slot 1 and the pawn on d5 returns at the
    // end, in slot 2. The lists are therefore checked entry by entry and not compared with the
    // snapshot.
    EXPECT_EQ(pieceList[BLACK][1].square, sq("b2"));
    EXPECT_EQ(pieceList[BLACK][2].square, sq("d5"));
    EXPECT_EQ(pieceList[BLACK][2].piece, PAWN | BLACK);
    EXPECT_EQ(pieceIndex[sq("d5")], 2);
    EXPECT_EQ(pieceIndex[sq("b2")], 1);
    EXPECT_EQ(memcmp(before.board, board, sizeof board), 0);
    EXPECT_EQ(memcmp(before.pst, pstSum, sizeof pstSum), 0);
    EXPECT_EQ(memcmp(before.material, material, sizeof material), 0);
}

TEST_F(MakeMove, PromotionCapture) {
    // Black's list: knight b8 (0), king e8 (1).
    ASSERT_TRUE(setFen("1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1"));
    rebuildSums();
    const Snapshot before = snapshot();
    const Move m = findMove("a7", "b8", QUEEN);
    EXPECT_EQ(m.kind, MOVE_CAPTURE | MOVE_PROMOTION);
    EXPECT_EQ(m.captured, KNIGHT | BLACK);
    makeMove(m);
    EXPECT_EQ(board[sq("b8")], QUEEN | WHITE);
    EXPECT_EQ(board[sq("a7")], EMPTY);
    ASSERT_EQ(pieceCount[BLACK], 1);
    // This time the freed slot is 0, so it is the king's entry that moves, from 1 to 0, and its
    // pieceIndex must follow.
    EXPECT_EQ(pieceList[BLACK][0].square, sq("e8"));
    EXPECT_EQ(pieceIndex[sq("e8")], 0);
    // The pawn's entry must carry the code of the new queen, not just the new square.
    EXPECT_EQ(pieceList[WHITE][pieceIndex[sq("b8")]].piece, QUEEN | WHITE);
    // A capturing promotion costs the victim's side the same 15 as any ordinary capture.
    EXPECT_EQ(pstSum[BLACK], before.pst[BLACK] - psv(KNIGHT | BLACK, sq("b8")) - 15);
    EXPECT_EQ(pstSum[WHITE], before.pst[WHITE] - psv(PAWN | WHITE, sq("a7")) + psv(QUEEN | WHITE, sq("b8")));
    EXPECT_EQ(material[WHITE], before.material[WHITE] + pieceValue[QUEEN] - pieceValue[PAWN]);
    // The value is looked up without the colour, so this line relies on a knight being worth the
    // same for both sides.
    EXPECT_EQ(material[BLACK], before.material[BLACK] - pieceValue[KNIGHT]);
    EXPECT_EQ(keyStack[1], before.key ^ pieceKey(PAWN | WHITE, sq("a7")) ^ pieceKey(QUEEN | WHITE, sq("b8")) ^
                               pieceKey(KNIGHT | BLACK, sq("b8")) ^ movedHash);
    unmakeMove();
    EXPECT_EQ(board[sq("a7")], PAWN | WHITE);
    EXPECT_EQ(board[sq("b8")], KNIGHT | BLACK);
    ASSERT_EQ(pieceCount[BLACK], 2);
    // The king keeps slot 0 and the knight comes back behind it, the reverse of the order before
    // the move.
    EXPECT_EQ(pieceList[BLACK][1].square, sq("b8"));
    EXPECT_EQ(pieceList[BLACK][1].piece, KNIGHT | BLACK);
    EXPECT_EQ(pieceList[WHITE][pieceIndex[sq("a7")]].piece, PAWN | WHITE);
    EXPECT_EQ(memcmp(before.pst, pstSum, sizeof pstSum), 0);
    EXPECT_EQ(memcmp(before.material, material, sizeof material), 0);
}

TEST_F(MakeMove, EnPassantTakesThePawnBehindWithoutThePenalty) {
    ASSERT_TRUE(setFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"));
    rebuildSums();
    const Snapshot before = snapshot();
    const Move m = findMove("e5", "d6");
    EXPECT_EQ(m.kind, MOVE_EN_PASSANT | MOVE_CAPTURE);
    makeMove(m);
    EXPECT_EQ(board[sq("d5")], EMPTY);
    EXPECT_EQ(board[sq("d6")], PAWN | WHITE);
    // Only the king is left. The pawn removed stood on d5, not on the target square d6.
    EXPECT_EQ(pieceCount[BLACK], 1);
    EXPECT_EQ(epSquare[1], EP_NONE);
    // The pawn's table value goes and nothing else, unlike the ordinary captures above with their
    // 15.
    EXPECT_EQ(pstSum[BLACK], before.pst[BLACK] - psv(PAWN | BLACK, sq("d5")));
    // The root's en-passant file leaves the key although the set-up never entered it.
    EXPECT_EQ(keyStack[1], before.key ^ pieceKey(PAWN | WHITE, sq("e5")) ^ pieceKey(PAWN | WHITE, sq("d6")) ^
                               pieceKey(PAWN | BLACK, sq("d5")) ^ enPassantHashTable[4] ^ movedHash);
    unmakeMove();
    EXPECT_EQ(board[sq("d5")], PAWN | BLACK);
    EXPECT_EQ(board[sq("d6")], EMPTY);
    EXPECT_EQ(memcmp(before.pst, pstSum, sizeof pstSum), 0);
}

TEST_F(MakeMove, RemakingTheRecordedLineKeepsTheRecord) {
    quietReset();
    setInitialPosition();
    rebuildSums();
    makeMove(findMove("e2", "e4"));
    makeMove(findMove("e7", "e5"));
    unmakeMove();
    unmakeMove();
    // The moves taken back stay readable, so the line can be walked forward again.
    EXPECT_EQ(recordLength, 2) << "unmaking keeps the line";
    makeMove(findMove("e2", "e4"));
    makeMove(findMove("e7", "e5"));
    EXPECT_EQ(recordLength, 2);
    EXPECT_STREQ(recordText(0), " e2-e4 ");
    EXPECT_STREQ(recordText(1), " e7-e5 ");
    unmakeMove();
    unmakeMove();
    makeMove(findMove("e2", "e4"));
    EXPECT_EQ(recordLength, 2) << "walking forward along the record";
    // A different move at ply 1 replaces e7-e5. The new line is again two moves long, so only the
    // text shows the change.
    makeMove(findMove("d7", "d5"));
    EXPECT_EQ(recordLength, 2);
    EXPECT_STREQ(recordText(1), " d7-d5 ");
    unmakeMove();
    unmakeMove();
    // A different first move drops everything recorded after it, and the length falls from 2 to 1.
    makeMove(findMove("d2", "d4"));
    EXPECT_EQ(recordLength, 1);
    EXPECT_STREQ(recordText(0), " d2-d4 ");
    unmakeMove();

    // Same squares, another promotion piece: a different move.
    ASSERT_TRUE(setFen("k7/4P3/8/8/8/8/8/K7 w - - 0 1"));
    rebuildSums();
    makeMove(findMove("e7", "e8", QUEEN));
    makeMove(findMove("a8", "b7"));
    unmakeMove();
    unmakeMove();
    ASSERT_EQ(recordLength, 2);
    makeMove(findMove("e7", "e8", KNIGHT));
    EXPECT_EQ(recordLength, 1);
    // The stored piece includes its colour. Had only the squares been compared, the old queen
    // would still stand in the record.
    EXPECT_EQ(moveRecord[0].promotion, KNIGHT | WHITE);
    EXPECT_EQ(board[sq("e8")], KNIGHT | WHITE);
    unmakeMove();
}

// The record text is written when it is read; it must be the text formatMove
// gave at the moment the move was made, whatever the engine's colour and the
// board are when it is read, after the move was taken back, and after a
// remake of the same move (which keeps the first text).
struct TextWalk {
    // Indexed by ply. A subtree writes only to deeper entries, so the text of the move above it is
    // still there for the checks afterwards.
    std::string expected[MAX_GAME_PLY];
    // Counts the moves tried over all positions, and decides both the engine's colour and which
    // moves are read early.
    uint32_t turn = 0;
    int failures = 0;
    // These show that the walks really met the special moves; otherwise the test could pass
    // without having tried them.
    int castles = 0, promotions = 0, enPassant = 0;
};

void expectRecordText(int i, TextWalk& w, const char* when) {
    if (w.expected[i] != recordText(i) && w.failures++ < 5)
        ADD_FAILURE() << "ply " << i << " " << when << ": '" << recordText(i) << "' instead of '" << w.expected[i]
                      << "'";
}

void textWalk(int depth, TextWalk& w) {
    if (depth == 0 || w.failures > 5) return;
    Move moves[MOVE_SCRATCH_SIZE];
    const uint8_t n = generateLegalMovesInto(moves);
    for (int i = 0; i < n; i++) {
        const Move m = moves[i];
        const int at = ply;
        // Both engine colours, changing at irregular steps.
        engineColor = (uint8_t)((w.turn++ * 7 / 3) & 1);
        // Room for seven characters and the closing zero: a text such as " e2-e4 " or "  0-0  " is
        // padded to seven.
        char text[8];
        formatMove(m, text);
        w.expected[at] = text;
        w.castles += (m.kind & (MOVE_SHORT_CASTLE | MOVE_LONG_CASTLE)) != 0;
        w.promotions += (m.kind & MOVE_PROMOTION) != 0;
        w.enPassant += (m.kind & MOVE_EN_PASSANT) != 0;
        makeMove(m);
        // Only every fifth move is read at once. The others are read for the first time after the
        // subtree, when board and engine colour have changed, so a text worked out from the state
        // at reading time would be noticed.
        if (w.turn % 5 == 0) expectRecordText(at, w, "right after the move");
        // Turning the colour round after the move makes a castling text wrong if it is worked out
        // from the colour at reading time.
        engineColor ^= 1;
        textWalk(depth - 1, w);
        expectRecordText(at, w, "after the subtree");
        unmakeMove();
        if (w.turn % 3 == 0) expectRecordText(at, w, "after unmaking");
        // The same move again, now with the other engine colour: the
        // record keeps its text.
        makeMove(m);
        unmakeMove();
        expectRecordText(at, w, "after remaking the same move");
    }
}

TEST_F(MakeMove, RecordTextIsTheTextOfTheMomentTheMoveWasMade) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
    };
    // One state serves all the positions, so the counts at the end are totals, and too many
    // failures in one position also stop the later ones.
    TextWalk w;
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        ASSERT_TRUE(setFen(fen));
        rebuildSums();
        textWalk(3, w);
        EXPECT_EQ(ply, 0);
    }
    EXPECT_EQ(w.failures, 0);
    // The walks did meet every kind of text.
    EXPECT_GT(w.castles, 100);
    EXPECT_GT(w.promotions, 100);
    EXPECT_GT(w.enPassant, 0);

    // Game records read only at the end, over castling on both wings by
    // both sides, with the engine's colour changed between the moves.
    struct LineMove {
        const char* from;
        const char* to;
        uint8_t engine;
        const char* text;
    };
    // Each move is given with the engine's colour at the time it is made. In the first line White
    // castles as the engine and gets 0-0, while Black's castling, with the engine still White, is
    // written with its squares.
    const LineMove lines[2][4] = {
        {{"e1", "g1", WHITE, "  0-0  "},
         {"e8", "c8", WHITE, " e8-c8 "},
         {"a2", "a4", BLACK, " a2-a4 "},
         {"h7", "h5", WHITE, " h7-h5 "}},
        {{"e1", "c1", BLACK, " e1-c1 "},
         {"e8", "g8", BLACK, "  0-0  "},
         {"c1", "b1", WHITE, " c1-b1 "},
         {"g8", "h8", WHITE, " g8-h8 "}},
    };
    for (const auto& line : lines) {
        ASSERT_TRUE(setFen("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1"));
        rebuildSums();
        for (const LineMove& l : line) {
            engineColor = l.engine;
            makeMove(findMove(l.from, l.to));
        }
        // By now the colour differs from that at White's castling in the first line, whose text
        // must still be the engine's own 0-0.
        engineColor = BLACK;
        for (int i = 0; i < 4; i++) EXPECT_STREQ(recordText(i), line[i].text) << i;
        unmakeMove();
        unmakeMove();
        // Entry 3 lies beyond the current ply after two moves are taken back, and must still give
        // its text.
        EXPECT_STREQ(recordText(3), line[3].text) << "taken back";
        while (ply > 0) unmakeMove();
    }
}

TEST_F(MakeMove, QuietPieceMovesKeepTheIrreversibleMark) {
    quietReset();
    setInitialPosition();
    makeMove(findMove("g1", "f3"));
    // A knight move carries the mark of the ply before it, here the 0 of the root.
    EXPECT_EQ(lastIrreversible[1], 0);
    makeMove(findMove("d7", "d5"));
    EXPECT_EQ(lastIrreversible[2], 2);
    makeMove(findMove("f3", "g1"));
    // The pawn move at ply 2 set the mark to 2, and the knight's return at ply 3 keeps it there.
    EXPECT_EQ(lastIrreversible[3], 2);
    for (int i = 0; i < 3; i++) unmakeMove();
}

}  // namespace
