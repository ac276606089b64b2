// The one move order of all searches, the history table, and lines.
#pragma once
#include "base/types.h"
#include "position/movelist.h"

// The history counters and, per side, the count of their changes, in one
// record for the reason the position is one (position/position.h).
struct HistoryTable {
    uint16_t counters[2][SQUARE_TABLE_SIZE][SQUARE_TABLE_SIZE];
    uint32_t changes[2];
};
extern HistoryTable historyTable;
inline constexpr auto& history = historyTable.counters;
inline constexpr auto& historyChanges = historyTable.changes;

void clearHistory();
int CompareMoves(const Move& a, const Move& b);
void SortRootMoves(Move* list, int n);
void MoveToFront(const Move& move, Move* list, int n);

// History counters change only through addHistory and clearHistory,
// which count the changes per side: the heap below sees from the count
// whether the counters it copied are still current.
inline void addHistory(uint8_t side, Square from, Square to, uint16_t amount) {
    uint16_t& h = history[side][from][to];
    h = (uint16_t)(h + amount);
    historyChanges[side]++;
}

// Lazy selection for the node and quiescence searches: build once, then
// take moves one at a time in CompareMoves order. Everything CompareMoves
// reads except the history counters stays fixed while a node searches its
// moves, so that part is computed once per move; the counters are copied
// into the items too, and copied again whenever a search below has changed
// any counter of the side to move, so every comparison sees the live
// values. An item is one number: bits 32-55 the fixed part (recapture,
// promotion, victim, cheaper mover), bits 16-31 the counter, bits 8-15
// spare, bits 0-7 the move's place in the list. Above the low byte, a
// larger number is taken first.
//
// Most nodes stop after their first move, so the build does not order the
// items at once: it finds the move the heap would give first (the first
// largest item in the heap's pre-order, which is where Floyd's build and
// the first sift-down put it) and the next largest as a guess for the
// prefetch. Only a second take orders the items, exactly as a build at the
// time would have, takes the first out and goes on from there.
struct MoveHeap {
    uint64_t items[MOVE_SCRATCH_SIZE];
    const Move* list;  // the list built from; it must outlive the heap's use
    int left;
    uint32_t historyStamp;
    uint8_t state;  // HEAP_FRESH, HEAP_FIRST_TAKEN or HEAP_ORDERED
    uint8_t first;  // the place in the list of the move taken first
    uint8_t guess;  // the place of the likely second move
};
// Nothing taken yet; the first move taken, the items still as built; the
// items in heap order.
enum : uint8_t { HEAP_FRESH, HEAP_FIRST_TAKEN, HEAP_ORDERED };
void heapBuild(MoveHeap& heap, const Move* list, int n);
// The same for a heap whose next move is never asked for by heapPeek: it
// does not look for the likely second move.
void heapBuildUnpeeked(MoveHeap& heap, const Move* list, int n);
bool heapNext(MoveHeap& heap, Move& out);
// The move the next heapNext will most likely give (unless a search in
// between changes the history counters), or null when none is left.
const Move* heapPeek(const MoveHeap& heap);

// A record's move; its text is written when first read.
void setPathMove(PathNode* node, const Move& move);
// The record's text, written now if it was not yet (the record itself
// keeps it from then on, which is why a record read this way must not be
// a constant object).
const char* pathText(const PathNode* node);
// The quiescence mark of a line's first record: ". e2-e4" (the text moved
// one place on, its last character dropped); unmarking moves it back with a
// blank at the end. Marking a marked record or unmarking an unmarked one
// does nothing.
void markQuiescenceHead(PathNode* node);
void unmarkQuiescenceHead(PathNode* node);

void printLine(const PathNode* first);
