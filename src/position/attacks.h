// Check and pin analysis, attack test and legal-move existence tests.
#pragma once
#include "position/types.h"

struct Checker {
    Square square;
    int16_t direction;  // step from the king toward a sliding checker, else 0
};

extern uint8_t checkCount;
extern Checker checkers[2];
extern int16_t pinDir[SQUARE_TABLE_SIZE];

struct RayHit {
    bool found;
    Square square;
    Piece piece;
};

RayHit scanRay(const Square* list, int maxSlots);
bool isSquareAttacked(Square square, uint8_t byColour);
void analyseChecksAndPins();
bool enPassantExposesKing(Square from, Square to);
bool pawnHasLegalMove(Square square);
bool kingHasLegalMove(Square kingSq);
bool pawnCanCaptureChecker();
// Castling of colour c on one wing: the right held, the squares between
// empty, the king's path unattacked (the caller has ruled out check).
bool castlingAllowed(uint8_t c, bool shortSide);

// Board-cell tests that never mistake a border cell for a piece.
inline bool isEnemyCell(Piece v, uint8_t c) { return v != 0 && v < OFF_BOARD && (v & 1) != c; }
inline bool isOwnCell(Piece v, uint8_t c) { return v != 0 && v < OFF_BOARD && (v & 1) == c; }
// A step lies on the line of a pin when there is no pin or it runs along it.
inline bool onPinLine(int16_t pin, int16_t step) { return pin == 0 || pin == step || pin == -step; }
