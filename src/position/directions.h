// Precomputed per-square target and ray tables; zero-terminated lists.
#pragma once
#include "position/types.h"

extern const int16_t knightOffsets[8];
extern const int16_t diagonalOffsets[4];
extern const int16_t orthogonalOffsets[4];
extern const int16_t pawnCaptureOffsets[2][2];

extern Square knightTargets[SQUARE_TABLE_SIZE][8];
extern Square diagonalRays[SQUARE_TABLE_SIZE][4][13];
extern Square orthogonalRays[SQUARE_TABLE_SIZE][4][14];
extern Square pawnCaptureTargets[2][SQUARE_TABLE_SIZE][2];
extern Square pawnPushTargets[2][SQUARE_TABLE_SIZE][2];

// Must run while the board is empty (right after resetPosition).
void buildDirectionTables();
