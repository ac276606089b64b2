#include "position/legalline.h"

#include <cstring>

#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"
#include "position/position.h"

// A search's lines can end in records left over from an earlier line of
// the same ply; a client must only see moves that can be played. The line
// is played out as far as its moves are legal and taken back. Taking a
// capture back puts the piece at the end of its colour's list (which
// changes the order of the moves generated later), so the lists are put
// back as they were, and so are the generator's counters of the statistics.
struct ListsCopy {
    PieceEntry list[2][16];
    uint8_t count[2];
    uint8_t index[SQUARE_TABLE_SIZE];
};

static bool isLegalHere(const Move& move) {
    Move* list = nullptr;
    const uint8_t count = roomForMove() ? generateLegalMoves(list) : 0;
    bool legal = false;
    for (int i = 0; i < count && !legal; i++) legal = sameMove(list[i], move);
    if (count) freeMoveList(list);
    return legal;
}

std::vector<std::string> legalLine(const PathNode* line, bool firstMoveMade, size_t maxMoves) {
    const uint32_t savedMoves = generatedMoves, savedCalls = generationCalls;
    static ListsCopy saved;
    memcpy(saved.list, pieceList, sizeof saved.list);
    memcpy(saved.count, pieceCount, sizeof saved.count);
    memcpy(saved.index, pieceIndex, sizeof saved.index);
    std::vector<std::string> moves;
    int made = 0;
    for (const PathNode* p = line; p && p->move.from != 0 && moves.size() < maxMoves; p = p->next) {
        if (!(firstMoveMade && p == line)) {
            if (!isLegalHere(p->move)) break;
            makeMove(p->move);
            made++;
        }
        char text[8];
        formatMoveCoordinate(p->move, text);
        moves.push_back(text);
    }
    while (made-- > 0) unmakeMove();
    memcpy(pieceList, saved.list, sizeof saved.list);
    memcpy(pieceCount, saved.count, sizeof saved.count);
    memcpy(pieceIndex, saved.index, sizeof saved.index);
    generatedMoves = savedMoves;
    generationCalls = savedCalls;
    return moves;
}
