// Strictly legal move generation in the engine's fixed order.
#pragma once
#include "base/types.h"
#include "position/attacks.h"

// Per-piece generators: append to the caller's scratch array and raise
// count. They read the analysis of analyseChecksAndPins.
void generatePawnTactics(Square square, Move* moves, uint8_t& count);
void generateKingMoves(Square square, Move* moves, uint8_t& count);
void generateCheckerCaptures(const Checker& checker, Move* moves, uint8_t& count);
void generateBlocks(const Checker& checker, Move* moves, uint8_t& count);
// The evasions of a single check, king moves last.
void generateEvasions(Move* moves, uint8_t& count);

// Analyses the position and writes every legal move into scratch (which
// needs MOVE_SCRATCH_SIZE entries); no allocation, no statistics.
uint8_t generateLegalMovesInto(Move* scratch);
// The number of moves generateLegalMovesInto would write, by the same
// generator without storing them (the analysis is left as it leaves it).
uint8_t countLegalMoves();
// All legal moves as a heap list of exactly the count (list untouched and
// nothing allocated when there is none); counts generationCalls and
// generatedMoves.
uint8_t generateLegalMoves(Move*& list);
// Ends the engine when the analysis found an impossible number of checks.
[[noreturn]] void reportImpossibleCheckCount();
