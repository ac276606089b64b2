// Reading moves typed at the console or sent by the GUI, and undo.
#pragma once

// Plays the legal move the input names completely (both squares, an
// optional promotion letter, or the engine's own move text), or reports it.
// The text may be rewritten in place (it is normalised).
void playInputMove(char* text);
// Takes back the number of moves in text (one when empty or no number).
void undoMoves(const char* text);
