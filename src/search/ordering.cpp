#include "search/ordering.h"

#include <cstdio>
#include <cstring>

#include "position/movetext.h"
#include "position/position.h"

HistoryTable historyTable;

void clearHistory() {
    memset(history, 0, sizeof history);
    historyChanges[0]++;
    historyChanges[1]++;
}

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
// only the moving piece counts; otherwise promotion, victim, mover. The
// move is read as the word it fills (from, to, captured, promotion, kind):
// captured and promotion side by side are the victim and promotion parts.
static inline uint64_t staticKey(uint64_t word, uint64_t from, uint64_t to) {
    const uint64_t mover = (uint64_t)(board[from] ^ 255u) << 32;
    return mover | (to == lastToSquare ? (uint64_t)1 << 55 : ((word >> 32) & 0xFFFF) << 40);
}

constexpr uint64_t HISTORY_BITS = (uint64_t)0xFFFF << 16;

static inline uint64_t historyPart(const Move& m, uint8_t side) { return (uint64_t)history[side][m.from][m.to] << 16; }

// The order ignores the low byte (the move's place): an item is taken
// before another when its rank is strictly larger.
static inline uint64_t rank(uint64_t item) { return item >> 8; }

// Brings the item taken first among those at i and below to i; ties keep
// their places, as the heap always has.
static inline void siftDownFirst(uint64_t* items, int i, int last) {
    const uint64_t x = items[i];
    const uint64_t xr = rank(x);
    for (int c = 2 * i + 1; c <= last; c = 2 * i + 1) {
        uint64_t v = items[c];
        // The right child only when strictly ahead; written so that the
        // compiler picks without a jump.
        const uint64_t w = c < last ? items[c + 1] : 0;
        const bool right = rank(w) > rank(v);
        c += right;
        v = right ? w : v;
        if (rank(v) <= xr) break;
        items[i] = v;
        i = c;
    }
    items[i] = x;
}

// The place of each item in the pre-order of the heap's tree (root, left
// subtree, right subtree), counted from the end: of two places, the one
// visited first has the larger number. The relative order of two places
// does not depend on the size of the tree, so one table serves all sizes.
struct PreorderTables {
    uint8_t fromEnd[MOVE_SCRATCH_SIZE];  // place -> 255 - its pre-order number
    uint8_t place[MOVE_SCRATCH_SIZE];    // the inverse
};
static_assert(MOVE_SCRATCH_SIZE <= 256, "a place and its pre-order number fit a byte");

static PreorderTables makePreorderTables() {
    PreorderTables t{};
    int stack[64], top = 0, next = 0;
    stack[top++] = 0;
    while (top) {
        const int i = stack[--top];
        if (i >= MOVE_SCRATCH_SIZE) continue;
        t.fromEnd[i] = (uint8_t)(MOVE_SCRATCH_SIZE - 1 - next);
        t.place[MOVE_SCRATCH_SIZE - 1 - next] = (uint8_t)i;
        next++;
        stack[top++] = 2 * i + 2;
        stack[top++] = 2 * i + 1;
    }
    return t;
}
static const PreorderTables preorder = makePreorderTables();

// GUESS: whether the next largest is looked for as well, for heapPeek
// after the first take.
template <bool GUESS>
static inline void buildHeap(MoveHeap& heap, const Move* list, int n) {
    const uint8_t side = sideToMove;
    const uint16_t(*counters)[SQUARE_TABLE_SIZE] = history[side];
    // An item with its low byte replaced by its pre-order number from the
    // end: the largest such is the move the heap gives first, unique.
    uint64_t best = 0, second = 0;
    for (int i = 0; i < n; i++) {
        uint64_t word;
        memcpy(&word, &list[i], sizeof word);
        const uint64_t from = word & 0xFFFF, to = (word >> 16) & 0xFFFF;
        const uint64_t item = staticKey(word, from, to) | (uint64_t)counters[from][to] << 16;
        heap.items[i] = item | (uint64_t)i;
        const uint64_t k = item | preorder.fromEnd[i];
        if (GUESS) {
            const uint64_t low = k < best ? k : best;
            second = low > second ? low : second;
        }
        best = k > best ? k : best;
    }
    heap.list = list;
    heap.left = n;
    heap.historyStamp = historyChanges[side];
    heap.state = HEAP_FRESH;
    heap.first = preorder.place[best & 0xFF];
    heap.guess = GUESS && n > 1 ? preorder.place[second & 0xFF] : heap.first;
}

void heapBuild(MoveHeap& heap, const Move* list, int n) { buildHeap<true>(heap, list, n); }
void heapBuildUnpeeked(MoveHeap& heap, const Move* list, int n) { buildHeap<false>(heap, list, n); }

// The items put in the order the heap's build gives them; the root is
// left for the next take to sift.
static void orderItems(uint64_t* items, int n) {
    for (int i = n / 2 - 1; i >= 1; i--) siftDownFirst(items, i, n - 1);
}

const Move* heapPeek(const MoveHeap& heap) {
    if (heap.left <= 0) return nullptr;
    if (heap.state == HEAP_FRESH) return &heap.list[heap.first];
    if (heap.state == HEAP_FIRST_TAKEN) return &heap.list[heap.guess];
    // The root is not sifted until the next take, and the two below it
    // head heaps of their own: the next move is the first of these three
    // (the root on a tie, the right one only when strictly ahead).
    int best = 0;
    if (heap.left > 1 && rank(heap.items[1]) > rank(heap.items[best])) best = 1;
    if (heap.left > 2 && rank(heap.items[2]) > rank(heap.items[best]) && rank(heap.items[2]) > rank(heap.items[1]))
        best = 2;
    return &heap.list[heap.items[best] & 0xFF];
}

bool heapNext(MoveHeap& heap, Move& out) {
    if (heap.left <= 0) return false;
    const uint8_t side = sideToMove;
    if (heap.state == HEAP_FRESH) {
        if (heap.historyStamp == historyChanges[side]) {
            out = heap.list[heap.first];
            heap.left--;
            heap.state = HEAP_FIRST_TAKEN;
            return true;
        }
        // A counter changed since the build: the heap as it always was.
        orderItems(heap.items, heap.left);
        heap.state = HEAP_ORDERED;
    } else if (heap.state == HEAP_FIRST_TAKEN) {
        // The heap as the build and the first take would have left it: the
        // counters as they were then, the first move out.
        const int n = heap.left + 1;
        orderItems(heap.items, n);
        siftDownFirst(heap.items, 0, n - 1);
        heap.items[0] = heap.items[n - 1];
        heap.state = HEAP_ORDERED;
    }
    if (heap.historyStamp != historyChanges[side]) {
        // A search below changed some counter: take the live values.
        heap.historyStamp = historyChanges[side];
        for (int i = 0; i < heap.left; i++) {
            const uint64_t item = heap.items[i];
            heap.items[i] = (item & ~HISTORY_BITS) | historyPart(heap.list[item & 0xFF], side);
        }
    }
    if (heap.left > 1) siftDownFirst(heap.items, 0, heap.left - 1);
    out = heap.list[heap.items[0] & 0xFF];
    heap.items[0] = heap.items[heap.left - 1];
    heap.left--;
    return true;
}

enum : uint8_t { TEXT_READY = 0, TEXT_PENDING, TEXT_PENDING_MARKED, TEXT_PENDING_UNMARKED };

void setPathMove(PathNode* node, const Move& move) {
    node->move = move;
    node->mover = move.from < BOARD_CELLS ? board[move.from] : (Piece)OFF_BOARD;
    node->side = sideToMove;
    node->engine = engineColor;
    node->textState = TEXT_PENDING;
}

static inline void markText(char* text) {
    memmove(text + 1, text, 6);
    text[0] = '.';
    text[7] = 0;
}

static inline void unmarkText(char* text) {
    memmove(text, text + 1, 6);
    text[6] = ' ';
    text[7] = 0;
}

const char* pathText(const PathNode* record) {
    PathNode* node = const_cast<PathNode*>(record);
    const uint8_t state = node->textState;
    if (state == TEXT_READY) return node->text;
    // The text as it would have been written when the record was made: the
    // moving piece back on its square, the side to move and the engine's
    // colour of then, for the moment.
    const Move& m = node->move;
    const bool onBoard = m.from < BOARD_CELLS;
    const Piece there = onBoard ? board[m.from] : 0;
    const uint8_t side = sideToMove, engine = engineColor;
    if (onBoard) board[m.from] = node->mover;
    sideToMove = node->side;
    engineColor = node->engine;
    formatMove(m, node->text);
    if (onBoard) board[m.from] = there;
    sideToMove = side;
    engineColor = engine;
    // A written text never starts with '.', so a marked record was marked once.
    if (state == TEXT_PENDING_MARKED || state == TEXT_PENDING_UNMARKED) markText(node->text);
    if (state == TEXT_PENDING_UNMARKED) unmarkText(node->text);
    node->textState = TEXT_READY;
    return node->text;
}

void markQuiescenceHead(PathNode* node) {
    switch (node->textState) {
        case TEXT_READY:
            if (node->text[0] != '.') markText(node->text);
            break;
        case TEXT_PENDING:
        case TEXT_PENDING_UNMARKED: node->textState = TEXT_PENDING_MARKED; break;
        default: break;
    }
}

void unmarkQuiescenceHead(PathNode* node) {
    switch (node->textState) {
        case TEXT_READY:
            if (node->text[0] == '.') unmarkText(node->text);
            break;
        case TEXT_PENDING_MARKED: node->textState = TEXT_PENDING_UNMARKED; break;
        default: break;
    }
}

void printLine(const PathNode* first) {
    if (!first) return;
    int n = 0;
    for (const PathNode* p = first; p; p = p->next, n++) {
        if (n != 0 && n % 6 == 0) printf("\n                     ");
        printf("%-8s", pathText(p));
    }
    for (int i = 0; i < (6 - n % 6) % 6; i++) printf("        ");
    printf("%d", n);
}
