#include "platform/core/ini.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tv::IniFile;

IniFile parsed(const std::string &text)
{
    tv::IniError error;
    auto file = IniFile::parse(text, &error);
    if (!file) {
        ADD_FAILURE() << "rejected: " << error.text;
        return *IniFile::parse("");
    }
    return *file;
}

TEST(IniFile, ReadsSectionsItemsAndComments)
{
    const IniFile ini = parsed("; verification points\n"
                               "[MAXDELTA]\n"
                               "dU2 = 0.003   ; volts\n"
                               "dI=0.05\n"
                               "# another comment\n"
                               "[I]\n"
                               "p0 = 10\n"
                               "p1 = -0.02\n");
    double value = 0.0;
    EXPECT_GT(ini.getDouble("MAXDELTA", "dU2", &value), 0);
    EXPECT_EQ(value, 0.003);
    EXPECT_GT(ini.getDouble("MAXDELTA", "dI", &value), 0);
    EXPECT_EQ(value, 0.05);
    EXPECT_GT(ini.getDouble("I", "p1", &value), 0);
    EXPECT_EQ(value, -0.02);
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"MAXDELTA", "I"}));
    EXPECT_EQ(ini.items("I"), (std::vector<std::string>{"p0", "p1"}));
    EXPECT_EQ(ini.getString("MAXDELTA", "dU2"), "0.003");
}

// Blank lines, empty or of blanks only, are nothing at all (and were once
// copied from no memory at all: the sanitizers see that).
TEST(IniFile, BlankLinesAreSkipped)
{
    const IniFile ini = parsed("\n[I]\n\n   \t\r\np0 = 10\n\r\n\np1 = 1\n\n");
    EXPECT_EQ(ini.items("I"), (std::vector<std::string>{"p0", "p1"}));
    double value = 0.0;
    EXPECT_GT(ini.getDouble("I", "p1", &value), 0);
    EXPECT_EQ(value, 1.0);
}

TEST(IniFile, NamesMatchWithoutRegardToLetterCaseOrBlanks)
{
    const IniFile ini = parsed("[ maxDelta ]\nDU10 = 0.004\n");
    double value = 0.0;
    EXPECT_GT(ini.getDouble("MAXDELTA", "dU10", &value), 0);
    EXPECT_EQ(value, 0.004);
    EXPECT_TRUE(ini.hasSection("maxdelta"));
}

TEST(IniFile, MissingItemOrSectionIsZeroAndLeavesTheValue)
{
    const IniFile ini = parsed("[U]\np0 = 1\np1 = 2\np3 = 4\n");
    double value = 7.0;
    EXPECT_EQ(ini.getDouble("U", "p2", &value), 0);
    EXPECT_EQ(ini.getDouble("I", "p0", &value), 0);
    EXPECT_EQ(value, 7.0);
    EXPECT_EQ(ini.getString("U", "p2"), std::nullopt);
    EXPECT_FALSE(ini.hasSection("I"));
}

TEST(IniFile, FirstOfTwoDuplicateItemsWinsAndDuplicateSectionsMerge)
{
    const IniFile ini = parsed("[I]\np0 = 1\n[U]\np0 = 2\n[i]\np1 = 3\np0 = 9\nP1 = 8\n");
    double value = 0.0;
    EXPECT_GT(ini.getDouble("I", "p0", &value), 0);
    EXPECT_EQ(value, 1.0);
    EXPECT_GT(ini.getDouble("I", "p1", &value), 0);
    EXPECT_EQ(value, 3.0);
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"I", "U"}));
    // Each item knows its line, and every repeat passed over is named.
    EXPECT_EQ(ini.line("i", "P0"), 2);
    EXPECT_EQ(ini.line("I", "p1"), 6);
    EXPECT_EQ(ini.line("I", "p9"), 0);
    ASSERT_EQ(ini.repeats().size(), 2u);
    EXPECT_EQ(ini.repeats()[0].item, "p0");
    EXPECT_EQ(ini.repeats()[0].line, 7);
    EXPECT_EQ(ini.repeats()[0].firstLine, 2);
    EXPECT_EQ(ini.repeats()[1].item, "P1");
    EXPECT_EQ(ini.repeats()[1].line, 8);
    EXPECT_EQ(ini.repeats()[1].section, "I");
}

TEST(IniFile, IndentedItemsAreItemsNotContinuations)
{
    const IniFile ini = parsed("[I]\n  p0 = 5\n\tp1 = 6\n");
    double value = 0.0;
    EXPECT_GT(ini.getDouble("I", "p0", &value), 0);
    EXPECT_EQ(value, 5.0);
    EXPECT_GT(ini.getDouble("I", "p1", &value), 0);
    EXPECT_EQ(value, 6.0);
}

TEST(IniFile, AcceptsCrLfLineEndsAndAByteOrderMark)
{
    const IniFile ini = parsed("\xEF\xBB\xBF[I]\r\np0 = 2.5\r\n");
    double value = 0.0;
    EXPECT_GT(ini.getDouble("I", "p0", &value), 0);
    EXPECT_EQ(value, 2.5);
}

struct NumberCase {
    const char *text;
    int result;
    double value;
};

void PrintTo(const NumberCase &c, std::ostream *os) { *os << '"' << c.text << '"'; }

class IniNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(IniNumber, IsANumberOnlyWhenTheWholeValueIsAFiniteReal)
{
    const IniFile ini = parsed(std::string("[S]\nv = ") + GetParam().text + "\n");
    double value = 123.0;
    const int result = ini.getDouble("S", "v", &value);
    EXPECT_EQ(result > 0 ? 1 : result < 0 ? -1 : 0, GetParam().result);
    EXPECT_EQ(value, GetParam().result > 0 ? GetParam().value : 123.0);
}

INSTANTIATE_TEST_SUITE_P(Table, IniNumber,
                         testing::Values(NumberCase{"5", 1, 5.0}, NumberCase{"-0.02", 1, -0.02},
                                         NumberCase{"+3", 1, 3.0}, NumberCase{"1e-3", 1, 0.001},
                                         NumberCase{".5", 1, 0.5}, NumberCase{"2.", 1, 2.0},
                                         NumberCase{"7 ; seven", 1, 7.0}, NumberCase{"abc", -1, 0},
                                         NumberCase{"5 mA", -1, 0}, NumberCase{"nan", -1, 0}, NumberCase{"inf", -1, 0},
                                         NumberCase{"-infinity", -1, 0}, NumberCase{"1e999", -1, 0},
                                         NumberCase{"", -1, 0}, NumberCase{"0x10", -1, 0}, NumberCase{"1,5", -1, 0},
                                         NumberCase{"--1", -1, 0}, NumberCase{"+-1", -1, 0}, NumberCase{"5;x", -1, 0},
                                         NumberCase{"\"5\"", -1, 0}));

// A stray line costs only itself, and the first one is named; the items
// under a broken section line do not slip into the section before it.
TEST(IniFile, StrayLinesArePassedOverAndTheFirstIsNamed)
{
    struct {
        const char *text;
        int stray;
        int itemsOfI;
    } cases[] = {
        {"[I]\np0 = 1\np1 = 2\n", 0, 2},
        {"[I]\np0 = 1\njust words\np1 = 2\nmore words\n", 3, 2},
        {"[I]\np0 = 1\n[U\np1 = 2\n", 3, 1},
        {"[I\np0 = 1\n", 1, 0},
    };
    for (const auto &c : cases) {
        const IniFile ini = parsed(c.text);
        EXPECT_EQ(ini.strayLine(), c.stray) << c.text;
        EXPECT_EQ(ini.items("I").size(), static_cast<std::size_t>(c.itemsOfI)) << c.text;
        EXPECT_FALSE(ini.hasSection("U")) << c.text;
    }
}

TEST(IniFile, BinaryDataIsRejectedOrReadSafely)
{
    tv::IniError error;
    EXPECT_EQ(IniFile::parse(std::string("[I]\np0 = 1\n\0\x01\x02", 14), &error), std::nullopt);
    EXPECT_EQ(error.kind, tv::IniError::Kind::notText);
    std::string noise;
    unsigned state = 12345;
    for (int i = 0; i < 100000; ++i) {
        state = state * 1103515245u + 12345u;
        noise.push_back(static_cast<char>(1 + (state >> 16) % 255));
    }
    const auto file = IniFile::parse(noise, &error);
    EXPECT_TRUE(!file || file->sections().size() < 100000u);
}

TEST(IniFile, AMegabyteLineIsRefusedUnlessItIsAComment)
{
    const std::string huge(1 << 20, '7');
    tv::IniError error;
    EXPECT_EQ(IniFile::parse("[I]\np0 = " + huge + "\np1 = 2\n", &error), std::nullopt);
    EXPECT_EQ(error.kind, tv::IniError::Kind::longLine);
    EXPECT_EQ(error.line, 2);

    const IniFile ini = parsed("[I]\n; " + huge + "\np0 = 1\n# " + huge + "\np1 = 2\n");
    double value = 0.0;
    EXPECT_GT(ini.getDouble("I", "p1", &value), 0);
    EXPECT_EQ(value, 2.0);
    EXPECT_EQ(ini.items("I").size(), 2u);
}

TEST(IniFile, ReadsAFileAndRefusesWhatIsNotOne)
{
    TempDir dir;
    writeBytes(dir.file("tarvopoints.ini"), "[MAXDELTA]\r\ndI = 0.05\r\n");
    tv::IniError error;
    const auto ini = IniFile::read(dir.file("tarvopoints.ini"), &error);
    ASSERT_TRUE(ini) << error.text;
    double value = 0.0;
    EXPECT_GT(ini->getDouble("MAXDELTA", "dI", &value), 0);
    EXPECT_EQ(value, 0.05);

    for (const std::string &path : {dir.file("missing.ini"), dir.path().string(), std::string()}) {
        error = {};
        EXPECT_EQ(IniFile::read(path, &error), std::nullopt) << path;
        EXPECT_EQ(error.kind, tv::IniError::Kind::unreadable) << path;
        EXPECT_FALSE(error.text.empty()) << path;
    }
    EXPECT_EQ(IniFile::read(dir.file("missing.ini")), std::nullopt);
    writeBytes(dir.file("bad.ini"), std::string("[I]\n\0", 5));
    EXPECT_EQ(IniFile::read(dir.file("bad.ini"), &error), std::nullopt);
    EXPECT_NE(error.text.find("bad.ini"), std::string::npos) << error.text;
}

// Two files that would read as nothing at all are refused with their reason:
// read as lists, each would silently leave no points.
TEST(IniFile, AnEmptyFileAndOneWithCrOnlyLineEndsAreRefusedAsSuch)
{
    TempDir dir;
    struct Case {
        std::string bytes;
        tv::IniError::Kind kind;
    } cases[] = {
        {"", tv::IniError::Kind::empty},
        {" \r\n\t\n", tv::IniError::Kind::empty},
        {"[U]\rp0 = 1\rp1 = 2\r", tv::IniError::Kind::crLineEnds},
        {"; points\r[U]\rp0 = 1", tv::IniError::Kind::crLineEnds},
    };
    for (const Case &c : cases) {
        writeBytes(dir.file("points.ini"), c.bytes);
        tv::IniError error;
        EXPECT_EQ(IniFile::read(dir.file("points.ini"), &error), std::nullopt) << c.bytes;
        EXPECT_EQ(error.kind, c.kind) << c.bytes;
    }
    // A CR LF file, and one CR inside LF lines, are text as usual.
    writeBytes(dir.file("points.ini"), "[U]\r\np0 = 1\r\n");
    EXPECT_TRUE(IniFile::read(dir.file("points.ini")));
    writeBytes(dir.file("points.ini"), "[U]\np0 = 1\r\np1 = 2\n");
    EXPECT_TRUE(IniFile::read(dir.file("points.ini")));
}

} // namespace
