#include "position/movelist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fatal.h"
#include "base/say.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

uint16_t allocatedMoveLists;
uint16_t allocatedPathMoves;
uint32_t generationCalls;
uint32_t generatedMoves;

static void allocationFailed() {
    say("ERROR: malloc van ptr mislukt");
    fatalExit();
}

// The searches take and give back a move list and a few path nodes at
// nearly every node, always of the same few sizes: released blocks wait on
// a free list of their size for the next request instead of going back to
// the general allocator. New blocks are cut from large chunks, which stay
// for the life of the process (what a search needs at its deepest).
static constexpr size_t CHUNK_BYTES = (size_t)256 << 10;
static char* chunkNext;
static size_t chunkLeft;
static void* chunks;  // the chunks, each linked to the one before by its first word

static void* carve(size_t bytes) {
    if (chunkLeft < bytes) {
        char* chunk = (char*)malloc(CHUNK_BYTES);
        if (!chunk) allocationFailed();
        *(void**)chunk = chunks;
        chunks = chunk;
        POOL_POISON(chunk + sizeof(void*), CHUNK_BYTES - sizeof(void*));
        chunkNext = chunk + sizeof(void*);
        chunkLeft = CHUNK_BYTES - sizeof(void*);
    }
    void* p = chunkNext;
    chunkNext += bytes;
    chunkLeft -= bytes;
    return p;
}

// A move list block: its size class (the move count) in front of the moves;
// a free block keeps the next free block of its size in that place.
union ListHeader {
    uint64_t count;
    ListHeader* nextFree;
};
static_assert(sizeof(ListHeader) == sizeof(Move), "the header takes the room of one move");
static ListHeader* freeLists[256];

Move* allocMoveList(const Move* scratch, uint8_t count) {
    const size_t bytes = sizeof(ListHeader) + sizeof(Move) * count;
    ListHeader* block = freeLists[count];
    if (block) {
        POOL_UNPOISON(block, bytes);
        freeLists[count] = block->nextFree;
    } else {
        block = (ListHeader*)carve(bytes);
        POOL_UNPOISON(block, bytes);
    }
    block->count = count;
    Move* list = (Move*)(block + 1);
    memcpy(list, scratch, sizeof(Move) * count);
    allocatedMoveLists++;
    return list;
}

void freeMoveList(Move* list) {
    allocatedMoveLists--;
    if (!list) return;
    ListHeader* block = (ListHeader*)list - 1;
    const uint8_t count = (uint8_t)block->count;
    block->nextFree = freeLists[count];
    freeLists[count] = block;
    POOL_POISON(block, sizeof(ListHeader) + sizeof(Move) * count);
}

// Free path nodes are linked through their next field.
static PathNode* freeNodes;

PathNode* newPathNode() {
    PathNode* node = freeNodes;
    if (node) {
        POOL_UNPOISON(node, sizeof(PathNode));
        freeNodes = node->next;
    } else {
        node = (PathNode*)carve(sizeof(PathNode));
        POOL_UNPOISON(node, sizeof(PathNode));
    }
    memset(node, 0, sizeof(PathNode));
    allocatedPathMoves++;
    return node;
}

void freePathChain(PathNode* node) {
    // The chain goes onto the free list as it is, so its first node is
    // handed out first again, just as when the nodes are released one by
    // one from the last to the first.
    if (!node) return;
    PathNode* last = node;
    uint16_t n = 1;
    while (last->next) {
        last = last->next;
        n++;
    }
    last->next = freeNodes;
    freeNodes = node;
    allocatedPathMoves = (uint16_t)(allocatedPathMoves - n);
#if defined(__SANITIZE_ADDRESS__)
    for (PathNode* p = node;;) {
        PathNode* next = p->next;
        POOL_POISON(p, sizeof(PathNode));
        if (p == last) break;
        p = next;
    }
#endif
}
