// The alpha-beta node search below the root.
#pragma once
#include "position/movelist.h"

int16_t SearchNode(int8_t depth, int16_t alpha, int16_t beta, PathNode** line);
