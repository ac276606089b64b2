// The search signature: the engine searches a fixed set of positions to
// fixed depths with the fixed random.tab and the default settings, and the
// node counts it reports add up to one number. Any change to the search,
// the move order, the evaluation, the table or the keys moves it; a change
// that does must say why, and update SEARCH_SIGNATURE with that reason.
//
// bench/search_bench.cpp uses the same positions and depths;
// tools/search-ratio.sh the same positions, deeper.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "engine_run.h"

namespace {

struct SignaturePosition {
    const char* name;
    const char* game;  // game file text
    const char* color;
    const char* depth;
};

const SignaturePosition POSITIONS[] = {
    // Ruy Lopez after 3.Bb5, a loaded game, Black to move.
    {"ruy-lopez", "1.e2e4 e7e5 2.g1f3 b8c6 3.f1b5\n", "black", "6"},
    // r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -
    {"kiwipete",
     "Ke1 Qf3 Ra1 Rh1 Bd2 Be2 Ne5 Nc3 d5 e4 a2 b2 c2 f2 g2 h2\n"
     "Ke8 Qe7 Ra8 Rh8 Bg7 Ba6 Nb6 Nf6 a7 c7 d7 f7 e6 g6 b4 h3\n"
     "WTM ws wl bs bl\n",
     "white", "5"},
    // 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -
    {"rook-ending", "Ka5 Rb4 b5 e2 g2\nKh4 Rh5 c7 d6 f4\nWTM\n", "white", "8"},
    // r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -
    {"promotions",
     "Kg1 Qd1 Ra1 Rf1 Ba4 Bb4 Nh6 Nf3 a7 b5 c4 e4 a2 d2 g2 h2\n"
     "Ke8 Qa3 Ra8 Rh8 Bb6 Bg6 Nf6 Na5 b7 c7 d7 f7 g7 h7 b2\n"
     "WTM bs bl\n",
     "white", "6"},
    // rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -
    {"pawn-on-d7",
     "Ke1 Qd1 Ra1 Rh1 Bc4 Bc1 Ne2 Nb1 d7 a2 b2 c2 g2 h2\n"
     "Kf8 Qd8 Ra8 Rh8 Bc8 Be7 Nb8 Nf2 a7 b7 f7 g7 h7 c6\n"
     "WTM ws wl\n",
     "white", "6"},
    // r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -
    {"symmetric-middlegame",
     "Kg1 Qe2 Ra1 Rf1 Bg5 Bc4 Nc3 Nf3 e4 a3 d3 b2 c2 f2 g2 h2\n"
     "Kg8 Qe7 Ra8 Rf8 Bc5 Bg4 Nc6 Nf6 b7 c7 f7 g7 h7 a6 d6 e5\n"
     "WTM\n",
     "white", "5"},
    // rnbqkbnr/pp1ppppp/8/8/2pPP3/5N2/PPP2PPP/RNBQKB1R b KQkq d3
    {"en-passant",
     "Ke1 Qd1 Ra1 Rh1 Bc1 Bf1 Nf3 Nb1 d4 e4 a2 b2 c2 f2 g2 h2\n"
     "Ke8 Qd8 Ra8 Rh8 Bc8 Bf8 Nb8 Ng8 a7 b7 d7 e7 f7 g7 h7 c4\n"
     "BTM d3 ws wl bs bl\n",
     "black", "6"},
};

// Total of the "%lu nodes" figures of the seven searches above.
constexpr unsigned long SEARCH_SIGNATURE = 2202621;

TEST(SearchSignature, NodeTotalOfTheFixedPositions) {
    static const std::regex statistics(R"((^|\n)(\d+) nodes \(int:\d+, leaf:\d+, quies:\d+\), N n/s\n)");
    unsigned long total = 0;
    std::string breakdown;
    for (const SignaturePosition& p : POSITIONS) {
        SCOPED_TRACE(p.name);
        EngineRun run;
        run.args = {"-file", "position", "-depth", p.depth, "-color", p.color};
        run.gameFiles = {{"position", p.game}};
        const EngineResult r = runEngine(run);
        ASSERT_TRUE(expectCleanExit(r));
        EXPECT_TRUE(expectContainsInOrder(r.output, {"Game loaded", "Transposition table: True",
                                                     "Allocated move lists: 0", "Allocated path moves: 0"}));
        EXPECT_EQ(r.output.find("ERROR"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("\nMy move: "), std::string::npos);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.output, m, statistics)) << r.output;
        const unsigned long nodes = std::stoul(m[2].str());
        total += nodes;
        breakdown +=
            std::string("  ") + p.name + " (" + p.color + ", depth " + p.depth + "): " + std::to_string(nodes) + "\n";
    }
    EXPECT_EQ(total, SEARCH_SIGNATURE) << "node counts per position:\n" << breakdown;
}

}  // namespace
