// Reading a move typed as text: by the console, the GUI and game files.
#pragma once

// Plays the legal move the text names completely (both squares and an
// optional promotion letter, castling by the king's squares when the engine
// is to move, or the engine's own move text when dashIsEngineText), or
// prints why it names none; true when it played one. The text may be
// rewritten in place (it is normalised).
bool playMoveText(char* text, bool dashIsEngineText);
