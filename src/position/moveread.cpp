#include "position/moveread.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movelist.h"
#include "position/movetext.h"
#include "position/position.h"

// The promotion piece type a trailing letter names, or 0.
static Piece promotionLetter(char ch) {
    switch (tolower((unsigned char)ch)) {
        case 'q': return QUEEN;
        case 'n': return KNIGHT;
        case 'r': return ROOK;
        case 'b': return BISHOP;
        default: return 0;
    }
}

// "e1g1" and its siblings are castling only when a king stands on the
// from-square; a rook or queen making the same step is an ordinary move.
static bool kingOnFromSquare(const char* text) {
    const int file = text[0] - 'a' + 1, rank = text[1] - '0';
    if (file < 1 || file > 8 || rank < 1 || rank > 8) return false;
    return (board[makeSquare(file, rank)] & KING) != 0;
}

// The move text without its blanks is exactly the input: "0-0" is short
// castling only, "e2-" no move at all.
static bool sameMoveText(const char* moveText, const char* text) {
    while (*moveText == ' ') moveText++;
    const size_t n = strlen(text);
    if (strncmp(moveText, text, n) != 0) return false;
    for (const char* p = moveText + n; *p; p++)
        if (*p != ' ') return false;
    return true;
}

bool playMoveText(char* text, bool dashIsEngineText) {
    Piece wanted = 0;  // promotion piece named by the input, if any
    const size_t len = strlen(text);
    // A coordinate move names both squares and at most a promotion letter;
    // a shorter or longer text is no move, whatever it begins with.
    bool complete = true;
    if (dashIsEngineText && strchr(text, '-')) {
        // Already in the engine's form; "e7-e8n" names its promotion.
        if (len == 6 && text[2] == '-' && (wanted = promotionLetter(text[5])) != 0) text[5] = 0;
    } else if (engineColor == sideToMove && kingOnFromSquare(text) &&
               (!strcmp(text, "e8g8") || !strcmp(text, "e1g1"))) {
        strcpy(text, "0-0");
    } else if (engineColor == sideToMove && kingOnFromSquare(text) &&
               (!strcmp(text, "e8c8") || !strcmp(text, "e1c1"))) {
        strcpy(text, "0-0-0");
    } else {
        // Characters past the end of a short text count as its terminator.
        char c[4];
        for (int i = 0; i < 4; i++) c[i] = (size_t)i < len ? text[i] : 0;
        if (len >= 5) wanted = promotionLetter(text[4]);
        complete = len == 4 || (len == 5 && wanted != 0);
        text[0] = c[0];
        text[1] = c[1];
        text[2] = '-';
        text[3] = c[2];
        text[4] = c[3];
        text[5] = 0;
    }
    if (!roomForMove()) {
        // The per-ply stacks are full: no move at all can be made now.
        printf("ERROR: game too long, move '%s' refused\n", text);
        return false;
    }
    if (!complete) {
        printf("ERROR: illegal move '%s'\n", text);
        return false;
    }
    Move* list = nullptr;
    const uint8_t count = generateLegalMoves(list);
    bool played = false;
    for (int i = 0; i < count && !played; i++) {
        const Move& m = list[i];
        if (wanted && (!(m.kind & MOVE_PROMOTION) || (m.promotion & TYPE_MASK) != wanted)) continue;
        char moveTextBuf[8];
        formatMove(m, moveTextBuf);
        if (!sameMoveText(moveTextBuf, text)) continue;
        played = true;
        makeMove(m);
    }
    if (count) freeMoveList(list);
    if (!played) printf("ERROR: illegal move '%s'\n", text);
    return played;
}
