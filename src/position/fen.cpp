/*
 * Translates a FEN string into the three text lines of a position section and passes them to
 * setUpSection. Only the form of the text is checked here, field by field; whether the pieces make
 * an acceptable position is left to the set-up. The first fault found ends the work with a reason
 * in error.
 */
#include "position/fen.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "base/text.h"
#include "position/position.h"
#include "position/setup.h"

// The lines are assigned only after every field has passed, so a refused FEN leaves them as they
// were.
bool fenToSection(const std::string& fen, std::string lines[3], std::string& error) {
    const std::vector<std::string> f = wordsOf(fen.c_str());
    // Only placement and side to move are required; a missing castling or en-passant field counts
    // as "-".
    if (f.size() < 2 || f.size() > 6) {
        error = "a FEN has 2 to 6 fields";
        return false;
    }
    std::string pieces[2];  // by colour
    // file is the next square to fill, and 9 means the rank is full. In "4P3" it goes 1, 5, 6, 9,
    // with the pawn on the e-file.
    int rank = 8, file = 1;
    for (char ch : f[0]) {
        if (ch == '/') {
            if (file != 9 || rank == 1) {
                error = "rank " + std::to_string(rank) + " is not 8 squares long";
                return false;
            }
            rank--;
            file = 1;
        } else if (ch >= '1' && ch <= '8') {
            file += ch - '0';
            if (file > 9) {
                error = "rank " + std::to_string(rank) + " is longer than 8 squares";
                return false;
            }
        } else if (strchr("pnbrqkPNBRQK", ch)) {
            if (file > 8) {
                error = "rank " + std::to_string(rank) + " is longer than 8 squares";
                return false;
            }
            std::string& list = pieces[isupper((unsigned char)ch) ? WHITE : BLACK];
            if (!list.empty()) list += ' ';
            list += (char)toupper((unsigned char)ch);
            list += (char)('a' + file - 1);
            list += (char)('0' + rank);
            file++;
        } else {
            error = std::string("'") + ch + "' in the placement";
            return false;
        }
    }
    // No '/' follows the last rank, so its length is checked here.
    if (rank != 1 || file != 9) {
        error = "the placement does not have 8 ranks of 8 squares";
        return false;
    }
    std::string third;
    if (f[1] == "w")
        third = "WTM";
    else if (f[1] == "b")
        third = "BTM";
    else {
        error = "side to move '" + f[1] + "'";
        return false;
    }
    // En passant is added before castling, the reverse of the FEN order: "w KQ e3" becomes "WTM e3
    // ws wl".
    if (f.size() > 3 && f[3] != "-") {
        const std::string& ep = f[3];
        if (ep.size() != 2 || ep[0] < 'a' || ep[0] > 'h' || ep[1] < '1' || ep[1] > '8') {
            error = "en-passant square '" + ep + "'";
            return false;
        }
        third += " " + ep;
    }
    if (f.size() > 2 && f[2] != "-") {
        std::string seen;
        for (char ch : f[2]) {
            const char* word = ch == 'K' ? "ws" : ch == 'Q' ? "wl" : ch == 'k' ? "bs" : ch == 'q' ? "bl" : nullptr;
            // A repeated letter is refused like an unknown one, and so is a '-' mixed with
            // letters.
            if (!word || seen.find(ch) != std::string::npos) {
                error = "castling field '" + f[2] + "'";
                return false;
            }
            seen += ch;
            third += std::string(" ") + word;
        }
    }
    for (size_t k = 4; k < f.size(); k++) {
        int64_t n;
        if (!readInteger(f[k], 0, 1 << 30, n)) {
            error = "move counter '" + f[k] + "'";
            return false;
        }
    }
    // A colour without pieces has an empty line; the reader then reports
    // the missing king.
    lines[0] = pieces[WHITE];
    lines[1] = pieces[BLACK];
    lines[2] = third;
    return true;
}

bool setUpFen(const std::string& fen, SetupRules rules, std::string& error) {
    std::string lines[3];
    if (!fenToSection(fen, lines, error)) return false;
    // fenToSection does not touch error on success, so text left from an earlier call would make a
    // refused position look like a malformed FEN.
    error.clear();
    return setUpSection(lines, rules);
}
