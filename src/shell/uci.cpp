#include "shell/uci.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "eval/evaluation.h"
#include "harness/gamefile.h"
#include "hash/keeprules.h"
#include "hash/transposition.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movelist.h"
#include "position/movetext.h"
#include "position/position.h"
#include "search/clock.h"
#include "search/root.h"
#include "shell/input.h"
#include "shell/protocol.h"
#include "shell/startup.h"

namespace {

// ---------------------------------------------------------------------------
// Output. The dialogue writes whole lines, each with one write under one
// lock, to its own descriptor: the reader thread answers "isready" while
// the main thread reports a search. Everything the rest of the engine
// prints (the search's separators and statistics, the position checks'
// errors) lands in a capture file instead and is passed on as
// "info string" lines where a client can use it.

int outFd = 1;
int captureFd = -1;  // standard output while the dialogue runs, or -1
std::mutex outLock;

void sendLine(const std::string& text) {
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

__attribute__((format(printf, 1, 2))) void send(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    sendLine(buffer);
}

// The lines the engine printed since the last call; the capture is
// emptied. Progress pieces ended by '\r' count as lines as well.
std::vector<std::string> takeEngineOutput() {
    std::vector<std::string> lines;
    if (captureFd < 0) return lines;
    fflush(stdout);
    struct stat st;
    if (fstat(captureFd, &st) != 0 || st.st_size == 0) return lines;
    std::string text((size_t)st.st_size, '\0');
    ssize_t got = pread(captureFd, text.data(), text.size(), 0);
    if (got < 0) got = 0;
    text.resize((size_t)got);
    if (ftruncate(captureFd, 0) != 0) return lines;
    std::string cur;
    for (char ch : text) {
        if (ch == 0) continue;
        if (ch == '\n' || ch == '\r') {
            if (!cur.empty()) lines.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

void discardEngineOutput() { takeEngineOutput(); }

// The engine's own lines since the last call, each as an info string.
void passOnEngineOutput() {
    for (const std::string& line : takeEngineOutput()) sendLine("info string " + line);
}

// ---------------------------------------------------------------------------
// Words of a command line.

std::vector<std::string> wordsOf(const char* line) {
    std::vector<std::string> words;
    std::string w;
    for (const char* p = line;; p++) {
        if (*p == 0 || isspace((unsigned char)*p)) {
            if (!w.empty()) words.push_back(w);
            w.clear();
            if (*p == 0) break;
        } else {
            w += *p;
        }
    }
    return words;
}

std::string lowerCase(std::string s) {
    for (char& ch : s) ch = (char)tolower((unsigned char)ch);
    return s;
}

// A whole decimal number within [low, high]; false otherwise.
bool readInteger(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    if (text.empty() || text.size() > 18) return false;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t k = i; k < text.size(); k++)
        if (!isdigit((unsigned char)text[k])) return false;
    const int64_t v = strtoll(text.c_str(), nullptr, 10);
    if (v < low || v > high) return false;
    value = v;
    return true;
}

// ---------------------------------------------------------------------------
// Options: the research settings of the command line, under UCI names.

constexpr int64_t MIN_HASH_MB = 1, MAX_HASH_MB = 8192;
constexpr int64_t MAX_KEEP_PLY = 65535;

int64_t hashMb = 40;
// The table as allocated: entry bits, levels and bucket size; 0 bits when
// none is.
int allocatedBits = 0;
uint8_t allocatedTwoLevels = 0;
uint8_t allocatedBucket = 0;

// The largest power-of-two number of 20-byte entries (of buckets, for a
// bucket table) that fits the size.
int entryBitsForMb(int64_t mb) { return TtBitsForBytes((uint64_t)mb << 20, settingsStore.bucketSize); }

// The smallest whole number of megabytes that gives a table of the bits.
int64_t mbForEntryBits(int bits) {
    const int k = settingsStore.bucketSize ? settingsStore.bucketSize : 1;
    const uint64_t bytes = ((uint64_t)k << bits) * sizeof(TtEntry);
    int64_t mb = (int64_t)((bytes + (1u << 20) - 1) >> 20);
    if (mb < MIN_HASH_MB) mb = MIN_HASH_MB;
    while (mb < MAX_HASH_MB && entryBitsForMb(mb) < bits) mb++;
    return mb;
}

// A fresh, empty table of the chosen size and layout.
void allocateTable() {
    if (ttTable) TtRelease();
    const int bits = entryBitsForMb(hashMb);
    settingsStore.nrTtBits = (uint8_t)bits;  // the table takes one index bit less for two levels
    TtAllocate();
    allocatedBits = bits;
    allocatedTwoLevels = settingsStore.twoLevelTable;
    allocatedBucket = settingsStore.bucketSize;
}

// Before a search: the table as the options ask for it.
void tableAsChosen() {
    if (!settingsStore.transpo) return;
    if (!ttTable || allocatedBits != entryBitsForMb(hashMb) || allocatedTwoLevels != settingsStore.twoLevelTable ||
        allocatedBucket != settingsStore.bucketSize)
        allocateTable();
}

struct Option {
    const char* name;
    enum Kind { CHECK, SPIN, COMBO, BUTTON } kind;
    uint8_t* flag;  // CHECK
};

// Whether the client means to ponder: it decides by sending "go ponder",
// so the value is only kept.
uint8_t ponderOption = 0;

const Option options[] = {
    {"Hash", Option::SPIN, nullptr},
    {"UseTable", Option::CHECK, &settingsStore.transpo},
    {"TableLevels", Option::SPIN, nullptr},
    {"BucketSize", Option::SPIN, nullptr},
    {"KeepMethod", Option::COMBO, nullptr},
    {"StoredValues", Option::CHECK, &settingsStore.ttValue},
    {"StoredMoves", Option::CHECK, &settingsStore.ttMove},
    {"BoundFlags", Option::CHECK, &settingsStore.useFlag},
    {"TimeStamps", Option::CHECK, &settingsStore.timeStamp},
    {"KeepPly", Option::SPIN, nullptr},
    {"ReplayRefutations", Option::CHECK, &settingsStore.ref},
    {"Ponder", Option::CHECK, &ponderOption},
    {"Clear Hash", Option::BUTTON, nullptr},
};

void announce() {
    send("id name Vornesk %s", VORNESK_VERSION);
    send("id author the Vornesk developers");
    send("option name Hash type spin default %lld min %lld max %lld", (long long)hashMb, (long long)MIN_HASH_MB,
         (long long)MAX_HASH_MB);
    send("option name UseTable type check default %s", settingsStore.transpo ? "true" : "false");
    send("option name TableLevels type spin default %d min 1 max 2", settingsStore.twoLevelTable ? 2 : 1);
    send("option name BucketSize type spin default %d min 0 max %d", settingsStore.bucketSize, MAX_BUCKET_ENTRIES);
    std::string methods = "option name KeepMethod type combo default ";
    methods += keepRuleAt(settingsStore.scheme < keepRuleCount() ? settingsStore.scheme : 0).title;
    for (int k = 0; k < keepRuleCount(); k++) methods += std::string(" var ") + keepRuleAt(k).title;
    sendLine(methods);
    send("option name StoredValues type check default %s", settingsStore.ttValue ? "true" : "false");
    send("option name StoredMoves type check default %s", settingsStore.ttMove ? "true" : "false");
    send("option name BoundFlags type check default %s", settingsStore.useFlag ? "true" : "false");
    send("option name TimeStamps type check default %s", settingsStore.timeStamp ? "true" : "false");
    send("option name KeepPly type spin default %d min 0 max %lld", (int)settingsStore.keepPly,
         (long long)MAX_KEEP_PLY);
    send("option name ReplayRefutations type check default %s", settingsStore.ref ? "true" : "false");
    send("option name Ponder type check default false");
    send("option name Clear Hash type button");
    send("uciok");
}

// KeepMethod: a rule of the registry, by its title in any case.
void setKeepMethod(const std::string& value) {
    for (int k = 0; k < keepRuleCount(); k++) {
        const KeepRule& rule = keepRuleAt(k);
        if (lowerCase(rule.title) != lowerCase(value)) continue;
        if (!rule.classic && settingsStore.twoLevelTable && !settingsStore.bucketSize) {
            send("info string option KeepMethod: %s has no two-level form; set TableLevels to 1 or a BucketSize",
                 rule.title);
            return;
        }
        settingsStore.scheme = (uint8_t)k;
        return;
    }
    std::string names;
    for (int k = 0; k < keepRuleCount(); k++)
        names += std::string(k == 0 ? "" : k == keepRuleCount() - 1 ? " or " : ", ") + keepRuleAt(k).title;
    send("info string option KeepMethod: %s expected, not '%s'", names.c_str(), value.c_str());
}

void setOption(const std::vector<std::string>& w) {
    // setoption name <words> [value <words>]
    if (w.size() < 3 || w[1] != "name") {
        send("info string setoption needs: setoption name <name> [value <value>]");
        return;
    }
    std::string name, value;
    bool hasValue = false;
    for (size_t i = 2; i < w.size(); i++) {
        if (!hasValue && w[i] == "value") {
            hasValue = true;
            continue;
        }
        std::string& target = hasValue ? value : name;
        if (!target.empty()) target += ' ';
        target += w[i];
    }
    const Option* opt = nullptr;
    for (const Option& o : options)
        if (lowerCase(o.name) == lowerCase(name)) opt = &o;
    if (!opt) {
        send("info string unknown option '%s'", name.c_str());
        return;
    }
    if (opt->kind == Option::BUTTON) {
        if (settingsStore.transpo || ttTable) allocateTable();
        discardEngineOutput();
        return;
    }
    if (!hasValue || value.empty()) {
        send("info string option %s needs a value", opt->name);
        return;
    }
    if (opt->kind == Option::CHECK) {
        const std::string v = lowerCase(value);
        if (v != "true" && v != "false") {
            send("info string option %s: 'true' or 'false' expected, not '%s'", opt->name, value.c_str());
            return;
        }
        *opt->flag = v == "true" ? 1 : 0;
        if (opt->flag == &settingsStore.transpo) {
            tableAsChosen();
            discardEngineOutput();
        }
        return;
    }
    if (opt->kind == Option::COMBO) {
        setKeepMethod(value);
        return;
    }
    int64_t n = 0;
    if (!strcmp(opt->name, "Hash")) {
        if (!readInteger(value, MIN_HASH_MB, MAX_HASH_MB, n)) {
            send("info string option Hash: a number of megabytes from %lld to %lld expected, not '%s'",
                 (long long)MIN_HASH_MB, (long long)MAX_HASH_MB, value.c_str());
            return;
        }
        hashMb = n;
    } else if (!strcmp(opt->name, "TableLevels")) {
        if (!readInteger(value, 1, 2, n)) {
            send("info string option TableLevels: 1 or 2 expected, not '%s'", value.c_str());
            return;
        }
        if (n == 2 && settingsStore.bucketSize) {
            send("info string option TableLevels: a bucket table has one level; set BucketSize to 0 first");
            return;
        }
        if (n == 2 && !keepRuleAt(settingsStore.scheme).classic) {
            send("info string option TableLevels: KeepMethod %s has no two-level form",
                 keepRuleAt(settingsStore.scheme).title);
            return;
        }
        settingsStore.twoLevelTable = n == 2 ? 1 : 0;
    } else if (!strcmp(opt->name, "BucketSize")) {
        if (!readInteger(value, 0, MAX_BUCKET_ENTRIES, n)) {
            send("info string option BucketSize: a number from 0 to %d expected, not '%s'", MAX_BUCKET_ENTRIES,
                 value.c_str());
            return;
        }
        settingsStore.bucketSize = (uint8_t)n;
        if (n > 0) settingsStore.twoLevelTable = 0;  // a bucket table has one level of buckets
    } else {
        if (!readInteger(value, 0, MAX_KEEP_PLY, n)) {
            send("info string option KeepPly: a number from 0 to %lld expected, not '%s'", (long long)MAX_KEEP_PLY,
                 value.c_str());
            return;
        }
        settingsStore.keepPly = (uint16_t)n;
        return;
    }
    tableAsChosen();
    discardEngineOutput();
}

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
        std::string section, error;
        if (!fenToPositionSection(fen, section, error)) {
            if (report) send("info string bad FEN '%s': %s", fen.c_str(), error.c_str());
            return false;
        }
        const bool ok = loadPositionSection(section.c_str());
        // The checks' own reports: refusals and dropped rights alike.
        if (report) passOnEngineOutput();
        if (!ok) {
            if (report) send("info string position refused: '%s'", fen.c_str());
            return false;
        }
    } else {
        if (report) send("info string position needs 'startpos' or 'fen <FEN>'");
        return false;
    }
    if (i < w.size()) {
        if (w[i] != "moves") {
            if (report) send("info string unexpected '%s' in position", w[i].c_str());
            return false;
        }
        for (i++; i < w.size(); i++) {
            const std::string text = lowerCase(w[i]);
            Move m;
            if (!roomForMove()) {
                if (report) send("info string game too long: move '%s' refused", w[i].c_str());
                return false;
            }
            if (!findMove(text, m)) {
                if (report) send("info string illegal move '%s' in position", w[i].c_str());
                return false;
            }
            makeMove(m);
        }
    }
    discardEngineOutput();
    return true;
}

void positionCommand(const char* line, const std::vector<std::string>& w) {
    if (setPosition(w, true)) {
        lastGoodPosition = line;
        return;
    }
    // The previous position, with its history, exactly as it was set up.
    setPosition(wordsOf(lastGoodPosition.c_str()), false);
    discardEngineOutput();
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
// Budgets of a timed search in ms (0: no clock), started at "go" or at
// "ponderhit".
int64_t softBudgetMs = 0, hardBudgetMs = 0;
std::mutex clockLock;  // starting the budgets: "go" against "ponderhit"

void startBudgets(int64_t now) {
    if (hardBudgetMs > 0) {
        softStopAt = now + softBudgetMs;
        hardStopAt = now + hardBudgetMs;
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
    char word[256] = "";
    sscanf(line.text.c_str(), "%255s", word);
    if (!strcmp(word, "isready")) {
        sendLine("readyok");
        return true;
    }
    if (!strcmp(word, "quit")) {
        quitRequested = true;
        stopRequested = true;
        return true;
    }
    if (!strcmp(word, "go")) searchWaiting = true;
    if (searchWaiting) return false;
    if (!strcmp(word, "stop")) {
        stopRequested = true;
        return true;
    }
    if (!strcmp(word, "ponderhit")) {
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

int hashfull() {
    if (!settingsStore.transpo || !ttTable) return 0;
    const uint32_t n = TtAllocatedEntries() < 1000 ? TtAllocatedEntries() : 1000;
    uint32_t used = 0;
    for (uint32_t i = 0; i < n; i++) used += (ttTable[i].word0 & 3) != 0;
    return n ? (int)(used * 1000 / n) : 0;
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

// The search's lines can end in records left over from an earlier line of
// the same ply; a client must only see moves that can be played. The line
// is played out on the board as far as its moves are legal and taken back.
// The search must go on exactly as it would have: taking a capture back
// puts the piece at the end of its colour's list (which changes the order
// of the moves generated later), so the lists are put back as they were,
// and so are the generator's counters of the statistics.
struct ListsCopy {
    PieceEntry list[2][16];
    uint8_t count[2];
    uint8_t index[SQUARE_TABLE_SIZE];
};

std::string legalPrefix(const PathNode* line, bool firstMoveMade) {
    const uint32_t savedMoves = generatedMoves, savedCalls = generationCalls;
    static ListsCopy saved;
    memcpy(saved.list, pieceList, sizeof saved.list);
    memcpy(saved.count, pieceCount, sizeof saved.count);
    memcpy(saved.index, pieceIndex, sizeof saved.index);
    std::string pv;
    lastPv.clear();
    int made = 0;
    for (const PathNode* p = line; p && p->move.from != 0 && lastPv.size() < 64; p = p->next) {
        char t[8];
        formatMoveCoordinate(p->move, t);
        if (!(firstMoveMade && p == line)) {
            Move* list = nullptr;
            const uint8_t count = roomForMove() ? generateLegalMoves(list) : 0;
            bool legal = false;
            for (int i = 0; i < count && !legal; i++) legal = sameMove(list[i], p->move);
            if (count) freeMoveList(list);
            if (!legal) break;
            makeMove(p->move);
            made++;
        }
        lastPv.push_back(t);
        pv += ' ';
        pv += t;
    }
    while (made-- > 0) unmakeMove();
    memcpy(pieceList, saved.list, sizeof saved.list);
    memcpy(pieceCount, saved.count, sizeof saved.count);
    memcpy(pieceIndex, saved.index, sizeof saved.index);
    generatedMoves = savedMoves;
    generationCalls = savedCalls;
    return pv;
}

void reportLine(int depth, int score, const PathNode* line, bool firstMoveMade) {
    const std::string pv = legalPrefix(line, firstMoveMade);
    const uint32_t nodes = search.nodeCount - search.ttCredit;
    const int64_t ms = monotonicMs() - searchStartMs;
    const uint64_t nps = ms > 0 ? (uint64_t)nodes * 1000 / (uint64_t)ms : 0;
    send("info depth %d score %s nodes %lu nps %llu time %lld hashfull %d pv%s", depth, scoreText(score).c_str(),
         (unsigned long)nodes, (unsigned long long)nps, (long long)ms, hashfull(), pv.c_str());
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

const SearchReporter uciReporter = {onBestLine, onIterationDone, onRootMoves};

struct GoRequest {
    int64_t time[2] = {0, 0};  // by colour
    bool timeGiven[2] = {false, false};
    int64_t inc[2] = {0, 0};
    int64_t movesToGo = 0, depth = 0, nodes = 0, moveTime = 0;
    bool infinite = false, ponder = false;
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
            g.infinite = true;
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
            target = &g.time[k == "wtime" ? WHITE : BLACK];
            given = &g.timeGiven[k == "wtime" ? WHITE : BLACK];
            low = -LIMIT;  // a clock past its flag may come as negative
        } else if (k == "winc" || k == "binc") {
            target = &g.inc[k == "winc" ? WHITE : BLACK];
        } else if (k == "movestogo") {
            target = &g.movesToGo;
        } else if (k == "depth") {
            // A limit of 0 would be no limit: the search would run until "stop".
            target = &g.depth;
            low = 1;
        } else if (k == "nodes") {
            target = &g.nodes;
            low = 1;
            high = INT32_MAX;
        } else if (k == "movetime") {
            target = &g.moveTime;
            low = 1;
        } else {
            send("info string go: '%s' is not understood and left out", k.c_str());
            continue;
        }
        int64_t v = 0;
        if (i + 1 < w.size() && readInteger(w[i + 1], low, high, v)) {
            *target = v;
            if (given) *given = true;
            i++;
        } else {
            send("info string go: '%s' needs a number from %lld to %lld; left out", k.c_str(), (long long)low,
                 (long long)high);
            if (i + 1 < w.size() && !isGoKey(w[i + 1])) i++;
        }
    }
}

// Per-move budget and hard limit from the clock. The budget is a share of
// the remaining time (of the moves to the control plus two, or of 40) and
// most of the increment; no iteration starts after six tenths of it, since
// the next would take several times as long as all before it, and a
// search stops inside an iteration at twice the budget. Never more than
// half of what the clock holds beyond its margin (50 ms and a twentieth),
// so that the moves after it have time too.
void chooseBudgets(const GoRequest& g) {
    softBudgetMs = hardBudgetMs = 0;
    if (g.infinite) return;
    if (g.moveTime > 0) {
        const int64_t margin = g.moveTime / 20 < 50 ? g.moveTime / 20 : 50;
        hardBudgetMs = softBudgetMs = g.moveTime - margin > 1 ? g.moveTime - margin : 1;
        return;
    }
    if (!g.timeGiven[sideToMove]) return;  // no clock for the side to move
    const int64_t own = g.time[sideToMove] > 0 ? g.time[sideToMove] : 0;
    const int64_t inc = g.inc[sideToMove];
    const int64_t margin = 50 + own / 20;
    const int64_t usable = own - margin > 2 ? own - margin : 2;
    const int64_t movesLeft = g.movesToGo > 0 ? g.movesToGo + 2 : 40;
    int64_t budget = own / movesLeft + inc * 3 / 4;
    if (budget > usable / 2) budget = usable / 2;
    if (budget < 1) budget = 1;
    softBudgetMs = budget * 6 / 10 > 0 ? budget * 6 / 10 : 1;
    hardBudgetMs = budget * 2 < usable / 2 ? budget * 2 : usable / 2;
    if (hardBudgetMs < 1) hardBudgetMs = 1;
}

// The search statistics the test mode prints, in one line; the other lines
// the search printed (table fill at the start, mate messages) one each.
void passOnSearchOutput() {
    std::string statistics;
    for (const std::string& line : takeEngineOutput()) {
        if (line.rfind("=====", 0) == 0) continue;  // the iteration separators
        if (!statistics.empty() || line.find(" nodes (int:") != std::string::npos) {
            if (!statistics.empty()) statistics += "; ";
            statistics += line;
        } else {
            sendLine("info string " + line);
        }
    }
    if (!statistics.empty()) sendLine("info string " + statistics);
}

constexpr int8_t MAX_SEARCH_DEPTH = 30;  // the root's own cap

void goCommand(const std::vector<std::string>& w) {
    GoRequest g;
    readGo(w, g);
    tableAsChosen();
    discardEngineOutput();
    allowedRootMoves.clear();
    for (const std::string& text : g.searchMoves) {
        Move m;
        if (findMove(text, m))
            allowedRootMoves.push_back(m);
        else
            send("info string searchmoves: '%s' is no legal move here; left out", text.c_str());
    }
    const int8_t depth =
        g.depth > 0 ? (int8_t)(g.depth < MAX_SEARCH_DEPTH ? g.depth : MAX_SEARCH_DEPTH) : MAX_SEARCH_DEPTH;
    const int32_t savedBudget = settingsStore.nodeBudget;
    if (g.nodes > 0) settingsStore.nodeBudget = (int32_t)g.nodes;
    // The root's own clock stays out of the way: the budgets below stop it.
    search.timePerMove = 1 << 30;
    search.incrementBonus = 0;
    search.hardDeadlineMs = 0;
    search.moveNow = 0;
    stopRequested = false;
    softTimePassed = false;
    hardStopAt = 0;
    softStopAt = 0;
    chooseBudgets(g);
    searchStartMs = monotonicMs();
    {
        std::lock_guard<std::mutex> guard(clockLock);
        pondering = g.ponder;
        if (!g.ponder) startBudgets(searchStartMs);
    }
    reportDepth = 1;
    lastPv.clear();
    const SearchReporter* savedReporter = searchReporter;
    bool (*savedInterrupt)() = search.interrupted;
    searchReporter = &uciReporter;
    search.interrupted = searchShouldStop;
    const bool reader = inputReaderRunning();
    searchWaiting = false;
    if (reader) setLineInterceptor(urgentLine);

    Move best{};
    int16_t score = 0;
    RootSearch(depth, &best, &score);
    // An infinite search or a ponder search that ended by itself (mate
    // found, deepest depth done) answers only when the client asks.
    while (reader && (g.infinite || pondering) && !stopRequested && !inputEnded())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (reader) setLineInterceptor(nullptr);

    searchReporter = savedReporter;
    search.interrupted = savedInterrupt;
    settingsStore.nodeBudget = savedBudget;
    hardStopAt = 0;
    softStopAt = 0;
    pondering = false;
    allowedRootMoves.clear();
    passOnSearchOutput();
    // After "quit" too: a script that ends with "go ... quit" gets its move.
    if (best.from == 0) {
        send("bestmove 0000");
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
    discardEngineOutput();
    sendLine(answer);
}

// The table emptied (new game, the Clear Hash button), or made when the
// options ask for one and none is there yet.
void clearTable() {
    if (ttTable || settingsStore.transpo) allocateTable();
    discardEngineOutput();
}

std::string joined(const std::vector<std::string>& w) {
    std::string s;
    for (const std::string& x : w) {
        if (!s.empty()) s += ' ';
        s += x;
    }
    return s;
}

int64_t maxHashMb = MAX_HASH_MB;

void startState() {
    // The defaults of the options are the settings as the command line
    // left them.
    int bits = 0;
    if (ttTable) {
        while (((uint32_t)2 << bits) <= TtAllocatedEntries() && bits < 31) bits++;
        allocatedBits = bits;
        allocatedTwoLevels = settingsStore.twoLevelTable;
        allocatedBucket = settingsStore.bucketSize;
        if (allocatedBucket) bits = allocatedBits = TtIndexBits();
    } else {
        bits = settingsStore.nrTtBits & 31;
        allocatedBits = 0;
    }
    hashMb = mbForEntryBits(bits);
    if (hashMb > maxHashMb) hashMb = maxHashMb;
    quitRequested = false;
    lastGoodPosition = "position startpos";
}

}  // namespace

bool fenToPositionSection(const std::string& fen, std::string& section, std::string& error) {
    const std::vector<std::string> f = wordsOf(fen.c_str());
    if (f.size() < 2 || f.size() > 6) {
        error = "a FEN has 2 to 6 fields";
        return false;
    }
    std::string pieces[2];  // by colour
    int rank = 8, file = 1;
    for (char ch : f[0]) {
        if (ch == '/') {
            if (file != 9 || rank == 1) {
                error = "rank " + std::to_string(rank) + " is not 8 squares long";
                return false;
            }
            rank--;
            file = 1;
        } else if (ch >= '1' && ch <= '8') {
            file += ch - '0';
            if (file > 9) {
                error = "rank " + std::to_string(rank) + " is longer than 8 squares";
                return false;
            }
        } else if (strchr("pnbrqkPNBRQK", ch)) {
            if (file > 8) {
                error = "rank " + std::to_string(rank) + " is longer than 8 squares";
                return false;
            }
            std::string& list = pieces[isupper((unsigned char)ch) ? WHITE : BLACK];
            if (!list.empty()) list += ' ';
            list += (char)toupper((unsigned char)ch);
            list += (char)('a' + file - 1);
            list += (char)('0' + rank);
            file++;
        } else {
            error = std::string("'") + ch + "' in the placement";
            return false;
        }
    }
    if (rank != 1 || file != 9) {
        error = "the placement does not have 8 ranks of 8 squares";
        return false;
    }
    std::string third;
    if (f[1] == "w")
        third = "WTM";
    else if (f[1] == "b")
        third = "BTM";
    else {
        error = "side to move '" + f[1] + "'";
        return false;
    }
    if (f.size() > 3 && f[3] != "-") {
        const std::string& ep = f[3];
        if (ep.size() != 2 || ep[0] < 'a' || ep[0] > 'h' || ep[1] < '1' || ep[1] > '8') {
            error = "en-passant square '" + ep + "'";
            return false;
        }
        third += " " + ep;
    }
    if (f.size() > 2 && f[2] != "-") {
        std::string seen;
        for (char ch : f[2]) {
            const char* word = ch == 'K' ? "ws" : ch == 'Q' ? "wl" : ch == 'k' ? "bs" : ch == 'q' ? "bl" : nullptr;
            if (!word || seen.find(ch) != std::string::npos) {
                error = "castling field '" + f[2] + "'";
                return false;
            }
            seen += ch;
            third += std::string(" ") + word;
        }
    }
    for (size_t k = 4; k < f.size(); k++) {
        int64_t n;
        if (!readInteger(f[k], 0, 1 << 30, n)) {
            error = "move counter '" + f[k] + "'";
            return false;
        }
    }
    // A colour without pieces has an empty line; the reader then reports
    // the missing king.
    section = pieces[WHITE] + "\n" + pieces[BLACK] + "\n" + third + "\n";
    return true;
}

bool uciCommand(const char* line) {
    const std::vector<std::string> w = wordsOf(line);
    if (w.empty()) return true;
    const std::string& c = w[0];
    if (c == "uci") {
        announce();
    } else if (c == "isready") {
        sendLine("readyok");
    } else if (c == "debug" || c == "register" || c == "stop" || c == "ponderhit") {
        // Nothing to do: no debug output, no registration, no search runs.
    } else if (c == "setoption") {
        setOption(w);
    } else if (c == "ucinewgame") {
        clearTable();
    } else if (c == "position") {
        positionCommand(joined(w).c_str(), w);
    } else if (c == "go") {
        goCommand(w);
    } else if (c == "quit") {
        return false;
    } else {
        send("info string unknown command '%s'", c.c_str());
    }
    return !quitRequested;
}

void uciBegin(int outputFd, int64_t hashLimitMb) {
    outFd = outputFd;
    captureFd = -1;
    maxHashMb = hashLimitMb < MAX_HASH_MB ? hashLimitMb : MAX_HASH_MB;
    startState();
    announce();
}

// The next command line; a line too long to keep is refused as a whole,
// as an unknown command. False at the end of input.
static bool readCommand(std::string& line) {
    InputLine input;
    for (;;) {
        if (!readInputLine(input)) return false;
        if (!input.tooLong) break;
        char word[256] = "";
        sscanf(input.text.c_str(), "%255s", word);
        send("info string unknown command '%s'", word);
    }
    line = std::move(input.text);
    return true;
}

int uciMain() {
    fflush(stdout);
    outFd = dup(1);
    if (outFd < 0) outFd = 1;
    const int capture = memfd_create("vornesk-engine-output", 0);
    // Appending: once the capture is emptied, the next line starts it again.
    if (capture >= 0 && fcntl(capture, F_SETFL, O_APPEND) == 0 && outFd != 1 && dup2(capture, 1) >= 0)
        captureFd = capture;
    // A fatal error ends the engine from deep inside (a table that cannot
    // be allocated): its message still reaches the client.
    atexit([] { passOnEngineOutput(); });
    maxHashMb = MAX_HASH_MB;
    startState();
    discardEngineOutput();
    // The console prompt before the first line has no line end of its own:
    // the answer must start on a line of its own.
    sendLine("");
    announce();
    std::string line;
    while (readCommand(line))
        if (!uciCommand(line.c_str())) break;
    discardEngineOutput();
    return 0;
}
