// Quiescence search and the static leaf value.
#pragma once
#include "hash/transposition.h"
#include "position/movelist.h"

int16_t LeafValue(TtProbe probe);
int16_t Quiesce(int16_t alpha, int16_t beta, PathNode** slot, TtProbe probe);

// What a leaf knows before its table lookup: whether the side to move has
// a move, whether it is in check more than twice (which cannot happen and
// is reported after the lookup), and the static value.
struct LeafFacts {
    bool hasMove;
    bool impossible;
    int16_t staticValue;
};
// A quiescence search begun before the node's table lookup, so that the
// memory the node and its children need is asked for at once.
struct QuiescenceStart {
    LeafFacts facts;
    bool generated;  // moves holds the node's moves, and their slots are asked for
    uint8_t count;
};
// The analysis, and the moves when the node will most likely search them
// (its value without the table below beta).
void StartQuiescence(QuiescenceStart& start, Move* moves, int16_t beta);
// Quiesce of a node begun so, at the same position, moves the same list.
int16_t QuiesceStarted(int16_t alpha, int16_t beta, PathNode** slot, TtProbe probe, const QuiescenceStart& start,
                       Move* moves);
// Captures, promotions and evasions of the side to move, after LeafValue's
// analysis of the same position.
uint8_t generateQuiescenceMoves(Move* moves);
