// VISA search expressions.
#include "platform/visa/resource_pattern.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using tv::visa::ResourcePattern;

struct Match {
    const char *expression;
    const char *name;
    bool matches;
};

void PrintTo(const Match &m, std::ostream *os) { *os << m.expression << " ~ " << m.name; }

class PatternTest : public ::testing::TestWithParam<Match> {};

TEST_P(PatternTest, MatchesWholeNamesWithoutRegardToCase)
{
    const Match &m = GetParam();
    const auto pattern = ResourcePattern::compile(m.expression);
    ASSERT_TRUE(pattern) << m.expression;
    EXPECT_EQ(pattern->matches(m.name), m.matches) << m.expression << " ~ " << m.name;
}

INSTANTIATE_TEST_SUITE_P(
    Expressions, PatternTest,
    ::testing::Values(
        Match{"?*INSTR", "VXI0::8::INSTR", true}, Match{"?*INSTR", "TCPIP0::192.0.2.15::inst0::INSTR", true},
        Match{"?*INSTR", "VXI0::8::BACKPLANE", false}, Match{"GPIB0::22::INSTR", "GPIB0::22::INSTR", true},
        Match{"GPIB0::22::INSTR", "gpib0::22::instr", true}, Match{"GPIB0::22::INSTR", "GPIB0::2::INSTR", false},
        Match{"GPIB0::22::INSTR", "XGPIB0::22::INSTR", false}, Match{"GPIB?*INSTR", "GPIB-VXI0::8::INSTR", true},
        Match{"VXI[0-9]*::?*INSTR", "VXI12::8::INSTR", true}, Match{"VXI[0-9]*::?*INSTR", "GPIB-VXI0::8::INSTR", false},
        Match{"(USB|TCPIP)?*", "USB0::1::2::X::INSTR", true}, Match{"(USB|TCPIP)?*", "VXI0::1::INSTR", false},
        // Dots and other characters are literal, not wildcards.
        Match{"TCPIP0::192.0.2.15::inst0::INSTR", "TCPIP0::192x0.2.15::inst0::INSTR", false},
        Match{"USB0::0x0C5A::?*", "USB0::0x0C5A::0x1004::KB2001::INSTR", true}, Match{"A\\*B", "A*B", true},
        Match{"A\\*B", "AAB", false}, Match{"[^V]?*", "VXI0::1::INSTR", false},
        // | takes whole expressions: VXI|GPIB is (VXI)|(GPIB), not VX(I|G)PIB.
        Match{"VXI0::8::INSTR|GPIB?*", "GPIB0::22::INSTR", true}, Match{"VXI|GPIB", "VXGPIB", false},
        Match{"VXI+0::8::INSTR", "VXIII0::8::INSTR", true}, Match{"VXI+0::8::INSTR", "VX0::8::INSTR", false},
        Match{"[a-c]+", "CAB", true}, Match{"((?*)*)*X", "VXI0::8::INSTR", false},
        Match{"((?*)*)*R", "VXI0::8::INSTR", true}));

TEST(Pattern, InvalidExpressionsAreRefused)
{
    for (const char *bad : {"", "{VI_ATTR_SLOT==2}", "?*INSTR{VI_ATTR_MANF_ID==0xC5A}", "[abc", "A\\", "(VXI", "*"})
        EXPECT_FALSE(ResourcePattern::compile(bad)) << bad;
    for (const char *bad : {"()", "A|", "|A", "VXI)", "(*)", "[]", "[z-a]", "A**|"})
        EXPECT_FALSE(ResourcePattern::compile(bad)) << bad;
}

TEST(Pattern, DeepNestingIsRefusedNotRecursedInto)
{
    const auto nested = [](int depth) { return std::string(depth, '(') + "VXI?*" + std::string(depth, ')'); };
    EXPECT_TRUE(ResourcePattern::compile(nested(ResourcePattern::kDeepestNesting)));
    EXPECT_FALSE(ResourcePattern::compile(nested(ResourcePattern::kDeepestNesting + 1)));
    EXPECT_FALSE(ResourcePattern::compile(std::string(32000, '(') + "X" + std::string(32000, ')')));
    EXPECT_FALSE(ResourcePattern::compile(std::string(32000, '(')));
    EXPECT_FALSE(ResourcePattern::compile(std::string(ResourcePattern::kLongestExpression + 1, '?')));
}

TEST(Pattern, RepeatedRepetitionsMatchWithoutBacktracking)
{
    // Nested stars that a backtracking matcher explores exponentially: the
    // answers are right, and each name costs one pass.
    const std::string name(240, 'A');
    for (const char *expression : {"((?*)*)*X", "(((A*)*)*)*B", "(?*?*?*?*?*?*?*?*)*Z", "((A|AA)*)*C"}) {
        const auto pattern = ResourcePattern::compile(expression);
        ASSERT_TRUE(pattern) << expression;
        EXPECT_FALSE(pattern->matches(name)) << expression;
        EXPECT_TRUE(pattern->matches(name + std::string(1, expression[std::strlen(expression) - 1]))) << expression;
    }
}

} // namespace
