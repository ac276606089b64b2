// Piece values, piece-square tables and the positional sums.
#pragma once
#include "base/types.h"

extern int32_t baseValues[6];
extern int16_t pieceValue[128];
extern int16_t centreTable[SQUARE_TABLE_SIZE];
extern const int16_t (&pawnTable)[SQUARE_TABLE_SIZE];
extern int16_t pieceSquareTable[6][2][SQUARE_TABLE_SIZE];

void buildPieceValues();
void scaleCentreTable();
void buildPieceSquareTables();
// Recomputes pstSum of both colours from the piece lists; prints "\n".
void computePstSums();
// The piece's piece-square table half, or null with an error line.
const int16_t* GetEvalTable(Piece piece);
// Endgame piece values (used once, when the endgame switch fires).
void switchToEndgameValues();
