// Move lists and path nodes from the search pools, with live-allocation
// counters.
#pragma once
#include "position/types.h"

struct PathNode {
    char text[8];
    Move move;
    PathNode* next;
};

extern uint16_t allocatedMoveLists;
extern uint16_t allocatedPathMoves;
extern uint32_t generationCalls;
extern uint32_t generatedMoves;

// A list of exactly count moves copied from scratch; count must be > 0.
Move* allocMoveList(const Move* scratch, uint8_t count);
void freeMoveList(Move* list);
// A new node with next = null; text and move are zeroed.
PathNode* newPathNode();
// Frees a chain from its last node to its first; null does nothing.
void freePathChain(PathNode* node);
