#include "shell/moveinput.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movelist.h"
#include "position/movetext.h"
#include "position/position.h"
#include "shell/protocol.h"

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

void playInputMove(char* text) {
    if (text[0] == 0) {
        if (newGameFlag)
            newGameFlag = 0;
        else
            printf("ERROR: move required\n");
        return;
    }
    Piece wanted = 0;  // promotion piece named by the input, if any
    const size_t len = strlen(text);
    // A coordinate move names both squares and at most a promotion letter;
    // a shorter or longer text is no move, whatever it begins with.
    bool complete = true;
    if (forceMode == 0 && strchr(text, '-')) {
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
        return;
    }
    if (!complete) {
        printf("ERROR: illegal move '%s'\n", text);
        return;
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
}

// The count of an undo: 1 without a number, the leading number otherwise
// (however large: more than the game has takes it all back); -1 for a
// negative count, which cannot be honoured.
static int undoCount(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') p++;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    if (!isdigit((unsigned char)*p)) return 1;
    while (*p == '0') p++;
    int64_t n = 0;
    for (; isdigit((unsigned char)*p) && n <= (int64_t)ply; p++) n = n * 10 + (*p - '0');
    if (negative) return n == 0 ? 0 : -1;
    return n > (int64_t)ply ? (int)ply : (int)n;
}

void undoMoves(const char* text) {
    if (ply == 0) {
        printf("ERROR: no moves to take back\n");
        return;
    }
    const int n = undoCount(text);
    if (n < 0) {
        printf("ERROR: cannot take back '%s' moves\n", text);
        return;
    }
    if (n == 0) return;
    for (int i = 0; i < n; i++) {
        const int p = ply, k = p - 1;
        const bool startedWithWhite = (sideToMove == WHITE) == (p % 2 == 0);
        const int number = startedWithWhite ? k / 2 + 1 : (k + 1) / 2 + 1;
        printf("Undoing move %d.", number);
        if (sideToMove == WHITE) printf("..");
        printf("%s\n", recordText(k));
        unmakeMove();
    }
}
