/*
 * Turns moves into short texts for the game record, the GUI and protocol clients. formatMove and
 * recordText share formatMoveOf: the first takes its facts from the live position, the second from
 * what was kept when the move was recorded. The GUI form patches formatMove's result, while the
 * coordinate form is built straight from the square names. buildPieceLetters has to run before the
 * first text is made.
 */
#include "position/movetext.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "position/position.h"

char pieceLetters[256];

// Known piece codes print as a blank, every other code as '#'. Until this runs the table holds
// zeros, and a zero letter would end the text of a non-pawn move at its first character.
void buildPieceLetters() {
    static const Piece codes[12] = {2, 3, 4, 5, 8, 9, 16, 17, 32, 33, 64, 65};
    memset(pieceLetters, '#', sizeof pieceLetters);
    for (Piece code : codes) pieceLetters[code] = ' ';
}

// The two characters of each playing square's name, file then rank; zero
// for every other cell.
static char squareNames[SQUARE_TABLE_SIZE][2];

static struct SquareNameBuilder {
    SquareNameBuilder() {
        for (int file = 1; file <= 8; file++)
            for (int rank = 1; rank <= 8; rank++) {
                squareNames[makeSquare(file, rank)][0] = (char)('a' + file - 1);
                squareNames[makeSquare(file, rank)][1] = (char)('0' + rank);
            }
    }
} squareNameBuilder;

// The text from what it depends on: the moving piece, whether the move is
// the engine's side's and whether the engine plays Black.
static void formatMoveOf(const Move& move, Piece mover, bool own, bool engineBlack, char* out) {
    if (move.kind & MOVE_SHORT_CASTLE) {
        memcpy(out, own ? "  0-0  " : engineBlack ? " e1-g1 " : " e8-g8 ", 8);
        return;
    }
    if (move.kind & MOVE_LONG_CASTLE) {
        memcpy(out, own ? " 0-0-0 " : engineBlack ? " e1-c1 " : " e8-c8 ", 8);
        return;
    }
    // The low bit is the colour; setting it lets both colours share one table entry.
    const char letter = (mover & PAWN) ? ' ' : pieceLetters[(mover | 1) & 255];
    const char promo = move.promotion ? pieceLetters[(move.promotion | 1) & 255] : ' ';
    if (move.from < SQUARE_TABLE_SIZE && move.to < SQUARE_TABLE_SIZE && squareNames[move.from][0] &&
        squareNames[move.to][0]) {
        const char text[8] = {letter,
                              squareNames[move.from][0],
                              squareNames[move.from][1],
                              '-',
                              squareNames[move.to][0],
                              squareNames[move.to][1],
                              promo,
                              0};
        memcpy(out, text, 8);
        return;
    }
    // Only a damaged move gets here; keep the text within its 8 bytes.
    char wide[32];
    // Each conversion writes at least one character, so the seven bytes copied below are always
    // filled; longer numbers are cut off.
    snprintf(wide, sizeof wide, "%c%c%d-%c%d%c", letter, 'a' + fileOf(move.from) - 1, rankOf(move.from),
             'a' + fileOf(move.to) - 1, rankOf(move.to), promo);
    memcpy(out, wide, 7);
    out[7] = 0;
}

// The mover and the side come from the live position, so call this before the move is made.
void formatMove(const Move& move, char* out) {
    const Piece mover = move.from < BOARD_CELLS ? board[move.from] : (Piece)OFF_BOARD;
    formatMoveOf(move, mover, engineColor == sideToMove, engineColor == BLACK, out);
}

// The board has changed since the move was made, so the text is built from the kept context, once;
// clearing the pending bit makes later calls return the cached copy.
const char* recordText(int i) {
    const uint16_t context = recordContext[i];
    if (context & RECORD_TEXT_PENDING) {
        formatMoveOf(moveRecord[i], (Piece)(context & 255), context & RECORD_OWN_MOVE, context & RECORD_ENGINE_BLACK,
                     recordTextCache[i]);
        recordContext[i] = (uint16_t)(context & ~RECORD_TEXT_PENDING);
    }
    return recordTextCache[i];
}

void formatMoveForGui(const Move& move, char* out) {
    formatMove(move, out);
    if (move.kind & MOVE_PROMOTION) {
        const Piece type = move.promotion & TYPE_MASK;
        // Fills the seventh place, so " e7-e8 " becomes " e7-e8q".
        out[6] = type == QUEEN ? 'q' : type == KNIGHT ? 'n' : type == ROOK ? 'r' : 'b';
    }
}

void formatMoveCoordinate(const Move& move, char* out) {
    int n = 0;
    for (Square s : {move.from, move.to}) {
        if (s < SQUARE_TABLE_SIZE && squareNames[s][0]) {
            out[n++] = squareNames[s][0];
            out[n++] = squareNames[s][1];
        } else {
            out[n++] = '?';
            out[n++] = '?';
        }
    }
    if (move.kind & MOVE_PROMOTION) {
        const Piece type = move.promotion & TYPE_MASK;
        out[n++] = type == QUEEN ? 'q' : type == KNIGHT ? 'n' : type == ROOK ? 'r' : 'b';
    }
    out[n] = 0;
}
