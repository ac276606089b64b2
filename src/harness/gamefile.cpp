#include "harness/gamefile.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "position/attacks.h"
#include "position/position.h"
#include "shell/moveinput.h"

// The original platform separates folders with a backslash; here the
// prefix is written with the local separator.
const char* const gamesFolder = "games/";

static bool placementOverflow;  // a colour would have had a 17th piece

int readGameLine(FILE* file, char* buffer) {
    for (;;) {
        if (!fgets(buffer, 256, file)) return 1;
        const char* p = buffer;
        while (*p == ' ') p++;
        if (*p == '%') continue;
        size_t n = strlen(buffer);
        while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r')) buffer[--n] = 0;
        return 0;
    }
}

static std::vector<std::string> wordsOf(const char* line) {
    std::vector<std::string> words;
    std::string w;
    for (const char* p = line;; p++) {
        if (*p == 0 || *p == ' ' || *p == '\t') {
            if (!w.empty()) words.push_back(w);
            w.clear();
            if (*p == 0) break;
        } else {
            w += *p;
        }
    }
    return words;
}

bool parsePlacement(const char* text) {
    const char colourLetter = (char)tolower((unsigned char)text[0]);
    if (colourLetter != 'w' && colourLetter != 'b') {
        printf("ERROR: Unknown color in piece '%s'\n", text);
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
            default:
                printf("ERROR: unknown piece in piece '%s'\n", text);
                return false;
        }
        sq = text + 2;
    }
    const int file = sq[0] ? tolower((unsigned char)sq[0]) - 'a' + 1 : 0;
    const int rank = sq[0] && sq[1] ? sq[1] - '0' : 0;
    if (file < 1 || file > 8 || rank < 1 || rank > 8 || board[makeSquare(file, rank)] != EMPTY) {
        printf("ERROR: wrong square in piece '%s'\n", text);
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
    const Square pawnAt = c == WHITE ? s - 16 : s + 16, from = c == WHITE ? s + 16 : s - 16;
    return board[pawnAt] == (PAWN | (c ^ 1)) && board[from] == EMPTY;
}

// Castling needs the king and that rook on their home squares.
bool plausibleCastling(uint8_t c, bool shortSide) {
    const int base = c == WHITE ? 0 : 112;
    return board[37 + base] == (KING | c) && board[(shortSide ? 40 : 33) + base] == (ROOK | c);
}

static bool readPositionSection(FILE* f, char* line) {
    placementOverflow = false;
    for (int colour = 0; colour < 2; colour++) {
        for (const std::string& word : wordsOf(line)) {
            std::string text = (colour == 0 ? "w" : "b") + word;
            parsePlacement(text.c_str());
        }
        if (readGameLine(f, line)) {
            printf("ERROR: file too small\n");
            return false;
        }
    }
    if (placementOverflow || kingsOf(WHITE) != 1 || kingsOf(BLACK) != 1) {
        printf("ERROR: a position needs exactly one king and at most 16 pieces of each colour\n");
        return false;
    }
    std::vector<std::string> words = wordsOf(line);
    const std::string side = words.empty() ? "" : words[0];
    if (side == "WTM")
        sideToMove = WHITE;
    else if (side == "BTM")
        sideToMove = BLACK;
    else {
        printf("ERROR: unknown color in '%s'\n", side.c_str());
        return false;
    }
    // The side to move could take the king of the other: the search would,
    // and the side without a king would then move from an empty list.
    if (isSquareAttacked(kingSquare[sideToMove ^ 1], sideToMove)) {
        printf("ERROR: the side not to move is in check\n");
        return false;
    }
    size_t next = 1;
    epSquare[0] = EP_NONE;
    if (next < words.size()) {
        const std::string& w = words[next];
        const char second = w.size() > 1 ? (char)tolower((unsigned char)w[1]) : 0;
        if (second != 's' && second != 'l') {
            next++;
            const int file = tolower((unsigned char)w[0]) - 'a' + 1;
            const int rank = w.size() > 1 ? w[1] - '0' : 0;
            if (file >= 1 && file <= 8 && rank >= 1 && rank <= 8 && plausibleEnPassant(makeSquare(file, rank)))
                epSquare[0] = makeSquare(file, rank);
            else
                printf("ERROR: impossible en-passant square in '%s'\n", w.c_str());
        }
    }
    for (; next < words.size(); next++) {
        const std::string& w = words[next];
        const char colourLetter = (char)tolower((unsigned char)w[0]);
        if (colourLetter != 'w' && colourLetter != 'b') {
            printf("ERROR: unknown color in '%s'\n", w.c_str());
            return false;
        }
        const char wing = w.size() > 1 ? (char)tolower((unsigned char)w[1]) : 0;
        if (wing != 's' && wing != 'l') {
            printf("ERROR: unknown castling in '%s'\n", w.c_str());
            return false;
        }
        const uint8_t c = colourLetter == 'w' ? WHITE : BLACK;
        const uint8_t right = c == WHITE ? (wing == 's' ? WS : WL) : (wing == 's' ? BS : BL);
        if (plausibleCastling(c, wing == 's'))
            castleRights[0] |= right;
        else
            printf("ERROR: impossible castling in '%s'\n", w.c_str());
    }
    return true;
}

static void playMoveWord(const std::string& word) {
    size_t dot = word.find('.');
    std::string move = dot == std::string::npos ? word : word.substr(dot + 1);
    if (dot != std::string::npos && move.empty()) return;  // a bare move number
    if (move.size() > 7) {
        printf("ERROR: illegal move '%s'\n", move.c_str());
        return;
    }
    char text[8];
    snprintf(text, sizeof text, "%s", move.c_str());
    playInputMove(text);
}

void loadGame(const char* name) {
    char line[256];
    FILE* f = nullptr;
    bool loaded = false;
    if (name[0] == 0) {
        printf("ERROR: filename required\n");
    } else if (strlen(name) > MAX_GAME_NAME) {
        printf("ERROR: file name longer than %d characters\n", MAX_GAME_NAME);
    } else {
        const std::string path = std::string(gamesFolder) + name;
        f = fopen(path.c_str(), "r");
        if (!f) printf("ERROR: cannot open file '%s'\n", path.c_str());
    }
    if (f) {
        resetPosition();
        bool ok = true;
        if (readGameLine(f, line)) {
            printf("ERROR: file too small\n");
            ok = false;
        } else {
            std::vector<std::string> first = wordsOf(line);
            const std::string w = first.empty() ? "" : first[0];
            if (w.size() > 3 || w.find('.') != std::string::npos) {
                setInitialPosition();
            } else {
                if (!readPositionSection(f, line))
                    ok = false;
                else if (readGameLine(f, line))
                    line[0] = 0;  // a position section with no moves after it
            }
        }
        if (ok) {
            for (;;) {
                for (const std::string& word : wordsOf(line)) playMoveWord(word);
                if (readGameLine(f, line)) break;
            }
            printf("Game loaded\n");
            loaded = true;
        }
        fclose(f);
    }
    if (!loaded) {
        printf("Game not loaded\n");
        resetPosition();
        setInitialPosition();
    }
}

bool loadPositionSection(const char* text) {
    const size_t n = strlen(text);
    if (n == 0) return false;
    FILE* f = fmemopen((void*)text, n, "r");
    if (!f) return false;
    char line[256];
    resetPosition();
    const bool ok = !readGameLine(f, line) && readPositionSection(f, line);
    fclose(f);
    return ok;
}
