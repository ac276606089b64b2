/*
 * Builds the global position from three lines of text: White's pieces, Black's pieces, and a state
 * line with the side to move, an optional en-passant square and castling rights. setUpSection
 * empties the position, places both colours word by word through parsePlacement, then lets
 * finishPosition read the state line and judge the whole. The state line comes last because its
 * squares and rights are checked against the pieces on the board. A refusal leaves the position
 * half built, so a caller that wants the old one back must save it first.
 */
#include "position/setup.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/say.h"
#include "base/text.h"
#include "position/attacks.h"
#include "position/position.h"

static bool placementOverflow;  // a colour would have had a 17th piece

// Call before the first piece of each set-up. resetPosition does not clear the flag, and a
// leftover one would make finishPosition refuse a good position.
void beginPlacement() { placementOverflow = false; }

// Reads a colour letter, an optional piece letter and a square. Exactly three characters mean a
// pawn, so "bb4" is a black pawn on b4, while "bbc4" is a black bishop on c4.
bool parsePlacement(const char* text) {
    const char colourLetter = (char)tolower((unsigned char)text[0]);
    if (colourLetter != 'w' && colourLetter != 'b') {
        say("ERROR: Unknown color in piece '%s'", text);
        return false;
    }
    const uint8_t c = colourLetter == 'w' ? WHITE : BLACK;
    Piece type;
    const char* sq;
    if (strlen(text) == 3) {
        type = PAWN;
        sq = text + 1;
    } else {
        switch (text[1] ? tolower((unsigned char)text[1]) : 0) {
            case 'k': type = KING; break;
            case 'q': type = QUEEN; break;
            case 'r': type = ROOK; break;
            case 'b': type = BISHOP; break;
            case 'n': type = KNIGHT; break;
            case 'p': type = PAWN; break;
            default: say("ERROR: unknown piece in piece '%s'", text); return false;
        }
        sq = text + 2;
    }
    // A text cut short, such as "wk", gives file or rank 0 and is refused below, without reading
    // past its terminator.
    const int file = sq[0] ? tolower((unsigned char)sq[0]) - 'a' + 1 : 0;
    const int rank = sq[0] && sq[1] ? sq[1] - '0' : 0;
    // The range tests come first so that the board is only looked up for a real square.
    if (file < 1 || file > 8 || rank < 1 || rank > 8 || board[makeSquare(file, rank)] != EMPTY) {
        say("ERROR: wrong square in piece '%s'", text);
        return false;
    }
    if (pieceCount[c] >= 16) placementOverflow = true;
    return placePiece(makeSquare(file, rank), (Piece)(type | c));
}

static int kingsOf(uint8_t c) {
    int kings = 0;
    for (int i = 0; i < pieceCount[c]; i++) kings += (pieceList[c][i].piece & KING) != 0;
    return kings;
}

// An en-passant square is only taken when a pawn of the side not to move
// has just passed over it; anything else would let a capture remove a
// piece that is not there.
bool plausibleEnPassant(Square s) {
    const uint8_t c = sideToMove;
    if (rankOf(s) != (c == WHITE ? 6 : 3) || board[s] != EMPTY) return false;
    // One rank is 16 cells. With White to move and s = e6, the black pawn must stand on e5 and e7,
    // which it has just left, must be empty.
    const Square pawnAt = c == WHITE ? s - 16 : s + 16, from = c == WHITE ? s + 16 : s - 16;
    return board[pawnAt] == (PAWN | (c ^ 1)) && board[from] == EMPTY;
}

// Castling needs the king and that rook on their home squares.
bool plausibleCastling(uint8_t c, bool shortSide) {
    const int base = c == WHITE ? 0 : BLACK_HOME_OFFSET;
    return board[E1 + base] == (KING | c) && board[(shortSide ? H1 : A1) + base] == (ROOK | c);
}

// Returns null for an acceptable position, else the reason, which may lie in a static buffer that
// the next call overwrites. The king count is tested first because the check tests further down
// need a king square for both sides. The side to move must already be set.
const char* impossiblePosition() {
    static char why[96];
    for (uint8_t c = BLACK; c <= WHITE; c++) {
        if (kingsOf(c) != 1) return "a position needs exactly one king and at most 16 pieces of each colour";
        // Pieces beyond the first queen, two rooks, two bishops and two
        // knights came from pawns: a side has at most eight of either
        // together. (The move lists are sized for what games reach.)
        int pawns = 0, counts[KING + 1] = {};
        for (int i = 0; i < pieceCount[c]; i++) {
            const PieceEntry e = pieceList[c][i];
            const Piece type = e.piece & TYPE_MASK;
            if (type == PAWN) {
                pawns++;
                if (rankOf(e.square) == 1 || rankOf(e.square) == 8) {
                    snprintf(why, sizeof why, "a pawn on %c%d: pawns never stand on the first or eighth rank",
                             'a' + fileOf(e.square) - 1, rankOf(e.square));
                    return why;
                }
            }
            counts[type]++;
        }
        // Two queens and three rooks make 1 + 1 = 2 promoted pieces, which leaves room for at most
        // six pawns.
        int promoted = 0;
        if (counts[QUEEN] > 1) promoted += counts[QUEEN] - 1;
        for (Piece t : {ROOK, BISHOP, KNIGHT})
            if (counts[t] > 2) promoted += counts[t] - 2;
        if (pawns + promoted > 8) {
            snprintf(why, sizeof why, "%s has %d pawns and %d promoted pieces: more than its eight pawns",
                     c == WHITE ? "WTM" : "BTM", pawns, promoted);
            return why;
        }
    }
    // The side to move could take the king of the other: the search would,
    // and the side without a king would then move from an empty list.
    if (isSquareAttacked(kingSquare[sideToMove ^ 1], sideToMove)) return "the side not to move is in check";
    // No move gives three checks at once; the generator knows one or two.
    analyseChecksAndPins();
    if (checkCount > 2) {
        snprintf(why, sizeof why, "the side to move is in check by %d pieces", checkCount);
        return why;
    }
    const Square ep = epSquare[ply];
    if (ep != EP_NONE && !plausibleEnPassant(ep)) return "impossible en-passant square";
    for (uint8_t c = BLACK; c <= WHITE; c++)
        for (bool shortSide : {true, false}) {
            const uint8_t right = c == WHITE ? (shortSide ? WS : WL) : (shortSide ? BS : BL);
            if ((castleRights[ply] & right) && !plausibleCastling(c, shortSide)) return "impossible castling right";
        }
    return nullptr;
}

bool placeColourLine(const char* line, uint8_t colour) {
    bool placed = true;
    for (const std::string& word : wordsOf(line, " \t")) {
        std::string text = (colour == WHITE ? "w" : "b") + word;
        // The call stands before the && so that every word is tried and each bad one reported,
        // even after a failure.
        placed = parsePlacement(text.c_str()) && placed;
    }
    return placed;
}

// Expects a position fresh from resetPosition, since it writes the entries of ply 0 and adds to
// castling rights that start empty. The overflow and king tests apply under every rule set. Only
// an impossible en-passant square or castling right can be dropped with a message; an unknown
// side, colour or wing letter is always refused.
bool finishPosition(bool placed, const char* line, SetupRules rules) {
    const bool dropImpossible = rules != SetupRules::REFUSE;
    if (placementOverflow || kingsOf(WHITE) != 1 || kingsOf(BLACK) != 1) {
        say("ERROR: a position needs exactly one king and at most 16 pieces of each colour");
        return false;
    }
    if (!placed) return false;  // each refused placement has been reported
    std::vector<std::string> words = wordsOf(line, " \t");
    const std::string side = words.empty() ? "" : words[0];
    // Set the side before the en-passant word is read: plausibleEnPassant depends on it.
    if (side == "WTM")
        sideToMove = WHITE;
    else if (side == "BTM")
        sideToMove = BLACK;
    else {
        say("ERROR: unknown color in '%s'", side.c_str());
        return false;
    }
    size_t next = 1;
    epSquare[0] = EP_NONE;
    if (next < words.size()) {
        const std::string& w = words[next];
        const char second = w.size() > 1 ? (char)tolower((unsigned char)w[1]) : 0;
        // The second character tells the two kinds of word apart: "ws" is a castling right and
        // stays for the loop below, "d6" is taken as the en-passant square.
        if (second != 's' && second != 'l') {
            next++;
            const int file = tolower((unsigned char)w[0]) - 'a' + 1;
            const int rank = w.size() > 1 ? w[1] - '0' : 0;
            if (file < 1 || file > 8 || rank < 1 || rank > 8 || !plausibleEnPassant(makeSquare(file, rank))) {
                say("ERROR: impossible en-passant square in '%s'", w.c_str());
                if (!dropImpossible) return false;
            } else {
                epSquare[0] = makeSquare(file, rank);
            }
        }
    }
    for (; next < words.size(); next++) {
        const std::string& w = words[next];
        const char colourLetter = (char)tolower((unsigned char)w[0]);
        if (colourLetter != 'w' && colourLetter != 'b') {
            say("ERROR: unknown color in '%s'", w.c_str());
            return false;
        }
        const char wing = w.size() > 1 ? (char)tolower((unsigned char)w[1]) : 0;
        if (wing != 's' && wing != 'l') {
            say("ERROR: unknown castling in '%s'", w.c_str());
            return false;
        }
        const uint8_t c = colourLetter == 'w' ? WHITE : BLACK;
        if (!plausibleCastling(c, wing == 's')) {
            say("ERROR: impossible castling in '%s'", w.c_str());
            if (!dropImpossible) return false;
            continue;
        }
        castleRights[0] |= c == WHITE ? (wing == 's' ? WS : WL) : (wing == 's' ? BS : BL);
    }
    // BOARD_ONLY skips the tests of pawns, promotions and checks, so a pawn on the first rank
    // passes.
    if (const char* why = rules == SetupRules::BOARD_ONLY ? nullptr : impossiblePosition()) {
        say("ERROR: %s", why);
        return false;
    }
    return true;
}

bool setUpSection(const std::string lines[3], SetupRules rules) {
    resetPosition();
    beginPlacement();
    bool placed = placeColourLine(lines[0].c_str(), WHITE);
    placed = placeColourLine(lines[1].c_str(), BLACK) && placed;
    return finishPosition(placed, lines[2].c_str(), rules);
}
