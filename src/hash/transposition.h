// The transposition table: packing, lookup, keep methods, aging, counts.
#pragma once
#include "base/types.h"

struct TtEntry {
    uint32_t word0;  // flag (bits 0-1), depth (2-6), key word 0 above the index
    uint32_t word1;  // key word 1
    uint32_t word2;  // value + 16000, kind, promotion, to and from indexes
    uint32_t word3;  // node count of the stored search
    uint8_t timeStamp;
    uint8_t spare[3];
};
static_assert(sizeof(TtEntry) == 20, "a table entry is exactly 20 bytes");

constexpr uint8_t PROBE_NONE = 255;
constexpr uint8_t PROBE_NOT_DONE = 254;

struct TtProbe {
    uint8_t depth;
    int16_t value;
    uint8_t flag;
    uint32_t nodes;
};

extern TtEntry* ttTable;
// The entry of an index at a level (0: first, 1: second). With two levels
// the pair of an index is stored side by side; with one, level 0 only.
TtEntry* TtSlot(uint32_t index, int level);

// The table's counters over one search (the root clears them).
struct TtStats {
    uint32_t reads = 0;         // slots read by lookups (two per lookup that goes on to the second level)
    uint32_t hits = 0;          // lookups that found their position
    uint32_t writes = 0;        // stores, and the root's own count of its store
    uint32_t illegalMoves = 0;  // stored moves the search found unfit for the board
};
extern TtStats ttStats;

// Move code tables.
extern uint8_t squareToIndex[SQUARE_TABLE_SIZE];
extern Square indexToSquare[64];
extern uint8_t promotionToCode[256];
extern uint8_t codeToPromotionType[4];
extern uint8_t kindToCode[256];
extern uint8_t codeToKind[8];

void buildMoveCodeTables();
// Checks the size, allocates and empties the table; ends the engine on a
// size that cannot work or when the memory is not there.
void TtAllocate();
// Releases the table (tools and tests that allocate more than once).
void TtRelease();
// Before each search: entries are stamped with the root's ply, and their
// age is measured against it.
void TtNewSearch(uint16_t rootPly);
// Looks up the current position; a mate value comes back as a distance
// from the root, `distance` plies above the position.
bool TtLookup(TtProbe& probe, Move& move, int distance);
// Asks the memory system for the first-level slot of a position about to
// be looked up.
void TtPrefetch(const HashKey& key);
// The same for both levels of a two-level table.
void TtPrefetchBoth(const HashKey& key);
bool TtCheckMove(const Move& move);
void TtStore(int depth, uint8_t flag, const Move& move, int16_t value, uint32_t nodes);
// Empties the entries older than keepPly plies before the game ply.
void TtClearOld(uint16_t gamePly);
uint32_t TtCountFilled();
// Entries in the whole allocation (both levels).
uint32_t TtAllocatedEntries();
// Index bits in use: nrTtBits modulo 32 after any two-level reduction.
int TtIndexBits();
