#include "search/ordering.h"

#include <cstdio>
#include <cstring>

#include "position/position.h"

uint16_t history[2][SQUARE_TABLE_SIZE][SQUARE_TABLE_SIZE];

void clearHistory() { memset(history, 0, sizeof history); }

int CompareMoves(const Move& a, const Move& b) {
    const bool aRecaptures = a.to == lastToSquare, bRecaptures = b.to == lastToSquare;
    if (aRecaptures && !bRecaptures) return -1;
    if (bRecaptures && !aRecaptures) return 1;
    if (!aRecaptures) {
        if (a.promotion != b.promotion) return a.promotion > b.promotion ? -1 : 1;
        if (a.captured != b.captured) return a.captured > b.captured ? -1 : 1;
    }
    const Piece pa = board[a.from], pb = board[b.from];
    if (pa != pb) return pa < pb ? -1 : 1;
    const uint16_t ha = history[sideToMove][a.from][a.to], hb = history[sideToMove][b.from][b.to];
    if (ha != hb) return ha > hb ? -1 : 1;
    return 0;
}

// Sift-down that brings to the top the move that compares as `sense`
// against the others (1: searched last, -1: searched first).
static void siftDown(Move* list, int i, int last, int sense) {
    const Move x = list[i];
    int c = 2 * i + 1;
    while (c <= last) {
        if (c < last && CompareMoves(list[c + 1], list[c]) == sense) c++;
        if (CompareMoves(list[c], x) != sense) break;
        list[i] = list[c];
        i = c;
        c = 2 * i + 1;
    }
    list[i] = x;
}

void SortRootMoves(Move* list, int n) {
    for (int i = n / 2 - 1; i >= 1; i--) siftDown(list, i, n - 1, 1);
    for (int last = n - 1; last >= 1; last--) {
        siftDown(list, 0, last, 1);
        const Move t = list[0];
        list[0] = list[last];
        list[last] = t;
    }
}

void MoveToFront(const Move& move, Move* list, int n) {
    for (int k = 0; k < n; k++) {
        if (!sameMove(list[k], move)) continue;
        const Move m = list[k];
        memmove(list + 1, list, sizeof(Move) * k);
        list[0] = m;
        return;
    }
}

// The part of CompareMoves that does not depend on history, as a number
// whose order is CompareMoves' order: recaptures first and, among them,
// only the moving piece counts; otherwise promotion, victim, mover.
static inline uint32_t staticKey(const Move& m) {
    const uint32_t mover = 255u - board[m.from];
    if (m.to == lastToSquare) return 1u << 31 | mover << 8;
    return (uint32_t)m.promotion << 24 | (uint32_t)m.captured << 16 | mover << 8;
}

// -1 when a is taken before b, 1 after, 0 when the order cannot tell.
static inline int compareItems(const HeapItem& a, const HeapItem& b) {
    if (a.key != b.key) return a.key > b.key ? -1 : 1;
    const uint16_t ha = history[sideToMove][a.move.from][a.move.to], hb = history[sideToMove][b.move.from][b.move.to];
    if (ha != hb) return ha > hb ? -1 : 1;
    return 0;
}

static void siftDownFirst(HeapItem* items, int i, int last) {
    const HeapItem x = items[i];
    int c = 2 * i + 1;
    while (c <= last) {
        if (c < last && compareItems(items[c + 1], items[c]) == -1) c++;
        if (compareItems(items[c], x) != -1) break;
        items[i] = items[c];
        i = c;
        c = 2 * i + 1;
    }
    items[i] = x;
}

void heapBuild(MoveHeap& heap, const Move* list, int n) {
    for (int i = 0; i < n; i++) heap.items[i] = HeapItem{staticKey(list[i]), list[i]};
    heap.left = n;
    for (int i = n / 2 - 1; i >= 1; i--) siftDownFirst(heap.items, i, n - 1);
}

bool heapNext(MoveHeap& heap, Move& out) {
    if (heap.left <= 0) return false;
    if (heap.left > 1) siftDownFirst(heap.items, 0, heap.left - 1);
    out = heap.items[0].move;
    heap.items[0] = heap.items[heap.left - 1];
    heap.left--;
    return true;
}

void printLine(const PathNode* first) {
    if (!first) return;
    int n = 0;
    for (const PathNode* p = first; p; p = p->next, n++) {
        if (n != 0 && n % 6 == 0) printf("\n                     ");
        printf("%-8s", p->text);
    }
    for (int i = 0; i < (6 - n % 6) % 6; i++) printf("        ");
    printf("%d", n);
}
