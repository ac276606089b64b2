#include "search/node.h"

#include <cstdio>

#include "base/settings.h"
#include "hash/transposition.h"
#include "position/attacks.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/position.h"
#include "search/draw.h"
#include "search/ordering.h"
#include "search/quiesce.h"
#include "search/stats.h"
#include "position/movetext.h"
#include "position/record.h"

static inline void countLeaf() {
    search.leafCount++;
    search.nodeCount++;
    if (nodeBudgetReached()) search.stopSearch = 1;
}

// Asks memory for the table slot of the child the heap gives next, while
// the move just taken is searched: most nodes stop after a few moves, so
// asking for every child would mostly be wasted.
static inline void prefetchNextChild(const MoveHeap& heap) {
    const Move* next = heapPeek(heap);
    if (next) TtPrefetch(childKey(*next));
}

// Replaces the node's line by a single record holding a stored move.
static void tableLine(PathNode** line, const Move& move) {
    freePathChain(*line);
    PathNode* node = newPathNode();
    setPathMove(node, move);
    *line = node;
}

int16_t SearchNode(int8_t depth, int16_t alpha, int16_t beta, PathNode** line) {
    const uint32_t entryNodes = search.nodeCount;
    const bool tracing = (int)(ply - search.startPly) <= (int)settings.debugDepth;
    char text[8];
    if (tracing) {
        printGameRecord((int16_t)search.startPly, (int16_t)(ply - 1));
        printf("%lu (%ld, %ld), (%x, %x)\n", (unsigned long)search.nodeCount, (long)alpha, (long)beta,
               keyStack[ply].word0, keyStack[ply].word1);
    }
    // The refutation and the table move are searched before anything is
    // generated: their children's slots are asked for now, while this
    // node's own lookup waits for memory.
    if (settings.transpo && settings.ref && *line && depth > 0) TtPrefetch(childKey((*line)->move));
    if (IsDraw()) {
        countLeaf();
        return 0;
    }

    int16_t a = alpha, b = beta;
    TtProbe probe = {PROBE_NONE, 0, 0, 0};
    Move tableMove{};
    bool haveTableMove = false;
    if (settings.transpo && TtLookup(probe, tableMove, ply - search.startPly)) {
        if (tracing) {
            formatMove(tableMove, text);
            printf("From table: %s (val:%d, depth:%d, flag:%d)\n", text, probe.value, probe.depth, probe.flag);
        }
        if (!TtCheckMove(tableMove)) {
            formatMove(tableMove, text);
            printf("Illegal move %s\n", text);
            ttStats.illegalMoves++;
            probe.depth = PROBE_NONE;
        } else {
            haveTableMove = true;
            if (settings.ttMove && depth > 0) TtPrefetch(childKey(tableMove));
            if (settings.ttValue && (int)probe.depth >= (int)depth) {
                creditStoredNodes(probe.nodes);
                bool cut = probe.flag == BOUND_EXACT;
                if (!cut) {
                    if (probe.flag == BOUND_LOWER && probe.value > a) a = probe.value;
                    if (probe.flag == BOUND_UPPER && probe.value < b) b = probe.value;
                    cut = a >= b;
                }
                if (cut) {
                    countLeaf();
                    tableLine(line, tableMove);
                    if (tracing) printf(probe.flag == BOUND_EXACT ? "TT (valid) cut-off\n" : "TT cut-off\n");
                    return probe.value;
                }
            }
        }
    }

    // Depth 0, and any node at the end of the per-ply stacks, is scored by
    // the quiescence search (which makes no move there).
    if (depth <= 0 || !roomForMove()) {
        const int16_t v = Quiesce(a, b, line, probe);
        if (*line) markQuiescenceHead(*line);
        return v;
    }

    search.nodeCount++;
    search.interiorCount++;
    if (nodeBudgetReached() || hardDeadlinePassed()) {
        search.stopSearch = 1;
        return -SCORE_INFINITE;
    }

    int16_t best = -SCORE_INFINITE;
    Move bestMove{};
    bool firstMove = true;
    bool haveRefutation = false;
    Move refutation{};

    if (settings.ref && *line) {
        PathNode* head = *line;
        unmarkQuiescenceHead(head);
        refutation = head->move;
        haveRefutation = true;
        makeMove(refutation);
        const int16_t v = (int16_t)-SearchNode((int8_t)(depth - 1), (int16_t)-b, (int16_t)-a, &head->next);
        unmakeMove();
        if (search.stopSearch) return -SCORE_INFINITE;
        best = v;
        bestMove = refutation;
        if (best >= b) goto close;
        firstMove = false;
        if (v > a) a = v;
    } else {
        freePathChain(*line);
        *line = nullptr;
    }

    if (haveTableMove && settings.ttMove && !(haveRefutation && sameMove(tableMove, refutation))) {
        makeMove(tableMove);
        int16_t v;
        bool improved;
        if (firstMove) {
            PathNode* head = newPathNode();
            *line = head;
            v = (int16_t)-SearchNode((int8_t)(depth - 1), (int16_t)-b, (int16_t)-a, &head->next);
            improved = true;
            firstMove = false;
            unmakeMove();
            if (search.stopSearch) return -SCORE_INFINITE;
        } else {
            PathNode* fresh = nullptr;
            v = (int16_t)-SearchNode((int8_t)(depth - 1), (int16_t)(-a - 1), (int16_t)-a, &fresh);
            improved = v > best && !search.stopSearch;
            if (improved) {
                freePathChain((*line)->next);
                (*line)->next = fresh;
                if (v < b) v = (int16_t)-SearchNode((int8_t)(depth - 1), -SCORE_INFINITE, (int16_t)-v, &(*line)->next);
            } else {
                freePathChain(fresh);
            }
            unmakeMove();
            if (search.stopSearch) return -SCORE_INFINITE;
        }
        if (improved) {
            best = v;
            bestMove = tableMove;
            setPathMove(*line, tableMove);
            if (best >= b) goto close;
            if (best > a) a = best;
        }
    } else {
        haveTableMove = false;
    }

    {
        Move* list = nullptr;
        const uint8_t count = generateLegalMoves(list);
        if (count == 0) {
            search.leafCount++;
            search.interiorCount--;
            if (isSquareAttacked(kingSquare[sideToMove], sideToMove ^ 1))
                return (int16_t)(ply - search.startPly - SCORE_MATE);
            return 0;
        }
        if (checkCount > 0) depth++;
        MoveHeap heap;
        heapBuild(heap, list, count);
        if (settings.transpo) prefetchNextChild(heap);
        Move m;
        while (heapNext(heap, m)) {
            if (settings.transpo) prefetchNextChild(heap);
            if (haveRefutation && sameMove(m, refutation)) continue;
            if (haveTableMove && sameMove(m, tableMove)) continue;
            makeMove(m);
            int16_t v;
            bool improved;
            PathNode* fresh = nullptr;
            bool adopted = false;
            if (firstMove) {
                PathNode* head = newPathNode();
                *line = head;
                v = (int16_t)-SearchNode((int8_t)(depth - 1), (int16_t)-b, (int16_t)-a, &head->next);
                improved = true;
                firstMove = false;
            } else {
                v = (int16_t)-SearchNode((int8_t)(depth - 1), (int16_t)(-a - 1), (int16_t)-a, &fresh);
                improved = v > best && !search.stopSearch;
                if (improved) {
                    freePathChain((*line)->next);
                    (*line)->next = fresh;
                    adopted = true;
                    if (v < b)
                        v = (int16_t)-SearchNode((int8_t)(depth - 1), -SCORE_INFINITE, (int16_t)-v, &(*line)->next);
                }
            }
            unmakeMove();
            if (search.stopSearch) {
                freeMoveList(list);
                if (!adopted) freePathChain(fresh);
                return -SCORE_INFINITE;
            }
            if (improved) {
                best = v;
                setPathMove(*line, m);
                bestMove = m;
                if (best >= b) break;
                if (best > a) a = best;
            } else {
                freePathChain(fresh);
            }
        }
        freeMoveList(list);
    }

close:
    if (!(bestMove.kind & MOVE_CAPTURE)) {
        addHistory(sideToMove, bestMove.from, bestMove.to, (uint16_t)((1u << (depth & 31)) & 0xFFFF));
    }
    {
        uint8_t flag;
        if (best <= alpha)
            flag = BOUND_UPPER;
        else if (best < b)
            flag = BOUND_EXACT;
        else
            flag = BOUND_LOWER;
        if (settings.transpo) TtStore(depth, flag, bestMove, best, search.nodeCount - entryNodes);
        if (tracing) {
            formatMove(bestMove, text);
            printf("To table: %s (val:%d, depth:%d, flag:%d)\n", text, best, depth, flag);
        }
    }
    return best;
}
