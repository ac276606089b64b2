// Quiescence search and the static leaf value.
#pragma once
#include "hash/transposition.h"
#include "position/movelist.h"

int16_t LeafValue(TtProbe probe);
int16_t Quiesce(int16_t alpha, int16_t beta, PathNode** slot, TtProbe probe);
// Captures, promotions and evasions of the side to move, after LeafValue's
// analysis of the same position.
uint8_t generateQuiescenceMoves(Move* moves);
