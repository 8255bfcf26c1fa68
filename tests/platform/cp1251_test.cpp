#include "platform/core/cp1251.h"
#include "platform/core/text.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/small_disk.h"

namespace {

using tv::cp1251ToUtf8;
using tv::utf8ToCp1251;

const std::string alphabet = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя";

// A settings file saved in code page 1251 is told apart from UTF-8.
TEST(Utf8, WellFormedTextIsToldFromOtherCodePages)
{
    EXPECT_TRUE(tv::isUtf8(alphabet + " ASCII \u20AC \U0001F600"));
    EXPECT_TRUE(tv::isUtf8(""));
    for (const std::string &bad : {utf8ToCp1251("Лаборатория"), std::string("\xC0\x80"), std::string("\xED\xA0\x80"),
                                   std::string("\xF4\x90\x80\x80"), std::string("\xD0"), std::string("a\xFF")})
        EXPECT_FALSE(tv::isUtf8(bad)) << bad;
}

TEST(Cp1251, CyrillicTextConvertsByteForByteAndBack)
{
    int unmappable = -1;
    const std::string bytes = utf8ToCp1251(alphabet, &unmappable);
    EXPECT_EQ(unmappable, 0);
    ASSERT_EQ(bytes.size(), 66u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xC0);  // А
    EXPECT_EQ(static_cast<unsigned char>(bytes[6]), 0xA8);  // Ё
    EXPECT_EQ(static_cast<unsigned char>(bytes[39]), 0xB8); // ё
    EXPECT_EQ(static_cast<unsigned char>(bytes[65]), 0xFF); // я
    EXPECT_EQ(cp1251ToUtf8(bytes), alphabet);

    const std::string line = "Поверка: канал №5 — «Норма» ± 0,002 В €";
    EXPECT_EQ(cp1251ToUtf8(utf8ToCp1251(line)), line);
    EXPECT_EQ(utf8ToCp1251("Встроенный"), "\xC2\xF1\xF2\xF0\xEE\xE5\xED\xED\xFB\xE9");
}

TEST(Cp1251, EveryDefinedByteSurvivesTheRoundTrip)
{
    std::string all;
    for (int c = 1; c < 256; ++c)
        if (c != 0x98) // the one value the code page leaves undefined
            all.push_back(static_cast<char>(c));
    int unmappable = -1;
    EXPECT_EQ(utf8ToCp1251(cp1251ToUtf8(all), &unmappable), all);
    EXPECT_EQ(unmappable, 0);
    EXPECT_EQ(cp1251ToUtf8("a\x98z"), "a?z");
}

struct MarkCase {
    const char *utf8;
    const char *cp1251;
    int marks;
};

void PrintTo(const MarkCase &c, std::ostream *os)
{
    for (const char *c8 = c.utf8; *c8; ++c8) {
        const auto byte = static_cast<unsigned char>(*c8);
        if (byte < 0x80) {
            *os << *c8;
        } else {
            static const char hex[] = "0123456789ABCDEF";
            *os << "\\x" << hex[byte >> 4] << hex[byte & 15];
        }
    }
}

class Unmappable : public testing::TestWithParam<MarkCase> {};

TEST_P(Unmappable, BecomesAVisibleCountedQuestionMark)
{
    int marks = -1;
    EXPECT_EQ(utf8ToCp1251(GetParam().utf8, &marks), GetParam().cp1251);
    EXPECT_EQ(marks, GetParam().marks);
}

INSTANTIATE_TEST_SUITE_P(Table, Unmappable,
                         testing::Values(MarkCase{"a✓b", "a?b", 1}, MarkCase{"Ωмега", "?\xEC\xE5\xE3\xE0", 1},
                                         MarkCase{"😀😀", "??", 2}, MarkCase{"日本", "??", 2},
                                         // Invalid UTF-8: stray bytes, a cut sequence, an overlong form,
                                         // a surrogate.
                                         MarkCase{"a\xFF"
                                                  "b",
                                                  "a?b", 1},
                                         MarkCase{"x\xD0", "x?", 1}, MarkCase{"\xC0\xAF", "??", 2},
                                         MarkCase{"\xED\xA0\x80!", "?!", 1}, MarkCase{"\xE2\x82", "??", 2},
                                         MarkCase{"ok", "ok", 0},
                                         // Tag characters (U+E0000..U+E007F), which the system converter
                                         // would skip unseen: one, the last, a tag run behind a flag,
                                         // and the first character after them.
                                         MarkCase{"a\xF3\xA0\x80\x81"
                                                  "b",
                                                  "a?b", 1},
                                         MarkCase{"\xF3\xA0\x81\xBF", "?", 1},
                                         MarkCase{"🏴\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xBF"
                                                  "Я",
                                                  "????\xDF", 4},
                                         MarkCase{"\xF3\xA0\x82\x80", "?", 1}));

TEST(Cp1251, CounterIsOptional) { EXPECT_EQ(utf8ToCp1251("✓"), "?"); }

class TextFile : public testing::Test {
protected:
    TempDir dir;
    std::string path = dir.file("tarvo.log");
};

TEST_F(TextFile, WritesCodePage1251WithCrLfLineEnds)
{
    const int handle = tv::openTextFileAppend(path);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(tv::writeTextFile(handle, "Канал 1\nНорма ✓\r\n"), 18);
    EXPECT_EQ(tv::writeTextFile(handle, ""), 0);
    EXPECT_EQ(tv::closeTextFile(handle), 0);
    EXPECT_EQ(readBytes(path), "\xCA\xE0\xED\xE0\xEB 1\r\n\xCD\xEE\xF0\xEC\xE0 ?\r\n");
}

TEST_F(TextFile, AppendsAndNeverTruncates)
{
    writeBytes(path, "old\r\n");
    for (const char *line : {"first\n", "second\n"}) {
        const int handle = tv::openTextFileAppend(path);
        ASSERT_GT(handle, 0);
        EXPECT_GT(tv::writeTextFile(handle, line), 0);
        EXPECT_EQ(tv::closeTextFile(handle), 0);
    }
    EXPECT_EQ(readBytes(path), "old\r\nfirst\r\nsecond\r\n");
}

TEST_F(TextFile, TwoHandlesOnOneFileBothAppend)
{
    const int a = tv::openTextFileAppend(path);
    const int b = tv::openTextFileAppend(path);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b);
    tv::writeTextFile(a, "a\n");
    tv::writeTextFile(b, "b\n");
    tv::writeTextFile(a, "c\n");
    tv::closeTextFile(a);
    tv::closeTextFile(b);
    EXPECT_EQ(readBytes(path), "a\r\nb\r\nc\r\n");
}

TEST_F(TextFile, BadHandlesAndPathsGiveMinusOne)
{
    for (int bad : {0, -1, 999999}) {
        EXPECT_EQ(tv::writeTextFile(bad, "x"), -1) << bad;
        EXPECT_EQ(tv::closeTextFile(bad), -1) << bad;
    }
    const int handle = tv::openTextFileAppend(path);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(tv::closeTextFile(handle), 0);
    EXPECT_EQ(tv::closeTextFile(handle), -1);
    EXPECT_EQ(tv::writeTextFile(handle, "late\n"), -1);

    EXPECT_EQ(tv::openTextFileAppend(""), -1);
    EXPECT_EQ(tv::openTextFileAppend(dir.file("missing/folder.log")), -1);
    EXPECT_EQ(tv::openTextFileAppend(dir.path().string()), -1);
}

// On a disk that fills up, every line is either in the file whole, CR LF
// included, or not at all; each line that does not fit says so with the
// system's reason, and lines that fit later still go in.
TEST_F(TextFile, AFullDiskLeavesOnlyWholeLines)
{
    const std::string unavailable = testsupport::accidentsUnavailable();
    if (!unavailable.empty())
        GTEST_SKIP() << "no small disk can be made here: " << unavailable;
    const std::string disk = dir.path().string();
    const int status = testsupport::inChild([&] {
        if (!testsupport::mountSmallDisk(disk, 8192).empty())
            return 10;
        const int handle = tv::openTextFileAppend("tarvo.log");
        if (handle <= 0)
            return 11;
        std::string expected;
        int refused = 0;
        for (int i = 0; i < 400; ++i) {
            char line[96];
            std::snprintf(line, sizeof line, "%d      %10.4fВ   %10.4fВ   %10.4fВ %s\n", i % 16 + 1, 0.01 * i,
                          0.01 * i + 0.001, 0.001, i % 3 ? "норма" : "не норма");
            const int written = tv::writeTextFile(handle, line);
            if (written > 0) {
                expected += tv::utf8ToCp1251(std::string(line, std::strlen(line) - 1)) + "\r\n";
                continue;
            }
            if (errno != ENOSPC)
                return 12;
            ++refused;
        }
        tv::closeTextFile(handle);
        if (refused == 0 || expected.size() < 4096)
            return 13; // the disk never filled: the test shows nothing
        return readBytes("tarvo.log") == expected ? 0 : 14;
    });
    EXPECT_EQ(status, 0) << "10 mount, 11 open, 12 other reason, 13 never full, 14 a line cut";
}

} // namespace
