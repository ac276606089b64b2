#include "shell/protocol.h"

#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "base/text.h"
#include "position/makemove.h"
#include "position/movetext.h"
#include "position/position.h"
#include "search/clock.h"
#include "search/ordering.h"
#include "search/root.h"
#include "search/timecontrol.h"
#include "shell/analysis.h"
#include "shell/edit.h"
#include "shell/input.h"
#include "shell/moveinput.h"
#include "shell/startup.h"

uint8_t forceMode;
uint8_t xboardMode;
uint8_t newGameFlag;
int32_t opponentTime;
uint8_t drawOffered;
int32_t resignCount;
char inputLine[256];
char commandWord[256];
int32_t hardLimitMs = CONSOLE_HARD_LIMIT_MS;

static int8_t searchDepth = 12;
static int16_t lastScore = 0;
static int32_t movesPerControl;
// After "st": the fixed time per move, which "time" and "otim" leave alone
// until a "level" ends it.
static bool fixedTimePerMove;
static int32_t fixedMoveMs;
// Set by the first "time", "st" or "level": from then on "sd" limits the
// depth within that clock instead of lifting it.
static bool clockGiven;
// After "time" or "level": the budget comes from the clock (and from then
// on iterations start only within a share of it).
static bool clockBudget;
// "st" as it stands (below, beside the analysis turn).
static void applyFixedTime();

// The second word of the line as a whole decimal integer; false when there
// is none or it is not a number. Values beyond 64 bits saturate.
static bool numberArgument(const char* line, int64_t& value) {
    const std::vector<std::string> words = wordsOf(line);
    return words.size() >= 2 && readDecimal(words[1].c_str(), value);
}

static void refuse(const char* why) {
    char line[256];
    snprintf(line, sizeof line, "%s", inputLine);
    line[strcspn(line, "\r\n")] = 0;
    printf("Error (%s): %s\n", why, line);
}

// The hard deadline of the engine's turn, and under a clock the share of
// the budget within which iterations start, as the UCI mode keeps them.
static void startTurnClock() {
    const int64_t budget = (int64_t)searchLimits.timePerMove + searchLimits.incrementBonus;
    const int64_t hardLimit =
        clockBudget ? clockHardLimitMs(hardLimitMs, budget) : moveHardLimitMs(hardLimitMs, budget);
    searchLimits.iterationSharePercent = clockBudget ? CLOCK_ITERATION_SHARE_PERCENT : 100;
    searchLimits.hardDeadlineMs = hardLimit > 0 ? monotonicMs() + hardLimit : 0;
}

static void endTurnClock() {
    searchLimits.hardDeadlineMs = 0;
    searchLimits.iterationSharePercent = 100;
}

// The longest line the loop takes: what its line buffer holds.
constexpr size_t MAX_COMMAND_LINE = sizeof inputLine - 1;

static bool isQuitLine(const InputLine& line) {
    if (line.tooLong || line.text.size() > MAX_COMMAND_LINE) return false;
    char word[256] = "";
    sscanf(line.text.c_str(), "%255s", word);
    return !strcmp(word, "quit") || !strcmp(word, "exit");
}

// A "quit" or "exit" that came during a search stops it; the line itself
// waits in the queue and ends the process when the loop reaches it, after
// the lines before it. Set once, as the process then ends.
static std::atomic<bool> quitWaiting{false};

static bool watchForQuit(const InputLine& line) {
    if (isQuitLine(line)) quitWaiting = true;
    return false;
}

static bool searchHasNoOneToAnswer() { return inputEnded() || quitWaiting; }

// The engine's search with the input watched: the end of input or a quit
// stops it within a moment, whatever else came during it.
static void watchedSearch(Move& move) {
    startTurnClock();
    bool (*savedInterrupt)() = searchLimits.interrupted;
    const bool reader = inputReaderRunning();
    if (reader) {
        searchLimits.interrupted = searchHasNoOneToAnswer;
        setLineInterceptor(watchForQuit);
    }
    RootSearch(searchDepth, &move, &lastScore);
    if (reader) {
        setLineInterceptor(nullptr);
        searchLimits.interrupted = savedInterrupt;
    }
    endTurnClock();
}

// Returns 1 when the engine resigned.
static int engineTurn(bool& moved) {
    Move move{};
    watchedSearch(move);
    // A move-now request or a mate announcement belongs to this turn only.
    searchLimits.moveNow = 0;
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
        // Coordinate notation, which every client reads; the engine's own
        // move text stays for its thinking lines and the console.
        formatMoveCoordinate(move, commandWord);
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
    printf("feature setboard=1\n");
    printf("feature analyze=1\n");
    printf("feature done=1\n");
}

bool parseLevel(const char* line, LevelControl& level) {
    char mps[256], base[256], inc[256], extra[2];
    if (sscanf(line, "%*s %255s %255s %255s %1s", mps, base, inc, extra) != 3) return false;
    int64_t moves = 0;
    if (!readDecimal(mps, moves) || moves < 0 || moves > INT32_MAX) return false;
    const char* end = nullptr;
    const int64_t minutes = leadingDecimal(base, &end);
    if (end == base || minutes < 0 || minutes > INT32_MAX) return false;
    int64_t seconds = 0;
    if (*end == ':') {
        const char* sec = end + 1;
        if (*sec < '0' || *sec > '9') return false;
        seconds = leadingDecimal(sec, &end);
        if (seconds > 59) return false;
    }
    if (*end != 0) return false;
    char* incEnd = nullptr;
    const double incSeconds = strtod(inc, &incEnd);
    if (incEnd == inc || *incEnd != 0 || !std::isfinite(incSeconds) || incSeconds < 0 || incSeconds > INT32_MAX)
        return false;
    level.moves = (int32_t)moves;
    level.minutes = minutes;
    level.seconds = (int32_t)seconds;
    level.incrementSeconds = incSeconds;
    level.clockMs = minutes * 60000 + seconds * 1000;
    level.incrementMs = (int64_t)std::llround(incSeconds * 1000);
    return true;
}

// The budget is a sixtieth of the base clock, as "time" gives it, and a
// tenth of the clock bounds one move.
static void levelCommand() {
    LevelControl level;
    if (!parseLevel(inputLine, level)) {
        refuse("level needs moves, minutes[:seconds] and an increment");
        return;
    }
    movesPerControl = level.moves;
    // A line that starts with a digit would read as thinking to a client.
    if (xboardMode) printf("# ");
    if (level.seconds)
        printf("%d moves in %" PRId64 ":%02d minutes - %g increment\n", level.moves, level.minutes, level.seconds,
               level.incrementSeconds);
    else
        printf("%d moves in %" PRId64 " minutes - %g increment\n", level.moves, level.minutes, level.incrementSeconds);
    if (level.incrementMs > 0) searchLimits.incrementBonus = clampClockMs(level.incrementMs * 3);
    searchLimits.timePerMove = budgetOfClockMs(level.clockMs / 10);
    hardLimitMs = boundOfClockMs(level.clockMs / 10);
    fixedTimePerMove = false;
    clockGiven = true;
    clockBudget = true;
}

// "sd": a depth limit. Before any clock command the time is practically
// unlimited; after one, the depth limit and the clock both apply.
static void depthCommand() {
    int64_t depth;
    if (!numberArgument(inputLine, depth)) {
        refuse("sd needs a depth");
    } else if (depth < 1 || depth > MAX_SEARCH_DEPTH) {
        char why[64];
        snprintf(why, sizeof why, "depth must lie in 1..%d", MAX_SEARCH_DEPTH);
        refuse(why);
    } else {
        searchDepth = (int8_t)depth;
        if (!clockGiven) {
            searchLimits.timePerMove = 33554432;
            hardLimitMs = 0;
            clockBudget = false;
        }
        printf("\ndepth set to %d\n", (int)depth);
    }
}

// "st": a fixed time per move of at least one second (no time at all
// would play an unsearched move).
static void fixedTimeCommand() {
    int64_t seconds;
    if (!numberArgument(inputLine, seconds)) {
        refuse("st needs seconds");
    } else if (seconds < 1) {
        refuse("st needs at least one second");
    } else {
        fixedMoveMs = secondsAsMs(seconds);
        fixedTimePerMove = true;
        applyFixedTime();
        clockGiven = true;
    }
}

// "time": the engine's clock; under "st" only reported.
static void clockCommand() {
    int64_t centiseconds;
    if (!numberArgument(inputLine, centiseconds)) {
        refuse("time needs centiseconds");
        return;
    }
    if (fixedTimePerMove) {
        // "st" fixed the time per move; the clock is only reported.
        applyFixedTime();
    } else {
        searchLimits.timePerMove = budgetOfClockMs(centiseconds);
        hardLimitMs = boundOfClockMs(centiseconds);
        clockBudget = true;
    }
    clockGiven = true;
}

// A line longer than the loop takes is refused as a whole, as an unknown
// command (also before the engine's first move: nothing of it is run).
static void refuseLongLine(const InputLine& line) {
    if (xboardMode == 0) printf("\n> ");
    char word[256] = "";
    sscanf(line.text.c_str(), "%255s", word);
    printf("Error (unknown command): %s\n", word);
}

// The next line into inputLine, with its line end when it fits; false at
// end of input.
static bool readCommandLine() {
    InputLine line;
    for (;;) {
        if (!readInputLine(line)) return false;
        if (!line.tooLong && line.text.size() <= MAX_COMMAND_LINE) break;
        refuseLongLine(line);
    }
    snprintf(inputLine, sizeof inputLine, "%s\n", line.text.c_str());
    return true;
}

// "st" as it stands: the move's hard limit and the time within which
// iterations start keep a margin inside the fixed time (none at all for
// "st 0").
static void applyFixedTime() {
    const int32_t limit = fixedTimeLimitMs(fixedMoveMs);
    searchLimits.timePerMove = fixedMoveMs > 0 ? limit : 0;
    hardLimitMs = limit;
    clockBudget = false;
}

// One search of analysis mode: to the deepest depth, until a line comes.
static void analysisTurn() {
    Move move{};
    int16_t score = 0;
    startAnalysisSearch();
    RootSearch(MAX_SEARCH_DEPTH, &move, &score);
    finishAnalysisSearch();
}

// The rest of the line after its first word, without the line end.
static const char* restOfLine(char* line) {
    char* p = line + strspn(line, " \t");
    p += strcspn(p, " \t\r\n");
    p += strspn(p, " \t");
    p[strcspn(p, "\r\n")] = 0;
    return p;
}

static bool looksLikeMove(const char* line) { return strpbrk(line, "ijklmopstuvwxyz90") == nullptr; }

int16_t protocolLoop() {
    // After a turn that brought no move (mate, stalemate, depth 0) the
    // engine would be to move again at once; it waits for input instead.
    bool waitForInput = false;
    for (;;) {
        if (analysisActive() && !waitForInput) {
            // Analysed until a line comes, or to the end: then the line.
            analysisTurn();
            waitForInput = true;
            continue;
        }
        if (engineColor == sideToMove && forceMode == 0 && !waitForInput) {
            bool moved = false;
            if (engineTurn(moved)) return 1;
            if (!moved) waitForInput = true;
            continue;
        }
        if (!readCommandLine()) return 1;
        waitForInput = false;
        if (inputLine[0] == '\n') continue;
        if (xboardMode == 0) printf("\n> ");
        commandWord[0] = 0;
        sscanf(inputLine, "%255s", commandWord);
        const char* w = commandWord;
        if (analysisActive() && analysisCommand(w)) {
            // "." changes nothing: the analysis is not started again.
            if (!strcmp(w, ".")) waitForInput = true;
        } else if (!strcmp(w, "quit") || !strcmp(w, "exit")) {
            printf("\nvornesk terminating!\n");
            normalExit();
        } else if (editInProgress()) {
            editCommand(w);
        } else if (!strcmp(w, "go")) {
            engineColor = sideToMove;
            forceMode = 0;
        } else if (!strcmp(w, "sd")) {
            depthCommand();
        } else if (!strcmp(w, "protover")) {
            printFeatures();
        } else if (!strcmp(w, "variant")) {
            char name[256] = "";
            if (sscanf(inputLine, "variant %255s", name) == 1 && strcmp(name, "normal") != 0)
                printf("unknown variant\n");
        } else if (!strcmp(w, "new")) {
            engineColor = BLACK;
            newGameFlag = 1;
            // Analysis goes on from the initial position.
            if (analysisActive()) {
                resetPosition();
                clearHistory();
                setInitialPosition();
            }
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
            fixedTimeCommand();
        } else if (!strcmp(w, "undo")) {
            char count[256] = "";
            sscanf(inputLine, "undo %255s", count);
            undoMoves(count);
        } else if (!strcmp(w, "remove")) {
            // The player takes back a move of each side and stays on move.
            if (ply < 2)
                refuse("no two moves to take back");
            else
                undoMoves("2");
        } else if (!strcmp(w, "edit")) {
            beginEdit();
        } else if (!strcmp(w, "time")) {
            clockCommand();
        } else if (!strcmp(w, "level")) {
            levelCommand();
        } else if (!strcmp(w, "easy") || !strcmp(w, "hard") || !strcmp(w, "accepted") || !strcmp(w, "rejected")) {
            // "rejected" answers a feature the engine announced itself:
            // like "accepted", nothing to do and nothing to say.
        } else if (!strcmp(w, "?")) {
            // Commands are read only between searches: there is no search
            // to stop, and none to come may be cut short by it.
        } else if (!strcmp(w, "computer")) {
        } else if (!strcmp(w, "otim")) {
            int64_t centiseconds;
            if (!numberArgument(inputLine, centiseconds))
                refuse("otim needs centiseconds");
            else
                opponentTime = budgetOfClockMs(centiseconds);
        } else if (!strcmp(w, "post")) {
            searchLimits.postThinking = 1;
        } else if (!strcmp(w, "nopost")) {
            searchLimits.postThinking = 0;
        } else if (!strcmp(w, "random")) {
        } else if (!strcmp(w, "xboard")) {
            xboardMode = 1;
            searchLimits.protocolReports = 1;
            printf("feature done=0\n");
        } else if (!strcmp(w, "analyze")) {
            beginAnalysis();
        } else if (!strcmp(w, "setboard")) {
            setBoard(restOfLine(inputLine));
        } else if (looksLikeMove(inputLine)) {
            playInputMove(commandWord);
        } else if (engineMoveCount != 0) {
            printf("Error (unknown command): %s\n", commandWord);
        }
    }
}
