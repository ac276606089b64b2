// The engine's start-up output, piece by piece, as transcript tests expect
// it with the default settings. One place to change when the banner or a
// report changes.
#pragma once

#include <string>

namespace startup_text {

inline const std::string BANNER =
    "\n"
    "Vornesk chess engine v1.1wb QZ\n"
    "------------------------------\n"
    "\n"
    "Search and transposition-table research engine, the Vornesk developers, 22 December 2026\n"
    "WinBoard/xboard protocol support, 22 December 2026\n";
inline const std::string READING = "\nReading random values from 'random.tab'\n";
inline const std::string RESET_LINE = "\n";  // every board reset prints an empty line
inline const std::string DEFAULTS =
    "Choosing default transpo 1\n"
    "Choosing default ref 1\n"
    "Choosing default nrTtBits 149\n"
    "Choosing default twoLevelTable 1\n"
    "Choosing default ttValue 1\n"
    "Choosing default ttMove 1\n"
    "Choosing default timeStamp 1\n"
    "Choosing default useFlag 1\n";
inline const std::string SETTINGS =
    "\n"
    "Settings\n"
    "--------\n"
    "Refutation table   : True\n"
    "Transposition table: True\n"
    "\n"
    "Clearing entries with age 361 ply\n"
    "Keepmethod   : New\n"
    "TwoLevelTable: True\n"
    "UseTtValue   : True\n"
    "UseTtMove    : True\n"
    "useFlag      : True\n"
    "timeStamp    : True\n";
inline const std::string TABLE = "Initializing transposition table (2097152 entries * 20) --> 41943040 bytes\n";
inline const std::string HELP_AND_PROMPT =
    "\n--------\n"
    "\nThis version of Vornesk is Winboard only!.\n"
    "\nIt must be loaded into a Winboard compatible\n"
    "\nchess gui interface.\n\n"
    "Type 'quit' or 'exit' to terminate\n\n"
    "\n> ";
inline const std::string EXIT_LINES = "Allocated move lists: 0\nAllocated path moves: 0\n";

}  // namespace startup_text
