// A line the search found, as far as it can be played on the board.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "position/movelist.h"

// The moves of the line in coordinate form, up to the first that is not
// legal where it stands, at most maxMoves. firstMoveMade: the line's first
// move is already made on the board. The board, the piece lists (in their
// order) and the generator's counters are left exactly as they were, so a
// search that asks goes on as it would have.
std::vector<std::string> legalLine(const PathNode* line, bool firstMoveMade, size_t maxMoves);
