#include "shell/edit.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "position/fen.h"
#include "position/keys.h"
#include "position/position.h"
#include "position/setup.h"
#include "search/ordering.h"

// The pieces of the session in the order they were placed (the board's
// own pieces first, White's list then Black's): the order of the piece
// lists, and so of move generation, follows it.
struct EditSession {
    bool active;
    uint8_t colour;  // of the next piece placed
    int count;
    Square square[64];
    Piece piece[64];
};

static EditSession session;
// Large (the whole game record): kept out of the stack.
static PositionSnapshot beforeEdit;

bool editInProgress() { return session.active; }

void dropEdit() { session = EditSession{}; }

void beginEdit() {
    session.active = true;
    session.colour = WHITE;
    session.count = 0;
    for (int c = WHITE; c >= BLACK; c--)
        for (int i = 0; i < pieceCount[c]; i++) {
            session.square[session.count] = pieceList[c][i].square;
            session.piece[session.count] = pieceList[c][i].piece;
            session.count++;
        }
}

static void emptySquare(Square s) {
    int kept = 0;
    for (int i = 0; i < session.count; i++)
        if (session.square[i] != s) {
            session.square[kept] = session.square[i];
            session.piece[kept] = session.piece[i];
            kept++;
        }
    session.count = kept;
}

static Piece pieceOfLetter(char ch) {
    switch (toupper((unsigned char)ch)) {
        case 'P': return PAWN;
        case 'N': return KNIGHT;
        case 'B': return BISHOP;
        case 'R': return ROOK;
        case 'Q': return QUEEN;
        case 'K': return KING;
        default: return EMPTY;
    }
}

static void setUpEditedPosition() {
    int perColour[2] = {0, 0};
    for (int i = 0; i < session.count; i++) perColour[colourOf(session.piece[i])]++;
    const bool overflow = perColour[WHITE] > 16 || perColour[BLACK] > 16;
    savePosition(beforeEdit);
    const uint8_t side = sideToMove;
    resetPosition();
    clearHistory();
    if (!overflow)
        for (int i = 0; i < session.count; i++) placePiece(session.square[i], session.piece[i]);
    sideToMove = side;
    // A king and a rook at home may castle; the rights enter the key as
    // they do for the initial position.
    for (int c = WHITE; c >= BLACK; c--)
        for (int wing = 0; wing < 2; wing++)
            if (plausibleCastling((uint8_t)c, wing == 0)) {
                castleRights[0] |= c == WHITE ? (wing == 0 ? WS : WL) : (wing == 0 ? BS : BL);
                keyStack[0].word0 ^= castlingHashTable[c][wing].word0;
                keyStack[0].word1 ^= castlingHashTable[c][wing].word1;
            }
    // The same checks as a game file's position section.
    const char* why =
        overflow ? "a position needs exactly one king and at most 16 pieces of each colour" : impossiblePosition();
    if (why) {
        printf("ERROR: %s\n", why);
        restorePosition(beforeEdit);
        printf("tellusererror Illegal position\n");
    }
}

void editCommand(const char* word) {
    const size_t n = strlen(word);
    if (!strcmp(word, ".")) {
        session.active = false;
        setUpEditedPosition();
    } else if (!strcmp(word, "#")) {
        session.count = 0;
    } else if (!strcmp(word, "c")) {
        session.colour ^= 1;
    } else if (n == 3 && word[1] >= 'a' && word[1] <= 'h' && word[2] >= '1' && word[2] <= '8' &&
               (word[0] == 'x' || word[0] == 'X' || pieceOfLetter(word[0]) != EMPTY)) {
        const Square s = makeSquare(word[1] - 'a' + 1, word[2] - '0');
        emptySquare(s);
        if (word[0] != 'x' && word[0] != 'X') {
            session.square[session.count] = s;
            session.piece[session.count] = (Piece)(pieceOfLetter(word[0]) | session.colour);
            session.count++;
        }
    } else {
        printf("Error (not an edit command): %s\n", word);
    }
}

void setBoard(const char* fen) {
    std::string lines[3], error;
    savePosition(beforeEdit);
    bool ok = fenToSection(fen, lines, error);
    if (!ok) {
        printf("ERROR: %s\n", error.c_str());
    } else {
        clearHistory();
        ok = setUpSection(lines, SetupRules::DROP_RIGHTS);
    }
    if (!ok) {
        restorePosition(beforeEdit);
        printf("tellusererror Illegal position\n");
    }
}
