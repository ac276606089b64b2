#include "position/position.h"

#include <cstdio>
#include <cstring>

#include "base/say.h"
#include "eval/evaluation.h"
#include "position/keys.h"

PositionState positionState;
uint8_t engineColor = BLACK;
int32_t engineMoveCount;

void resetPosition() {
    for (int i = 0; i < BOARD_CELLS; i++) board[i] = OFF_BOARD;
    for (int rank = 1; rank <= 8; rank++)
        for (int file = 1; file <= 8; file++) board[makeSquare(file, rank)] = EMPTY;
    pieceCount[WHITE] = pieceCount[BLACK] = 0;
    occupiedBy[WHITE] = occupiedBy[BLACK] = 0;
    diagonalSliders = orthogonalSliders = pawnSquares = knightSquares = 0;
    listsMayDisagree = 0;
    sideToMove = WHITE;
    for (int s = A1; s <= H8; s++) pieceIndex[s] = 0;
    kingSquare[WHITE] = kingSquare[BLACK] = 0;
    recordLength = 0;
    ply = 0;
    epSquare[0] = EP_NONE;
    castleRights[0] = 0;
    keyStack[0].word0 = keyStack[0].word1 = 0;
    lastIrreversible[0] = 0;
    material[WHITE] = material[BLACK] = 0;
    computePstSums();
    lastToSquare = 0;
}

void buildPieceValues() {
    forgetSavedSums();
    fillPieceValues();
}

void buildPieceSquareTables() {
    fillPieceSquareTables();
    computePstSums();
}

static int16_t sumOf(uint8_t c) {
    int16_t sum = 0;
    for (int i = 0; i < pieceCount[c]; i++) {
        const int16_t* table = GetEvalTable(pieceList[c][i].piece);
        if (table) sum = (int16_t)(sum + table[pieceList[c][i].square]);
    }
    return sum;
}

void computePstSums() {
    forgetSavedSums();
    pstSum[WHITE] = sumOf(WHITE);
    printf("\n");
    pstSum[BLACK] = sumOf(BLACK);
}

void switchToEndgameValues() {
    raiseToEndgameBaseValues();
    buildPieceValues();
}

void savePosition(PositionSnapshot& s) { s = positionState; }

void restorePosition(const PositionSnapshot& s) {
    const bool raisedSince = endgameReached && !s.endgameReached;
    positionState = s;
    forgetSavedSums();
    // The piece values go back with the flag that says they were raised:
    // with the flag alone, every later placement raised them once more (a
    // refused edit after the thirtieth move did, over and over, until the
    // values wrapped), and the restored material no longer matched them.
    if (raisedSince) {
        restoreOpeningBaseValues();
        buildPieceValues();
    }
}

// Switches to endgame piece values once the engine has played a while and
// one side is low on material. Pieces are only placed before play starts,
// so in practice this never fires; it is kept with the placement as designed.
static void endgameTest() {
    if (engineMoveCount > 30 && endgameReached == 0 && (material[WHITE] <= 5000 || material[BLACK] <= 5000)) {
        printf("\n[Vornesk] endgame reached\n");
        printf("[Vornesk] setting new piece values\n");
        switchToEndgameValues();
        endgameReached = 1;
    }
}

bool placePiece(Square square, Piece piece) {
    uint8_t c = colourOf(piece);
    if (square >= SQUARE_TABLE_SIZE || board[square] != EMPTY) {
        say("ERROR: square %d is not free for piece %d", square, piece);
        return false;
    }
    if (pieceCount[c] >= 16) {
        say("ERROR: no room for a 17th piece of %s", c == WHITE ? "WTM" : "BTM");
        return false;
    }
    forgetSavedSums();
    uint8_t n = pieceCount[c];
    pieceList[c][n].square = square;
    pieceList[c][n].piece = piece;
    pieceIndex[square] = n;
    pieceCount[c] = n + 1;
    board[square] = piece;
    occupiedBy[c] |= squareBit(square);
    if (piece & DIAGONAL_SLIDER) diagonalSliders |= squareBit(square);
    if (piece & ORTHOGONAL_SLIDER) orthogonalSliders |= squareBit(square);
    if (piece & PAWN) pawnSquares |= squareBit(square);
    if (piece & KNIGHT) knightSquares |= squareBit(square);
    if (piece & KING) kingSquare[c] = square;
    material[c] += pieceValue[piece & 127];
    endgameTest();
    const HashKey* table = GetHashTable(piece);
    if (table) {
        keyStack[ply].word0 ^= table[square].word0;
        keyStack[ply].word1 ^= table[square].word1;
    }
    return true;
}

void setInitialPosition() {
    static const Piece backRank[8] = {KNIGHT, KNIGHT, BISHOP, BISHOP, ROOK, ROOK, QUEEN, KING};
    static const int backFile[8] = {2, 7, 3, 6, 1, 8, 4, 5};
    for (int c = WHITE; c >= BLACK; c--) {
        int home = c == WHITE ? 1 : 8;
        int pawnRank = c == WHITE ? 2 : 7;
        for (int i = 0; i < 8; i++) placePiece(makeSquare(backFile[i], home), (Piece)(backRank[i] | c));
        for (int f = 1; f <= 8; f++) placePiece(makeSquare(f, pawnRank), (Piece)(PAWN | c));
    }
    castleRights[ply] = WS | WL | BS | BL;
    const HashKey order[4] = {castlingHashTable[WHITE][0], castlingHashTable[WHITE][1], castlingHashTable[BLACK][0],
                              castlingHashTable[BLACK][1]};
    for (int i = 0; i < 4; i++) {
        keyStack[ply].word0 ^= order[i].word0;
        keyStack[ply].word1 ^= order[i].word1;
    }
}
