// Counts the leaf positions a given number of plies below a FEN position,
// with the engine's own move generator and make/unmake.
//   vornesk-perft [--divide] DEPTH FEN...
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fen.h"
#include "perft.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/position.h"
#include "position/movetext.h"
#include "shell/protocol.h"
#include "shell/startup.h"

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
    bool ok = setUpFen(fen);
    fclose(stdout);
    stdout = saved;
    if (!ok || depth < 0) {
        fprintf(stderr, "vornesk-perft: cannot read position '%s'\n", fen.c_str());
        return 2;
    }
    if (sideNotToMoveInCheck()) {
        fprintf(stderr, "vornesk-perft: the side not to move is in check in '%s'\n", fen.c_str());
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
