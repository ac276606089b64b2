#include "position/movelist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/fatal.h"

uint16_t allocatedMoveLists;
uint16_t allocatedPathMoves;
uint32_t generationCalls;
uint32_t generatedMoves;

static void allocationFailed() {
    printf("ERROR: malloc van ptr mislukt\n");
    fatalExit();
}

Move* allocMoveList(const Move* scratch, uint8_t count) {
    Move* list = (Move*)malloc(sizeof(Move) * count);
    if (!list) allocationFailed();
    memcpy(list, scratch, sizeof(Move) * count);
    allocatedMoveLists++;
    return list;
}

void freeMoveList(Move* list) {
    free(list);
    allocatedMoveLists--;
}

PathNode* newPathNode() {
    PathNode* node = (PathNode*)calloc(1, sizeof(PathNode));
    if (!node) allocationFailed();
    node->next = nullptr;
    allocatedPathMoves++;
    return node;
}

void freePathChain(PathNode* node) {
    // Iterative, but in the same order as the recursive definition: the
    // last node of the chain is released first.
    if (!node) return;
    PathNode* stack[64];
    int n = 0;
    while (node) {
        if (n == 64) {
            // Very long chains: release the tail recursively first.
            freePathChain(node);
            break;
        }
        stack[n++] = node;
        node = node->next;
    }
    while (n > 0) {
        free(stack[--n]);
        allocatedPathMoves--;
    }
}
