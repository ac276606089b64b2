#include "shell/uci.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/say.h"
#include "base/settings.h"
#include "base/text.h"
#include "eval/evaluation.h"
#include "hash/transposition.h"
#include "position/fen.h"
#include "position/legalline.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movelist.h"
#include "position/movetext.h"
#include "position/position.h"
#include "search/clock.h"
#include "search/root.h"
#include "search/timecontrol.h"
#include "shell/input.h"
#include "shell/startup.h"
#include "shell/ucioptions.h"

// ---------------------------------------------------------------------------
// Output. The dialogue writes to a descriptor of its own; standard output
// is no part of it. What the rest of the engine has to tell a client (the
// position checks' refusals, what a search found, its statistics) is handed
// up, said (base/say.h) or in the search's records, and sent as "info
// string" lines where a client can use it.

namespace {

int outFd = 1;
std::mutex outLock;

}  // namespace

void uciSendLine(const std::string& text) {
    std::string line = text;
    line += '\n';
    std::lock_guard<std::mutex> guard(outLock);
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = write(outFd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the client is gone; the end of input follows
        p += n;
        left -= (size_t)n;
    }
}

void uciSend(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    uciSendLine(buffer);
}

namespace {

// Each line of a text said by the engine (empty ones left out).
template <typename Each>
void linesOf(const char* text, Each each) {
    std::string cur;
    for (const char* p = text;; p++) {
        if (*p == 0 || *p == '\n' || *p == '\r') {
            if (!cur.empty()) each(cur);
            cur.clear();
            if (*p == 0) break;
        } else {
            cur += *p;
        }
    }
}

// What the engine says reaches the client at once, as info strings...
void sayAsInfo(const char* text) {
    linesOf(text, [](const std::string& line) { uciSendLine("info string " + line); });
}
// ...or, while nobody is to hear it, nowhere.
void sayNothing(const char*) {}

// ---------------------------------------------------------------------------
// Positions.

std::string lastGoodPosition = "position startpos";

// The legal move of the side to move written as text in coordinate form;
// false when there is none.
bool findMove(const std::string& text, Move& found) {
    Move* list = nullptr;
    const uint8_t count = generateLegalMoves(list);
    bool ok = false;
    for (int i = 0; i < count && !ok; i++) {
        char t[8];
        formatMoveCoordinate(list[i], t);
        if (text == t) {
            found = list[i];
            ok = true;
        }
    }
    if (count) freeMoveList(list);
    return ok;
}

// Sets up a position command; on refusal says why (when it reports) and
// returns false: the board is then in no defined state, the caller
// restores the last one.
bool setPosition(const std::vector<std::string>& w, bool report) {
    size_t i = 1;
    if (i < w.size() && w[i] == "startpos") {
        resetPosition();
        setInitialPosition();
        i++;
    } else if (i < w.size() && w[i] == "fen") {
        i++;
        std::string fen;
        while (i < w.size() && w[i] != "moves") {
            if (!fen.empty()) fen += ' ';
            fen += w[i++];
        }
        std::string error;
        // The set-up's own refusals and dropped rights are said as it finds them.
        const SayListener before = setSayListener(report ? sayAsInfo : sayNothing);
        const bool ok = setUpFen(fen, SetupRules::DROP_RIGHTS, error);
        setSayListener(before);
        if (!ok) {
            if (report && !error.empty()) uciSend("info string bad FEN '%s': %s", fen.c_str(), error.c_str());
            if (report && error.empty()) uciSend("info string position refused: '%s'", fen.c_str());
            return false;
        }
    } else {
        if (report) uciSend("info string position needs 'startpos' or 'fen <FEN>'");
        return false;
    }
    if (i < w.size()) {
        if (w[i] != "moves") {
            if (report) uciSend("info string unexpected '%s' in position", w[i].c_str());
            return false;
        }
        for (i++; i < w.size(); i++) {
            const std::string text = lowerCase(w[i]);
            Move m;
            if (!roomForMove()) {
                if (report) uciSend("info string game too long: move '%s' refused", w[i].c_str());
                return false;
            }
            if (!findMove(text, m)) {
                if (report) uciSend("info string illegal move '%s' in position", w[i].c_str());
                return false;
            }
            makeMove(m);
        }
    }
    return true;
}

void positionCommand(const char* line, const std::vector<std::string>& w) {
    if (setPosition(w, true)) {
        lastGoodPosition = line;
        return;
    }
    // The previous position, with its history, exactly as it was set up.
    setPosition(wordsOf(lastGoodPosition.c_str()), false);
}

// ---------------------------------------------------------------------------
// Searching. The search runs on the main thread; "stop", "ponderhit",
// "isready" and "quit" are handled by the reader thread as they arrive
// (setLineInterceptor) and reach the search through the atomics below,
// which it polls with its clock.

std::atomic<bool> stopRequested{false};
std::atomic<bool> quitRequested{false};
std::atomic<bool> pondering{false};
std::atomic<bool> softTimePassed{false};
std::atomic<int64_t> hardStopAt{0};  // monotonic ms; 0: none
std::atomic<int64_t> softStopAt{0};
// Budgets of a timed search (no clock: 0), started at "go" or at
// "ponderhit".
MoveBudget budget;
std::mutex clockLock;  // starting the budgets: "go" against "ponderhit"

void startBudgets(int64_t now) {
    if (budget.hardMs > 0) {
        softStopAt = now + budget.softMs;
        hardStopAt = now + budget.hardMs;
    }
}

bool searchShouldStop() {
    if (stopRequested || inputEnded() || softTimePassed) return true;
    const int64_t hard = hardStopAt;
    return hard != 0 && monotonicMs() >= hard;
}

// Set when a "go" waits in the queue behind the running search: a "stop"
// or "ponderhit" after it belongs to that next search and waits with it.
std::atomic<bool> searchWaiting{false};

// Offered every line that comes during a search, whatever waits before it:
// "isready" and "quit" are answered at once, "stop" and "ponderhit" act on
// the running search; every other line waits for the search's end.
bool urgentLine(const InputLine& line) {
    if (quitRequested || line.tooLong) return false;  // nothing after "quit" is read
    const std::vector<std::string> words = wordsOf(line.text.c_str());
    const std::string word = words.empty() ? "" : words[0];
    if (word == "isready") {
        uciSendLine("readyok");
        return true;
    }
    if (word == "quit") {
        quitRequested = true;
        stopRequested = true;
        return true;
    }
    if (word == "go") searchWaiting = true;
    if (searchWaiting) return false;
    if (word == "stop") {
        stopRequested = true;
        return true;
    }
    if (word == "ponderhit") {
        std::lock_guard<std::mutex> guard(clockLock);
        if (pondering) {
            pondering = false;
            startBudgets(monotonicMs());
        }
        return true;
    }
    return false;
}

// The reports of one search.
int64_t searchStartMs = 0;
int reportDepth = 1;
std::vector<std::string> lastPv;  // coordinate moves of the last reported line
std::vector<Move> allowedRootMoves;
// What the search said, and its statistics in one line: sent once it is done.
std::vector<std::string> searchNotes;
std::string searchStatistics;

void noteOfSearch(const char* text) {
    linesOf(text, [](const std::string& line) { searchNotes.push_back(line); });
}

std::string scoreText(int v) {
    char text[32];
    if (v >= MATE_THRESHOLD) {
        snprintf(text, sizeof text, "mate %d", (SCORE_MATE - v + 1) / 2);
    } else if (v <= -MATE_THRESHOLD) {
        snprintf(text, sizeof text, "mate -%d", (SCORE_MATE + v + 1) / 2);
    } else {
        snprintf(text, sizeof text, "cp %d", v * 100 / pieceValue[PAWN | WHITE]);
    }
    return text;
}

void reportLine(int depth, int score, const PathNode* line, bool firstMoveMade) {
    lastPv = legalLine(line, firstMoveMade, 64);
    const std::string pv = lastPv.empty() ? "" : " " + joinWords(lastPv);
    const uint32_t nodes = search.nodeCount - search.ttCredit;
    const int64_t ms = monotonicMs() - searchStartMs;
    const uint64_t nps = ms > 0 ? (uint64_t)nodes * 1000 / (uint64_t)ms : 0;
    uciSend("info depth %d score %s nodes %lu nps %llu time %lld hashfull %d pv%s", depth, scoreText(score).c_str(),
            (unsigned long)nodes, (unsigned long long)nps, (long long)ms, TtFillPermille(), pv.c_str());
}

// Called with the root move of the line made.
void onBestLine(int score, const PathNode* line) { reportLine(reportDepth, score, line, true); }

// Called at the root, no move made.
void onIterationDone(int depth, int score, const PathNode* line) {
    reportLine(depth, score, line, false);
    reportDepth = depth + 1;
    // The per-move budget is looked at between iterations only.
    const int64_t soft = softStopAt;
    if (!pondering && soft != 0 && monotonicMs() >= soft) softTimePassed = true;
}

uint8_t onRootMoves(Move* list, uint8_t count) {
    if (allowedRootMoves.empty()) return count;
    uint8_t kept = 0;
    for (int i = 0; i < count; i++) {
        bool allowed = false;
        for (const Move& m : allowedRootMoves) allowed = allowed || sameMove(m, list[i]);
        if (allowed) {
            const Move m = list[i];
            list[i] = list[kept];
            list[kept++] = m;
        }
    }
    return kept ? kept : count;
}

// The statistics the test mode prints, in one line.
void onFinished(const SearchResult& result) {
    std::string joined;
    for (const std::string& line : searchResultLines(result)) {
        if (!joined.empty()) joined += "; ";
        joined += line;
    }
    searchStatistics = joined;
}

const SearchReporter uciReporter = {onBestLine, onIterationDone, onRootMoves, onFinished};

struct GoRequest {
    GoClock clock;
    int64_t depth = 0, nodes = 0;
    bool ponder = false;
    std::vector<std::string> searchMoves;
};

bool isGoKey(const std::string& k) {
    return k == "wtime" || k == "btime" || k == "winc" || k == "binc" || k == "movestogo" || k == "depth" ||
           k == "nodes" || k == "movetime" || k == "infinite" || k == "ponder" || k == "searchmoves" || k == "mate";
}

// Reads the words of "go"; a word it does not understand, or a number that
// is not one, is reported and left out: a go is always answered with a move.
void readGo(const std::vector<std::string>& w, GoRequest& g) {
    constexpr int64_t LIMIT = (int64_t)1 << 40;
    for (size_t i = 1; i < w.size(); i++) {
        const std::string& k = w[i];
        if (k == "infinite") {
            g.clock.infinite = true;
            continue;
        }
        if (k == "ponder") {
            g.ponder = true;
            continue;
        }
        if (k == "searchmoves") {
            while (i + 1 < w.size() && !isGoKey(w[i + 1])) g.searchMoves.push_back(lowerCase(w[++i]));
            continue;
        }
        int64_t* target = nullptr;
        bool* given = nullptr;
        int64_t low = 0, high = LIMIT;
        if (k == "wtime" || k == "btime") {
            target = &g.clock.time[k == "wtime" ? WHITE : BLACK];
            given = &g.clock.timeGiven[k == "wtime" ? WHITE : BLACK];
            low = -LIMIT;  // a clock past its flag may come as negative
        } else if (k == "winc" || k == "binc") {
            target = &g.clock.inc[k == "winc" ? WHITE : BLACK];
        } else if (k == "movestogo") {
            target = &g.clock.movesToGo;
        } else if (k == "depth") {
            // A limit of 0 would be no limit: the search would run until "stop".
            target = &g.depth;
            low = 1;
        } else if (k == "nodes") {
            target = &g.nodes;
            low = 1;
            high = INT32_MAX;
        } else if (k == "movetime") {
            target = &g.clock.moveTime;
            low = 1;
        } else {
            uciSend("info string go: '%s' is not understood and left out", k.c_str());
            continue;
        }
        int64_t v = 0;
        if (i + 1 < w.size() && readInteger(w[i + 1], low, high, v)) {
            *target = v;
            if (given) *given = true;
            i++;
        } else {
            uciSend("info string go: '%s' needs a number from %lld to %lld; left out", k.c_str(), (long long)low,
                    (long long)high);
            if (i + 1 < w.size() && !isGoKey(w[i + 1])) i++;
        }
    }
}

// Everything a search said, then its statistics.
void passOnSearchReports() {
    for (const std::string& line : searchNotes) uciSendLine("info string " + line);
    if (!searchStatistics.empty()) uciSendLine("info string " + searchStatistics);
    searchNotes.clear();
    searchStatistics.clear();
}

void goCommand(const std::vector<std::string>& w) {
    GoRequest g;
    readGo(w, g);
    tableAsChosen();
    allowedRootMoves.clear();
    for (const std::string& text : g.searchMoves) {
        Move m;
        if (findMove(text, m))
            allowedRootMoves.push_back(m);
        else
            uciSend("info string searchmoves: '%s' is no legal move here; left out", text.c_str());
    }
    const int8_t depth =
        g.depth > 0 ? (int8_t)(g.depth < MAX_SEARCH_DEPTH ? g.depth : MAX_SEARCH_DEPTH) : MAX_SEARCH_DEPTH;
    const int32_t savedBudget = settingsStore.nodeBudget;
    if (g.nodes > 0) settingsStore.nodeBudget = (int32_t)g.nodes;
    // The root's own clock stays out of the way: the budgets below stop it.
    searchLimits.timePerMove = 1 << 30;
    searchLimits.incrementBonus = 0;
    searchLimits.hardDeadlineMs = 0;
    searchLimits.moveNow = 0;
    stopRequested = false;
    softTimePassed = false;
    hardStopAt = 0;
    softStopAt = 0;
    budget = goBudget(g.clock, sideToMove);
    searchStartMs = monotonicMs();
    {
        std::lock_guard<std::mutex> guard(clockLock);
        pondering = g.ponder;
        if (!g.ponder) startBudgets(searchStartMs);
    }
    reportDepth = 1;
    lastPv.clear();
    searchNotes.clear();
    searchStatistics.clear();
    const SearchReporter* savedReporter = searchReporter;
    bool (*savedInterrupt)() = searchLimits.interrupted;
    searchReporter = &uciReporter;
    searchLimits.interrupted = searchShouldStop;
    const SayListener savedListener = setSayListener(noteOfSearch);
    const bool reader = inputReaderRunning();
    searchWaiting = false;
    if (reader) setLineInterceptor(urgentLine);

    Move best{};
    int16_t score = 0;
    RootSearch(depth, &best, &score);
    // An infinite search or a ponder search that ended by itself (mate
    // found, deepest depth done) answers only when the client asks.
    while (reader && (g.clock.infinite || pondering) && !stopRequested && !inputEnded())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (reader) setLineInterceptor(nullptr);

    setSayListener(savedListener);
    searchReporter = savedReporter;
    searchLimits.interrupted = savedInterrupt;
    settingsStore.nodeBudget = savedBudget;
    hardStopAt = 0;
    softStopAt = 0;
    pondering = false;
    allowedRootMoves.clear();
    passOnSearchReports();
    // After "quit" too: a script that ends with "go ... quit" gets its move.
    if (best.from == 0) {
        uciSend("bestmove 0000");
        return;
    }
    char text[8];
    formatMoveCoordinate(best, text);
    std::string answer = std::string("bestmove ") + text;
    if (lastPv.size() >= 2 && lastPv[0] == text && roomForMove()) {
        makeMove(best);
        Move reply;
        if (findMove(lastPv[1], reply)) answer += " ponder " + lastPv[1];
        unmakeMove();
    }
    uciSendLine(answer);
}

void announce() {
    uciSend("id name Vornesk %s", VORNESK_VERSION);
    uciSend("id author the Vornesk developers");
    announceOptions();
    uciSend("uciok");
}

void startState(int64_t hashLimitMb) {
    uciOptionsBegin(hashLimitMb);
    quitRequested = false;
    lastGoodPosition = "position startpos";
}

// The next command line; a line too long to keep is refused as a whole,
// as an unknown command. False at the end of input.
bool readCommand(std::string& line) {
    InputLine input;
    for (;;) {
        if (!readInputLine(input)) return false;
        if (!input.tooLong) break;
        const std::vector<std::string> words = wordsOf(input.text.c_str());
        // The first word as far as a word of the loops goes.
        const std::string word = words.empty() ? "" : words[0].substr(0, 255);
        uciSend("info string unknown command '%s'", word.c_str());
    }
    line = std::move(input.text);
    return true;
}

}  // namespace

bool uciCommand(const char* line) {
    const std::vector<std::string> w = wordsOf(line);
    if (w.empty()) return true;
    const std::string& c = w[0];
    if (c == "uci") {
        announce();
    } else if (c == "isready") {
        uciSendLine("readyok");
    } else if (c == "debug" || c == "register" || c == "stop" || c == "ponderhit") {
        // Nothing to do: no debug output, no registration, no search runs.
    } else if (c == "setoption") {
        setOptionCommand(w);
    } else if (c == "ucinewgame") {
        clearTable();
    } else if (c == "position") {
        positionCommand(joinWords(w).c_str(), w);
    } else if (c == "go") {
        goCommand(w);
    } else if (c == "quit") {
        return false;
    } else {
        uciSend("info string unknown command '%s'", c.c_str());
    }
    return !quitRequested;
}

void uciBegin(int outputFd, int64_t hashLimitMb) {
    outFd = outputFd;
    startState(hashLimitMb);
    announce();
}

int uciMain() {
    fflush(stdout);
    outFd = dup(1);
    if (outFd < 0) outFd = 1;
    // Standard output goes nowhere: whatever the engine prints there (the
    // board reset's empty line, the traces of -debugDepth) is no part of the
    // dialogue; what a client is to hear comes as said lines and records.
    const int nowhere = open("/dev/null", O_WRONLY);
    if (nowhere >= 0 && outFd != 1) dup2(nowhere, 1);
    if (nowhere > 1) close(nowhere);
    setSayListener(sayAsInfo);
    startState(INT64_MAX);
    // The console prompt before the first line has no line end of its own:
    // the answer must start on a line of its own.
    uciSendLine("");
    announce();
    std::string line;
    while (readCommand(line))
        if (!uciCommand(line.c_str())) break;
    return 0;
}
