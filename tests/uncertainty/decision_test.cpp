// The decision rules at, just inside and just outside a limit, with the
// E1412A's U of its 10 mA range (8.09 µA) against the ±20 µA current limit.
#include <gtest/gtest.h>

#include <limits>

#include "panel/uncertainty/decision.h"

namespace {

using namespace uncertainty;

constexpr double limit = 0.020; // mA
constexpr double u = 0.00809;   // mA

struct Case {
    const char *where;
    double error;
    bool passes; // the protocol's verdict
    Decision guarded;
};

const Case cases[] = {
    {"well inside", 0.005, true, Decision::Conforms},
    {"on the acceptance limit", -(limit - u), true, Decision::Conforms},
    {"just inside the limit", 0.01909, true, Decision::NotDecided},
    {"at the limit", -limit, true, Decision::NotDecided},
    {"just outside the limit", 0.0201, false, Decision::NotDecided},
    {"on the rejection limit", limit + u, false, Decision::NotDecided},
    {"beyond the rejection limit", -(limit + u + 1e-6), false, Decision::DoesNotConform},
};

TEST(Decision, GuardedAcceptanceConformsOnlyWithinTheLimitLessU)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        const Decided d = decide(Rule::Guarded, c.error, limit, c.passes, u);
        EXPECT_EQ(d.decision, c.guarded);
        EXPECT_TRUE(d.guarded);
        EXPECT_NEAR(*d.ratio, 2.4722, 1e-4);
        EXPECT_TRUE(d.lowRatio);
    }
}

TEST(Decision, SimpleAcceptanceKeepsTheVerdictAndFlagsARatioBelowFourToOne)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        const Decided d = decide(Rule::Simple, c.error, limit, c.passes, u);
        EXPECT_EQ(d.decision, c.passes ? Decision::Conforms : Decision::DoesNotConform);
        EXPECT_FALSE(d.guarded);
        EXPECT_TRUE(d.lowRatio);
    }
    // 4:1 exactly is enough.
    EXPECT_FALSE(decide(Rule::Simple, 0.0, limit, true, limit / 4.0).lowRatio);
    EXPECT_TRUE(decide(Rule::Simple, 0.0, limit, true, limit / 3.99).lowRatio);
}

TEST(Decision, WithoutAnUncertaintyTheVerdictStandsUnderEitherRule)
{
    for (Rule rule : {Rule::Simple, Rule::Guarded}) {
        const Decided pass = decide(rule, 0.0199, limit, true, std::nullopt);
        EXPECT_EQ(pass.decision, Decision::Conforms);
        EXPECT_FALSE(pass.ratio.has_value());
        EXPECT_FALSE(pass.guarded);
        EXPECT_FALSE(pass.lowRatio);
        EXPECT_EQ(decide(rule, 0.03, limit, false, std::nullopt).decision, Decision::DoesNotConform);
    }
}

// A lab table line such as "dcv 10 = 1e300 1e300" works out to an infinite
// U; that is no uncertainty to decide on, under either rule.
TEST(Decision, AnUncertaintyThatIsNotFiniteDecidesNothing)
{
    for (Rule rule : {Rule::Simple, Rule::Guarded})
        for (double u : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), -1.0}) {
            const Decided d = decide(rule, 0.0, limit, true, u);
            EXPECT_EQ(d.decision, Decision::NotDecided) << u;
            EXPECT_FALSE(d.ratio.has_value()) << u;
        }
}

} // namespace
