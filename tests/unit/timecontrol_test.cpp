// The time controls' arithmetic and the reading of "level": values the GUI
// may send, the absurd ones included, and what the engine makes of them.

#include "search/timecontrol.h"
#include "shell/protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(TimeControl, ClockCommandsGiveMillisecondsThatNeverWrap) {
    struct Case {
        int64_t centiseconds;
        int32_t budget;  // a sixtieth of the clock
        int32_t bound;   // a tenth, at least 1 ms
    };
    const Case cases[] = {
        {6000, 1000, 6000},  // one minute: 1 s per move, at most 6 s
        {0, 0, 1},
        {10, 1, 1},
        {11, 1, 11},
        {-500, 0, 1},  // a clock past zero: no time
        {2147483647, 357913941, 2147483647},
        {99999999999, 357913941, 2147483647},  // beyond 32 bits: as the largest
        {INT64_MAX, 357913941, 2147483647},
        {INT64_MIN, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centiseconds);
        EXPECT_EQ(budgetOfClockMs(c.centiseconds), c.budget);
        EXPECT_EQ(boundOfClockMs(c.centiseconds), c.bound);
    }
    EXPECT_EQ(secondsAsMs(1), 1000);
    EXPECT_EQ(secondsAsMs(0), 0);
    EXPECT_EQ(secondsAsMs(-3), 0);
    EXPECT_EQ(secondsAsMs(2147483), 2147483000);
    EXPECT_EQ(secondsAsMs(2147484), INT32_MAX);  // wrapped to a negative time before
    EXPECT_EQ(secondsAsMs(INT64_MAX), INT32_MAX);
    EXPECT_EQ(clampClockMs(-1), 0);
    EXPECT_EQ(clampClockMs((int64_t)INT32_MAX + 1), INT32_MAX);
}

// An iteration that starts just before the budget runs out may go on to the
// hard limit: that is the clock's own bound, and at most three budgets.
TEST(TimeControl, TheHardLimitOfAMoveIsAtMostThreeBudgets) {
    struct Case {
        const char* name;
        int64_t clockBound, budget, limit;
    };
    const Case cases[] = {
        {"40 moves in 5 minutes, full clock: 5 s budget, 30 s bound", 30000, 5000, 15000},
        {"the console: 2 s budget, 6 s bound", 6000, 2000, 6000},
        {"st 1: the bound is the budget", 1000, 1000, 1000},
        {"a short clock bounds below three budgets", 2000, 5000, 2000},
        {"no bound (sd): none", 0, 33554432, 0},
        {"no budget left: still 1 ms", 6000, 0, 1},
        {"a negative budget counts as none", 6000, -50, 1},
        {"the largest values do not overflow", INT32_MAX, (int64_t)INT32_MAX * 2, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(moveHardLimitMs(c.clockBound, c.budget), c.limit);
    }
}

// A fixed time per move is a limit: the hard limit lies below it by a
// tenth of it, at most 100 ms and at least 3 ms, so that the move is on its
// way before the time has passed, also on a loaded machine.
TEST(TimeControl, FixedTimeKeepsAMarginInsideItsLimit) {
    struct Case {
        int32_t fixedMs, limitMs;
    };
    const Case cases[] = {
        {1000, 900},   // st 1: 100 ms, not the 1000 ms that lost games on time
        {500, 450},    // a tenth below a second
        {2000, 1900},  // the margin stops growing at 100 ms
        {60000, 59900},
        {20, 17},  // at least 3 ms
        {3, 1},    // never below 1 ms
        {0, 1},    // st 0: the search stops at once
        {INT32_MAX, INT32_MAX - 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixedMs);
        EXPECT_EQ(fixedTimeLimitMs(c.fixedMs), c.limitMs);
    }
}

// Under a clock a search stops inside an iteration at twice the move's
// budget, or earlier at the clock's own bound (a tenth of it).
TEST(TimeControl, UnderAClockTheHardLimitIsTwoBudgets) {
    struct Case {
        const char* name;
        int64_t clockBound, budget, limit;
    };
    const Case cases[] = {
        {"10 s + 0.1: budget 166 + 300 ms, bound 1 s", 1000, 466, 932},
        {"5 minutes: budget 5 s, bound 30 s", 30000, 5000, 10000},
        {"a short clock: its bound", 200, 333, 200},
        {"no budget: 1 ms", 6000, 0, 1},
        {"no bound: 1 ms", 0, 500, 1},
        {"the largest values do not overflow", INT32_MAX, (int64_t)INT32_MAX * 2, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clockHardLimitMs(c.clockBound, c.budget), c.limit);
    }
}

TEST(TimeControl, LevelReadsMinutesSecondsAndFractionalIncrements) {
    struct Case {
        const char* line;
        bool ok;
        int32_t moves;
        int64_t clockMs, incrementMs;
    };
    const Case cases[] = {
        {"level 40 5 0", true, 40, 300000, 0},
        {"level 40 5:30 0", true, 40, 330000, 0},
        {"level 40 0:20 0", true, 40, 20000, 0},
        {"level 0 2 12", true, 0, 120000, 12000},
        {"level 0 0:10 0.1", true, 0, 10000, 100},
        {"level 0 1 2.5", true, 0, 60000, 2500},
        {"level  40   5   2 ", true, 40, 300000, 2000},
        {"level 40 2147483647 0", true, 40, (int64_t)2147483647 * 60000, 0},
        {"level x y z", false, 0, 0, 0},
        {"level 40 5", false, 0, 0, 0},
        {"level 40 5 0 7", false, 0, 0, 0},
        {"level", false, 0, 0, 0},
        {"level -1 5 0", false, 0, 0, 0},
        {"level 40 -5 0", false, 0, 0, 0},
        {"level 40 5 -1", false, 0, 0, 0},
        {"level 40 5:60 0", false, 0, 0, 0},
        {"level 40 5: 0", false, 0, 0, 0},
        {"level 40 5:-3 0", false, 0, 0, 0},
        {"level 40 5x 0", false, 0, 0, 0},
        {"level 40 5 nan", false, 0, 0, 0},
        {"level 40 5 inf", false, 0, 0, 0},
        {"level 99999999999 5 0", false, 0, 0, 0},
        {"level 40 99999999999 0", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LevelControl level{};
        ASSERT_EQ(parseLevel(c.line, level), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(level.moves, c.moves);
        EXPECT_EQ(level.clockMs, c.clockMs);
        EXPECT_EQ(level.incrementMs, c.incrementMs);
    }
}

}  // namespace
