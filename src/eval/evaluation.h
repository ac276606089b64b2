// Piece values and piece-square tables: tables only, built from nothing
// but themselves. The position sums them (position/position.h).
#pragma once
#include "base/types.h"

extern int32_t baseValues[6];
extern int16_t pieceValue[128];
extern int16_t centreTable[SQUARE_TABLE_SIZE];
extern const int16_t (&pawnTable)[SQUARE_TABLE_SIZE];
extern int16_t pieceSquareTable[6][2][SQUARE_TABLE_SIZE];

// pieceValue from baseValues.
void fillPieceValues();
void scaleCentreTable();
// pieceSquareTable from centreTable and pawnTable.
void fillPieceSquareTables();
// The piece's piece-square table half, or null with an error line.
const int16_t* GetEvalTable(Piece piece);
// baseValues raised to the endgame's (pieceValue follows with
// fillPieceValues).
void raiseToEndgameBaseValues();
// baseValues back to the values a game starts with.
void restoreOpeningBaseValues();
