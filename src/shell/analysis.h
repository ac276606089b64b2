// Analysis mode of the engine protocol: after "analyze" the engine searches
// the position on the board without end and without moving, shows its
// thinking, and starts again on every change ("exit" ends the mode). The
// protocol loop reads the commands between two searches; a line that
// arrives during a search ends it, except "." (answered with a stat01
// line at once) and blank lines.
#pragma once

// True between "analyze" and "exit".
bool analysisActive();
// "analyze": the mode begins; the engine plays no move while it lasts.
void beginAnalysis();
// The analysis mode's own commands: "exit" ends the mode, "." asks for a
// stat01 line. True when the word was one of them.
bool analysisCommand(const char* word);
// Around the search of one analysis turn: no clock, thinking shown, a line
// from the client (other than "." and blank lines) stops the search. The
// search record's budget and hooks are put back after it.
void startAnalysisSearch();
void finishAnalysisSearch();
