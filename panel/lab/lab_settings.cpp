#include "panel/lab/lab_settings.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>
#include <vector>

#include "platform/core/environment.h"
#include "platform/core/ini.h"
#include "platform/core/number_text.h"
#include "platform/core/text.h"

namespace lab {

namespace {

using uncertainty::AccuracyTable;
using uncertainty::Figures;
using uncertainty::Function;
using uncertainty::RangeAccuracy;

constexpr char meterPrefix[] = "meter ";
constexpr double percent = 0.01;

std::string lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool startsWith(const std::string &text, const std::string &prefix) { return text.rfind(prefix, 0) == 0; }

// A date of the calendar as YYYY-MM-DD; compared as text once checked.
bool isDate(const std::string &text)
{
    const auto digits = [&](std::size_t from, std::size_t count) -> int {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i])))
                return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    if (y < 1900 || m < 1 || m > 12 || d < 1)
        return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return d <= days[m - 1];
}

// "dcv 10" = "0.0035 0.0005": % of reading and % of range for 1 year,
// optionally followed by the same for 90 days.
bool tableEntry(const std::string &item, const std::string &value, RangeAccuracy *entry)
{
    const std::string name = lower(item);
    Function function{};
    if (startsWith(name, "dcv "))
        function = Function::DcVoltage;
    else if (startsWith(name, "dci "))
        function = Function::DcCurrent;
    else
        return false;
    const std::optional<double> range = tv::readNumber(std::string_view(name).substr(4));
    if (!range || *range <= 0.0)
        return false;
    double f[4] = {};
    int n = 0;
    std::string_view rest = value;
    while (n < 4) {
        const tv::NumberPrefix v = tv::readNumberPrefix(rest);
        if (v.used == 0)
            break;
        if (v.value < 0.0)
            return false;
        f[n++] = v.value;
        rest.remove_prefix(v.used);
    }
    if ((n != 2 && n != 4) || rest.find_first_not_of(" \t") != std::string_view::npos)
        return false;
    if (n == 2) {
        f[2] = f[0];
        f[3] = f[1];
    }
    *entry = {function, *range, f[2] * percent, f[3] * percent, f[0] * percent, f[1] * percent, {}, {}};
    return true;
}

std::string wholeText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void readMeter(const tv::IniFile &ini, const std::string &section, Settings &s)
{
    ReferenceMeter m;
    m.section = section;
    auto get = [&](const char *item) { return ini.getString(section, item).value_or(""); };
    // "line 12: [meter E1412] due: ..." where the item is in the file.
    auto problemAt = [&](const std::string &item, const std::string &what) {
        const int line = item.empty() ? 0 : ini.line(section, item);
        s.problems.push_back((line > 0 ? "line " + std::to_string(line) + ": " : std::string()) + "[" + section + "] " +
                             what);
    };
    auto problem = [&](const std::string &what) { problemAt(what.substr(0, what.find(':')), what); };
    m.family = lower(get("family"));
    m.resource = get("resource");
    m.model = get("model");
    m.serial = get("serial");
    m.certificate = get("certificate");
    m.calibrated = get("calibrated");
    m.due = get("due");
    if (m.family.empty()) {
        problem("family: missing; the entry is not used");
        return;
    }
    for (const char *item : {"calibrated", "due"}) {
        const std::string value = get(item);
        if (!value.empty() && !isDate(value))
            problem(std::string(item) + ": \"" + value + "\" is not a date of the calendar, YYYY-MM-DD");
    }
    // Either makes the meter's calibration one that is not on record.
    if (isDate(m.calibrated) && isDate(m.due) && m.due < m.calibrated) {
        problem("due: " + m.due + " is before the calibration of " + m.calibrated + "; the meter is not traceable");
        m.datesInvalid = true;
    }
    if (isDate(m.calibrated) && m.calibrated > s.readOn) {
        problem("calibrated: " + m.calibrated + " is in the future; the meter is not traceable");
        m.datesInvalid = true;
    }
    // The interval is the one that covers the time since the calibration,
    // whatever a published specification's entry names.
    const std::string accuracy = lower(get("accuracy"));
    if (accuracy.empty() || accuracy == "published specification" || accuracy == "published specification, 1 year" ||
        accuracy == "published specification, 90 days") {
    } else if (accuracy == "table") {
        AccuracyTable table;
        table.model = m.model;
        table.source = "настройки лаборатории, [" + section + "]";
        // "dcv 10, 24 hours" and "dcv 10, 2 years" add figures for another
        // interval to the range's entry.
        std::vector<std::pair<std::string, std::string>> others;
        for (const std::string &item : ini.items(section)) {
            const std::string name = lower(item);
            if (!startsWith(name, "dcv") && !startsWith(name, "dci"))
                continue;
            if (name.find(',') != std::string::npos) {
                others.emplace_back(item, get(item.c_str()));
                continue;
            }
            RangeAccuracy entry;
            if (tableEntry(item, get(item.c_str()), &entry))
                table.ranges.push_back(entry);
            else
                problem(item + ": not \"<% of reading> <% of range>\" for a range in V or A");
        }
        for (const auto &[item, value] : others) {
            const std::string name = lower(item);
            const std::string base = name.substr(0, name.find(','));
            std::string when = name.substr(name.find(',') + 1);
            when.erase(0, when.find_first_not_of(' '));
            RangeAccuracy given;
            RangeAccuracy *entry = nullptr;
            if (tableEntry(base, value, &given))
                for (RangeAccuracy &r : table.ranges)
                    if (r.function == given.function && r.range == given.range)
                        entry = &r;
            const Figures figures{given.ofReading1y, given.ofRange1y};
            if (!entry)
                problem(item + ": not \"<% of reading> <% of range>\" for a range given without an interval too");
            else if (when == "24 hours")
                entry->hours24 = figures;
            else if (when == "90 days")
                std::tie(entry->ofReading90, entry->ofRange90) = std::pair{figures.ofReading, figures.ofRange};
            else if (when == "1 year")
                std::tie(entry->ofReading1y, entry->ofRange1y) = std::pair{figures.ofReading, figures.ofRange};
            else if (when == "2 years")
                entry->years2 = figures;
            else
                problem(item + ": \"" + when + "\" is none of \"24 hours\", \"90 days\", \"1 year\", \"2 years\"");
        }
        // Figures of the lab's own are for the stated interval: both columns agree.
        m.table = table;
    } else {
        problem("accuracy: \"" + accuracy + "\" is neither \"published specification\" nor \"table\"");
    }
    if (!m.table && !uncertainty::builtInTable(m.family))
        problem("no accuracy: the family has no published specification built in; give a table");
    s.meters.push_back(std::move(m));
}

} // namespace

const uncertainty::AccuracyTable *ReferenceMeter::accuracy() const
{
    return table ? &*table : uncertainty::builtInTable(family);
}

const ReferenceMeter *Settings::meterFor(const std::string &family, const std::string &resource) const
{
    const ReferenceMeter *any = nullptr;
    for (const ReferenceMeter &m : meters) {
        if (m.family != family)
            continue;
        if (!m.resource.empty() && m.resource == resource)
            return &m;
        if (m.resource.empty() && !any)
            any = &m;
    }
    return any;
}

std::string localDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

std::string settingsPath()
{
    namespace fs = std::filesystem;
    const auto config = tv::environment("XDG_CONFIG_HOME");
    if (config && !config->empty() && fs::path(*config).is_absolute())
        return (fs::path(*config) / "tarvo" / "lab.ini").string();
    const auto home = tv::environment("HOME");
    return (fs::path(home.value_or("")) / ".config" / "tarvo" / "lab.ini").string();
}

Settings readSettings(const std::string &path, const std::string &today)
{
    Settings s;
    s.path = path;
    s.readOn = today.empty() ? localDate() : today;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return s;
    tv::IniError error;
    std::optional<tv::IniFile> ini = tv::IniFile::read(path, &error);
    if (!ini) {
        s.problems.push_back("the file is not used: " + error.text);
        return s;
    }
    // Read as UTF-8, another code page's letters would be garbled in the
    // report and refused by the database.
    if (!tv::isUtf8(wholeText(path))) {
        s.problems.push_back("the file is not used: it is not saved as UTF-8 (another code page, such as "
                             "Windows-1251?); save it as UTF-8");
        return s;
    }
    s.present = true;
    for (const tv::IniFile::Repeat &r : ini->repeats())
        s.problems.push_back("line " + std::to_string(r.line) + ": [" + r.section + "] " + r.item +
                             ": given again; the first, on line " + std::to_string(r.firstLine) + ", counts");
    auto get = [&](const char *item) { return ini->getString("laboratory", item).value_or(""); };
    s.laboratory = get("name");
    s.address = get("address");
    s.accreditation = get("accreditation");
    s.customer = get("customer");
    s.approvedBy = get("approved_by");
    s.database = ini->getString("database", "url").value_or("");
    s.specificationName = ini->getString("specification", "name").value_or("");
    s.specificationRevision = ini->getString("specification", "revision").value_or("");
    const std::string rule = lower(get("decision_rule"));
    if (rule == "guarded")
        s.rule = uncertainty::Rule::Guarded;
    else if (!rule.empty() && rule != "simple")
        s.problems.push_back("line " + std::to_string(ini->line("laboratory", "decision_rule")) +
                             ": [laboratory] decision_rule: \"" + rule +
                             "\" is neither simple nor guarded; simple applies");
    if (ini->strayLine() > 0)
        s.problems.push_back("line " + std::to_string(ini->strayLine()) + ": not a section, an item or a comment");
    for (const std::string &section : ini->sections())
        if (startsWith(lower(section), meterPrefix))
            readMeter(*ini, section, s);
    return s;
}

std::optional<long> daysBetween(const std::string &from, const std::string &to)
{
    if (!isDate(from) || !isDate(to))
        return std::nullopt;
    const auto day = [](const std::string &text) {
        const auto number = [&](std::size_t at, std::size_t count) {
            return static_cast<unsigned>(tv::readInteger(std::string_view(text).substr(at, count)).value_or(0));
        };
        return std::chrono::sys_days{std::chrono::year_month_day{std::chrono::year{static_cast<int>(number(0, 4))},
                                                                 std::chrono::month{number(5, 2)},
                                                                 std::chrono::day{number(8, 2)}}};
    };
    return (day(to) - day(from)).count();
}

CalibrationState calibrationState(const ReferenceMeter *meter, const std::string &today)
{
    if (!meter || !isDate(meter->due) || meter->datesInvalid ||
        (isDate(meter->calibrated) && meter->calibrated > today))
        return CalibrationState::Unknown;
    return meter->due < today ? CalibrationState::Overdue : CalibrationState::Valid;
}

} // namespace lab
