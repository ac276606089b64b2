// Position keys: random key tables kept in random.tab, and their lookup.
#pragma once
#include <string>

#include "base/types.h"

constexpr int KEY_FILE_BYTES = 14800;

extern HashKey pawnHashTable[2][SQUARE_TABLE_SIZE];
extern HashKey knightHashTable[2][SQUARE_TABLE_SIZE];
extern HashKey bishopHashTable[2][SQUARE_TABLE_SIZE];
extern HashKey rookHashTable[2][SQUARE_TABLE_SIZE];
extern HashKey queenHashTable[2][SQUARE_TABLE_SIZE];
extern HashKey kingHashTable[2][SQUARE_TABLE_SIZE];
extern HashKey enPassantHashTable[9];
extern HashKey movedHash;
extern HashKey castlingHashTable[2][2];

// Reads random.tab from the working folder, or generates the keys from
// the clock and writes the file. False, after an error line, when a
// random.tab exists but cannot be used (unreadable, no regular file, not
// exactly KEY_FILE_BYTES bytes): the file is left alone and the caller
// must not go on with other keys. A new file that cannot be written is a
// warning only: the run goes on with keys that are not kept.
bool initKeyTables();
// Fills the key tables exactly as a first start at calendar time t would.
void generateKeyTables(uint32_t seedTime);
// Writes the tables in the file layout, replacing path; false (and why)
// when the file can't be made. The file is written under a temporary name
// and renamed into place, so a failed write leaves neither a short file
// nor the temporary one behind.
bool writeKeyFile(const char* path, std::string* why = nullptr);
// Reads the tables from a regular file of exactly KEY_FILE_BYTES bytes;
// otherwise false (and why) with the tables unchanged.
bool readKeyFile(const char* path, std::string* why = nullptr);
// Prints an error line for every key that is zero or equal to another
// one, in the order the keys are drawn; returns how many there were.
int checkKeyUniqueness();
// The check above and its verdict: false, after a closing error line, when
// any key failed it; the caller must not go on with these keys.
bool keysAreUnique();

// The piece's key table half (by type and colour), or null with an error
// line for a code without a type bit.
const HashKey* GetHashTable(Piece piece);

// The 48-bit linear congruential generator behind the keys.
void seedKeyGenerator(uint32_t seedTime);
double drawUniform();
uint32_t drawKeyWord();
