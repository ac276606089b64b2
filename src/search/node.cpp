#include "search/node.h"

#include <cstdio>
#include <string>

#include "base/say.h"
#include "base/settings.h"
#include "hash/transposition.h"
#include "position/attacks.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"
#include "position/position.h"
#include "position/record.h"
#include "search/draw.h"
#include "search/ordering.h"
#include "search/quiesce.h"
#include "search/stats.h"

// A node scored without a move; unlike the quiescence search's leaves, it
// counts against the node budget.
static inline void countBudgetedLeaf() {
    search.leafCount++;
    search.nodeCount++;
    if (nodeBudgetReached()) search.stopSearch = 1;
}

void reportUnfitStoredMove(const Move& move) {
    char text[8];
    formatMove(move, text);
    reportNotice("Illegal move %s\n", text);
    ttStats.illegalMoves++;
}

// Asks memory for the table slots of the child the heap gives next, while
// the move just taken is searched: most nodes stop after a few moves, so
// asking for every child would mostly be wasted. Both levels: once the
// table fills, a lookup often goes on to the second.
static inline void prefetchNextChild(const MoveHeap& heap) {
    const Move* next = heapPeek(heap);
    if (next) TtPrefetchBoth(childKey(*next));
}

// What a node knows while it tries its moves: the working window, the best
// value and move so far, and whether a move has been searched yet.
struct NodeWindow {
    int16_t a, b;
    int16_t best;
    Move bestMove;
    bool firstMove;
};

enum ChildOutcome : uint8_t { CHILD_NOT_BETTER, CHILD_BETTER, CHILD_CUTOFF, CHILD_STOPPED };

// One child of the node: make the move, search it, take it back, and keep
// it if it beats the best so far. The first child gets the full window and
// heads the node's line (a refutation reuses the head that already holds
// it, with its line below); a later one gets a null window on a line of its
// own, which replaces the node's tail when the move beats the best value,
// and is then searched again with the window above it unless it already
// reaches beta. On a stop every line not adopted is freed, and the caller
// returns at once.
[[gnu::always_inline]] static inline ChildOutcome searchChild(NodeWindow& w, const Move& m, int8_t childDepth,
                                                              PathNode** line) {
    makeMove(m);
    int16_t v;
    bool improved;
    PathNode* fresh = nullptr;
    bool adopted = false;
    const bool headHeldMove = w.firstMove && *line;
    if (w.firstMove) {
        if (!*line) *line = newPathNode();
        v = (int16_t)-SearchNode(childDepth, (int16_t)-w.b, (int16_t)-w.a, &(*line)->next);
        improved = true;
        w.firstMove = false;
    } else {
        v = (int16_t)-SearchNode(childDepth, (int16_t)(-w.a - 1), (int16_t)-w.a, &fresh);
        improved = v > w.best && !search.stopSearch;
        if (improved) {
            freePathChain((*line)->next);
            (*line)->next = fresh;
            adopted = true;
            if (v < w.b) v = (int16_t)-SearchNode(childDepth, -SCORE_INFINITE, (int16_t)-v, &(*line)->next);
        }
    }
    unmakeMove();
    if (search.stopSearch) {
        if (!adopted) freePathChain(fresh);
        return CHILD_STOPPED;
    }
    if (!improved) {
        freePathChain(fresh);
        return CHILD_NOT_BETTER;
    }
    w.best = v;
    if (!headHeldMove) setPathMove(*line, m);
    w.bestMove = m;
    if (w.best >= w.b) return CHILD_CUTOFF;
    if (w.best > w.a) w.a = w.best;
    return CHILD_BETTER;
}

// Replaces the node's line by a single record holding a stored move.
static void tableLine(PathNode** line, const Move& move) {
    freePathChain(*line);
    PathNode* node = newPathNode();
    setPathMove(node, move);
    *line = node;
}

// The entry trace: the line from the root and the window. Out of the
// node's own code, which stays as lean as without traces.
[[gnu::cold, gnu::noinline]] static void traceEntry(int16_t alpha, int16_t beta) {
    const std::string record = gameRecordText((int16_t)search.startPly, (int16_t)(ply - 1));
    say("%s%lu (%ld, %ld), (%x, %x)", record.c_str(), (unsigned long)search.nodeCount, (long)alpha, (long)beta,
        keyStack[ply].word0, keyStack[ply].word1);
}

int16_t SearchNode(int8_t depth, int16_t alpha, int16_t beta, PathNode** line) {
    const uint32_t entryNodes = search.nodeCount;
    const bool tracing = (int)(ply - search.startPly) <= (int)settings.debugDepth;
    char text[8];
    // Step 1. Entry trace.
    if (tracing) {
        traceEntry(alpha, beta);
    }
    // The refutation and the table move are searched before anything is
    // generated: their children's slots are asked for now, while this
    // node's own lookup waits for memory.
    if (settings.transpo && settings.ref && *line && depth > 0) TtPrefetch(childKey((*line)->move));

    // Step 2. Fifty-move and repetition draws.
    if (IsDraw()) {
        countBudgetedLeaf();
        return 0;
    }

    // A node at depth 0 is scored by the quiescence search: it begins now,
    // so that the memory its moves' children need is asked for while this
    // node's own lookup waits.
    Move leafMoves[MOVE_SCRATCH_SIZE];
    QuiescenceStart leafStart;
    const bool leafStarted = depth <= 0 && roomForMove();
    if (leafStarted) StartQuiescence(leafStart, leafMoves, beta);

    // Step 3. Table lookup: a stored move for later, and a stored value or
    // bound deep enough may end the node or narrow its window.
    NodeWindow w = {alpha, beta, -SCORE_INFINITE, Move{}, true};
    TtProbe probe = {PROBE_NONE, 0, BOUND_NONE, 0};
    Move tableMove{};
    bool haveTableMove = false;
    if (settings.transpo && TtLookup(probe, tableMove, ply - search.startPly)) {
        if (tracing) {
            formatMove(tableMove, text);
            say("From table: %s (val:%d, depth:%d, flag:%d)", text, probe.value, probe.depth, probe.flag);
        }
        if (!storedMoveFits(tableMove)) {
            probe.depth = PROBE_NONE;
        } else {
            haveTableMove = true;
            if (settings.ttMove && depth > 0) TtPrefetch(childKey(tableMove));
            if (settings.ttValue && (int)probe.depth >= (int)depth) {
                bool cut = probe.flag == BOUND_EXACT;
                if (!cut) {
                    if (probe.flag == BOUND_LOWER && probe.value > w.a) w.a = probe.value;
                    if (probe.flag == BOUND_UPPER && probe.value < w.b) w.b = probe.value;
                    cut = w.a >= w.b;
                }
                creditStoredNodes(probe.nodes, cut);
                if (cut) {
                    countBudgetedLeaf();
                    tableLine(line, tableMove);
                    if (tracing) say(probe.flag == BOUND_EXACT ? "TT (valid) cut-off" : "TT cut-off");
                    return probe.value;
                }
            }
        }
    }

    // Step 4. Depth 0, and any node at the end of the per-ply stacks, is
    // scored by the quiescence search (which makes no move there).
    if (depth <= 0 || !roomForMove()) {
        const int16_t v =
            leafStarted ? QuiesceStarted(w.a, w.b, line, probe, leafStart, leafMoves) : Quiesce(w.a, w.b, line, probe);
        if (*line) markQuiescenceHead(*line);
        return v;
    }

    // Step 5. An interior node: counted, and the budget and clock checked.
    search.nodeCount++;
    search.interiorCount++;
    if (nodeBudgetReached() || hardDeadlinePassed()) {
        search.stopSearch = 1;
        return -SCORE_INFINITE;
    }

    // Step 6. The refutation: the best move the previous iteration found
    // here heads the line it passed down.
    bool haveRefutation = false;
    Move refutation{};
    if (settings.ref && *line) {
        unmarkQuiescenceHead(*line);
        refutation = (*line)->move;
        haveRefutation = true;
        const ChildOutcome o = searchChild(w, refutation, (int8_t)(depth - 1), line);
        if (o == CHILD_STOPPED) return -SCORE_INFINITE;
        if (o == CHILD_CUTOFF) goto close;
    } else {
        freePathChain(*line);
        *line = nullptr;
    }

    // Step 7. The table move, unless it is the refutation.
    if (haveTableMove && settings.ttMove && !(haveRefutation && sameMove(tableMove, refutation))) {
        const ChildOutcome o = searchChild(w, tableMove, (int8_t)(depth - 1), line);
        if (o == CHILD_STOPPED) return -SCORE_INFINITE;
        if (o == CHILD_CUTOFF) goto close;
    } else {
        haveTableMove = false;
    }

    {
        // Step 8. Move generation; without a legal move the node is a leaf,
        // mate or stalemate.
        Move* list = nullptr;
        const uint8_t count = generateLegalMoves(list);
        if (count == 0) {
            search.leafCount++;
            search.interiorCount--;
            if (isSquareAttacked(kingSquare[sideToMove], sideToMove ^ 1))
                return (int16_t)(ply - search.startPly - SCORE_MATE);
            return 0;
        }
        // Step 9. Check extension (the refutation and the table move were
        // searched without it) and the move order.
        if (checkCount > 0) depth++;
        MoveHeap heap;
        heapBuild(heap, list, count);
        if (settings.transpo) prefetchNextChild(heap);
        // Step 10. The generated moves, but those already searched.
        Move m;
        while (heapNext(heap, m)) {
            if (settings.transpo) prefetchNextChild(heap);
            if (haveRefutation && sameMove(m, refutation)) continue;
            if (haveTableMove && sameMove(m, tableMove)) continue;
            const ChildOutcome o = searchChild(w, m, (int8_t)(depth - 1), line);
            if (o == CHILD_STOPPED) {
                freeMoveList(list);
                return -SCORE_INFINITE;
            }
            if (o == CHILD_CUTOFF) break;
        }
        freeMoveList(list);
    }

close:
    // Step 11. History of the best quiet move, by the node's depth.
    if (!(w.bestMove.kind & MOVE_CAPTURE)) {
        addHistory(sideToMove, w.bestMove.from, w.bestMove.to, (uint16_t)((1u << (depth & 31)) & 0xFFFF));
    }
    // Step 12. Store, and the closing trace.
    {
        Bound flag;
        if (w.best <= alpha)
            flag = BOUND_UPPER;
        else if (w.best < w.b)
            flag = BOUND_EXACT;
        else
            flag = BOUND_LOWER;
        if (settings.transpo) TtStore(depth, flag, w.bestMove, w.best, search.nodeCount - entryNodes);
        if (tracing) {
            formatMove(w.bestMove, text);
            say("To table: %s (val:%d, depth:%d, flag:%d)", text, w.best, depth, flag);
        }
    }
    return w.best;
}
