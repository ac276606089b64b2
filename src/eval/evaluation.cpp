#include "eval/evaluation.h"

#include <cstdio>
#include <cstring>

#include "base/say.h"

// The values a game starts with; the endgame raises them.
static constexpr int32_t OPENING_BASE_VALUES[6] = {100, 325, 325, 500, 900, 3200};
int32_t baseValues[6] = {OPENING_BASE_VALUES[0], OPENING_BASE_VALUES[1], OPENING_BASE_VALUES[2],
                         OPENING_BASE_VALUES[3], OPENING_BASE_VALUES[4], OPENING_BASE_VALUES[5]};
int16_t pieceValue[128];
int16_t pieceSquareTable[6][2][SQUARE_TABLE_SIZE];

// Tables written rank 8 first, files a to h, as a player reads them.
typedef int16_t RankTable[8][8];

// One rank a line, as the board is read.
// clang-format off
static constexpr RankTable centreTimesTen = {
    {  0,  10,  20,  40,  40,  20,  10,   0},
    { 10,  30,  50,  70,  70,  50,  30,  10},
    { 20,  50,  80, 110, 110,  80,  50,  20},
    { 40,  70, 110, 160, 160, 110,  70,  40},
    { 40,  70, 110, 160, 160, 110,  70,  40},
    { 20,  50,  80, 110, 110,  80,  50,  20},
    { 10,  30,  50,  70,  70,  50,  30,  10},
    {  0,  10,  20,  40,  40,  20,  10,   0}};
// clang-format on

// One rank a line, as the board is read.
// clang-format off
static constexpr RankTable pawnByRank = {
    {  0,  10,  20,  40,  40,  20,  10,   0},
    { 10,  30,  50,  70,  70,   0,   0,   0},
    { 20,  50,  80,  80,  80, -70,  70, -70},
    { 40,  70, 100, 100, 100,   0, -70, -70},
    { 40,  70, 110, 120, 120, 110,  70,  40},
    { 20,  50,  80, 110, 110,  80,  50,  20},
    { 10,  30,  50,  70,  70,  50,  30,  10},
    {  0,  10,  20,  40,  40,  20,  10,   0}};
// clang-format on

struct SquareTable {
    int16_t v[SQUARE_TABLE_SIZE];
};

static constexpr SquareTable bySquare(const RankTable& t) {
    SquareTable out{};
    for (int rank = 1; rank <= 8; rank++)
        for (int file = 1; file <= 8; file++) out.v[16 * (rank + 1) + file] = t[8 - rank][file - 1];
    return out;
}

static constexpr SquareTable centreInit = bySquare(centreTimesTen);
static constexpr SquareTable pawnInit = bySquare(pawnByRank);

int16_t centreTable[SQUARE_TABLE_SIZE];
const int16_t (&pawnTable)[SQUARE_TABLE_SIZE] = pawnInit.v;

static struct CentreTableLoader {
    CentreTableLoader() { memcpy(centreTable, centreInit.v, sizeof centreTable); }
} centreTableLoader;

void fillPieceValues() {
    static const Piece types[6] = {PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING};
    memset(pieceValue, 0, sizeof pieceValue);
    for (int t = 0; t < 6; t++) {
        pieceValue[types[t]] = (int16_t)baseValues[t];
        pieceValue[types[t] | 1] = (int16_t)baseValues[t];
    }
}

void scaleCentreTable() {
    // From the stored values, so that a second start-up in one process
    // (tools, tests) gives the same table.
    int16_t d = (int16_t)(1000 / pieceValue[PAWN | WHITE]);
    for (int s = 0; s < SQUARE_TABLE_SIZE; s++) centreTable[s] = (int16_t)(centreInit.v[s] / d);
}

static constexpr int typeIndex(Piece piece) {
    if (piece & PAWN) return 0;
    if (piece & KNIGHT) return 1;
    if (piece & BISHOP) return 2;
    if (piece & ROOK) return 3;
    if (piece & QUEEN) return 4;
    if (piece & KING) return 5;
    return -1;
}

// The table half of every piece code, by typeIndex and the colour bit; null
// for a code without a type bit. make-move asks for it several times a move.
// Built at compile time, so it is there before any start-up code runs.
struct EvalTablesByCode {
    const int16_t* t[256];
};
static constexpr EvalTablesByCode evalTablesByCode() {
    EvalTablesByCode out{};
    for (int code = 0; code < 256; code++) {
        const int t = typeIndex((Piece)code);
        out.t[code] = t < 0 ? nullptr : pieceSquareTable[t][code & 1];
    }
    return out;
}
static constexpr EvalTablesByCode evalTables = evalTablesByCode();

const int16_t* GetEvalTable(Piece piece) {
    const int16_t* table = evalTables.t[piece];
    if (table) return table;
    say("ERROR: wrong piece %d in GetEvalTable", piece);
    return nullptr;
}

void fillPieceSquareTables() {
    memset(pieceSquareTable, 0, sizeof pieceSquareTable);
    for (int f = 1; f <= 8; f++)
        for (int r = 1; r <= 8; r++) {
            Square s = makeSquare(f, r);
            int16_t c = centreTable[s], p = pawnTable[s];
            pieceSquareTable[0][WHITE][s] = (int16_t)(p + 6 * r);
            pieceSquareTable[0][BLACK][s] = (int16_t)(p + 6 * (9 - r));
            for (int t = 1; t <= 4; t++) pieceSquareTable[t][WHITE][s] = pieceSquareTable[t][BLACK][s] = c;
            pieceSquareTable[5][WHITE][s] = pieceSquareTable[5][BLACK][s] = (int16_t)-c;
        }
}

void restoreOpeningBaseValues() { memcpy(baseValues, OPENING_BASE_VALUES, sizeof baseValues); }

void raiseToEndgameBaseValues() {
    baseValues[0] += 80;
    for (int t = 1; t <= 4; t++) baseValues[t] += 20;
    baseValues[5] = 400;
}
