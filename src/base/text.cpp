/*
 * Splits lines into words and reads decimal numbers in three layers. leadingDecimal does the
 * arithmetic, readDecimal demands that the number fill the text, and readInteger adds the range;
 * the latter two write value only on success.
 */
#include "base/text.h"

#include <cctype>
#include <cstring>

std::vector<std::string> wordsOf(const char* line, const char* blanks) {
    std::vector<std::string> words;
    std::string w;
    for (const char* p = line;; p++) {
        // The end of the line closes a word like a blank does; runs of blanks add no empty words.
        if (*p == 0 || strchr(blanks, *p)) {
            if (!w.empty()) words.push_back(w);
            w.clear();
            if (*p == 0) break;
        } else {
            w += *p;
        }
    }
    return words;
}

std::string joinWords(const std::vector<std::string>& words, size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < words.size() && i < to; i++) {
        if (!s.empty()) s += ' ';
        s += words[i];
    }
    return s;
}

std::string lowerCase(std::string text) {
    for (char& ch : text) ch = (char)tolower((unsigned char)ch);
    return text;
}

int64_t leadingDecimal(const char* text, const char** end) {
    const char* p = text;
    while (isspace((unsigned char)*p)) p++;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    if (!isdigit((unsigned char)*p)) {
        *end = text;
        return 0;
    }
    uint64_t magnitude = 0;
    bool saturated = false;
    // Negative numbers reach one further, to 2^63.
    const uint64_t limit = negative ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX;
    for (; isdigit((unsigned char)*p); p++) {
        const uint64_t digit = (uint64_t)(*p - '0');
        // Tested before multiplying, so magnitude never passes limit. After 922337203685477580 a
        // digit 8 saturates a positive number but still fits a negative one. Later digits are
        // skipped so that *end lands behind them.
        if (saturated || magnitude > (limit - digit) / 10) {
            saturated = true;
            continue;
        }
        magnitude = magnitude * 10 + digit;
    }
    *end = p;
    if (saturated) return negative ? INT64_MIN : INT64_MAX;
    return negative ? (int64_t)(0 - magnitude) : (int64_t)magnitude;
}

bool readDecimal(const char* text, int64_t& value) {
    // Refuses the leading blanks that leadingDecimal would skip.
    if (!isdigit((unsigned char)text[0]) && text[0] != '-' && text[0] != '+') return false;
    const char* end = nullptr;
    const int64_t v = leadingDecimal(text, &end);
    if (end == text || *end != 0) return false;
    value = v;
    return true;
}

bool readInteger(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    int64_t v = 0;
    // The length comparison rejects text with a zero byte inside, which would otherwise be read
    // only up to it.
    if (text.size() != strlen(text.c_str()) || !readDecimal(text.c_str(), v) || v < low || v > high) return false;
    value = v;
    return true;
}
