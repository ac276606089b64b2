#include "search/root.h"

#include <cstdio>
#include <cstring>

#include "eval/evaluation.h"
#include "harness/settings.h"
#include "hash/transposition.h"
#include "position/attacks.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movelist.h"
#include "position/position.h"
#include "search/clock.h"
#include "search/node.h"
#include "search/ordering.h"
#include "search/quiesce.h"
#include "shell/movetext.h"
#include "shell/protocol.h"
#include "shell/startup.h"

uint16_t startPly;
uint8_t stopSearch;
int32_t lastShownDepth;
uint32_t nodeCount, interiorCount, leafCount, quiesCount;
int64_t hardDeadlineMs;
const SearchReporter* searchReporter;
bool (*searchInterrupted)();

static int64_t deadline;
static double searchStartTime;
static int clockCheckCountdown;
static bool timeRanOut;  // the hard deadline has passed in this search

bool nodeBudgetReached() { return nodeBudget != -1 && nodeCount - ttCredit >= (uint32_t)nodeBudget; }

bool hardDeadlinePassed() {
    if (protocolMode == 0) return false;
    if (timeRanOut) return true;
    if (--clockCheckCountdown > 0) return false;
    clockCheckCountdown = 4096;
    timeRanOut = (hardDeadlineMs != 0 && monotonicMs() >= hardDeadlineMs) || (searchInterrupted && searchInterrupted());
    return timeRanOut;
}

static void printScoreField(int v) {
    const int pawn = pieceValue[PAWN | WHITE];
    if (v >= MATE_THRESHOLD)
        printf(" Mate%02d ", (10001 - v) / 2);
    else if (v <= -MATE_THRESHOLD)
        printf("-Mate%02d ", (v + 10000) / 2);
    else
        printf("%7.3f ", (double)v / pawn / 15.0);
}

static void thinkingLine(int v, const PathNode* line) {
    if (searchReporter) {
        // The bound lines of a re-search carry no score of their own.
        if (v != SCORE_INFINITE && v != -SCORE_INFINITE) searchReporter->bestLine(v, line);
        return;
    }
    if (!postThinking) return;
    printf("%2d", lastShownDepth);
    printScoreField(v);
    printf(" %8.2fs ", wallSeconds() - searchStartTime);
    printf(" %lu ", (unsigned long)nodeCount);
    printLine(line);
    printf("\n");
    fflush(stdout);
}

// The lines of the first root move show the iteration's depth (below 15).
static void firstMoveLine(int d, int v, const PathNode* line) {
    if (!postThinking) return;
    if (d >= 1 && d <= 14) lastShownDepth = d;
    thinkingLine(v, line);
}

static void resetCounters() {
    nodeCount = interiorCount = leafCount = quiesCount = 0;
    ttCredit = ttReads = ttHits = ttWrites = illegalTtMoves = 0;
}

static double percentOf(double part, double whole) { return whole == 0 ? 0.0 : part * 100.0 / whole; }

void RootSearch(int8_t maxDepth, Move* bestMove, int16_t* score) {
    const int64_t now = monotonicMs();
    deadline = now + incrementBonus + timePerMove;
    generatedMoves = generationCalls = 0;
    stopSearch = moveNow ? 1 : 0;
    moveNow = 0;  // a request to move at once is used up by one search
    clockCheckCountdown = 4096;
    timeRanOut = false;
    searchStartTime = wallSeconds();
    PathNode* rootLines[MOVE_SCRATCH_SIZE];
    memset(rootLines, 0, sizeof rootLines);
    engineColor = sideToMove;
    resetCounters();
    startPly = ply;
    if (ply > 255) {
        printf("Warning: startPly too big!\n");
        startPly = 255;
    }

    if (maxDepth == 0) {
        buildPieceSquareTables();
        const TtProbe notDone = {PROBE_NOT_DONE, 0, 0, 0};
        const int16_t v = Quiesce(-SCORE_INFINITE, SCORE_INFINITE, &rootLines[0], notDone);
        thinkingLine(v, rootLines[0]);
        freePathChain(rootLines[0]);
        bestMove->from = 0;
        return;
    }
    if (maxDepth > MAX_SEARCH_DEPTH) maxDepth = MAX_SEARCH_DEPTH;

    if (transpo) {
        if (!timeStamp) TtClearOld();
        printf("[%lu positions remaining in transposition table]\n", (unsigned long)TtCountFilled());
    }
    clearHistory();
    buildPieceSquareTables();

    Move* list = nullptr;
    uint8_t count = generateLegalMoves(list);
    if (count == 0) {
        if (isSquareAttacked(kingSquare[sideToMove], sideToMove ^ 1)) {
            printf("[Vornesk] Mate\n");
            printf("computer mates\n");
        } else {
            printf("[Vornesk] Stalemate\n");
            printf("game is a draw\n");
        }
        engineColor = BLACK;
        moveNow = 1;
        bestMove->from = 0;
        return;
    }
    if (!roomForMove()) {
        // The per-ply stacks are full: no root move can be made.
        printf("ERROR: game too long, no room for another move\n");
        freeMoveList(list);
        bestMove->from = 0;
        return;
    }
    if (searchReporter && searchReporter->rootMoves) count = searchReporter->rootMoves(list, count);
    SortRootMoves(list, count);

    if (transpo) {
        TtProbe probe;
        Move stored;
        if (TtLookup(probe, stored)) {
            if (!TtCheckMove(stored)) {
                char text[8];
                formatMove(stored, text);
                printf("Illegal move %s\n", text);
                illegalTtMoves++;
            } else if (ttMove) {
                MoveToFront(stored, list, count);
            }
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
        nodeCount++;
        interiorCount++;
        if (nodeBudgetReached()) {
            stopSearch = 1;
            break;
        }
        // Test mode measures fixed depths and node budgets: only a game
        // under a clock stops on time.
        if (protocolMode && monotonicMs() >= deadline) {
            stopSearch = 1;
            break;
        }
        iterations++;
        for (int i = 0; i < count; i++) {
            if (protocolMode && !searchReporter) {
                printf("%s (%2d/%2d)\r", pathText(rootLines[i]), i + 1, count);
                fflush(stdout);
            }
            makeMove(list[i]);
            if (i == 0) {
                int16_t alpha = -SCORE_INFINITE, beta = SCORE_INFINITE;
                if (d > 1) {
                    alpha = (int16_t)(*score - pawn);
                    beta = (int16_t)(*score + pawn);
                }
                PathNode** slot = &rootLines[0]->next;
                const int16_t v = (int16_t)-SearchNode((int8_t)(d - 1), (int16_t)-beta, (int16_t)-alpha, slot);
                if (v >= beta && !stopSearch) {
                    firstMoveLine(d, SCORE_INFINITE, rootLines[0]);
                    const int16_t r = (int16_t)-SearchNode((int8_t)(d - 1), -SCORE_INFINITE, (int16_t)-v, slot);
                    // An aborted re-search proves nothing beyond its bound.
                    *score = stopSearch ? v : r;
                    firstMoveLine(d, *score, rootLines[0]);
                } else if (v <= alpha && !stopSearch) {
                    firstMoveLine(d, -SCORE_INFINITE, rootLines[0]);
                    const int16_t r = (int16_t)-SearchNode((int8_t)(d - 1), (int16_t)-v, SCORE_INFINITE, slot);
                    *score = stopSearch ? v : r;
                    firstMoveLine(d, *score, rootLines[0]);
                } else if (stopSearch) {
                    if (d == 1) *score = 0;
                    firstMoveLine(d, *score, rootLines[0]);
                } else {
                    *score = v;
                    firstMoveLine(d, *score, rootLines[0]);
                }
            } else {
                PathNode** slot = &rootLines[i]->next;
                const int16_t v =
                    (int16_t)-SearchNode((int8_t)(d - 1), (int16_t)(-*score - 1), (int16_t)-*score, slot);
                if (v > *score && !stopSearch) {
                    thinkingLine(SCORE_INFINITE, rootLines[i]);
                    const int16_t r = (int16_t)-SearchNode((int8_t)(d - 1), -SCORE_INFINITE, (int16_t)-v, slot);
                    *score = stopSearch ? v : r;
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
            if (stopSearch) break;
            if (*score == SCORE_MATE - d) {
                printf("--> Shortest mate found, stop searching\n");
                stopSearch = 1;
                break;
            }
        }
        lastSeparator = wallSeconds() - searchStartTime;
        printf("====================[ %.2f ]====================\n", lastSeparator);
        if (searchReporter) searchReporter->iterationDone(d, *score, rootLines[0]);
        if (!(list[0].kind & MOVE_CAPTURE)) {
            addHistory(sideToMove, list[0].from, list[0].to, (uint16_t)((1u << d) & 0xFFFF));
        }
        if (*score <= -MATE_THRESHOLD) {
            printf("--> Best value loses, stop searching\n");
            break;
        }
        if (stopSearch) break;
    }

    *bestMove = list[0];
    freeMoveList(list);
    for (int i = 0; i < count; i++) freePathChain(rootLines[i]);

    nodeCount -= ttCredit;
    unsigned long rate = 0;
    if (nodeCount != 0 && iterations > 0 && lastSeparator > 0) rate = (unsigned long)(nodeCount / lastSeparator);
    printf("%lu nodes (int:%lu, leaf:%lu, quies:%lu), %lu n/s\n", (unsigned long)nodeCount,
           (unsigned long)interiorCount, (unsigned long)leafCount, (unsigned long)quiesCount, rate);
    if (transpo) {
        ttWrites++;
        TtStore(iterations > 31 ? 31 : iterations, 1, *bestMove, *score, nodeCount + ttCredit);
        const uint32_t filled = TtCountFilled();
        printf("%lu filled (%5.2f%%), %lu reads, %lu hits (%5.2f%%) %lu writes\n", (unsigned long)filled,
               percentOf(filled, TtAllocatedEntries()), (unsigned long)ttReads, (unsigned long)ttHits,
               percentOf(ttHits, ttReads), (unsigned long)ttWrites);
        if (illegalTtMoves != 0) printf("ERROR: %d illegal moves\n", (int)illegalTtMoves);
    }
    printf("%lu moves in %lu times (%5.2f)\n", (unsigned long)generatedMoves, (unsigned long)generationCalls,
           generationCalls ? (double)generatedMoves / generationCalls : 0.0);
}
