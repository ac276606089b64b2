#include "hash/transposition.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "base/fatal.h"
#include "base/settings.h"
#include "hash/keeprules.h"
#include "position/attacks.h"
#include "position/movegen.h"
#include "position/position.h"

TtState ttState;

uint8_t squareToIndex[SQUARE_TABLE_SIZE];
Square indexToSquare[64];
uint8_t promotionToCode[256];
uint8_t codeToPromotionType[4];
uint8_t kindToCode[256];
uint8_t codeToKind[8];

// The table's own settings and counts, in one record for the reason the
// position is one (position/position.h).
static struct TableState {
    uint32_t allocatedEntries;  // entries in the whole allocation
    int allocationBits;         // log2 of the entries allocated (of the buckets in a bucket table)
    // The index width the allocation gives: the setting modulo 32, one bit
    // less with two levels.
    int indexBits;
    // The two levels of an index sit side by side: a lookup that goes on to
    // the second level finds it in the same memory page, mostly in the same
    // cache line, instead of half the table away.
    bool pairedLevels;
    // True from the emptying at allocation until the first store: a test run
    // starts every search on a fresh table, and counting 2^21 empty entries at
    // its start would take a pass over the whole table.
    bool knownEmpty;
    // The root ply of the current search (TtNewSearch).
    uint16_t rootPly;
    // The entries that hold a bound, kept as they are written and emptied: the
    // root reports the count twice a search, and a pass over a table far larger
    // than the caches would cost a game run of short searches a good part of
    // its time.
    uint32_t filledCount;
    // Entries that share an index, probed together, when the table is a bucket
    // table; 0 for the one- and two-level tables. (A one-level table stores as
    // a bucket of one under the rules that are not among the classic five,
    // which have no code of their own for it.)
    int bucketEntries;
    // The stored key bits a lookup compares: all of them (fullSignature), or
    // the low checkBits of key word 1 and then those of word 0 above the
    // index, through these masks (word 0's applied after the index shift).
    bool fullSignature = true;
    uint32_t signatureMask0, signatureMask1;
    // Searches begun since the start, modulo 256: stored in a bucket entry's
    // first spare byte, so that a rule can weigh the searches since a write.
    uint8_t generation;
    // One bit per index of a one- or two-level table, clear only while the
    // index's first-level slot is empty for certain: set by every store at
    // the index and by every TtSlot of it, cleared only when the whole table
    // is emptied. A lookup that finds its bit clear ends without touching
    // the table, whose slots are far from the caches: while a table fills,
    // most lookups end so. Null for a bucket table, or when the bits could
    // not be allocated (the lookups then read every slot).
    uint64_t* mayHold;
} tableState;
static constexpr auto& allocatedEntries = tableState.allocatedEntries;
static constexpr auto& allocationBits = tableState.allocationBits;
static constexpr auto& indexBits = tableState.indexBits;
static constexpr auto& pairedLevels = tableState.pairedLevels;
static constexpr auto& knownEmpty = tableState.knownEmpty;
static constexpr auto& rootPly = tableState.rootPly;
static constexpr auto& filledCount = tableState.filledCount;
static constexpr auto& bucketEntries = tableState.bucketEntries;
static constexpr auto& fullSignature = tableState.fullSignature;
static constexpr auto& signatureMask0 = tableState.signatureMask0;
static constexpr auto& signatureMask1 = tableState.signatureMask1;
static constexpr auto& generation = tableState.generation;
static constexpr auto& mayHold = tableState.mayHold;

static inline void markMayHold(uint32_t index) {
    if (mayHold) mayHold[index >> 6] |= (uint64_t)1 << (index & 63);
}
static inline bool mayHoldEntry(uint32_t index) { return !mayHold || ((mayHold[index >> 6] >> (index & 63)) & 1); }
static inline size_t mayHoldWords(int bits) { return ((size_t)1 << bits) / 64 + 1; }
// The bits for a table of 2^bits indexes, all clear, in place of those there were.
static void resetMayHold(int bits, bool levels) {
    free(mayHold);
    mayHold = levels ? (uint64_t*)calloc(mayHoldWords(bits), sizeof(uint64_t)) : nullptr;
}

// Every change of an entry's word 0 goes through here or through the count.
static inline void countFilledChange(uint32_t oldWord0, uint32_t newWord0) {
    filledCount += ((newWord0 & TT_BOUND_MASK) != 0) - ((oldWord0 & TT_BOUND_MASK) != 0);
}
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
uint32_t TtAllocatedEntries() { return ttTable ? allocatedEntries : 0; }

int TtBitsForBytes(uint64_t bytes, int bucketSize) {
    const uint64_t entries = bytes / sizeof(TtEntry) / (uint64_t)(bucketSize > 0 ? bucketSize : 1);
    int bits = 0;
    while (bits < 62 && ((uint64_t)2 << bits) <= entries) bits++;
    return entries == 0 ? -1 : bits;
}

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

// The layout an allocation makes, worked out from the settings before any
// memory is asked for.
struct TableLayout {
    uint64_t entries;
    int bits;    // log2 of the entries, of the buckets in a bucket table
    int bucket;  // entries to a bucket (0: one or two levels)
    bool paired;
    int indexBits;
    char shape[32];  // the entries as the refusal of a size names them ("2^21")
};

// A size whose index bits, taken modulo 32, cannot address the allocation
// (too few bits to keep the key clear of flag and depth, one entry, more
// than 2^30 entries, or a second level outside the allocation) is refused
// up front; so is a table the machine cannot hold, since it would not fail
// cleanly: emptying it would push the machine into swapping or the process
// into the out-of-memory killer.
static TtAllocation planLayout(TableLayout& t, char* why, size_t size) {
    const int n = settings.nrTtBits & 31, k = settings.bucketSize;
    const uint8_t reduced = (uint8_t)(settings.nrTtBits - (settings.twoLevelTable ? 1 : 0));
    t = {k ? (uint64_t)k << n : (uint64_t)1 << n, n, k, !k && settings.twoLevelTable != 0, k ? n : reduced & 31, {}};
    if (k) {
        if (n < 7 || t.entries > ((uint64_t)1 << 30)) {
            snprintf(why, size,
                     "nrTtBits %d cannot be used with buckets of %d: taken modulo 32 it must give at least 7 "
                     "index bits and at most 2^30 entries",
                     settings.nrTtBits, k);
            return TT_BAD_BITS;
        }
        snprintf(t.shape, sizeof t.shape, "%d x 2^%d", k, n);
    } else {
        const int b = reduced & 31;
        if (reduced >= 7 && (b < 7 || n > 30 || b != n - (settings.twoLevelTable ? 1 : 0))) {
            snprintf(why, size,
                     "nrTtBits %d cannot be used: taken modulo 32 it must give 7 to 30 index bits "
                     "(8 to 30 with two levels)",
                     settings.nrTtBits);
            return TT_BAD_BITS;
        }
        snprintf(t.shape, sizeof t.shape, "2^%d", n);
    }
    const char* limitName = nullptr;
    const uint64_t limit = tableMemoryLimit(&limitName);
    if (limit != 0 && t.entries * sizeof(TtEntry) > limit) {
        snprintf(why, size, "a transposition table of %lu bytes (%s entries) is larger than %s (%llu bytes)",
                 (unsigned long)(t.entries * sizeof(TtEntry)), t.shape, limitName, (unsigned long long)limit);
        return TT_OVER_LIMIT;
    }
    if (!k && reduced < 7) {
        // Seven index bits a level: two levels need one bit more.
        snprintf(why, size, "nrTtBits must be at least %d.", settings.twoLevelTable ? 8 : 7);
        return TT_TOO_FEW_BITS;
    }
    return TT_MADE;
}

// The stored key bits are key word 1 and the bits of word 0 above the
// index: 64 minus the index bits in all.
static void chooseSignature() {
    const int b = settings.checkBits;
    fullSignature = b >= 64 - indexBits;
    signatureMask1 = b >= 32 ? ~0u : ((uint32_t)1 << b) - 1;
    signatureMask0 = b <= 32 || fullSignature ? 0 : ((uint32_t)1 << (b - 32)) - 1;
}

// The planned table in place of the one there was, empty.
static void installEmpty(TtEntry* fresh, const TableLayout& t) {
    memset(fresh, 0, t.entries * sizeof(TtEntry));
    TtRelease();
    ttTable = fresh;
    knownEmpty = true;
    filledCount = 0;
    allocatedEntries = (uint32_t)t.entries;
    allocationBits = t.bits;
    pairedLevels = t.paired;
    indexBits = t.indexBits;
    bucketEntries = t.bucket;
    resetMayHold(t.indexBits, t.bucket == 0);
    const uint32_t stride = t.bucket ? (uint32_t)t.bucket : t.paired ? 2 : 1;
    const uint32_t span = stride * (uint32_t)sizeof(TtEntry);
    ttPrefetchLayout = {((uint32_t)1 << t.indexBits) - 1, stride, t.bucket ? span : (uint32_t)sizeof(TtEntry), span};
    chooseSignature();
}

// The table of the settings in place of the one there was; the layout
// it was planned as stays in t for the report.
static TtAllocation allocatePlanned(TableLayout& t, char* why, size_t size) {
    const TtAllocation planned = planLayout(t, why, size);
    if (planned != TT_MADE) return planned;
    TtEntry* fresh = allocateEntries(t.entries * sizeof(TtEntry));
    if (!fresh) {
        snprintf(why, size, "malloc van ptr mislukt");
        return TT_NO_MEMORY;
    }
    installEmpty(fresh, t);
    return TT_MADE;
}

TtAllocation TtTryAllocate(char* why, size_t size) {
    TableLayout t;
    return allocatePlanned(t, why, size);
}

// The start-up's report of the table: a bucket table's line ends before
// the allocation, the others' after it.
static void reportAllocation(const TableLayout& t) {
    const unsigned long bytes = (unsigned long)(t.entries * sizeof(TtEntry));
    if (t.bucket)
        printf("Initializing transposition table (%lu entries * %d, %d to a bucket) --> %lu bytes\n",
               (unsigned long)t.entries, (int)sizeof(TtEntry), t.bucket, bytes);
    else
        printf("Initializing transposition table (%lu entries * %d) --> %lu bytes", (unsigned long)t.entries,
               (int)sizeof(TtEntry), bytes);
}

void TtAllocate() {
    char why[256];
    TableLayout t;
    const TtAllocation made = allocatePlanned(t, why, sizeof why);
    if (made == TT_BAD_BITS || made == TT_OVER_LIMIT) {
        printf("ERROR: %s\n", why);
        fatalExit();
    }
    reportAllocation(t);
    if (made == TT_NO_MEMORY) {
        printf("\nERROR: %s\n", why);
        fatalExit();
    }
    if (!t.bucket) printf("\n");
    if (made == TT_TOO_FEW_BITS) {
        printf("\nERROR: %s\n", why);
        fatalExit();
    }
}

int64_t TtMegabytesForEntryBits(int bits, int bucketSize, int64_t low, int64_t high) {
    const uint64_t bytes = ((uint64_t)(bucketSize > 0 ? bucketSize : 1) << bits) * sizeof(TtEntry);
    int64_t mb = (int64_t)((bytes + (1u << 20) - 1) >> 20);
    if (mb < low) mb = low;
    while (mb < high && TtBitsForBytes((uint64_t)mb << 20, bucketSize) < bits) mb++;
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
    filledCount = 0;
    if (mayHold) memset(mayHold, 0, mayHoldWords(indexBits) * sizeof(uint64_t));
}

void TtRelease() {
    free(ttTable);
    ttTable = nullptr;
    free(mayHold);
    mayHold = nullptr;
}

static inline TtEntry* slotOf(uint32_t index, int level) {
    return pairedLevels ? &ttTable[2 * index + level] : &ttTable[index];
}

static inline TtEntry* bucketOf(uint32_t index) { return &ttTable[index * (uint32_t)bucketEntries]; }

TtEntry* TtSlot(uint32_t index, int level) {
    if (bucketEntries) return bucketOf(index) + level;
    // Whoever asks may fill the slot.
    markMayHold(index);
    return slotOf(index, level);
}

static inline uint32_t indexMask() { return ((uint32_t)1 << indexBits) - 1; }

static inline bool holdsPosition(const TtEntry& e, const HashKey& key, int b) {
    return (e.word0 & TT_BOUND_MASK) != 0 && e.word1 == key.word1 && (e.word0 >> b) == (key.word0 >> b);
}

// The bits a lookup compares when it does not compare them all.
static inline bool holdsSignature(const TtEntry& e, const HashKey& key, int b) {
    return (e.word0 & TT_BOUND_MASK) != 0 && ((e.word1 ^ key.word1) & signatureMask1) == 0 &&
           (((e.word0 ^ key.word0) >> b) & signatureMask0) == 0;
}

template <bool Full>
static inline bool matches(const TtEntry& e, const HashKey& key, int b) {
    return Full ? holdsPosition(e, key, b) : holdsSignature(e, key, b);
}

void TtNewSearch(uint16_t root) {
    rootPly = root;
    generation++;
}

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

// A hit on fewer than all the stored bits is checked against the whole
// key, which the entry still holds, to count the hits that are false.
static inline void countHit(const TtEntry& e, const HashKey& key, int b) {
    ttStats.hits++;
    if (!fullSignature && !holdsPosition(e, key, b)) ttStats.falseHits++;
}

// A lookup whose first-level slot holds an entry: the rest of lookupLevels,
// out of line, so that the lookups that find the slot empty (most of them
// while a table fills) return without the set-up that this part needs.
template <bool Full>
[[gnu::noinline]] static bool lookupFilled(const TtEntry* e, uint32_t index, TtProbe& probe, Move& move, int distance) {
    const HashKey& key = keyStack[ply];
    const int b = indexBits;
    if (!matches<Full>(*e, key, b)) {
        if (!settings.twoLevelTable) return false;
        ttStats.reads++;
        e = slotOf(index, 1);
        if (!matches<Full>(*e, key, b)) return false;
    }
    countHit(*e, key, b);
    decodeEntry(*e, probe, move, distance);
    return true;
}

template <bool Full>
static inline bool lookupLevels(TtProbe& probe, Move& move, int distance) {
    const uint32_t index = keyStack[ply].word0 & indexMask();
    ttStats.reads++;
    if (!mayHoldEntry(index)) return false;
    const TtEntry* e = slotOf(index, 0);
    if ((e->word0 & TT_BOUND_MASK) == 0) return false;
    return lookupFilled<Full>(e, index, probe, move, distance);
}

// Every entry of the bucket is read until one holds the position; empty
// ones are passed over (clearing old entries leaves gaps anywhere).
static bool lookupBucket(TtProbe& probe, Move& move, int distance) {
    const HashKey& key = keyStack[ply];
    const int b = indexBits;
    const TtEntry* bucket = bucketOf(key.word0 & indexMask());
    for (int i = 0; i < bucketEntries; i++) {
        ttStats.reads++;
        const TtEntry& e = bucket[i];
        if (fullSignature ? holdsPosition(e, key, b) : holdsSignature(e, key, b)) {
            countHit(e, key, b);
            decodeEntry(e, probe, move, distance);
            return true;
        }
    }
    return false;
}

bool TtLookup(TtProbe& probe, Move& move, int distance) {
    if (!settings.transpo || !ttTable) return false;
    if (bucketEntries) return lookupBucket(probe, move, distance);
    if (!fullSignature) return lookupLevels<false>(probe, move, distance);
    return lookupLevels<true>(probe, move, distance);
}

static bool isLegalHere(const Move& move) {
    Move scratch[MOVE_SCRATCH_SIZE];
    const uint8_t count = generateLegalMovesInto(scratch);
    for (int i = 0; i < count; i++)
        if (sameMove(scratch[i], move)) return true;
    return false;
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
    // With fewer key bits compared than stored, a hit is often another
    // position, and a move that merely fits the board can still castle
    // through pieces or leave the king in check: there only a move of the
    // position's own legal moves is taken.
    return fullSignature || isLegalHere(move);
}

static inline bool isOld(const TtEntry& e) { return (int)e.timeStamp + (int)settings.keepPly < (int)rootPly; }

static TtEntry packEntry(const HashKey& key, int depth, Bound flag, const Move& move, int16_t value, uint32_t nodes) {
    TtEntry fresh{};
    const uint32_t storedDepth = depth > (int)TT_DEPTH_MASK ? TT_DEPTH_MASK : (uint32_t)depth;
    fresh.word0 = (key.word0 & ~indexMask()) | storedDepth << TT_DEPTH_SHIFT | flag;
    fresh.word1 = key.word1;
    fresh.word2 = (uint32_t)squareToIndex[move.from] << TT_FROM_SHIFT |
                  (uint32_t)squareToIndex[move.to] << TT_TO_SHIFT |
                  (uint32_t)promotionToCode[move.promotion] << TT_PROMOTION_SHIFT |
                  (uint32_t)kindToCode[move.kind] << TT_KIND_SHIFT | (uint32_t)(value + TT_VALUE_BIAS);
    fresh.word3 = nodes;
    fresh.timeStamp = (uint8_t)rootPly;
    return fresh;
}

// A store never writes the spare bytes of a one- or two-level table.
static inline void writeEntry(TtEntry& slot, const TtEntry& fresh) {
    countFilledChange(slot.word0, fresh.word0);
    slot.word0 = fresh.word0;
    slot.word1 = fresh.word1;
    slot.word2 = fresh.word2;
    slot.word3 = fresh.word3;
    slot.timeStamp = fresh.timeStamp;
}

static KeepEntry keepView(const TtEntry& e) {
    return {(int)((e.word0 >> TT_DEPTH_SHIFT) & TT_DEPTH_MASK),
            e.word3,
            (uint8_t)(e.word0 & TT_BOUND_MASK),
            (uint8_t)(generation - e.spare[0]),
            e.spare[1],
            isOld(e)};
}

// The keep rule of the settings on the entries of a full bucket.
static int askRule(const TtEntry* bucket, int size, const KeepNewcomer& newcomer) {
    KeepEntry view[MAX_BUCKET_ENTRIES];
    for (int i = 0; i < size; i++) view[i] = keepView(bucket[i]);
    const int chosen = keepRuleAt(settings.scheme).choose(view, size, newcomer);
    return chosen >= 0 && chosen < size ? chosen : KEEP_NONE;
}

template <bool Full>
static void storeLevels(const TtEntry& fresh, const HashKey& key, const KeepNewcomer& newcomer) {
    const int b = indexBits;
    const uint32_t index = key.word0 & indexMask();
    TtEntry& first = *slotOf(index, 0);
    const bool firstFree = (first.word0 & TT_BOUND_MASK) == 0 || matches<Full>(first, key, b);
    const int firstDepth = (int)((first.word0 >> TT_DEPTH_SHIFT) & TT_DEPTH_MASK);
    const int depth = newcomer.depth;
    const uint32_t nodes = newcomer.nodes;

    if (!settings.twoLevelTable) {
        if (firstFree) return writeEntry(first, fresh);
        if (settings.timeStamp && isOld(first)) return writeEntry(first, fresh);
        if (settings.useFlag && newcomer.bound == BOUND_EXACT && (first.word0 & TT_BOUND_MASK) != BOUND_EXACT)
            return writeEntry(first, fresh);
        switch (settings.scheme) {
            case SCHEME_NEW: writeEntry(first, fresh); break;
            case SCHEME_OLD: break;
            case SCHEME_DEEP:
                if (depth >= firstDepth) writeEntry(first, fresh);
                break;
            default:
                if (nodes >= first.word3) writeEntry(first, fresh);
                break;
        }
        return;
    }
    TtEntry& second = *slotOf(index, 1);
    if (firstFree) return writeEntry(first, fresh);
    bool promote;  // true: the first slot's entry moves down, the new one takes its place
    if (settings.timeStamp && isOld(first))
        promote = true;
    else if (settings.scheme == SCHEME_DEEP)
        promote = depth >= firstDepth;
    else if (settings.scheme == SCHEME_BIG1 || settings.scheme == SCHEME_BIGALL)
        promote = nodes >= first.word3;
    else
        promote = settings.scheme == SCHEME_NEW && settings.newFirst;
    if (promote) {
        countFilledChange(second.word0, first.word0);
        second = first;
        writeEntry(first, fresh);
    } else {
        writeEntry(second, fresh);
    }
}

// The entry of the same position if the bucket holds it, else the first
// empty one, else the keep rule's choice. A written entry carries the
// search's generation (spare byte 0) and comes first in the bucket's order
// of writes (spare byte 1: how many other entries were written since).
static void storeInBucket(TtEntry* bucket, int k, const TtEntry& fresh, const HashKey& key,
                          const KeepNewcomer& newcomer) {
    const int b = indexBits;
    int target = KEEP_NONE;
    for (int i = 0; i < k && target < 0; i++)
        if (fullSignature ? holdsPosition(bucket[i], key, b) : holdsSignature(bucket[i], key, b)) target = i;
    for (int i = 0; i < k && target < 0; i++)
        if ((bucket[i].word0 & TT_BOUND_MASK) == 0) target = i;
    if (target < 0) target = askRule(bucket, k, newcomer);
    if (target < 0) return;
    TtEntry& slot = bucket[target];
    const int rank = (slot.word0 & TT_BOUND_MASK) == 0 ? k : slot.spare[1];
    for (int i = 0; i < k; i++)
        if (i != target && (bucket[i].word0 & TT_BOUND_MASK) != 0 && bucket[i].spare[1] < rank) bucket[i].spare[1]++;
    writeEntry(slot, fresh);
    slot.spare[0] = generation;
    slot.spare[1] = 0;
}

void TtStore(int depth, Bound flag, const Move& move, int16_t value, uint32_t nodes) {
    if (!settings.transpo || !ttTable) return;
    ttStats.writes++;
    knownEmpty = false;
    const HashKey& key = keyStack[ply];
    const TtEntry fresh = packEntry(key, depth, flag, move, value, nodes);
    const KeepNewcomer newcomer = {depth, nodes, flag};
    const uint32_t index = key.word0 & indexMask();
    if (bucketEntries) return storeInBucket(bucketOf(index), bucketEntries, fresh, key, newcomer);
    markMayHold(index);
    if (!settings.twoLevelTable && settings.scheme > SCHEME_BIGALL)
        return storeInBucket(slotOf(index, 0), 1, fresh, key, newcomer);
    if (!fullSignature) return storeLevels<false>(fresh, key, newcomer);
    storeLevels<true>(fresh, key, newcomer);
}

void TtClearOld(uint16_t gamePly) {
    if (!ttTable || knownEmpty) return;
    const uint32_t n = TtAllocatedEntries();
    for (uint32_t i = 0; i < n; i++) {
        TtEntry& e = ttTable[i];
        if ((e.word0 & TT_BOUND_MASK) != 0 && (int)e.timeStamp + (int)settings.keepPly < (int)gamePly) {
            e.word0 = 0;
            filledCount--;
        }
    }
}

uint32_t TtCountFilled() { return ttTable ? filledCount : 0; }
