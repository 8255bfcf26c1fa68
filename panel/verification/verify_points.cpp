// Verification points and limits: built-in values, replaced at start-up from
// the points file when it can be read, and what the operator is told when
// the file cannot be used as a whole.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "panel/verification/verification.h"
#include "panel/verification/verify_points.h"
#include "platform/core/ini.h"
#include "platform/core/number_text.h"
#include "platform/core/text.h"
#include "platform/ui/ui.h"

namespace {

constexpr int maxPoints = 256;
// A limit beyond any range of the module (10 V, 10 mA) by far; larger ones
// are taken for typing errors, and they keep sums and charts finite.
constexpr double largestLimit = 1000.0;

constexpr double builtInCurrentPoints[] = {10.0, 1.0, 0.1, 0.02, -10.0, -1.0, -0.1, -0.02};
constexpr double builtInVoltagePoints[] = {10.0, 7.0, 3.0, 2.99, 0.1, 0.01, -10.0, -7.0, -3.0, -2.99, -0.1, -0.01};
constexpr double builtInLimitU2 = 0.002;
constexpr double builtInLimitU10 = 0.002;
constexpr double builtInLimitI = 0.02;

// What the operator is told about the points file.
std::string &note = verificationState.pointsNote;

template <std::size_t N> void restoreList(const double (&builtIn)[N], double *points, int *count)
{
    std::copy(std::begin(builtIn), std::end(builtIn), points);
    *count = static_cast<int>(N);
}

// An item's value as the operator wrote it, short enough for a message.
std::string quoted(const tv::IniFile &ini, const char *section, const std::string &item)
{
    constexpr std::size_t shown = 40;
    std::string value = ini.getString(section, item).value_or("");
    if (value.size() > shown)
        value = value.substr(0, tv::utf8PrefixLength(value, shown)) + "…";
    return "«" + value + "»";
}

// A value written as a number too large for a double, or as inf or nan.
bool notFinite(const tv::IniFile &ini, const char *section, const std::string &item)
{
    return tv::isNonFiniteNumber(ini.getString(section, item).value_or(""));
}

const char *whatIsWrong(const tv::IniFile &ini, const char *section, const std::string &item)
{
    return notFinite(ini, section, item) ? "не конечное число" : "не число";
}

void readLimit(const tv::IniFile &ini, const char *item, double *limit, std::vector<std::string> &problems)
{
    double value = 0.0;
    int found = ini.getDouble("MAXDELTA", item, &value);
    std::string wrong;
    if (found < 0)
        wrong = whatIsWrong(ini, "MAXDELTA", item);
    else if (found > 0 && !(value > 0.0))
        wrong = "не положительное число";
    else if (found > 0 && value > largestLimit)
        wrong = "больше " + std::to_string(static_cast<int>(largestLimit));
    else if (found > 0)
        *limit = value;
    if (!wrong.empty())
        problems.push_back(std::string("[MAXDELTA] ") + item + " = " + quoted(ini, "MAXDELTA", item) + " — " + wrong +
                           ", допуск не изменён");
}

std::string pointName(int index) { return "p" + std::to_string(index); }

// The index of a point item name ("p12" -> 12), -1 for any other name.
int pointIndex(const std::string &item)
{
    int index = -1;
    int used = 0;
    if (std::sscanf(item.c_str(), "p%d%n", &index, &used) == 1 && used == static_cast<int>(item.size()) &&
        item.size() > 1 && item[1] >= '0' && item[1] <= '9')
        return index;
    return -1;
}

// The list ends at the first item that is missing or not a finite number;
// items behind that end are named as unused, and so are the points past
// the program's maximum. *emptyWhy: why the list is empty, if it is.
void readList(const tv::IniFile &ini, const char *path, const char *section, double *points, int *count,
              std::vector<std::string> &problems, std::string *emptyWhy)
{
    *count = 0;
    int found = 0;
    while (*count < maxPoints) {
        double value = 0.0;
        found = ini.getDouble(section, pointName(*count), &value);
        if (found <= 0)
            break;
        points[(*count)++] = value;
    }
    const std::string where = std::string("[") + section + "] ";
    const std::string inFile = std::string("В файле точек поверки ") + path;
    emptyWhy->clear();
    if (*count == 0)
        *emptyWhy = !ini.hasSection(section) ? inFile + " нет раздела [" + section + "]."
            : found < 0 ? inFile + " точка " + where + "p0 — " + whatIsWrong(ini, section, "p0") + "."
                        : inFile + " в разделе [" + section + "] нет точки p0.";
    if (found < 0) {
        problems.push_back(where + pointName(*count) + " = " + quoted(ini, section, pointName(*count)) + " — " +
                           whatIsWrong(ini, section, pointName(*count)) + ", список закончен перед ним");
        return;
    }
    if (*count == maxPoints) {
        int dropped = 0;
        for (const std::string &item : ini.items(section))
            dropped += pointIndex(item) >= maxPoints ? 1 : 0;
        if (dropped > 0)
            problems.push_back(where.substr(0, where.size() - 1) + ": список ограничен " + std::to_string(maxPoints) +
                               " точками, отброшено точек: " + std::to_string(dropped));
        return;
    }
    for (const std::string &item : ini.items(section)) {
        const int index = pointIndex(item);
        if (index > *count && index < maxPoints) {
            problems.push_back(where + "нет " + pointName(*count) + ", точки после него не прочитаны");
            return;
        }
    }
}

std::string number(double value) { return tv::generalText(value); }

std::string inForce()
{
    return "точек тока " + std::to_string(points_I) + ", напряжения " + std::to_string(points_U) +
        "; допуски dU2 = " + number(MaxDeltaU_2) + " В, dU10 = " + number(MaxDeltaU_10) +
        " В, dI = " + number(MaxDeltaI) + " мА.";
}

std::string refusal(const tv::IniError &error)
{
    switch (error.kind) {
    case tv::IniError::Kind::longLine: return "строка " + std::to_string(error.line) + " слишком длинная";
    case tv::IniError::Kind::tooLarge: return "файл слишком велик";
    case tv::IniError::Kind::notText: return "файл не текстовый";
    case tv::IniError::Kind::empty: return "файл пуст";
    case tv::IniError::Kind::crLineEnds: return "строки разделены только знаком CR (возврат каретки)";
    default: return "файл не читается";
    }
}

} // namespace

void LoadPoints(const char *path)
{
    note.clear();
    verificationState.pointsFileRead.clear();
    verificationState.emptyWhy_I.clear();
    verificationState.emptyWhy_U.clear();
    if (path == nullptr || *path == '\0')
        return;
    tv::IniError error;
    std::optional<tv::IniFile> ini = tv::IniFile::read(path, &error);
    if (!ini) {
        std::error_code ignored;
        if (std::filesystem::exists(path, ignored))
            note = std::string("Файл точек поверки ") + path + " не принят: " + refusal(error) +
                ".\nВ силе встроенные значения: " + inForce();
        return;
    }
    std::error_code ec;
    verificationState.pointsFileRead = std::filesystem::absolute(path, ec).string();
    std::vector<std::string> problems;
    if (ini->strayLine())
        problems.push_back("строка " + std::to_string(ini->strayLine()) + " не разобрана и пропущена");
    readLimit(*ini, "dU2", &MaxDeltaU_2, problems);
    readLimit(*ini, "dU10", &MaxDeltaU_10, problems);
    readLimit(*ini, "dI", &MaxDeltaI, problems);
    readList(*ini, path, "I", point_I, &points_I, problems, &verificationState.emptyWhy_I);
    readList(*ini, path, "U", point_U, &points_U, problems, &verificationState.emptyWhy_U);
    if (problems.empty())
        return;
    note = std::string("Файл точек поверки ") + path + " прочитан не полностью:";
    for (const std::string &problem : problems)
        note += "\n— " + problem;
    note += "\nВ силе: " + inForce();
}

const std::string &pointsFileNote() { return note; }

void showPointsFileNote()
{
    if (!note.empty())
        ui::MessagePopup("Точки поверки", note);
}

namespace verify {

void restoreBuiltInPoints()
{
    note.clear();
    verificationState.pointsFileRead.clear();
    verificationState.emptyWhy_I.clear();
    verificationState.emptyWhy_U.clear();
    restoreList(builtInCurrentPoints, point_I, &points_I);
    restoreList(builtInVoltagePoints, point_U, &points_U);
    MaxDeltaU_2 = builtInLimitU2;
    MaxDeltaU_10 = builtInLimitU10;
    MaxDeltaI = builtInLimitI;
}

std::string emptyListText(int voltageMode)
{
    return voltageMode ? verificationState.emptyWhy_U : verificationState.emptyWhy_I;
}

double limitFor(int voltageMode, double setValue)
{
    if (!voltageMode)
        return MaxDeltaI;
    return std::fabs(setValue) >= 2.01 ? MaxDeltaU_10 : MaxDeltaU_2;
}

bool outOfTolerance(double error, double limit)
{
    // Written so that a reading that is not a number never passes.
    return !(std::fabs(error) <= limit + std::fabs(limit) * 1e-9);
}

} // namespace verify
