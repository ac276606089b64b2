#include "hash/transposition.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "base/fatal.h"
#include "base/settings.h"
#include "position/attacks.h"
#include "position/position.h"

TtEntry* ttTable;
TtStats ttStats;

uint8_t squareToIndex[SQUARE_TABLE_SIZE];
Square indexToSquare[64];
uint8_t promotionToCode[256];
uint8_t codeToPromotionType[4];
uint8_t kindToCode[256];
uint8_t codeToKind[8];

static int allocationBits;  // log2 of the entries allocated
// The index width the allocation gives: the setting modulo 32, one bit
// less with two levels.
static int indexBits;
// The two levels of an index sit side by side: a lookup that goes on to
// the second level finds it in the same memory page, mostly in the same
// cache line, instead of half the table away.
static bool pairedLevels;
// True from the emptying at allocation until the first store: a test run
// starts every search on a fresh table, and counting 2^21 empty entries at
// its start would take a pass over the whole table.
static bool knownEmpty;
// The root ply of the current search (TtNewSearch).
static uint16_t rootPly;

void buildMoveCodeTables() {
    memset(squareToIndex, 0, sizeof squareToIndex);
    for (int f = 1; f <= 8; f++)
        for (int r = 1; r <= 8; r++) {
            Square s = makeSquare(f, r);
            squareToIndex[s] = (uint8_t)((f - 1) * 8 + (r - 1));
            indexToSquare[(f - 1) * 8 + (r - 1)] = s;
        }
    memset(promotionToCode, 0, sizeof promotionToCode);
    static const Piece promotionTypes[4] = {KNIGHT, BISHOP, ROOK, QUEEN};
    for (int code = 0; code < 4; code++) {
        codeToPromotionType[code] = promotionTypes[code];
        promotionToCode[promotionTypes[code]] = promotionToCode[promotionTypes[code] | 1] = (uint8_t)code;
    }
    memset(kindToCode, 0, sizeof kindToCode);
    static const uint8_t kinds[8] = {0,
                                     MOVE_DOUBLE_PUSH,
                                     MOVE_SHORT_CASTLE,
                                     MOVE_LONG_CASTLE,
                                     MOVE_EN_PASSANT | MOVE_CAPTURE,
                                     MOVE_CAPTURE,
                                     MOVE_PROMOTION,
                                     MOVE_CAPTURE | MOVE_PROMOTION};
    for (int code = 0; code < 8; code++) {
        codeToKind[code] = kinds[code];
        kindToCode[kinds[code]] = (uint8_t)code;
    }
}

int TtIndexBits() { return ttTable ? indexBits : settings.nrTtBits & 31; }
uint32_t TtAllocatedEntries() { return ttTable ? (uint32_t)1 << allocationBits : 0; }

// Lookups land at random places of a table far larger than the caches;
// on Linux, transparent huge pages save most of the TLB misses they cost.
static TtEntry* allocateEntries(size_t bytes) {
    const size_t huge = (size_t)2 << 20;
    if (bytes >= huge) {
        void* p = aligned_alloc(huge, (bytes + huge - 1) / huge * huge);
        if (p) {
#ifdef MADV_HUGEPAGE
            madvise(p, (bytes + huge - 1) / huge * huge, MADV_HUGEPAGE);
#endif
            return (TtEntry*)p;
        }
    }
    return (TtEntry*)malloc(bytes);
}

// The most memory the table may take: three quarters of the machine's
// physical memory (a table that takes nearly all of it leaves the system,
// the engine's own stacks and the GUI too little, and the machine swaps),
// or less when the process is held to less (its address-space or data
// limit, or the memory limit of its control group). 0 when nothing is known.
static uint64_t tableMemoryLimit(const char** what) {
    uint64_t limit = 0;
    *what = "three quarters of the physical memory of this machine";
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0) limit = (uint64_t)pages * (uint64_t)pageSize / 4 * 3;
    auto lower = [&](uint64_t bytes, const char* name) {
        if (bytes > 0 && (limit == 0 || bytes < limit)) {
            limit = bytes;
            *what = name;
        }
    };
    struct rlimit rl;
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
        lower((uint64_t)rl.rlim_cur, "the address-space limit of this process");
    if (getrlimit(RLIMIT_DATA, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
        lower((uint64_t)rl.rlim_cur, "the data-size limit of this process");
    if (FILE* f = fopen("/sys/fs/cgroup/memory.max", "r")) {
        unsigned long long bytes = 0;
        if (fscanf(f, "%llu", &bytes) == 1) lower(bytes, "the memory limit of this process's control group");
        fclose(f);
    }
    return limit;
}

TtAllocation TtTryAllocate(char* why, size_t size) {
    const int n = settings.nrTtBits & 31;
    const uint8_t reduced = (uint8_t)(settings.nrTtBits - (settings.twoLevelTable ? 1 : 0));
    // A size that passes the minimum test below but whose index bits,
    // taken modulo 32, cannot address the allocation (too few bits to keep
    // the key clear of flag and depth, one entry, more than 2^30 entries,
    // or a second level outside the allocation) is refused up front.
    if (reduced >= 7) {
        const int b = reduced & 31;
        if (b < 7 || n > 30 || b != n - (settings.twoLevelTable ? 1 : 0)) {
            snprintf(why, size,
                     "nrTtBits %d cannot be used: taken modulo 32 it must give 7 to 30 index bits "
                     "(8 to 30 with two levels)",
                     settings.nrTtBits);
            return TT_BAD_BITS;
        }
    }
    if (reduced < 7) {
        // Seven index bits a level: two levels need one bit more.
        snprintf(why, size, "nrTtBits must be at least %d.", settings.twoLevelTable ? 8 : 7);
        return TT_TOO_FEW_BITS;
    }
    const unsigned long entries = 1ul << n;
    // Refused before the allocation: a table the machine cannot hold would
    // not fail cleanly, emptying it would push the machine into swapping or
    // the process into the out-of-memory killer.
    const char* limitName = nullptr;
    const uint64_t limit = tableMemoryLimit(&limitName);
    if (limit != 0 && (uint64_t)entries * sizeof(TtEntry) > limit) {
        snprintf(why, size, "a transposition table of %lu bytes (2^%d entries) is larger than %s (%llu bytes)",
                 entries * sizeof(TtEntry), n, limitName, (unsigned long long)limit);
        return TT_OVER_LIMIT;
    }
    TtEntry* fresh = allocateEntries(entries * sizeof(TtEntry));
    if (!fresh) {
        snprintf(why, size, "malloc van ptr mislukt");
        return TT_NO_MEMORY;
    }
    memset(fresh, 0, entries * sizeof(TtEntry));
    TtRelease();
    ttTable = fresh;
    knownEmpty = true;
    allocationBits = n;
    pairedLevels = settings.twoLevelTable;
    indexBits = reduced & 31;
    return TT_MADE;
}

void TtAllocate() {
    char why[256];
    const TtAllocation made = TtTryAllocate(why, sizeof why);
    if (made == TT_BAD_BITS || made == TT_OVER_LIMIT) {
        printf("ERROR: %s\n", why);
        fatalExit();
    }
    const unsigned long entries = 1ul << (settings.nrTtBits & 31);
    printf("Initializing transposition table (%lu entries * %d)", entries, (int)sizeof(TtEntry));
    printf(" --> %lu bytes", entries * sizeof(TtEntry));
    if (made == TT_NO_MEMORY) {
        printf("\nERROR: %s\n", why);
        fatalExit();
    }
    printf("\n");
    if (made == TT_TOO_FEW_BITS) {
        printf("\nERROR: %s\n", why);
        fatalExit();
    }
}

int TtEntryBitsForMegabytes(int64_t mb) {
    const uint64_t entries = (uint64_t)mb * 1024 * 1024 / sizeof(TtEntry);
    int bits = 0;
    while (((uint64_t)2 << bits) <= entries) bits++;
    return bits;
}

int64_t TtMegabytesForEntryBits(int bits, int64_t low, int64_t high) {
    const uint64_t bytes = ((uint64_t)1 << bits) * sizeof(TtEntry);
    int64_t mb = (int64_t)((bytes + (1u << 20) - 1) >> 20);
    if (mb < low) mb = low;
    while (mb < high && TtEntryBitsForMegabytes(mb) < bits) mb++;
    return mb;
}

int TtAllocatedBits() { return ttTable ? allocationBits : 0; }

int TtFillPermille() {
    if (!settings.transpo || !ttTable) return 0;
    const uint32_t n = TtAllocatedEntries() < 1000 ? TtAllocatedEntries() : 1000;
    uint32_t used = 0;
    for (uint32_t i = 0; i < n; i++) used += (ttTable[i].word0 & TT_BOUND_MASK) != BOUND_NONE;
    return n ? (int)(used * 1000 / n) : 0;
}

void TtClear() {
    if (!ttTable) return;
    memset(ttTable, 0, sizeof(TtEntry) * TtAllocatedEntries());
    knownEmpty = true;
}

void TtRelease() {
    free(ttTable);
    ttTable = nullptr;
}

static inline TtEntry* slotOf(uint32_t index, int level) {
    return pairedLevels ? &ttTable[2 * index + level] : &ttTable[index];
}

TtEntry* TtSlot(uint32_t index, int level) { return slotOf(index, level); }

static inline uint32_t indexMask() { return ((uint32_t)1 << indexBits) - 1; }

static inline bool holdsPosition(const TtEntry& e, const HashKey& key, int b) {
    return (e.word0 & TT_BOUND_MASK) != 0 && e.word1 == key.word1 && (e.word0 >> b) == (key.word0 >> b);
}

void TtNewSearch(uint16_t root) { rootPly = root; }

static void decodeEntry(const TtEntry& e, TtProbe& probe, Move& move, int distance) {
    probe.flag = (Bound)(e.word0 & TT_BOUND_MASK);
    probe.depth = (uint8_t)((e.word0 >> TT_DEPTH_SHIFT) & TT_DEPTH_MASK);
    probe.nodes = e.word3;
    int v = (int)(e.word2 & TT_VALUE_MASK) - TT_VALUE_BIAS;
    if (v >= MATE_THRESHOLD) v -= distance;
    if (v <= -MATE_THRESHOLD) v += distance;
    probe.value = (int16_t)v;
    const uint32_t w = e.word2;
    move.from = indexToSquare[(w >> TT_FROM_SHIFT) & TT_SQUARE_MASK];
    move.to = indexToSquare[(w >> TT_TO_SHIFT) & TT_SQUARE_MASK];
    move.kind = codeToKind[(w >> TT_KIND_SHIFT) & TT_KIND_MASK];
    // Only a promotion has a promotion piece: any other stored move must
    // compare equal to the move the generator makes.
    move.promotion = (move.kind & MOVE_PROMOTION)
                         ? (Piece)(codeToPromotionType[(w >> TT_PROMOTION_SHIFT) & TT_PROMOTION_MASK] | sideToMove)
                         : 0;
    if (move.kind & MOVE_CAPTURE)
        move.captured = (move.kind & MOVE_EN_PASSANT) ? (Piece)(PAWN | (sideToMove ^ 1)) : board[move.to];
    else
        move.captured = 0;
}

// The first-level slot only.
void TtPrefetch(const HashKey& key) {
    if (!ttTable) return;
    __builtin_prefetch(slotOf(key.word0 & indexMask(), 0));
}

// Both levels of the index: the second level is read whenever the first
// holds another position, which in a long search is most of the time. The
// pair is side by side, so its last byte is at most one line further on.
void TtPrefetchBoth(const HashKey& key) {
    if (!ttTable) return;
    const TtEntry* first = slotOf(key.word0 & indexMask(), 0);
    __builtin_prefetch(first);
    if (pairedLevels) __builtin_prefetch((const char*)first + 2 * sizeof(TtEntry) - 1);
}

bool TtLookup(TtProbe& probe, Move& move, int distance) {
    if (!settings.transpo || !ttTable) return false;
    const HashKey& key = keyStack[ply];
    const int b = indexBits;
    const uint32_t index = key.word0 & indexMask();
    ttStats.reads++;
    const TtEntry* e = slotOf(index, 0);
    if ((e->word0 & TT_BOUND_MASK) == 0) return false;
    if (!holdsPosition(*e, key, b)) {
        if (!settings.twoLevelTable) return false;
        ttStats.reads++;
        e = slotOf(index, 1);
        if (!holdsPosition(*e, key, b)) return false;
    }
    ttStats.hits++;
    decodeEntry(*e, probe, move, distance);
    return true;
}

bool TtCheckMove(const Move& move) {
    const uint8_t c = sideToMove, o = c ^ 1;
    const Piece mover = board[move.from];
    if (!isOwnCell(mover, c)) return false;
    const Piece target = board[move.to];
    if (move.captured == 0) {
        if (target != EMPTY) return false;
    } else if (!(isEnemyCell(target, c) || (target == EMPTY && (move.kind & MOVE_EN_PASSANT)))) {
        return false;
    }
    // A stored move is only ever the move of the same position, so it
    // always fits; but two positions with equal keys are not told apart,
    // and making a move that does not fit the board would corrupt the
    // piece lists. Refuse what make-move could not carry out safely.
    if ((move.kind & MOVE_CAPTURE) && !(move.kind & MOVE_EN_PASSANT) && !isEnemyCell(target, c)) return false;
    if ((move.captured & KING) != 0) return false;
    if (move.kind & MOVE_EN_PASSANT) {
        const Square x = c == WHITE ? move.to - 16 : move.to + 16;
        if (move.to != epSquare[ply] || !(mover & PAWN) || board[x] != (PAWN | o)) return false;
    }
    if ((move.kind & (MOVE_PROMOTION | MOVE_DOUBLE_PUSH)) && !(mover & PAWN)) return false;
    if (move.kind & (MOVE_SHORT_CASTLE | MOVE_LONG_CASTLE)) {
        const int base = c == WHITE ? 0 : BLACK_HOME_OFFSET;
        const Square corner = (Square)((move.kind & MOVE_SHORT_CASTLE ? H1 : A1) + base);
        if (!(mover & KING) || move.from != E1 + base || board[corner] != (ROOK | c)) return false;
    }
    return true;
}

static inline bool isOld(const TtEntry& e) { return (int)e.timeStamp + (int)settings.keepPly < (int)rootPly; }

void TtStore(int depth, Bound flag, const Move& move, int16_t value, uint32_t nodes) {
    if (!settings.transpo || !ttTable) return;
    ttStats.writes++;
    knownEmpty = false;
    const HashKey& key = keyStack[ply];
    const int b = indexBits;
    const uint32_t mask = indexMask();
    TtEntry fresh;
    const uint32_t storedDepth = depth > (int)TT_DEPTH_MASK ? TT_DEPTH_MASK : (uint32_t)depth;
    fresh.word0 = (key.word0 & ~mask) | storedDepth << TT_DEPTH_SHIFT | flag;
    fresh.word1 = key.word1;
    fresh.word2 = (uint32_t)squareToIndex[move.from] << TT_FROM_SHIFT |
                  (uint32_t)squareToIndex[move.to] << TT_TO_SHIFT |
                  (uint32_t)promotionToCode[move.promotion] << TT_PROMOTION_SHIFT |
                  (uint32_t)kindToCode[move.kind] << TT_KIND_SHIFT | (uint32_t)(value + TT_VALUE_BIAS);
    fresh.word3 = nodes;
    fresh.timeStamp = (uint8_t)rootPly;

    const uint32_t index = key.word0 & mask;
    TtEntry& first = *slotOf(index, 0);
    // A store never writes the spare bytes.
    auto write = [&fresh](TtEntry& slot) {
        slot.word0 = fresh.word0;
        slot.word1 = fresh.word1;
        slot.word2 = fresh.word2;
        slot.word3 = fresh.word3;
        slot.timeStamp = fresh.timeStamp;
    };
    const bool firstFree = (first.word0 & TT_BOUND_MASK) == 0 || holdsPosition(first, key, b);
    const int firstDepth = (int)((first.word0 >> TT_DEPTH_SHIFT) & TT_DEPTH_MASK);

    if (!settings.twoLevelTable) {
        if (firstFree) return write(first);
        if (settings.timeStamp && isOld(first)) return write(first);
        if (settings.useFlag && flag == BOUND_EXACT && (first.word0 & TT_BOUND_MASK) != BOUND_EXACT)
            return write(first);
        switch (settings.scheme) {
            case SCHEME_NEW: write(first); break;
            case SCHEME_OLD: break;
            case SCHEME_DEEP:
                if (depth >= firstDepth) write(first);
                break;
            default:
                if (nodes >= first.word3) write(first);
                break;
        }
        return;
    }
    TtEntry& second = *slotOf(index, 1);
    if (firstFree) return write(first);
    bool promote;  // true: the first slot's entry moves down, the new one takes its place
    if (settings.timeStamp && isOld(first))
        promote = true;
    else if (settings.scheme == SCHEME_DEEP)
        promote = depth >= firstDepth;
    else if (settings.scheme == SCHEME_BIG1 || settings.scheme == SCHEME_BIGALL)
        promote = nodes >= first.word3;
    else
        promote = false;
    if (promote) {
        second = first;
        write(first);
    } else {
        write(second);
    }
}

void TtClearOld(uint16_t gamePly) {
    if (!ttTable || knownEmpty) return;
    const uint32_t n = TtAllocatedEntries();
    for (uint32_t i = 0; i < n; i++) {
        TtEntry& e = ttTable[i];
        if ((e.word0 & TT_BOUND_MASK) != 0 && (int)e.timeStamp + (int)settings.keepPly < (int)gamePly) e.word0 = 0;
    }
}

uint32_t TtCountFilled() {
    if (!ttTable || knownEmpty) return 0;
    const uint32_t n = TtAllocatedEntries();
    uint32_t filled = 0;
    for (uint32_t i = 0; i < n; i++) filled += (ttTable[i].word0 & TT_BOUND_MASK) != 0;
    return filled;
}
