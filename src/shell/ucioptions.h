// The options of the UCI dialogue: every entry of the settings table that
// has a UCI name, the table's size in megabytes for the Hash option.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The options' defaults are the settings as the command line left them;
// the Hash default goes no higher than hashLimitMb.
void uciOptionsBegin(int64_t hashLimitMb);
// The "option" lines of the answer to "uci".
void announceOptions();
// "setoption name <name> [value <value>]", as words; a refusal is sent as
// an info string and changes nothing.
void setOptionCommand(const std::vector<std::string>& words);
// Before a search: the table as the options ask for it. A table that
// cannot be made is refused in an info string, and the one there was stays.
void tableAsChosen();
// "ucinewgame" and the Clear Hash button: the table emptied, or made when
// the options ask for one and none is there yet.
void clearTable();
