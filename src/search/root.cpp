#include "search/root.h"

#include <cstdio>
#include <cstring>

#include "base/settings.h"
#include "eval/evaluation.h"
#include "hash/transposition.h"
#include "position/attacks.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movelist.h"
#include "position/movetext.h"
#include "position/position.h"
#include "search/clock.h"
#include "search/node.h"
#include "search/ordering.h"
#include "search/quiesce.h"

const SearchReporter* searchReporter;

static void printScoreField(int v) {
    const int pawn = pieceValue[PAWN | WHITE];
    if (v >= MATE_THRESHOLD)
        printf(" Mate%02d ", (10001 - v) / 2);
    else if (v <= -MATE_THRESHOLD)
        printf("-Mate%02d ", (v + 10000) / 2);
    else
        printf("%7.3f ", (double)v / pawn / 15.0);
}

// The score as a protocol client reads it: centipawns from the side to
// move's point of view, a mate in N moves as 100000 + N (negative: mated).
static int clientScore(int v) {
    if (v >= MATE_THRESHOLD) return 100000 + (SCORE_MATE - v + 1) / 2;
    if (v <= -MATE_THRESHOLD) return -100000 - (SCORE_MATE + v + 1) / 2;
    return v * 100 / pieceValue[PAWN | WHITE];
}

// "ply score time nodes pv": the iteration's depth, the score, centiseconds
// since the start, the nodes, and the line's moves in coordinate notation
// as in the move line (up to the first record without a move).
static void clientThinkingLine(int v, const PathNode* line) {
    const double seconds = wallSeconds() - search.startSeconds;
    printf("%d %d %ld %lu", (int)search.rootDepth, clientScore(v), (long)(seconds * 100.0 + 0.5),
           (unsigned long)search.nodeCount);
    for (const PathNode* p = line; p && p->move.from != 0; p = p->next) {
        char text[8];
        formatMoveCoordinate(p->move, text);
        printf(" %s", text);
    }
    printf("\n");
    fflush(stdout);
}

static void thinkingLine(int v, const PathNode* line) {
    if (searchReporter) {
        // The bound lines of a re-search carry no score of their own.
        if (v != SCORE_INFINITE && v != -SCORE_INFINITE) searchReporter->bestLine(v, line);
        return;
    }
    if (!searchLimits.postThinking) return;
    if (searchLimits.protocolReports) {
        // A client has no form for a bound: only exact scores are shown.
        if (v != SCORE_INFINITE && v != -SCORE_INFINITE) clientThinkingLine(v, line);
        return;
    }
    printf("%2d", search.lastShownDepth);
    printScoreField(v);
    printf(" %8.2fs ", wallSeconds() - search.startSeconds);
    printf(" %lu ", (unsigned long)search.nodeCount);
    printLine(line);
    printf("\n");
    fflush(stdout);
}

// The lines of the first root move show the iteration's depth (below 15).
static void firstMoveLine(int d, int v, const PathNode* line) {
    if (!searchLimits.postThinking) return;
    if (d >= 1 && d <= 14) search.lastShownDepth = d;
    thinkingLine(v, line);
}

// Searches a root move again after its first value v broke the window:
// above it (the window (v, 16000)) or below it (the window (-16000, v)).
// The line with the broken bound is shown first (the first root move's
// lines show the iteration's depth); an aborted re-search proves nothing
// beyond the bound, so the move's score is then v itself.
static int16_t researchRootMove(int8_t d, int16_t v, bool failedHigh, bool firstMove, PathNode** slot,
                                const PathNode* line) {
    const int16_t shown = failedHigh ? SCORE_INFINITE : -SCORE_INFINITE;
    if (firstMove)
        firstMoveLine(d, shown, line);
    else
        thinkingLine(shown, line);
    const int16_t r = failedHigh ? (int16_t)-SearchNode((int8_t)(d - 1), -SCORE_INFINITE, (int16_t)-v, slot)
                                 : (int16_t)-SearchNode((int8_t)(d - 1), (int16_t)-v, SCORE_INFINITE, slot);
    return search.stopSearch ? v : r;
}

static double percentOf(double part, double whole) { return whole == 0 ? 0.0 : part * 100.0 / whole; }

void RootSearch(int8_t maxDepth, Move* bestMove, int16_t* score) {
    // Step 1. The clock, the counters and the root ply; the table learns
    // of the new search.
    const int64_t now = monotonicMs();
    search.deadlineMs = now + ((int64_t)searchLimits.incrementBonus + searchLimits.timePerMove) *
                                  searchLimits.iterationSharePercent / 100;
    generatedMoves = generationCalls = 0;
    search.stopSearch = searchLimits.moveNow ? 1 : 0;
    searchLimits.moveNow = 0;  // a request to move at once is used up by one search
    search.clockCheckCountdown = 4096;
    search.timeRanOut = false;
    search.startSeconds = wallSeconds();
    search.rootDepth = search.rootMoveIndex = search.rootMoveCount = 0;
    search.rootMove = Move{};
    PathNode* rootLines[MOVE_SCRATCH_SIZE];
    memset(rootLines, 0, sizeof rootLines);
    engineColor = sideToMove;
    clearSearchCounters();
    ttStats = TtStats{};
    search.startPly = ply;
    if (ply > 255) {
        reportNotice("Warning: startPly too big!\n");
        search.startPly = 255;
    }
    TtNewSearch(search.startPly);

    // Step 2. Depth 0: the quiescence value of the root, no move.
    if (maxDepth == 0) {
        buildPieceSquareTables();
        const TtProbe notDone = {PROBE_NOT_DONE, 0, BOUND_NONE, 0};
        search.rootDepth = 0;
        const int16_t v = Quiesce(-SCORE_INFINITE, SCORE_INFINITE, &rootLines[0], notDone);
        thinkingLine(v, rootLines[0]);
        freePathChain(rootLines[0]);
        bestMove->from = 0;
        return;
    }
    if (maxDepth > MAX_SEARCH_DEPTH) maxDepth = MAX_SEARCH_DEPTH;

    // Step 3. The table's old entries, and fresh history and tables.
    if (settings.transpo) {
        if (!settings.timeStamp) TtClearOld(ply);
        reportNotice("[%lu positions remaining in transposition table]\n", (unsigned long)TtCountFilled());
    }
    clearHistory();
    buildPieceSquareTables();

    // Step 4. The root moves; with none the game is over.
    Move* list = nullptr;
    uint8_t count = generateLegalMoves(list);
    if (count == 0) {
        if (isSquareAttacked(kingSquare[sideToMove], sideToMove ^ 1)) {
            reportNotice("[Vornesk] Mate\n");
            reportNotice("computer mates\n");
        } else {
            reportNotice("[Vornesk] Stalemate\n");
            reportNotice("game is a draw\n");
        }
        engineColor = BLACK;
        searchLimits.moveNow = 1;
        bestMove->from = 0;
        return;
    }
    if (!roomForMove()) {
        // The per-ply stacks are full: no root move can be made.
        reportNotice("ERROR: game too long, no room for another move\n");
        freeMoveList(list);
        bestMove->from = 0;
        return;
    }
    // Step 5. The root's move order (over the moves a reporter keeps), the
    // table move first, and a line per move.
    if (searchReporter && searchReporter->rootMoves) count = searchReporter->rootMoves(list, count);
    SortRootMoves(list, count);
    if (settings.transpo) {
        TtProbe probe;
        Move stored;
        if (TtLookup(probe, stored, ply - search.startPly)) {
            if (storedMoveFits(stored) && settings.ttMove) MoveToFront(stored, list, count);
        }
    }
    for (int i = 0; i < count; i++) {
        PathNode* node = newPathNode();
        formatMove(list[i], node->text);
        node->move = list[i];
        rootLines[i] = node;
    }

    const int16_t pawn = pieceValue[PAWN | WHITE];
    int iterations = 0;
    double lastSeparator = 0;
    for (int8_t d = 1; d <= maxDepth; d++) {
        // Step 6. An iteration starts only inside the node budget and, in
        // a game, before the deadline.
        search.nodeCount++;
        search.interiorCount++;
        if (nodeBudgetReached()) {
            search.stopSearch = 1;
            break;
        }
        // Test mode measures fixed depths and node budgets: only a game
        // under a clock stops on time.
        if (searchLimits.protocolMode && monotonicMs() >= search.deadlineMs) {
            search.stopSearch = 1;
            break;
        }
        iterations++;
        search.rootDepth = d;
        search.rootMoveCount = count;
        for (int i = 0; i < count; i++) {
            search.rootMoveIndex = i + 1;
            search.rootMove = list[i];
            if (searchLimits.protocolMode && !searchReporter && !searchLimits.protocolReports) {
                printf("%s (%2d/%2d)\r", pathText(rootLines[i]), i + 1, count);
                fflush(stdout);
            }
            makeMove(list[i]);
            PathNode** slot = &rootLines[i]->next;
            if (i == 0) {
                // Step 7. The first move: with the window of a pawn around
                // the last iteration's score (from the second iteration on),
                // searched again beyond the bound it breaks.
                int16_t alpha = -SCORE_INFINITE, beta = SCORE_INFINITE;
                if (d > 1) {
                    alpha = (int16_t)(*score - pawn);
                    beta = (int16_t)(*score + pawn);
                }
                const int16_t v = (int16_t)-SearchNode((int8_t)(d - 1), (int16_t)-beta, (int16_t)-alpha, slot);
                if (search.stopSearch) {
                    if (d == 1) *score = 0;
                } else if (v >= beta || v <= alpha) {
                    *score = researchRootMove(d, v, v >= beta, true, slot, rootLines[0]);
                } else {
                    *score = v;
                }
                firstMoveLine(d, *score, rootLines[0]);
            } else {
                // Step 8. Every later move: a null window at the score; one
                // that beats it is searched again above it and becomes the
                // first move.
                const int16_t v =
                    (int16_t)-SearchNode((int8_t)(d - 1), (int16_t)(-*score - 1), (int16_t) - *score, slot);
                if (v > *score && !search.stopSearch) {
                    *score = researchRootMove(d, v, true, false, slot, rootLines[i]);
                    const Move m = list[i];
                    PathNode* line = rootLines[i];
                    memmove(list + 1, list, sizeof(Move) * i);
                    memmove(rootLines + 1, rootLines, sizeof(PathNode*) * i);
                    list[0] = m;
                    rootLines[0] = line;
                    thinkingLine(*score, rootLines[0]);
                }
            }
            unmakeMove();
            if (search.stopSearch) break;
            if (*score == SCORE_MATE - d) {
                reportNotice("--> Shortest mate found, stop searching\n");
                search.stopSearch = 1;
                break;
            }
        }
        // Step 9. The iteration's end: the separator, the best quiet move's
        // history, and the stops on a lost score or a stopped search.
        lastSeparator = wallSeconds() - search.startSeconds;
        if (searchReporter)
            searchReporter->iterationDone(d, *score, rootLines[0]);
        else
            reportNotice("====================[ %.2f ]====================\n", lastSeparator);
        if (!(list[0].kind & MOVE_CAPTURE)) {
            addHistory(sideToMove, list[0].from, list[0].to, (uint16_t)((1u << d) & 0xFFFF));
        }
        if (*score <= -MATE_THRESHOLD) {
            reportNotice("--> Best value loses, stop searching\n");
            break;
        }
        if (search.stopSearch) break;
    }

    // Step 10. The best move, the statistics, and the root's own store.
    *bestMove = list[0];
    freeMoveList(list);
    for (int i = 0; i < count; i++) freePathChain(rootLines[i]);

    search.nodeCount -= search.ttCredit;
    SearchResult result;
    result.nodes = search.nodeCount;
    result.interior = search.interiorCount;
    result.leaves = search.leafCount;
    result.quiescence = search.quiesCount;
    if (search.nodeCount != 0 && iterations > 0 && lastSeparator > 0)
        result.rate = (unsigned long)(search.nodeCount / lastSeparator);
    if (settings.transpo) {
        ttStats.writes++;
        TtStore(iterations > 31 ? 31 : iterations, BOUND_EXACT, *bestMove, *score, search.nodeCount + search.ttCredit);
        result.table = true;
        result.filled = TtCountFilled();
        result.allocated = TtAllocatedEntries();
        result.reads = ttStats.reads;
        result.hits = ttStats.hits;
        result.writes = ttStats.writes;
        result.illegalMoves = ttStats.illegalMoves;
        result.falseHitsCounted = settings.checkBits < 64;
        result.falseHits = ttStats.falseHits;
    }
    result.generatedMoves = generatedMoves;
    result.generationCalls = generationCalls;
    if (searchReporter && searchReporter->finished)
        searchReporter->finished(result);
    else
        for (const std::string& line : searchResultLines(result)) reportNotice("%s\n", line.c_str());
}

std::vector<std::string> searchResultLines(const SearchResult& r) {
    std::vector<std::string> lines;
    char text[256];
    snprintf(text, sizeof text, "%lu nodes (int:%lu, leaf:%lu, quies:%lu), %lu n/s", (unsigned long)r.nodes,
             (unsigned long)r.interior, (unsigned long)r.leaves, (unsigned long)r.quiescence, r.rate);
    lines.push_back(text);
    if (r.table) {
        snprintf(text, sizeof text, "%lu filled (%5.2f%%), %lu reads, %lu hits (%5.2f%%) %lu writes",
                 (unsigned long)r.filled, percentOf(r.filled, r.allocated), (unsigned long)r.reads,
                 (unsigned long)r.hits, percentOf(r.hits, r.reads), (unsigned long)r.writes);
        lines.push_back(text);
        if (r.illegalMoves != 0) {
            snprintf(text, sizeof text, "ERROR: %d illegal moves", (int)r.illegalMoves);
            lines.push_back(text);
        }
        if (r.falseHitsCounted) {
            snprintf(text, sizeof text, "%lu false hits (%5.2f%% of hits)", (unsigned long)r.falseHits,
                     percentOf(r.falseHits, r.hits));
            lines.push_back(text);
        }
    }
    snprintf(text, sizeof text, "%lu moves in %lu times (%5.2f)", (unsigned long)r.generatedMoves,
             (unsigned long)r.generationCalls, r.generationCalls ? (double)r.generatedMoves / r.generationCalls : 0.0);
    lines.push_back(text);
    return lines;
}
