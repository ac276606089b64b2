#include "harness/gamefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "position/attacks.h"
#include "position/position.h"
#include "search/ordering.h"
#include "shell/moveinput.h"

// The original platform separates folders with a backslash; here the
// prefix is written with the local separator.
const char* const gamesFolder = "games/";

static bool placementOverflow;  // a colour would have had a 17th piece

int readGameLine(FILE* file, char* buffer) {
    for (;;) {
        // The whole line is read, whatever its length: a comment is skipped
        // to its end, and a line the buffer cannot hold is refused instead
        // of being read on as a second line.
        size_t n = 0;
        bool any = false, notText = false;
        char first = 0;  // first character other than a blank
        int ch;
        while ((ch = getc(file)) != EOF) {
            any = true;
            if (ch == '\n') break;
            if (first == 0 && ch != ' ') first = (char)ch;
            if (ch == 0 || ch == 127 || (ch < 32 && ch != '\t' && ch != '\r')) notText = true;
            if (n < GAME_LINE_CHARS + 1) buffer[n] = (char)ch;
            n++;
        }
        if (!any) return ferror(file) ? GAME_LINE_UNREADABLE : GAME_LINE_END;
        if (first == '%') continue;
        // Line ends of CR LF files go; the count keeps the characters that
        // did not fit, so a long line with a CR at its end is still long.
        while (n > 0 && n <= GAME_LINE_CHARS + 1 && buffer[n - 1] == '\r') n--;
        if (notText) return GAME_LINE_NOT_TEXT;
        if (n > GAME_LINE_CHARS) return GAME_LINE_TOO_LONG;
        buffer[n] = 0;
        return GAME_LINE_READ;
    }
}

static void reportLineProblem(int r) {
    if (r == GAME_LINE_TOO_LONG)
        printf("ERROR: a line of the file is longer than %d characters\n", GAME_LINE_CHARS);
    else if (r == GAME_LINE_NOT_TEXT)
        printf("ERROR: the file holds bytes that are not text\n");
    else
        printf("ERROR: the file cannot be read\n");
}

// The next line into `line`; false, with the reason printed, at the end of
// the file or when the line cannot be used.
static bool nextLine(FILE* f, char* line) {
    const int r = readGameLine(f, line);
    if (r == GAME_LINE_READ) return true;
    if (r == GAME_LINE_END)
        printf("ERROR: file too small\n");
    else
        reportLineProblem(r);
    return false;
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
            default: printf("ERROR: unknown piece in piece '%s'\n", text); return false;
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
    const int base = c == WHITE ? 0 : BLACK_HOME_OFFSET;
    return board[E1 + base] == (KING | c) && board[(shortSide ? H1 : A1) + base] == (ROOK | c);
}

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

// dropImpossible: an en-passant square or castling right the board cannot
// have is reported and dropped, the position standing (a FEN from a GUI);
// otherwise it refuses the section, as everything else wrong in a game file
// refuses the file.
static bool readPositionSection(FILE* f, char* line, bool dropImpossible) {
    placementOverflow = false;
    bool placed = true;
    for (int colour = 0; colour < 2; colour++) {
        for (const std::string& word : wordsOf(line)) {
            std::string text = (colour == 0 ? "w" : "b") + word;
            placed = parsePlacement(text.c_str()) && placed;
        }
        if (!nextLine(f, line)) return false;
    }
    if (placementOverflow || kingsOf(WHITE) != 1 || kingsOf(BLACK) != 1) {
        printf("ERROR: a position needs exactly one king and at most 16 pieces of each colour\n");
        return false;
    }
    if (!placed) return false;  // each refused placement has been reported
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
    size_t next = 1;
    epSquare[0] = EP_NONE;
    if (next < words.size()) {
        const std::string& w = words[next];
        const char second = w.size() > 1 ? (char)tolower((unsigned char)w[1]) : 0;
        if (second != 's' && second != 'l') {
            next++;
            const int file = tolower((unsigned char)w[0]) - 'a' + 1;
            const int rank = w.size() > 1 ? w[1] - '0' : 0;
            if (file < 1 || file > 8 || rank < 1 || rank > 8 || !plausibleEnPassant(makeSquare(file, rank))) {
                printf("ERROR: impossible en-passant square in '%s'\n", w.c_str());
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
            printf("ERROR: unknown color in '%s'\n", w.c_str());
            return false;
        }
        const char wing = w.size() > 1 ? (char)tolower((unsigned char)w[1]) : 0;
        if (wing != 's' && wing != 'l') {
            printf("ERROR: unknown castling in '%s'\n", w.c_str());
            return false;
        }
        const uint8_t c = colourLetter == 'w' ? WHITE : BLACK;
        if (!plausibleCastling(c, wing == 's')) {
            printf("ERROR: impossible castling in '%s'\n", w.c_str());
            if (!dropImpossible) return false;
            continue;
        }
        castleRights[0] |= c == WHITE ? (wing == 's' ? WS : WL) : (wing == 's' ? BS : BL);
    }
    if (const char* why = impossiblePosition()) {
        printf("ERROR: %s\n", why);
        return false;
    }
    return true;
}

// Plays one word of the moves section; false when it names no legal move
// (the move reader, or this function, has said why).
static bool playMoveWord(const std::string& word) {
    size_t dot = word.find('.');
    std::string move = dot == std::string::npos ? word : word.substr(dot + 1);
    if (dot != std::string::npos && move.empty()) return true;  // a bare move number
    if (move.size() > 7) {
        printf("ERROR: illegal move '%s'\n", move.c_str());
        return false;
    }
    char text[8];
    snprintf(text, sizeof text, "%s", move.c_str());
    const int before = ply;
    playInputMove(text);
    return ply == before + 1;
}

// Opens a game file for reading only when it is a regular file: a folder
// reads as an empty file and a FIFO would block the start until someone
// writes to it.
static FILE* openGameFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        printf("ERROR: cannot open file '%s'\n", path.c_str());
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        printf("ERROR: cannot open file '%s': not a regular file\n", path.c_str());
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "r");
    if (!f) {
        printf("ERROR: cannot open file '%s'\n", path.c_str());
        close(fd);
    }
    return f;
}

bool loadGame(const char* name) {
    char line[GAME_LINE_CHARS + 1];
    FILE* f = nullptr;
    bool loaded = false;
    if (name[0] == 0) {
        printf("ERROR: filename required\n");
    } else if (strlen(name) > MAX_GAME_NAME) {
        printf("ERROR: file name longer than %d characters\n", MAX_GAME_NAME);
    } else {
        f = openGameFile(std::string(gamesFolder) + name);
    }
    if (f) {
        resetPosition();
        clearHistory();
        bool ok = nextLine(f, line);
        if (ok) {
            std::vector<std::string> first = wordsOf(line);
            const std::string w = first.empty() ? "" : first[0];
            if (w.size() > 3 || w.find('.') != std::string::npos) {
                setInitialPosition();
            } else {
                ok = readPositionSection(f, line, false);
                line[0] = 0;  // the moves start on the next line
            }
        }
        // Every move must be played: after a refused one the rest of the
        // game would be read against another position than its own.
        while (ok) {
            for (const std::string& word : wordsOf(line))
                if (!(ok = playMoveWord(word))) break;
            if (!ok) break;
            const int r = readGameLine(f, line);
            if (r == GAME_LINE_END) break;
            if (r != GAME_LINE_READ) {
                reportLineProblem(r);
                ok = false;
            }
        }
        if (ok) {
            printf("Game loaded\n");
            loaded = true;
        }
        fclose(f);
    }
    if (!loaded) {
        printf("Game not loaded\n");
        resetPosition();
        clearHistory();
        setInitialPosition();
    }
    return loaded;
}

bool loadPositionSection(const char* text) {
    const size_t n = strlen(text);
    if (n == 0) return false;
    FILE* f = fmemopen((void*)text, n, "r");
    if (!f) return false;
    char line[256];
    resetPosition();
    const bool ok = readGameLine(f, line) == GAME_LINE_READ && readPositionSection(f, line, true);
    fclose(f);
    return ok;
}
