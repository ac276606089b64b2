// The transposition table: packing, lookup, keep methods, aging, counts.
#pragma once
#include <cstddef>

#include "base/types.h"

// What a stored value is: the search's value itself, or a bound on it.
// 0 marks an empty slot.
enum Bound : uint8_t {
    BOUND_NONE = 0,   // empty slot
    BOUND_EXACT = 1,  // the value inside the window
    BOUND_UPPER = 2,  // the search failed low: the value is at most this
    BOUND_LOWER = 3,  // the search failed high: the value is at least this
};

// An entry, word by word (bit 31 on the left):
//
//   word0  | key word 0 above the index bits  |  0  | depth | bound |
//          | 31 .. index bits                 |     | 6..2  | 1..0  |
//   word1  | key word 1                                             |
//   word2  | from  | to    | promotion | kind  | value + VALUE_BIAS |
//          | 31-26 | 25-20 | 19-18     | 17-15 | 14-0               |
//   word3  | node count of the stored search                        |
//
// then the root ply of the storing search (timeStamp, one byte) and three
// spare bytes that a store never writes. The index bits of word 0 are the
// slot's own index, so they are stored as 0 (the key there is masked off);
// from and to are 0-63 square indexes, promotion and kind the move codes
// of buildMoveCodeTables.
struct TtEntry {
    uint32_t word0;
    uint32_t word1;
    uint32_t word2;
    uint32_t word3;
    uint8_t timeStamp;
    uint8_t spare[3];
};
constexpr uint32_t TT_BOUND_MASK = 3;
constexpr int TT_DEPTH_SHIFT = 2;
constexpr uint32_t TT_DEPTH_MASK = 31;
constexpr int TT_VALUE_BIAS = 16000;
constexpr uint32_t TT_VALUE_MASK = 32767;
constexpr int TT_KIND_SHIFT = 15;
constexpr uint32_t TT_KIND_MASK = 7;
constexpr int TT_PROMOTION_SHIFT = 18;
constexpr uint32_t TT_PROMOTION_MASK = 3;
constexpr int TT_TO_SHIFT = 20;
constexpr int TT_FROM_SHIFT = 26;
constexpr uint32_t TT_SQUARE_MASK = 63;
static_assert(sizeof(TtEntry) == 20, "a table entry is exactly 20 bytes");

constexpr uint8_t PROBE_NONE = 255;
constexpr uint8_t PROBE_NOT_DONE = 254;

struct TtProbe {
    uint8_t depth;
    int16_t value;
    Bound flag;
    uint32_t nodes;
};

// The table's counters over one search (the root clears them).
struct TtStats {
    uint32_t reads = 0;         // slots read by lookups (two per lookup that goes on to the second level)
    uint32_t hits = 0;          // lookups that found their position
    uint32_t writes = 0;        // stores, and the root's own count of its store
    uint32_t illegalMoves = 0;  // stored moves the search found unfit for the board
    uint32_t falseHits = 0;     // hits on fewer key bits than stored whose whole key is another
};

// What the prefetches below need of the table's layout, set by the
// allocation: the entries of an index start at ttTable + stride * (key
// word 0 & mask); the first level spans firstSpan bytes from there, all
// levels (the whole bucket) span bytes. Inline, so that a prefetch costs
// the search no call.
struct TtPrefetchLayout {
    uint32_t mask;
    uint32_t stride;
    uint32_t firstSpan;
    uint32_t span;
};

// The table and what the search reads of it at every node, in one record
// for the reason the position is one (position/position.h).
struct TtState {
    TtEntry* table;
    TtPrefetchLayout prefetchLayout;
    TtStats stats;
};
extern TtState ttState;
inline constexpr auto& ttTable = ttState.table;
inline constexpr auto& ttPrefetchLayout = ttState.prefetchLayout;
inline constexpr auto& ttStats = ttState.stats;

// The entry of an index at a level (0: first, 1: second). With two levels
// the pair of an index is stored side by side; with one, level 0 only; in
// a bucket table, the level is the entry's place in the bucket.
// Whoever empties or fills an entry through it leaves TtCountFilled behind.
TtEntry* TtSlot(uint32_t index, int level);

// Move code tables.
extern uint8_t squareToIndex[SQUARE_TABLE_SIZE];
extern Square indexToSquare[64];
extern uint8_t promotionToCode[256];
extern uint8_t codeToPromotionType[4];
extern uint8_t kindToCode[256];
extern uint8_t codeToKind[8];

void buildMoveCodeTables();
// What became of an allocation.
enum TtAllocation : uint8_t {
    TT_MADE,
    TT_BAD_BITS,      // index bits that cannot address the allocation
    TT_TOO_FEW_BITS,  // fewer than seven index bits a level
    TT_OVER_LIMIT,    // more than the process may use
    TT_NO_MEMORY,     // the memory is not there
};
// Makes and empties a table of the size and layout (levels or buckets)
// the settings ask for, in place of the one there is, and prints nothing.
// When it cannot, the table there was stays and why holds the reason.
TtAllocation TtTryAllocate(char* why, size_t size);
// The same with the start-up's report of the table, ending the engine
// ("ERROR: " and the reason) when it cannot be made.
void TtAllocate();
// The megabytes rule of the front ends, beside TtBitsForBytes: the smallest
// size in [low, high] that gives a table of the bits (of buckets of
// bucketSize entries, for a bucket table).
int64_t TtMegabytesForEntryBits(int bits, int bucketSize, int64_t low, int64_t high);
// log2 of the entries allocated (of the buckets, in a bucket table); 0
// when there is no table.
int TtAllocatedBits();
// Filled entries per thousand among the first thousand; 0 without a table
// in use.
int TtFillPermille();
// Empties the table there is.
void TtClear();
// Releases the table (tools and tests that allocate more than once).
void TtRelease();
// Before each search: entries are stamped with the root's ply, and their
// age is measured against it.
void TtNewSearch(uint16_t rootPly);
// Looks up the current position; a mate value comes back as a distance
// from the root, `distance` plies above the position.
bool TtLookup(TtProbe& probe, Move& move, int distance);
inline void ttPrefetchSpan(const HashKey& key, uint32_t span) {
    if (!ttTable) return;
    const char* first = (const char*)(ttTable + (size_t)(key.word0 & ttPrefetchLayout.mask) * ttPrefetchLayout.stride);
    __builtin_prefetch(first);
    __builtin_prefetch(first + span - 1);
}
// Asks the memory system for the first-level slot of a position about to
// be looked up (the whole bucket, in a bucket table).
inline void TtPrefetch(const HashKey& key) { ttPrefetchSpan(key, ttPrefetchLayout.firstSpan); }
// The same for both levels of a two-level table.
inline void TtPrefetchBoth(const HashKey& key) { ttPrefetchSpan(key, ttPrefetchLayout.span); }
bool TtCheckMove(const Move& move);

void TtStore(int depth, Bound flag, const Move& move, int16_t value, uint32_t nodes);
// Empties the entries older than keepPly plies before the game ply.
void TtClearOld(uint16_t gamePly);
// The entries holding a bound, as stores and aging left them.
uint32_t TtCountFilled();
// Entries in the whole allocation (both levels).
uint32_t TtAllocatedEntries();
// Index bits in use: nrTtBits modulo 32 after any two-level reduction.
int TtIndexBits();
// The nrTtBits of the largest table in that many bytes: 2^n entries for
// one or two levels (bucketSize 0), 2^n buckets of bucketSize entries for
// a bucket table; -1 when not one entry fits.
int TtBitsForBytes(uint64_t bytes, int bucketSize);
