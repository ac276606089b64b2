// The one FEN reader (UCI, the perft tool, the game converter, the tests):
// what it refuses and what it drops so that make-move never meets a piece
// that is not there.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/say.h"
#include "perft.h"
#include "position/fen.h"
#include "position/position.h"
#include "test_position.h"

namespace {

struct FenCase {
    const char* name;
    const char* fen;
    bool read;
    uint8_t rights;  // castling rights kept
    const char* ep;  // en-passant square kept, "" for none
};

TEST(FenReader, RefusesUnsoundBoardsAndDropsImpossibleRights) {
    const FenCase cases[] = {
        {"all rights at home", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, WS | WL | BS | BL, ""},
        {"rooks away from home", "r3k2r/8/8/8/8/8/8/1R2K1R1 w KQkq - 0 1", true, BS | BL, ""},
        {"king away from home", "r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1", true, BS | BL, ""},
        {"a rook of the other colour", "r3k2r/8/8/8/8/8/8/R3K2r w KQkq - 0 1", true, WL | BS | BL, ""},
        {"en passant after a double step", "4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", true, 0, "e6"},
        {"en passant with no pawn that passed", "4k3/8/8/3P4/8/8/8/4K3 w - e6 0 1", true, 0, ""},
        {"en passant on the wrong rank", "4k3/8/8/8/3Pp3/8/8/4K3 w - e5 0 1", true, 0, ""},
        {"Black's en passant", "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", true, 0, "e3"},
        {"no white king", "4k3/8/8/8/8/8/8/8 w - - 0 1", false, 0, ""},
        {"two black kings", "k3k3/8/8/8/8/8/8/4K3 w - - 0 1", false, 0, ""},
    };
    initEngineForTests();
    for (const FenCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(setFen(c.fen), c.read);
        if (!c.read) continue;
        EXPECT_EQ(castleRights[0], c.rights);
        EXPECT_EQ(epSquare[0], *c.ep ? sq(c.ep) : EP_NONE);
    }
}

std::string lastSaid;
void keepSaid(const char* text) { lastSaid = text; }

// The rules every set-up follows: a text that is no FEN is refused with
// its reason, a position that cannot arise with the set-up's.
TEST(FenReader, RefusesWhatNoGameReaches) {
    struct Refusal {
        const char* name;
        const char* fen;
        const char* fenError;  // the reader's reason, or "" when the set-up refuses
        const char* said;      // the set-up's reason
    };
    const Refusal cases[] = {
        {"a pawn on the eighth rank", "P3k3/8/8/8/8/8/8/4K3 w - - 0 1", "",
         "ERROR: a pawn on a8: pawns never stand on the first or eighth rank"},
        {"the side not to move in check", "4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", "",
         "ERROR: the side not to move is in check"},
        {"three checkers", "4r2k/8/8/8/7b/3n4/8/4K3 w - - 0 1", "", "ERROR: the side to move is in check by 3 pieces"},
        {"a rank too long", "4k4/8/8/8/8/8/8/4K3 w - - 0 1", "rank 8 is longer than 8 squares", ""},
        {"no side to move", "4k3/8/8/8/8/8/8/4K3", "a FEN has 2 to 6 fields", ""},
        {"a counter that is no number", "4k3/8/8/8/8/8/8/4K3 w - - x 1", "move counter 'x'", ""},
    };
    initEngineForTests();
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        lastSaid.clear();
        std::string error;
        const SayListener before = setSayListener(keepSaid);
        const bool read = setUpFen(c.fen, SetupRules::DROP_RIGHTS, error);
        setSayListener(before);
        EXPECT_FALSE(read);
        EXPECT_EQ(error, c.fenError);
        EXPECT_EQ(lastSaid, c.said);
    }
    // The positions just beside the refusals are read.
    for (const char* fen :
         {"4k3/8/8/8/8/8/8/4R1K1 b - - 0 1", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "4r2k/8/8/8/8/3n4/8/4K3 w - - 0 1"}) {
        SCOPED_TRACE(fen);
        std::string error;
        EXPECT_TRUE(setUpFen(fen, SetupRules::DROP_RIGHTS, error));
    }
}

// Castling rights whose rooks have left used to make castling move an
// empty square and corrupt the piece lists; read as the rights that can
// exist, the tree is the one of the honest position.
TEST(FenReader, ImpossibleRightsCountLikeTheHonestPosition) {
    initEngineForTests();
    ASSERT_TRUE(setFen("r3k2r/8/8/8/8/8/8/1R2K1R1 w kq - 0 1"));
    const uint64_t honest = perft(4);
    ASSERT_TRUE(setFen("r3k2r/8/8/8/8/8/8/1R2K1R1 w KQkq - 0 1"));
    EXPECT_EQ(perft(4), honest);
}

}  // namespace
