#include "position/keys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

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

static void fileBytes(unsigned char* bytes) {
    KeyBlock blocks[16];
    int nb = keyBlocks(blocks), at = 0;
    for (int b = 0; b < nb; b++)
        for (int i = 0; i < blocks[b].count; i++) {
            putWord(bytes + at, blocks[b].entries[i].word0);
            putWord(bytes + at + 4, blocks[b].entries[i].word1);
            at += 8;
        }
}

static void setWhy(std::string* why, const std::string& text) {
    if (why) *why = text;
}

// Writes the tables into a new file tmp, whole or not at all: on any
// failure tmp is removed again.
static bool writeTempKeyFile(const char* tmp, std::string* why) {
    unsigned char bytes[KEY_FILE_BYTES];
    fileBytes(bytes);
    const int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        setWhy(why, strerror(errno));
        return false;
    }
    // Past a file size limit the kernel sends SIGXFSZ, which would end
    // the engine with the temporary file in place; ignored, the write
    // fails with EFBIG instead and is cleaned up like a full disk.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    size_t done = 0;
    int error = 0;
    while (done < sizeof bytes) {
        const ssize_t n = write(fd, bytes + done, sizeof bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += (size_t)n;
    }
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    signal(SIGXFSZ, previous);
    if (error != 0) {
        unlink(tmp);
        setWhy(why, strerror(error));
        return false;
    }
    return true;
}

static std::string tempNameFor(const char* path) {
    return std::string(path) + "." + std::to_string((long)getpid()) + ".tmp";
}

bool writeKeyFile(const char* path, std::string* why) {
    const std::string tmp = tempNameFor(path);
    if (!writeTempKeyFile(tmp.c_str(), why)) return false;
    if (rename(tmp.c_str(), path) != 0) {
        setWhy(why, strerror(errno));
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

// Like writeKeyFile, but never over an existing file: a random.tab that
// another engine started in the same folder wrote meanwhile stays.
enum class Created { YES, EXISTS, FAILED };
static Created createKeyFile(const char* path, std::string* why) {
    const std::string tmp = tempNameFor(path);
    if (!writeTempKeyFile(tmp.c_str(), why)) return Created::FAILED;
    Created result = Created::YES;
    if (link(tmp.c_str(), path) != 0) {
        const int error = errno;
        if (error == EEXIST) {
            result = Created::EXISTS;
        } else if ((error == EPERM || error == ENOTSUP || error == ENOSYS) && rename(tmp.c_str(), path) == 0) {
            return Created::YES;  // a file system without hard links
        } else {
            setWhy(why, strerror(error));
            result = Created::FAILED;
        }
    }
    unlink(tmp.c_str());
    return result;
}

bool readKeyFile(const char* path, std::string* why) {
    // Non-blocking, so that a FIFO in the file's place is seen for what it
    // is instead of waiting for a writer.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        setWhy(why, strerror(errno));
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        setWhy(why, "not a regular file");
        return false;
    }
    if (st.st_size != KEY_FILE_BYTES) {
        close(fd);
        setWhy(why, std::to_string((long long)st.st_size) + " bytes instead of " + std::to_string(KEY_FILE_BYTES));
        return false;
    }
    // One byte more than the file should hold shows a file that grew.
    unsigned char bytes[KEY_FILE_BYTES + 1];
    size_t got = 0;
    int error = 0;
    while (got < sizeof bytes) {
        const ssize_t n = read(fd, bytes + got, sizeof bytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        got += (size_t)n;
    }
    close(fd);
    if (error != 0 || got != KEY_FILE_BYTES) {
        setWhy(why, error != 0 ? strerror(error) : "its size changed while it was read");
        return false;
    }
    KeyBlock blocks[16];
    int nb = keyBlocks(blocks), at = 0;
    for (int b = 0; b < nb; b++)
        for (int i = 0; i < blocks[b].count; i++) {
            blocks[b].entries[i].word0 = getWord(bytes + at);
            blocks[b].entries[i].word1 = getWord(bytes + at + 4);
            at += 8;
        }
    return true;
}

static bool readExistingKeyFile() {
    printf("\nReading random values from '%s'\n", KEY_FILE);
    std::string why;
    if (readKeyFile(KEY_FILE, &why)) return true;
    printf("ERROR: '%s' cannot be used (%s); it is left as it is and the engine stops\n", KEY_FILE, why.c_str());
    return false;
}

bool initKeyTables() {
    // The experiment's keys: an existing file is read or the run stops;
    // it is never replaced.
    struct stat st;
    if (lstat(KEY_FILE, &st) == 0) return readExistingKeyFile();
    if (errno != ENOENT) {
        printf("ERROR: '%s' cannot be looked at (%s); the engine stops\n", KEY_FILE, strerror(errno));
        return false;
    }
    generateKeyTables((uint32_t)time(nullptr));
    std::string why;
    switch (createKeyFile(KEY_FILE, &why)) {
        case Created::YES: return true;
        case Created::EXISTS: return readExistingKeyFile();  // another engine was quicker
        case Created::FAILED: break;
    }
    printf("\nWarning: '%s' cannot be written (%s): the keys of this run will not be kept\n", KEY_FILE, why.c_str());
    return true;
}

int checkKeyUniqueness() {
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
    int notUnique = 0;
    for (int i = 0; i < n; i++) {
        const HashKey& key = *keys[i];
        int equal = 0;
        if (key.word0 != 0 || key.word1 != 0)
            for (int j = 0; j < n; j++)
                if (keys[j]->word0 == key.word0 && keys[j]->word1 == key.word1) equal++;
        if (equal == 1) continue;
        notUnique++;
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
    return notUnique;
}

bool keysAreUnique() {
    const int notUnique = checkKeyUniqueness();
    if (notUnique == 0) return true;
    // Two positions that differ by such keys share their key: the table
    // would take one for the other, and no statistic of the run would mean
    // anything.
    printf("ERROR: %d keys are zero or not unique; '%s' is left as it is and the engine stops\n", notUnique, KEY_FILE);
    return false;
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
