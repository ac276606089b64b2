// Faults that fuzzing of the protocol lines and game files turned up, each
// with the (minimised) input that showed it, run through the real engine
// binary. The same inputs lie in fuzz/corpus/ and run first in every fuzz
// run.

#include "engine_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct GameFileCase {
    const char* name;
    std::string game;                 // games/fuzz.game
    std::vector<std::string> args;    // after "-file fuzz.game"
    std::vector<std::string> wanted;  // whole lines, in this order
    bool moves;                       // a "My move: " line follows the search
    int status = 0;                   // exit status of the engine
};

void expectGameFileCase(const GameFileCase& c) {
    SCOPED_TRACE(c.name);
    EngineRun run;
    run.gameFiles["fuzz.game"] = c.game;
    run.args = {"-file", "fuzz.game"};
    run.args.insert(run.args.end(), c.args.begin(), c.args.end());
    run.input = "";
    EngineResult r = runEngine(run);
    if (c.status == 0) {
        expectCleanExit(r);
    } else {
        EXPECT_TRUE(r.exited && r.exitCode == c.status) << "exit code " << r.exitCode;
        EXPECT_EQ(r.errorOutput, "");
    }
    expectContainsInOrder(r.output, c.wanted);
    bool moved = false;
    for (const std::string& line : splitLines(r.output)) {
        EXPECT_EQ(line.find("wrong piece"), std::string::npos) << line;
        moved |= line.rfind("My move: ", 0) == 0;
    }
    EXPECT_EQ(moved, c.moves);
}

// A position whose side not to move is in check lets the side to move take
// the king. The search did (Rb7xe7 or Bc5xe7 here); the side without a king
// then "moved" with an empty piece list, the count of its list wrapped to
// 255 and the piece lists were overwritten: "wrong piece 0" messages and a
// segmentation fault in the normal build, "index 255 out of bounds for type
// 'PieceEntry [16]'" under the sanitizers. Such a position is refused when
// the game is loaded; a test on it ends there, with status 1, and in
// protocol mode the engine goes on from the initial position.
TEST(FuzzRegressions, SideNotToMoveInCheckIsRefused) {
    const std::vector<std::string> refused = {
        "ERROR: the side not to move is in check",
        "Game not loaded",
        "ERROR: the game file did not load, the test is not run",
    };
    const GameFileCase cases[] = {
        {"double check of Black, White to move (fuzz input, minimised)",
         "Kb2 Rb7 Bc5\nKe7\nWTM\n",
         {"-depth", "2", "-color", "white"},
         refused,
         false,
         1},
        {"White in check, Black to move, with moves after it",
         "Ke1 Pd2\nKe8 Qe2\nBTM\ne2e1 e8d8\n",
         {"-depth", "2", "-color", "white"},
         refused,
         false,
         1},
        {"the check comes from a pawn", "Ke1 Pd7\nKe8\nWTM\n", {"-depth", "1", "-color", "white"}, refused, false, 1},
        {"protocol mode: the dialogue starts from the initial position",
         "Kb2 Rb7 Bc5\nKe7\nWTM\n",
         {},
         {refused[0], refused[1], "> Allocated move lists: 0", "Allocated path moves: 0"},
         false},
    };
    for (const GameFileCase& c : cases) expectGameFileCase(c);
}

// Positions that are odd but keep both kings safe load as before: a check
// of the side to move, and the loaded game in protocol mode.
TEST(FuzzRegressions, CheckOfTheSideToMoveStillLoads) {
    const GameFileCase cases[] = {
        {"White in check, White to move",
         "Ke1 Pd2\nKe8 Qe2\nWTM\n",
         {"-depth", "2", "-color", "white"},
         {"Game loaded", "My move:  e1-e2 ", "Allocated move lists: 0", "Allocated path moves: 0"},
         true},
        {"double check, the king must move",
         "Kh1\nKe8 Rh8 Bd5\nWTM\n",
         {"-depth", "1", "-color", "white"},
         {"Game loaded", "My move:  h1-g1 ", "Allocated move lists: 0", "Allocated path moves: 0"},
         true},
    };
    for (const GameFileCase& c : cases) expectGameFileCase(c);
}

}  // namespace
