#include "shell/protocol.h"

#include <cstdio>
#include <cstring>

#include "position/makemove.h"
#include "position/position.h"
#include "search/clock.h"
#include "search/root.h"
#include "shell/fatal.h"
#include "shell/input.h"
#include "shell/moveinput.h"
#include "shell/movetext.h"
#include "shell/startup.h"

uint8_t engineColor = BLACK;
uint8_t protocolMode;
uint8_t forceMode;
uint8_t xboardMode;
uint8_t newGameFlag;
uint8_t moveNow;
uint8_t postThinking = 1;
int32_t timePerMove = CONSOLE_MOVE_MS;
int32_t incrementBonus;
int32_t opponentTime;
int32_t engineMoveCount;
uint8_t drawOffered;
int32_t resignCount;
char inputLine[256];
char commandWord[256];
int32_t hardLimitMs = CONSOLE_HARD_LIMIT_MS;

static int8_t searchDepth = 12;
static int16_t lastScore = 0;
static int32_t movesPerControl;
static int32_t increment;

// Centiseconds on a clock, in milliseconds / 60; arithmetic that wraps as
// signed 32-bit values do instead of overflowing.
static int32_t wrap32(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }

// Returns 1 when the engine resigned.
static int engineTurn(bool& moved) {
    Move move{};
    hardDeadlineMs = hardLimitMs > 0 ? monotonicMs() + hardLimitMs : 0;
    RootSearch(searchDepth, &move, &lastScore);
    hardDeadlineMs = 0;
    if (lastScore < -7800) {
        if (++resignCount == 3) {
            printf("resign\n");
            return 1;
        }
    } else {
        resignCount = 0;
    }
    if (engineMoveCount >= 120 && lastScore <= 0 && drawOffered == 0) {
        printf("offer draw\n");
        drawOffered = 1;
    } else {
        drawOffered = 0;
    }
    if (engineMoveCount == 150 || engineMoveCount == 160 || engineMoveCount == 170 || engineMoveCount == 180 ||
        engineMoveCount == 190)
        drawOffered = 0;
    moved = move.from != 0;
    if (moved) {
        formatMoveForGui(move, commandWord);
        printf("move %s\n", commandWord);
        engineMoveCount++;
        makeMove(move);
    }
    return 0;
}

static void answerDraw() {
    if (drawOffered == 1 || lastScore <= -300) {
        printf("offer draw\n");
        engineColor = BLACK;
    } else {
        printf("draw offer declined!\n");
        printf("Vornesk is still optimistic about it's chances\n");
        printf("to win!\n");
    }
}

static void printFeatures() {
    printf("feature colors=1\n");
    printf("feature myname=\"Vornesk %s by Kestrom\"\n", VORNESK_VERSION);
    printf("feature time=1\n");
    printf("feature pause=0\n");
    printf("feature sigint=0\n");
    printf("feature sigterm=0\n");
    printf("feature reuse=0\n");
    printf("feature draw=1\n");
    printf("feature random=0\n");
    printf("feature pause=0\n");
    printf("feature variants=\"normal\"\n");
    printf("feature setboard=0\n");
    printf("feature done=1\n");
}

static void levelCommand() {
    int32_t m = movesPerControl, b = timePerMove, i = increment;
    sscanf(inputLine, "level %d %d %d", &m, &b, &i);
    movesPerControl = m;
    timePerMove = b;
    increment = i;
    printf("%d moves in %d minutes - %d increment\n", m, b, i);
    if (i > 0) incrementBonus = wrap32((int64_t)i * 3000);
    if (b >= 9000) {
        const int32_t result = wrap32((int64_t)b * 10) / 60;
        timePerMove = result;
        if (opponentTime > result) timePerMove = wrap32((int64_t)opponentTime * 10 - (int64_t)result * 9);
    } else {
        timePerMove = b / 60;
    }
    searchDepth = 12;
}

static bool looksLikeMove(const char* line) { return strpbrk(line, "ijklmopstuvwxyz90") == nullptr; }

int16_t protocolLoop() {
    // After a turn that brought no move (mate, stalemate, depth 0) the
    // engine would be to move again at once; it waits for input instead.
    bool waitForInput = false;
    for (;;) {
        if (engineColor == sideToMove && forceMode == 0 && !waitForInput) {
            bool moved = false;
            if (engineTurn(moved)) return 1;
            if (!moved) waitForInput = true;
            continue;
        }
        if (!readInputLine(inputLine, sizeof inputLine)) return 1;
        waitForInput = false;
        if (inputLine[0] == '\n') continue;
        if (xboardMode == 0) printf("\n> ");
        commandWord[0] = 0;
        sscanf(inputLine, "%255s", commandWord);
        const char* w = commandWord;
        int32_t n;
        if (!strcmp(w, "quit") || !strcmp(w, "exit")) {
            printf("\nvornesk terminating!\n");
            normalExit();
        } else if (!strcmp(w, "go")) {
            engineColor = sideToMove;
            forceMode = 0;
        } else if (!strcmp(w, "sd")) {
            n = searchDepth;
            sscanf(inputLine, "sd %d", &n);
            searchDepth = (int8_t)n;
            timePerMove = 33554432;
            hardLimitMs = 0;
            printf("\ndepth set to %d\n", n);
        } else if (!strcmp(w, "protover")) {
            printFeatures();
        } else if (!strcmp(w, "variant")) {
            char name[256] = "";
            if (sscanf(inputLine, "variant %255s", name) == 1 && strcmp(name, "normal") != 0)
                printf("unknown variant\n");
        } else if (!strcmp(w, "new")) {
            engineColor = BLACK;
            newGameFlag = 1;
        } else if (!strcmp(w, "white")) {
            engineColor = BLACK;
        } else if (!strcmp(w, "black")) {
            engineColor = WHITE;
        } else if (!strcmp(w, "force")) {
            engineColor = BLACK;
            forceMode = 1;
        } else if (!strcmp(w, "draw")) {
            answerDraw();
        } else if (!strcmp(w, "result")) {
            engineColor = BLACK;
        } else if (!strcmp(w, "st")) {
            if (sscanf(inputLine, "st %d", &n) == 1) {
                timePerMove = wrap32((int64_t)n * 1000);
                hardLimitMs = timePerMove > 0 ? timePerMove : 1;
            }
            searchDepth = 12;
        } else if (!strcmp(w, "undo")) {
            char count[256] = "";
            sscanf(inputLine, "undo %255s", count);
            undoMoves(count);
        } else if (!strcmp(w, "time")) {
            if (sscanf(inputLine, "time %d", &n) == 1) {
                timePerMove = wrap32((int64_t)n * 10) / 60;
                // A tenth of the remaining clock bounds one move, whatever
                // the iteration in progress.
                hardLimitMs = n > 10 ? n : 1;
            }
            searchDepth = 12;
        } else if (!strcmp(w, "level")) {
            levelCommand();
        } else if (!strcmp(w, "easy") || !strcmp(w, "hard") || !strcmp(w, "accepted") ||
                   !strcmp(w, "rejected")) {
            // "rejected" answers a feature the engine announced itself:
            // like "accepted", nothing to do and nothing to say.
        } else if (!strcmp(w, "?")) {
            moveNow = 1;
        } else if (!strcmp(w, "computer")) {
        } else if (!strcmp(w, "otim")) {
            if (sscanf(inputLine, "otim %d", &n) == 1) opponentTime = wrap32((int64_t)n * 10) / 60;
        } else if (!strcmp(w, "post")) {
            postThinking = 1;
        } else if (!strcmp(w, "nopost")) {
            postThinking = 0;
        } else if (!strcmp(w, "random")) {
        } else if (!strcmp(w, "xboard")) {
            xboardMode = 1;
            printf("feature done=0\n");
        } else if (looksLikeMove(inputLine)) {
            playInputMove(commandWord);
        } else if (engineMoveCount != 0) {
            printf("Error (unknown command): %s\n", commandWord);
        }
    }
}
