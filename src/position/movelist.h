// Move lists and path nodes from the search pools, with live-allocation
// counters.
#pragma once
#include "base/types.h"

struct PathNode {
    char text[8];  // read it through pathText (search/ordering.h)
    Move move;
    PathNode* next;
    // Most records of a line are dropped unread, so the search writes a
    // record's text only when it is first read; until then it keeps what
    // the text depends on (textState != 0).
    Piece mover;     // the moving piece when the record was made
    uint8_t side;    // the side to move then
    uint8_t engine;  // the engine's colour then
    uint8_t textState;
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
