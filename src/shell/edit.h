// The GUI's two ways of setting up a position: "setboard FEN" (announced),
// and for GUIs without it the edit mode: "edit", then lines of the edit
// session ("#" clears the board, "c" changes the colour of the pieces that
// follow, "Pe2" places a piece of that colour, "xe2" empties a square, "."
// ends the session and sets the position up).
#pragma once

// Starts an edit session on the current board, White's pieces first.
void beginEdit();
// True between "edit" and its ".".
bool editInProgress();
// Ends an open session without setting anything up, as if none had begun.
void dropEdit();
// One line of the session, by its first word. At "." the position is set
// up, keeping the side to move, with castling for every king and rook on
// their home squares and no en-passant square, as a fresh game without
// earlier moves; a position the game-file loader would refuse is refused
// here too, with its reason, and the previous game stays as it was.
void editCommand(const char* word);

// "setboard FEN" (the rest of the line): the position of the FEN, read as
// the UCI mode reads one, with the same checks as a game file's position
// section, as a fresh game without earlier moves. A FEN that is no FEN or
// an impossible position is refused with its reason and "tellusererror
// Illegal position", and the previous game stays as it was.
void setBoard(const char* fen);
