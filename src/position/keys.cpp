#include "position/keys.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

HashKey pawnHashTable[2][SQUARE_TABLE_SIZE];
HashKey knightHashTable[2][SQUARE_TABLE_SIZE];
HashKey bishopHashTable[2][SQUARE_TABLE_SIZE];
HashKey rookHashTable[2][SQUARE_TABLE_SIZE];
HashKey queenHashTable[2][SQUARE_TABLE_SIZE];
HashKey kingHashTable[2][SQUARE_TABLE_SIZE];
HashKey enPassantHashTable[9];
HashKey movedHash;
HashKey castlingHashTable[2][2];

static const char* const KEY_FILE = "random.tab";

// The twelve piece tables in file order: pawn White, pawn Black, knight
// White, ..., king Black.
static HashKey* pieceTableInFileOrder(int i) {
    static HashKey(*const tables[6])[SQUARE_TABLE_SIZE] = {pawnHashTable, knightHashTable, bishopHashTable,
                                                           rookHashTable, queenHashTable,  kingHashTable};
    return tables[i / 2][i % 2 == 0 ? WHITE : BLACK];
}

static const char* const pieceTableNames[12] = {
    "pawnHashTable[ White ]",   "pawnHashTable[ Black ]",   "knightHashTable[ White ]", "knightHashTable[ Black ]",
    "bishopHashTable[ White ]", "bishopHashTable[ Black ]", "rookHashTable[ White ]",   "rookHashTable[ Black ]",
    "queenHashTable[ White ]",  "queenHashTable[ Black ]",  "kingHashTable[ White ]",   "kingHashTable[ Black ]"};

// Generator state X = X2:X1:X0 and its constants.
static uint16_t X0, X1, X2;
static const uint32_t LCG_A0 = 0xE66D, LCG_A1 = 0xDEEC, LCG_A2 = 0x0005, LCG_C = 0xB;

void seedKeyGenerator(uint32_t seedTime) {
    X0 = 0x330E;
    X1 = (uint16_t)(seedTime & 0xFFFF);
    X2 = (uint16_t)(seedTime >> 16);
}

double drawUniform() {
    // 64-bit intermediates keep every carry, so this is exact modulo 2^48.
    uint64_t p0 = (uint64_t)X0 * LCG_A0 + LCG_C;
    uint64_t p1 = (uint64_t)X0 * LCG_A1 + (uint64_t)X1 * LCG_A0 + (p0 >> 16);
    uint64_t p2 = (uint64_t)X0 * LCG_A2 + (uint64_t)X2 * LCG_A0 + (uint64_t)X1 * LCG_A1 + (p1 >> 16);
    X0 = (uint16_t)p0;
    X1 = (uint16_t)p1;
    X2 = (uint16_t)p2;
    return X2 * 0x1p-16 + X1 * 0x1p-32 + X0 * 0x1p-48;
}

uint32_t drawKeyWord() {
    uint32_t w;
    do {
        w = (uint32_t)(drawUniform() * 4294967295.0);
    } while (w == 0);
    return w;
}

static void drawEntry(HashKey& key) {
    key.word0 = drawKeyWord();
    key.word1 = drawKeyWord();
}

void generateKeyTables(uint32_t seedTime) {
    seedKeyGenerator(seedTime);
    for (int f = 1; f <= 8; f++) {
        for (int r = 1; r <= 8; r++) {
            Square s = makeSquare(f, r);
            for (int t = 0; t < 12; t++) drawEntry(pieceTableInFileOrder(t)[s]);
        }
        drawEntry(enPassantHashTable[f]);
    }
    drawEntry(movedHash);
    drawEntry(castlingHashTable[WHITE][0]);
    drawEntry(castlingHashTable[WHITE][1]);
    drawEntry(castlingHashTable[BLACK][0]);
    drawEntry(castlingHashTable[BLACK][1]);
}

// The sixteen blocks of the file, in order.
struct KeyBlock {
    HashKey* entries;
    int count;
};

static int keyBlocks(KeyBlock* blocks) {
    int n = 0;
    for (int t = 0; t < 12; t++) blocks[n++] = {pieceTableInFileOrder(t), SQUARE_TABLE_SIZE};
    blocks[n++] = {enPassantHashTable, 9};
    blocks[n++] = {&movedHash, 1};
    blocks[n++] = {castlingHashTable[WHITE], 2};
    blocks[n++] = {castlingHashTable[BLACK], 2};
    return n;
}

static void putWord(unsigned char* p, uint32_t w) {
    p[0] = (unsigned char)w;
    p[1] = (unsigned char)(w >> 8);
    p[2] = (unsigned char)(w >> 16);
    p[3] = (unsigned char)(w >> 24);
}

static uint32_t getWord(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

bool writeKeyFile(const char* path) {
    unsigned char bytes[KEY_FILE_BYTES];
    KeyBlock blocks[16];
    int nb = keyBlocks(blocks), at = 0;
    for (int b = 0; b < nb; b++)
        for (int i = 0; i < blocks[b].count; i++) {
            putWord(bytes + at, blocks[b].entries[i].word0);
            putWord(bytes + at + 4, blocks[b].entries[i].word1);
            at += 8;
        }
    char tmp[4096];
    snprintf(tmp, sizeof tmp, "%s.%ld.tmp", path, (long)getpid());
    FILE* f = fopen(tmp, "wb");
    if (!f) return false;
    bool ok = fwrite(bytes, 1, at, f) == (size_t)at;
    ok = fclose(f) == 0 && ok;
    if (ok) ok = rename(tmp, path) == 0;
    if (!ok) remove(tmp);
    return ok;
}

bool readKeyFile(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    unsigned char bytes[KEY_FILE_BYTES];
    memset(bytes, 0, sizeof bytes);
    size_t got = fread(bytes, 1, sizeof bytes, f);
    fclose(f);
    KeyBlock blocks[16];
    int nb = keyBlocks(blocks), at = 0;
    // A short file fills the tables only as far as it reaches.
    for (int b = 0; b < nb; b++)
        for (int i = 0; i < blocks[b].count; i++) {
            if ((size_t)at + 8 <= got) {
                blocks[b].entries[i].word0 = getWord(bytes + at);
                blocks[b].entries[i].word1 = getWord(bytes + at + 4);
            } else {
                blocks[b].entries[i].word0 = blocks[b].entries[i].word1 = 0;
            }
            at += 8;
        }
    return true;
}

void initKeyTables() {
    FILE* f = fopen(KEY_FILE, "rb");
    if (f) {
        fclose(f);
        printf("\nReading random values from '%s'\n", KEY_FILE);
        readKeyFile(KEY_FILE);
        return;
    }
    generateKeyTables((uint32_t)time(nullptr));
    writeKeyFile(KEY_FILE);  // failure is silent: the keys serve this run only
}

void checkKeyUniqueness() {
    const int maxKeys = 64 * 12 + 8 + 1 + 4;
    const HashKey* keys[maxKeys];
    int n = 0;
    for (int f = 1; f <= 8; f++) {
        for (int r = 1; r <= 8; r++)
            for (int t = 0; t < 12; t++) keys[n++] = &pieceTableInFileOrder(t)[makeSquare(f, r)];
        keys[n++] = &enPassantHashTable[f];
    }
    keys[n++] = &movedHash;
    for (int k = 0; k < 2; k++) {
        keys[n++] = &castlingHashTable[WHITE][k];
        keys[n++] = &castlingHashTable[BLACK][k];
    }
    for (int i = 0; i < n; i++) {
        const HashKey& key = *keys[i];
        int equal = 0;
        if (key.word0 != 0 || key.word1 != 0)
            for (int j = 0; j < n; j++)
                if (keys[j]->word0 == key.word0 && keys[j]->word1 == key.word1) equal++;
        if (equal == 1) continue;
        // Name the entry from its place in the examination order.
        if (i < 8 * 97) {
            int f = i / 97 + 1, within = i % 97;
            if (within < 96)
                printf("ERROR: %s[ %c%d ] not unique\n", pieceTableNames[within % 12], 'a' + f - 1, within / 12 + 1);
            else
                printf("ERROR: enPassantHashTable[ %c ] not unique\n", 'A' + f - 1);
        } else if (i == 8 * 97) {
            printf("ERROR: movedHash not unique\n");
        } else {
            int k = (i - 8 * 97 - 1) / 2;
            bool white = (i - 8 * 97 - 1) % 2 == 0;
            printf("ERROR: castlingHashTable[ %s ][ %d ] not unique\n", white ? "White" : "Black", k);
        }
    }
}

// The table half of every piece code, by the same rule as always (the
// lowest type bit decides, the colour bit picks the half); null for a code
// without a type bit. make-move asks for it several times a move. Built at
// compile time, so it is there before any start-up code runs.
struct HashTablesByCode {
    const HashKey* t[256];
};
static constexpr HashTablesByCode hashTablesByCode() {
    HashTablesByCode out{};
    for (int code = 0; code < 256; code++) {
        const int c = code & 1;
        const HashKey* t = nullptr;
        if (code & PAWN)
            t = pawnHashTable[c];
        else if (code & KNIGHT)
            t = knightHashTable[c];
        else if (code & BISHOP)
            t = bishopHashTable[c];
        else if (code & ROOK)
            t = rookHashTable[c];
        else if (code & QUEEN)
            t = queenHashTable[c];
        else if (code & KING)
            t = kingHashTable[c];
        out.t[code] = t;
    }
    return out;
}
static constexpr HashTablesByCode hashTables = hashTablesByCode();

const HashKey* GetHashTable(Piece piece) {
    const HashKey* t = hashTables.t[piece];
    if (t) return t;
    printf("ERROR: wrong piece %d in GetHashTable\n", piece);
    return nullptr;
}
