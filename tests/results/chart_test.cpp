// What the chart of a series shows.
#include <gtest/gtest.h>

#include <cmath>

#include "panel/results/chart.h"

namespace {

using namespace results;

// The verdict is stored as given and not worked out from error and limit, so a caller has to pass
// one that agrees with them.
Row row(int channel, double set, double error, double limit, Verdict verdict)
{
    Row r;
    r.channel = channel;
    r.setValue = set;
    r.measured = set + error;
    r.error = error;
    r.limit = limit;
    r.verdict = verdict;
    return r;
}

TEST(ChartTest, ChannelsSortedBySetValueFailuresMarkedAndTheLimitSteps)
{
    Series s;
    s.number = 1;
    s.quantity = Quantity::Voltage;
    // Both channels list 10 V before 1 V, so the expected x of {1, 10} can only come from sorting.
    s.rows = {row(1, 10.0, 0.001, 0.006, Verdict::Pass), row(2, 10.0, 0.009, 0.006, Verdict::Fail),
              row(1, 1.0, 0.0005, 0.002, Verdict::Pass), row(2, 1.0, 0.0, 0.002, Verdict::Pass)};
    // A row without a reading leaves measured and error unset. Its channel 3 gets no curve, which
    // is why five curves are expected and not six.
    Row missing;
    missing.channel = 3;
    missing.setValue = 1.0;
    missing.limit = 0.002;
    missing.verdict = Verdict::NotMeasured;
    s.rows.push_back(missing);

    const Chart chart = chartOf(s);
    ASSERT_EQ(chart.curves.size(), 5u); // two channels, two limit lines, the crosses
    const Curve &one = chart.curves[0];
    EXPECT_EQ(one.name, "канал 1");
    EXPECT_EQ(one.x, (std::vector<double>{1.0, 10.0}));
    EXPECT_FALSE(one.emphasised);
    EXPECT_EQ(chart.curves[1].name, "канал 2 — не норма");
    EXPECT_TRUE(chart.curves[1].emphasised);
    const Curve &upper = chart.curves[2];
    EXPECT_EQ(upper.kind, Curve::Kind::Limit);
    // The limit changes halfway between neighbouring set values: (1 + 10) / 2 = 5.5. That x
    // appears twice, so the line rises straight from 0.002 to 0.006 there.
    EXPECT_EQ(upper.x, (std::vector<double>{1.0, 5.5, 5.5, 10.0}));
    EXPECT_EQ(upper.y, (std::vector<double>{0.002, 0.002, 0.006, 0.006}));
    EXPECT_EQ(chart.curves[3].y.front(), -0.002);
    const Curve &out = chart.curves[4];
    EXPECT_EQ(out.kind, Curve::Kind::OutOfTolerance);
    EXPECT_EQ(out.x, std::vector<double>{10.0});
    EXPECT_EQ(out.y, std::vector<double>{0.009});
}

// A channel's curve carries U where its row has one, sorted with its point;
// typed-in values and a channel without any U draw no bar.
TEST(ChartTest, ErrorBarsCarryTheExpandedUncertaintyOfRowsThatHaveOne)
{
    Series s;
    Row withU = row(1, 10.0, 0.001, 0.006, Verdict::Pass);
    withU.expanded = 0.0004;
    // This row is entered third but has the lowest set value, so its U has to move to index 0
    // together with its point.
    Row lowWithU = row(1, -10.0, -0.002, 0.006, Verdict::Pass);
    lowWithU.expanded = 0.0003;
    Row typedIn = row(1, 1.0, 0.0005, 0.002, Verdict::Pass);
    Row failing = row(2, 1.0, 0.003, 0.002, Verdict::Fail);
    s.rows = {withU, typedIn, lowWithU, failing};

    const Chart chart = chartOf(s);
    const Curve &one = chart.curves.at(0);
    EXPECT_EQ(one.x, (std::vector<double>{-10.0, 1.0, 10.0}));
    // The bars run parallel to the points. A row without U holds its place with a NaN, which needs
    // isnan because NaN never equals itself.
    ASSERT_EQ(one.expanded.size(), one.y.size());
    EXPECT_EQ(one.expanded[0], 0.0003);
    EXPECT_TRUE(std::isnan(one.expanded[1]));
    EXPECT_EQ(one.expanded[2], 0.0004);
    EXPECT_TRUE(chart.curves.at(1).expanded.empty()) << "channel 2 has no U";
    // The two channels take indices 0 and 1, so the remaining curves start at 2.
    for (std::size_t i = 2; i < chart.curves.size(); ++i)
        EXPECT_TRUE(chart.curves[i].expanded.empty()) << "limits and crosses carry no bars";
}

TEST(ChartTest, SixteenChannelsAreSixteenDistinguishableLines)
{
    Series series;
    for (int channel = 1; channel <= 16; ++channel)
        series.rows.push_back(row(channel, 1.0, 0.0001, 0.002, Verdict::Pass));
    const Chart chart = chartOf(series);
    // The pointers lead into chart.curves and stay good because chart is const and outlives them.
    std::vector<const Curve *> channels;
    for (const Curve &c : chart.curves)
        if (c.kind == Curve::Kind::Channel)
            channels.push_back(&c);
    ASSERT_EQ(channels.size(), 16u);
    for (std::size_t a = 0; a < 16; ++a) {
        // The index is zero-based: channels 1 to 8 are solid and 9 to 16 dashed.
        EXPECT_EQ(channels[a]->dashed, a >= 8) << "channel " << a + 1;
        for (std::size_t b = a + 1; b < 16; ++b) {
            if (channels[a]->dashed != channels[b]->dashed)
                continue;
            // Two lines of the same kind differ plainly in colour.
            const auto channel = [](int rgb, int shift) { return (rgb >> shift) & 0xFF; };
            // The distance is the sum of the differences in the three colour bytes, from 0 to 765.
            // For example, 0x000000 against 0x1E1E1E gives 3 * 30 = 90 and just passes.
            int distance = 0;
            for (int shift : {16, 8, 0})
                distance += std::abs(channel(channels[a]->color, shift) - channel(channels[b]->color, shift));
            EXPECT_GE(distance, 90) << "channels " << a + 1 << " and " << b + 1;
        }
        // Red is for results out of tolerance only.
        EXPECT_NE(channels[a]->color, 0xFF0000);
    }
}

} // namespace
