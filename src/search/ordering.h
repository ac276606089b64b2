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
// take moves one at a time in CompareMoves order.
struct MoveHeap {
    Move* list;
    int left;
};
void heapBuild(MoveHeap& heap, Move* list, int n);
bool heapNext(MoveHeap& heap, Move& out);

void printLine(const PathNode* first);
