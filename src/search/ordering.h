// The one move order of all searches, the history table, and lines.
#pragma once
#include "position/movelist.h"
#include "position/types.h"

extern uint16_t history[2][SQUARE_TABLE_SIZE][SQUARE_TABLE_SIZE];

void clearHistory();
int CompareMoves(const Move& a, const Move& b);
void SortRootMoves(Move* list, int n);
void MoveToFront(const Move& move, Move* list, int n);

// Lazy selection for the node and quiescence searches: build once, then
// take moves one at a time in CompareMoves order. Everything CompareMoves
// reads except the history counters stays fixed while a node searches its
// moves, so that part is computed once per move; history is read live,
// since the searches below keep adding to it.
struct HeapItem {
    uint32_t key;  // higher first: recapture, promotion, victim, cheaper mover
    Move move;
};
struct MoveHeap {
    HeapItem items[MOVE_SCRATCH_SIZE];
    int left;
};
void heapBuild(MoveHeap& heap, const Move* list, int n);
bool heapNext(MoveHeap& heap, Move& out);

void printLine(const PathNode* first);
