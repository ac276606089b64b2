// In-process test helpers: a quiet start-up and positions from FEN text.
#pragma once
#include <string>

#include "base/types.h"

// Start-up initialisation with fixed keys (seed 20261222), no random.tab,
// and the empty line of the board reset swallowed. Safe to call often.
void initEngineForTests();
// Resets the board and sets up a FEN position (placement, side, castling,
// en passant; move counters optional) with the engine's FEN reader, without
// the checks a position from outside must pass: tests build positions no
// game reaches (three checkers, the side not to move in check). Ply 0, the record empty. Returns
// false for text it cannot read. Pieces go into the lists in FEN order
// (rank 8 to rank 1, a to h).
bool setFen(const std::string& fen);
// Square from text such as "e4".
Square sq(const char* name);
// Runs fn with standard output redirected to a string, and returns it.
std::string captureStdout(void (*fn)(void*), void* context);
