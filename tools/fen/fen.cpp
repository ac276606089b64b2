#include "fen.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "harness/gamefile.h"
#include "position/attacks.h"
#include "position/position.h"
#include "search/ordering.h"

bool setUpFen(const std::string& fen) {
    resetPosition();
    clearHistory();
    size_t i = 0;
    int rank = 8, file = 1;
    for (; i < fen.size() && fen[i] != ' '; i++) {
        const char ch = fen[i];
        if (ch == '/') {
            rank--;
            file = 1;
        } else if (isdigit((unsigned char)ch)) {
            file += ch - '0';
        } else {
            const char* letters = "pnbrqk";
            const Piece types[6] = {PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING};
            const char* at = strchr(letters, tolower((unsigned char)ch));
            if (!at || file > 8 || rank < 1) return false;
            const Piece p = (Piece)(types[at - letters] | (isupper((unsigned char)ch) ? WHITE : BLACK));
            if (!placePiece(makeSquare(file, rank), p)) return false;
            file++;
        }
    }
    // Without one king each the check analysis has no king to look from.
    for (uint8_t c = 0; c < 2; c++) {
        int kings = 0;
        for (int k = 0; k < pieceCount[c]; k++) kings += (pieceList[c][k].piece & KING) != 0;
        if (kings != 1) return false;
    }
    char side = 'w', castling[16] = "-", ep[16] = "-";
    sscanf(fen.c_str() + i, " %c %15s %15s", &side, castling, ep);
    sideToMove = side == 'b' ? BLACK : WHITE;
    // A right whose king or rook is not at home, or an en-passant square no
    // pawn has just passed, is dropped: making such a castling or capture
    // would move or remove a piece that is not there.
    castleRights[0] = 0;
    for (const char* c = castling; *c; c++) {
        if (*c == 'K' && plausibleCastling(WHITE, true)) castleRights[0] |= WS;
        if (*c == 'Q' && plausibleCastling(WHITE, false)) castleRights[0] |= WL;
        if (*c == 'k' && plausibleCastling(BLACK, true)) castleRights[0] |= BS;
        if (*c == 'q' && plausibleCastling(BLACK, false)) castleRights[0] |= BL;
    }
    epSquare[0] = EP_NONE;
    if (strlen(ep) == 2 && ep[0] >= 'a' && ep[0] <= 'h' && ep[1] >= '1' && ep[1] <= '8') {
        const Square s = makeSquare(ep[0] - 'a' + 1, ep[1] - '0');
        if (plausibleEnPassant(s)) epSquare[0] = s;
    }
    return true;
}

bool sideNotToMoveInCheck() { return isSquareAttacked(kingSquare[sideToMove ^ 1], sideToMove); }
