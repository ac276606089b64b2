// Counts the leaf positions a given number of plies below a FEN position,
// with the engine's own move generator and make/unmake.
//   vornesk-perft [--divide] DEPTH FEN...
#include <cstdio>
#include <cstring>
#include <string>

#include "base/say.h"
#include "base/text.h"
#include "harness/init.h"
#include "perft.h"
#include "position/fen.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"
#include "position/position.h"

// The last refusal the set-up said.
static std::string refusal;
static void keepRefusal(const char* text) { refusal = text; }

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
    const char* depthText = argv[arg++];
    int64_t depthValue = -1;
    const int depth = readInteger(depthText, 0, 64, depthValue) ? (int)depthValue : -1;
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
    // The rules of every set-up: what cannot be is refused, a castling right
    // or en-passant square the board cannot have is dropped.
    setSayListener(keepRefusal);
    std::string error;
    const bool ok = setUpFen(fen, SetupRules::DROP_RIGHTS, error);
    setSayListener(nullptr);
    fclose(stdout);
    stdout = saved;
    if (!ok) {
        if (error.empty()) error = refusal.rfind("ERROR: ", 0) == 0 ? refusal.substr(7) : refusal;
        fprintf(stderr, "vornesk-perft: cannot read position '%s': %s\n", fen.c_str(), error.c_str());
        return 2;
    }
    if (depth < 0) {
        fprintf(stderr, "vornesk-perft: depth '%s' is no number from 0 to 64\n", depthText);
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
