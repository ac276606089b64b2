// Counts the leaf positions a given number of plies below a FEN position,
// with the engine's own move generator and make/unmake.
//   vornesk-perft [--divide] DEPTH FEN...
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "position/makemove.h"
#include "position/movegen.h"
#include "position/position.h"
#include "shell/movetext.h"
#include "shell/protocol.h"
#include "shell/startup.h"

static bool setFen(const std::string& fen) {
    resetPosition();
    size_t i = 0;
    int rank = 8, file = 1;
    for (; i < fen.size() && fen[i] != ' '; i++) {
        char ch = fen[i];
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
            Piece p = (Piece)(types[at - letters] | (isupper((unsigned char)ch) ? WHITE : BLACK));
            if (!placePiece(makeSquare(file, rank), p)) return false;
            file++;
        }
    }
    char side = 'w';
    std::string castling = "-", ep = "-";
    sscanf(fen.c_str() + i, " %c", &side);
    char buf1[16] = "-", buf2[16] = "-";
    if (sscanf(fen.c_str() + i, " %*c %15s %15s", buf1, buf2) >= 1) {
        castling = buf1;
        ep = buf2;
    }
    sideToMove = side == 'b' ? BLACK : WHITE;
    castleRights[0] = 0;
    for (char ch : castling) {
        if (ch == 'K') castleRights[0] |= WS;
        if (ch == 'Q') castleRights[0] |= WL;
        if (ch == 'k') castleRights[0] |= BS;
        if (ch == 'q') castleRights[0] |= BL;
    }
    epSquare[0] = EP_NONE;
    if (ep.size() == 2 && ep[0] >= 'a' && ep[0] <= 'h' && ep[1] >= '1' && ep[1] <= '8')
        epSquare[0] = makeSquare(ep[0] - 'a' + 1, ep[1] - '0');
    return true;
}

static unsigned long long perft(int depth) {
    Move moves[MOVE_SCRATCH_SIZE];
    const uint8_t n = generateLegalMovesInto(moves);
    if (depth == 1) return n;
    unsigned long long total = 0;
    for (int i = 0; i < n; i++) {
        makeMove(moves[i]);
        total += perft(depth - 1);
        unmakeMove();
    }
    return total;
}

int main(int argc, char** argv) {
    int arg = 1;
    bool divide = false;
    if (arg < argc && !strcmp(argv[arg], "--divide")) {
        divide = true;
        arg++;
    }
    if (argc - arg < 2) {
        fprintf(stderr, "usage: vornesk-perft [--divide] DEPTH FEN\n");
        return 2;
    }
    const int depth = atoi(argv[arg++]);
    std::string fen;
    for (; arg < argc; arg++) {
        if (!fen.empty()) fen += ' ';
        fen += argv[arg];
    }
    // Quiet start-up: fixed keys, no random.tab, and the empty line that
    // the board reset prints is dropped.
    FILE* saved = stdout;
    stdout = fopen("/dev/null", "w");
    startupInitFixedKeys(1);
    bool ok = setFen(fen);
    fclose(stdout);
    stdout = saved;
    if (!ok || depth < 0) {
        fprintf(stderr, "vornesk-perft: cannot read position '%s'\n", fen.c_str());
        return 2;
    }
    // Castling then reads by the king's squares, as a GUI would send it.
    engineColor = sideToMove ^ 1;
    unsigned long long total = 0;
    if (depth == 0) {
        total = 1;
    } else if (divide) {
        Move moves[MOVE_SCRATCH_SIZE];
        const uint8_t n = generateLegalMovesInto(moves);
        for (int i = 0; i < n; i++) {
            char text[8];
            formatMoveForGui(moves[i], text);
            makeMove(moves[i]);
            unsigned long long count = depth > 1 ? perft(depth - 1) : 1;
            unmakeMove();
            printf("%s %llu\n", text, count);
            total += count;
        }
    } else {
        total = perft(depth);
    }
    printf("perft %d: %llu\n", depth, total);
    return 0;
}
