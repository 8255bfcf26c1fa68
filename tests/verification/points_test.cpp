// The verification points file: what replaces the built-in lists and limits,
// and what leaves them alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "panel/verification/verification.h"

namespace {

namespace fs = std::filesystem;

const std::vector<double> builtInI = {10.0, 1.0, 0.1, 0.02, -10.0, -1.0, -0.1, -0.02};
const std::vector<double> builtInU = {10.0, 7.0, 3.0, 2.99, 0.1, 0.01, -10.0, -7.0, -3.0, -2.99, -0.1, -0.01};

std::vector<double> currentPoints() { return {point_I, point_I + points_I}; }
std::vector<double> voltagePoints() { return {point_U, point_U + points_U}; }

struct PointsCase {
    const char *name;
    std::optional<std::string> file; // nullopt: no file at all
    std::vector<double> expectI;
    std::vector<double> expectU;
    double dU2, dU10, dI;
    // What the operator is told: a line of the note, or nothing at all.
    std::string told{};
    friend void PrintTo(const PointsCase &c, std::ostream *os) { *os << c.name; }
};

std::string repeated(const char *section, int count)
{
    std::string text = std::string("[") + section + "]\n";
    for (int i = 0; i < count; ++i)
        text += "p" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    return text;
}

std::vector<double> sequence(int count)
{
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        values.push_back(i);
    return values;
}

std::string binaryJunk()
{
    std::string text;
    for (int i = 0; i < 4096; ++i)
        text += static_cast<char>((i * 37 + 11) & 0xFF);
    return text;
}

const PointsCase pointsCases[] = {
    {"NoFile", std::nullopt, builtInI, builtInU, 0.002, 0.002, 0.02},
    {"BuiltInValuesWrittenOut",
     "[MAXDELTA]\ndU2 = 0.002\ndU10 = 0.002\ndI = 0.02\n"
     "[I]\np0=10.0\np1=1.0\np2=0.1\np3=0.02\np4=-10.0\np5=-1.0\np6=-0.1\np7=-0.02\n"
     "[U]\np0=10.0\np1=7.0\np2=3.0\np3=2.99\np4=0.1\np5=0.01\np6=-10.0\np7=-7.0\n"
     "p8=-3.0\np9=-2.99\np10=-0.1\np11=-0.01\n",
     builtInI, builtInU, 0.002, 0.002, 0.02},
    {"OnlyLimitsEmptiesBothLists", "[MAXDELTA]\ndU2 = 0.001\ndU10 = 0.005\ndI = 0.03\n", {}, {}, 0.001, 0.005, 0.03},
    {"GapEndsTheList",
     "[U]\np0 = 1.5\np1 = -2.5\np3 = 7\n",
     {},
     {1.5, -2.5},
     0.002,
     0.002,
     0.02,
     "\n— [U] нет p2, точки после него не прочитаны\n"},
    {"UnreadableItemEndsTheList",
     "[I]\np0 = 5\np1 = abc\np2 = 6\n",
     {5.0},
     {},
     0.002,
     0.002,
     0.02,
     "\n— [I] p1 = «abc» — не число, список закончен перед ним\n"},
    {"OneLimitAlone", "[MAXDELTA]\ndI = 0.05\n", {}, {}, 0.002, 0.002, 0.05},
    {"UnreadableLimitKeepsItsValue",
     "[MAXDELTA]\ndU2 = x\ndU10 = 0.01\n",
     {},
     {},
     0.002,
     0.01,
     0.02,
     "\n— [MAXDELTA] dU2 = «x» — не число, допуск не изменён\n"},
    {"NotFiniteValues",
     "[MAXDELTA]\ndU2 = nan\ndU10 = 1e999\ndI = inf\n"
     "[I]\np0 = 1\np1 = 1e999\n[U]\np0 = nan\n",
     {1.0},
     {},
     0.002,
     0.002,
     0.02,
     "\n— [MAXDELTA] dU2 = «nan» — не конечное число, допуск не изменён\n"
     "— [MAXDELTA] dU10 = «1e999» — не конечное число, допуск не изменён\n"
     "— [MAXDELTA] dI = «inf» — не конечное число, допуск не изменён\n"
     "— [I] p1 = «1e999» — не конечное число, список закончен перед ним\n"
     "— [U] p0 = «nan» — не конечное число, список закончен перед ним\n"
     "В силе: точек тока 1, напряжения 0; допуски dU2 = 0.002 В, dU10 = 0.002 В, dI = 0.02 мА."},
    {"AStrayLineIsPassedOver",
     "[I]\np0 = 1\njust words\np1 = 2\n",
     {1.0, 2.0},
     {},
     0.002,
     0.002,
     0.02,
     " прочитан не полностью:\n— строка 3 не разобрана и пропущена\n"},
    {"ItemsUnderABrokenSectionLineBelongNowhere",
     "[I]\np0 = 1\n[U\np1 = 3\np2 = 4\n",
     {1.0},
     {},
     0.002,
     0.002,
     0.02,
     "\n— строка 3 не разобрана и пропущена\n"},
    {"OrderDuplicatesAndSignsKept", "[U]\np0 = 3\np1 = -3\np2 = 3\np3 = 0\n", {}, {3, -3, 3, 0}, 0.002, 0.002, 0.02},
    {"AtMost256Points",
     repeated("U", 300),
     {},
     sequence(256),
     0.002,
     0.002,
     0.02,
     "\n— [U]: список ограничен 256 точками, отброшено точек: 44\n"},
    {"OneHugeLine", "[U]\np0 = " + std::string(5u << 20, '7') + "\n", builtInI, builtInU, 0.002, 0.002, 0.02,
     " не принят: строка 2 слишком длинная.\nВ силе встроенные значения: точек тока 8, "
     "напряжения 12; допуски dU2 = 0.002 В, dU10 = 0.002 В, dI = 0.02 мА."},
    {"BinaryFile", binaryJunk(), builtInI, builtInU, 0.002, 0.002, 0.02, " не принят: файл не текстовый.\n"},
};

class PointsFileTest : public ::testing::TestWithParam<PointsCase> {
protected:
    void SetUp() override
    {
        resetVerificationState(); // the values a program run starts with
        dir_ = fs::temp_directory_path() / ("tarvo-points-" + std::to_string(::getpid()) + "-" + GetParam().name);
        fs::create_directories(dir_);
        path_ = (dir_ / "tarvopoints.ini").string();
        if (GetParam().file) {
            std::ofstream out(path_, std::ios::binary);
            out << *GetParam().file;
        }
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    std::string path_;
};

TEST_P(PointsFileTest, ListsAndLimitsFollowTheFile)
{
    const PointsCase &c = GetParam();
    LoadPoints(path_.c_str());
    EXPECT_EQ(currentPoints(), c.expectI);
    EXPECT_EQ(voltagePoints(), c.expectU);
    EXPECT_DOUBLE_EQ(MaxDeltaU_2, c.dU2);
    EXPECT_DOUBLE_EQ(MaxDeltaU_10, c.dU10);
    EXPECT_DOUBLE_EQ(MaxDeltaI, c.dI);
    if (c.told.empty()) {
        EXPECT_EQ(pointsFileNote(), "");
    } else {
        EXPECT_TRUE(pointsFileNote().starts_with("Файл точек поверки " + path_)) << pointsFileNote();
        EXPECT_NE(pointsFileNote().find(c.told), std::string::npos) << pointsFileNote();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PointsFileTest, ::testing::ValuesIn(pointsCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PointsPath, NullOrEmptyPathChangesNothing)
{
    resetVerificationState();
    LoadPoints(nullptr);
    LoadPoints("");
    EXPECT_EQ(currentPoints(), builtInI);
    EXPECT_EQ(voltagePoints(), builtInU);
    EXPECT_DOUBLE_EQ(MaxDeltaI, 0.02);
}

} // namespace
