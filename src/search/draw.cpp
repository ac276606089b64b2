/*
 * One equal key since the last irreversible ply is enough for a draw.
 */
#include "search/draw.h"

#include "position/position.h"

bool IsDraw() {
    const int last = lastIrreversible[ply];
    if (ply - last >= 100) return true;
    const HashKey& now = keyStack[ply];
    // Steps of two keep the same side to move.
    for (int i = ply - 2; i >= last; i -= 2)
        if (keyStack[i].word0 == now.word0 && keyStack[i].word1 == now.word1) return true;
    return false;
}
