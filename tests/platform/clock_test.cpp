#include "platform/core/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using tv::VirtualClock;

TEST(VirtualClock, RecordsEveryWaitAndAdvancesAtOnce)
{
    VirtualClock clock;
    clock.delay(1.5);
    clock.delay(0.25);
    clock.delay(3600.0);
    EXPECT_EQ(clock.waits(), (std::vector<double>{1.5, 0.25, 3600.0}));
    EXPECT_DOUBLE_EQ(clock.now(), 3601.75);
    EXPECT_DOUBLE_EQ(clock.totalWaited(), 3601.75);
}

TEST(VirtualClock, WaitsThatAreNoTimeAreRecordedButDoNotMoveTime)
{
    VirtualClock clock;
    clock.delay(2.0);
    for (double odd : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        clock.delay(odd);
    EXPECT_EQ(clock.waits().size(), 5u);
    EXPECT_DOUBLE_EQ(clock.now(), 2.0);
    EXPECT_DOUBLE_EQ(clock.totalWaited(), 2.0);
}

TEST(VirtualClock, ClearForgetsWaitsButTimeGoesOn)
{
    VirtualClock clock;
    clock.delay(5.0);
    clock.clear();
    EXPECT_TRUE(clock.waits().empty());
    EXPECT_DOUBLE_EQ(clock.totalWaited(), 0.0);
    clock.delay(1.0);
    EXPECT_DOUBLE_EQ(clock.now(), 6.0);
}

TEST(CurrentClock, DelayGoesThroughTheInstalledClockUntilTheScopeEnds)
{
    VirtualClock clock;
    {
        tv::ScopedClock scope(clock);
        EXPECT_EQ(&tv::currentClock(), &clock);
        Delay(0.5);
        Delay(120.0);
    }
    EXPECT_EQ(clock.waits(), (std::vector<double>{0.5, 120.0}));
    EXPECT_NE(dynamic_cast<tv::RealClock *>(&tv::currentClock()), nullptr);
}

TEST(CurrentClock, NullRestoresTheRealClock)
{
    VirtualClock clock;
    tv::setClock(&clock);
    tv::setClock(nullptr);
    Delay(0.0);
    EXPECT_TRUE(clock.waits().empty());
    EXPECT_NE(dynamic_cast<tv::RealClock *>(&tv::currentClock()), nullptr);
}

TEST(RealClock, SleepsAtLeastTheTimeAskedAndIgnoresNonsense)
{
    tv::RealClock clock;
    const double before = clock.now();
    clock.delay(0.01);
    const double after = clock.now();
    EXPECT_GE(after - before, 0.01);
    // These must return at once instead of sleeping forever or misbehaving.
    clock.delay(-5.0);
    clock.delay(std::nan(""));
    clock.delay(0.0);
    EXPECT_GE(clock.now(), after);
}

} // namespace
