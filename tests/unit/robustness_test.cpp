// Limits the engine must keep whatever a game file sets up.

#include "engine_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Both sides with pawns on the square before promotion: the quiescence
// search plays out every promotion of both sides, with no depth limit, and
// its tree grows by about fifty times with every further pair of pawns
// (five pairs: 0.3 million nodes at depth 1, six: 17 million, eight: not
// done after minutes). In protocol mode the hard time limit must still end
// the search: "st 1" allows one second per move. The run's bound only
// guards against a hang, far above a second on any machine.
TEST(Robustness, TimeLimitHoldsInAQuiescenceExplosion) {
    EngineRun run;
    run.gameFiles["promotions.game"] = "Kh1 a7 b7 c7 d7 e7 f7 g7 h7\nKa1 a2 b2 c2 d2 e2 f2 g2 h2\nWTM\n";
    run.args = {"-file", "promotions.game"};
    // The input stays open until the move came: its end would stop the
    // search as well.
    run.input = "xboard\nst 1\ngo\n";
    run.steps = {{"\nmove ", ""}};
    run.timeoutSeconds = 300;
    EngineResult r = runEngine(run);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_FALSE(r.timedOut) << "no move within 300 s under a limit of 1 s per move";
    const std::vector<std::string> lines = splitLines(r.output);
    bool moved = false;
    for (const std::string& line : lines) moved |= line.rfind("move ", 0) == 0;
    EXPECT_TRUE(moved);
    // A search stopped inside the quiescence search frees what it held.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Allocated move lists: 0");
    EXPECT_EQ(lines[lines.size() - 1], "Allocated path moves: 0");
}

}  // namespace
