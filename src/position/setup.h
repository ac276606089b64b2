// Setting up a position piece by piece, and the one set of rules every
// position set up that way must pass (game files, FENs, the board editor).
#pragma once
#include <cstdint>
#include <string>

#include "base/types.h"

// Places one piece from "wKe1", "we2", "bPe7"; false when refused (said).
bool parsePlacement(const char* text);
// Whether an en-passant square fits the board: the side to move's target
// square on the sixth rank (third for Black) with the enemy pawn that just
// passed it. Whether castling on one wing fits: king and rook at home.
bool plausibleEnPassant(Square s);
bool plausibleCastling(uint8_t c, bool shortSide);

// The check a position set up piece by piece must pass before anything is
// played or searched from it: one king a side, no pawn on the first or
// eighth rank, no more promoted pieces than missing pawns, the side not to
// move not in check, at most two checkers on the side to move, and the
// en-passant square and castling rights of the current ply fitting the
// board. nullptr when the position passes, else the reason as a text to
// follow "ERROR: ".
const char* impossiblePosition();

// How a set-up treats what no game reaches.
enum class SetupRules : uint8_t {
    REFUSE,       // game files: an impossible right or square refuses the position, as does any check above
    DROP_RIGHTS,  // FENs: an en-passant square or castling right the board cannot have is said and dropped
    BOARD_ONLY,   // as DROP_RIGHTS, without the checks above: positions made to test the generator
};

// The three lines of a position section, in steps, on a board just reset:
// the placement starts; each colour's line of pieces ("Ke1 Qd1 e2") is
// placed (false when a piece is refused; the others are still placed);
// then the pieces are counted, the third line (side, en-passant square,
// castling rights) read and the whole position checked as the rules say.
// Every refusal is said.
void beginPlacement();
bool placeColourLine(const char* line, uint8_t colour);
bool finishPosition(bool placed, const char* thirdLine, SetupRules rules);
// All three steps on the lines of a section (white's pieces, black's, the
// third line), the board reset first.
bool setUpSection(const std::string lines[3], SetupRules rules);
