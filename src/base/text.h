// Words and numbers of command lines and files, read the same way
// everywhere.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The blanks of a command line; game files know only spaces and tabs.
inline constexpr const char* LINE_BLANKS = " \t\n\v\f\r";

// The words of a line, split at any of the blanks.
std::vector<std::string> wordsOf(const char* line, const char* blanks = LINE_BLANKS);
// The words joined with single spaces.
std::string joinWords(const std::vector<std::string>& words, size_t from = 0, size_t to = SIZE_MAX);
std::string lowerCase(std::string text);

// The decimal number at the start of the text, as the C library reads one:
// optional blanks, an optional sign, digits. Beyond 64 bits it saturates.
// *end is the first character after the digits (the text itself when there
// are none).
int64_t leadingDecimal(const char* text, const char** end);
// A whole decimal number and nothing else: an optional sign, then digits.
bool readDecimal(const char* text, int64_t& value);
// The same within [low, high]; value is left alone otherwise.
bool readInteger(const std::string& text, int64_t low, int64_t high, int64_t& value);
