#include "test_position.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "position/position.h"
#include "shell/startup.h"

void initEngineForTests() {
    FILE* saved = stdout;
    stdout = fopen("/dev/null", "w");
    startupInitFixedKeys(20261222);
    fclose(stdout);
    stdout = saved;
}

Square sq(const char* name) { return makeSquare(name[0] - 'a' + 1, name[1] - '0'); }

bool setFen(const std::string& fen) {
    FILE* saved = stdout;
    stdout = fopen("/dev/null", "w");
    resetPosition();
    fclose(stdout);
    stdout = saved;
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
    char side = 'w', castling[16] = "-", ep[16] = "-";
    sscanf(fen.c_str() + i, " %c %15s %15s", &side, castling, ep);
    sideToMove = side == 'b' ? BLACK : WHITE;
    castleRights[0] = 0;
    for (const char* c = castling; *c; c++) {
        if (*c == 'K') castleRights[0] |= WS;
        if (*c == 'Q') castleRights[0] |= WL;
        if (*c == 'k') castleRights[0] |= BS;
        if (*c == 'q') castleRights[0] |= BL;
    }
    epSquare[0] = EP_NONE;
    if (strlen(ep) == 2 && ep[0] >= 'a' && ep[0] <= 'h' && ep[1] >= '1' && ep[1] <= '8') epSquare[0] = sq(ep);
    return true;
}

std::string captureStdout(void (*fn)(void*), void* context) {
    fflush(stdout);
    char path[] = "/tmp/vornesk-capture-XXXXXX";
    int fd = mkstemp(path);
    int savedFd = dup(1);
    dup2(fd, 1);
    FILE* saved = stdout;
    stdout = fdopen(dup(1), "w");
    setvbuf(stdout, nullptr, _IONBF, 0);
    fn(context);
    fflush(stdout);
    fclose(stdout);
    stdout = saved;
    dup2(savedFd, 1);
    close(savedFd);
    std::string out;
    FILE* f = fopen(path, "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    close(fd);
    unlink(path);
    return out;
}
