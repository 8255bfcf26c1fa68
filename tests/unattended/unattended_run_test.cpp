// The unattended demonstration does the whole job on the default bench:
// as found the module fails its verification, after the automatic calibration
// and the flash write every point of every channel passes. Through the system
// VISA path, on the simulator built as a VISA library, the job is the same.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/cp1251.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

const std::vector<double> voltagePoints = {10.0, 7.0, 3.0, 2.99, 0.1, 0.01, -10.0, -7.0, -3.0, -2.99, -0.1, -0.01};
const std::vector<double> currentPoints = {10.0, 1.0, 0.1, 0.02, -10.0, -1.0, -0.1, -0.02};

const std::string voltageHeading = "канал          Uз            Uх           A(U)x";
const std::string currentHeading = "канал         Iз            Iх            A(I)x";
const std::string voltageFault = "При выполнении поверки по напряжению были обнаружены несоответствия норме.";
const std::string currentFault = "При выполнении поверки по току были обнаружены несоответствия норме.";
const std::string voltageSuccess = " Поверка напряжения завершена, неисправностей не обнаружено.";
const std::string currentSuccess = " Поверка тока завершена, неисправностей не обнаружено.";

struct Series {
    std::string heading;
    std::vector<std::string> results;
    std::string verdict;
};

// locale: the desktop's, as its installation sets LANG and LC_ALL; config:
// the folder of the lab's settings (tarvo/lab.ini), none when empty.
int runProgram(const fs::path &dir, const std::vector<std::string> &args = {}, const char *locale = "C.UTF-8",
               const fs::path &config = {})
{
    const std::string transcript = dir / "transcript.txt";
    return testsupport::runProcess(
        TARVO_PROGRAM, args, dir.string(),
        [&] {
            setenv("LANG", locale, 1);
            setenv("LC_ALL", locale, 1);
            setenv("TARVO_SCRIPT", TARVO_SCRIPT_FILE, 1);
            setenv("TARVO_STATE_DIR", (dir / "state").c_str(), 1);
            setenv("TARVO_CLOCK", "virtual", 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("XDG_CONFIG_HOME", (config.empty() ? dir / "no-config" : config).c_str(), 1);
            for (const char *name : {"TARVO_BENCH", "TARVO_VISA", "DISPLAY", "WAYLAND_DISPLAY"})
                unsetenv(name);
        },
        transcript, transcript);
}

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits the protocol (code page 1251, CR LF) into its series.
std::vector<Series> seriesOf(const std::string &cp1251)
{
    std::vector<Series> series;
    std::istringstream lines(tv::cp1251ToUtf8(cp1251));
    std::string line;
    while (std::getline(lines, line)) {
        EXPECT_TRUE(line.ends_with('\r')) << "line without CR LF: " << line;
        if (line.ends_with('\r'))
            line.pop_back();
        if (line == voltageHeading || line == currentHeading)
            series.push_back({line, {}, {}});
        else if (!series.empty() && series.back().verdict.empty() && !line.empty() &&
                 std::isdigit(static_cast<unsigned char>(line[0])))
            series.back().results.push_back(line);
        else if (!series.empty() && series.back().verdict.empty() &&
                 (line.find("Поверка") != std::string::npos || line.find("несоответствия") != std::string::npos))
            series.back().verdict = line;
    }
    return series;
}

// Every point in list order, channels 1 to 16 within each point.
void expectRunOrder(const Series &s, const std::vector<double> &points)
{
    ASSERT_EQ(s.results.size(), points.size() * 16);
    for (std::size_t i = 0; i < s.results.size(); ++i) {
        std::istringstream fields(s.results[i]);
        int channel = 0;
        double set = 0.0;
        fields >> channel >> set;
        EXPECT_EQ(channel, static_cast<int>(i % 16) + 1) << s.results[i];
        EXPECT_DOUBLE_EQ(set, points[i / 16]) << s.results[i];
    }
}

int failures(const Series &s)
{
    int n = 0;
    for (const std::string &line : s.results)
        n += line.ends_with(" не норма");
    return n;
}

TEST(UnattendedRun, FailsAsFoundAndPassesEveryPointAsLeft)
{
    char pattern[] = "/tmp/tarvo-unattended-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;

    ASSERT_EQ(runProgram(dir), 0) << readFile(dir / "transcript.txt");
    const std::vector<Series> series = seriesOf(readFile(dir / "tarvo.log"));
    ASSERT_EQ(series.size(), 4u) << readFile(dir / "transcript.txt");

    const Series &voltageAsFound = series[0], &currentAsFound = series[1];
    const Series &voltageAsLeft = series[2], &currentAsLeft = series[3];
    EXPECT_EQ(voltageAsFound.heading, voltageHeading);
    EXPECT_EQ(currentAsFound.heading, currentHeading);
    EXPECT_EQ(voltageAsLeft.heading, voltageHeading);
    EXPECT_EQ(currentAsLeft.heading, currentHeading);

    EXPECT_GT(failures(voltageAsFound), 0);
    EXPECT_EQ(voltageAsFound.verdict, voltageFault);
    EXPECT_GT(failures(currentAsFound), 0);
    EXPECT_EQ(currentAsFound.verdict, currentFault);

    expectRunOrder(voltageAsLeft, voltagePoints);
    expectRunOrder(currentAsLeft, currentPoints);
    EXPECT_EQ(failures(voltageAsLeft), 0);
    EXPECT_EQ(failures(currentAsLeft), 0);
    EXPECT_EQ(voltageAsLeft.verdict, voltageSuccess);
    EXPECT_EQ(currentAsLeft.verdict, currentSuccess);

    // The calibration reached the module's memory.
    EXPECT_TRUE(fs::exists(dir / "state" / "tarvo-vxi0-8.eeprom"));

    // The record the lab keeps does not change by accident: byte for byte
    // what it always was, but for the opening date and time.
    const std::string protocol = readFile(dir / "tarvo.log");
    const std::size_t firstLineEnd = protocol.find("\r\n");
    ASSERT_NE(firstLineEnd, std::string::npos);
    EXPECT_TRUE(protocol.substr(firstLineEnd + 2) == readFile(TARVO_EXPECTED_PROTOCOL))
        << "the protocol differs from " TARVO_EXPECTED_PROTOCOL;
    fs::remove_all(dir);
}

// The example settings copied where the README says, under the example
// script: the whole job runs through, every meter it meets on record.
TEST(UnattendedRun, TheExampleSettingsAndScriptWorkTogether)
{
    char pattern[] = "/tmp/tarvo-examples-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    fs::create_directories(dir / "config" / "tarvo");
    fs::copy_file(fs::path(TARVO_SCRIPT_FILE).parent_path() / "lab.ini", dir / "config" / "tarvo" / "lab.ini");
    ASSERT_EQ(runProgram(dir, {}, "C.UTF-8", dir / "config"), 0) << readFile(dir / "transcript.txt");
    const std::string transcript = readFile(dir / "transcript.txt");
    EXPECT_EQ(transcript.find("Эталонный мультиметр"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("\n> press WC OK (press-all)\n"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("lab settings"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("\nReport: "), std::string::npos) << transcript;
    fs::remove_all(dir);
}

// The protocol without its date and time lines.
std::string withoutDates(const std::string &protocol)
{
    static const std::regex stamp(R"(\d\d-\d\d-\d{4}, \d\d:\d\d:\d\d\r\n)");
    return std::regex_replace(protocol, stamp, "");
}

TEST(UnattendedRun, SystemVisaPathGivesTheSameProtocol)
{
    char pattern[] = "/tmp/tarvo-unattended-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path simulated = fs::path(pattern) / "sim", system = fs::path(pattern) / "system";
    fs::create_directories(simulated);
    fs::create_directories(system);

    ASSERT_EQ(runProgram(simulated), 0) << readFile(simulated / "transcript.txt");
    ASSERT_EQ(runProgram(system, {"--visa", TARVO_SIM_VISA_LIBRARY}), 0) << readFile(system / "transcript.txt");

    const std::string expected = withoutDates(readFile(simulated / "tarvo.log"));
    EXPECT_EQ(seriesOf(expected).size(), 4u);
    EXPECT_EQ(withoutDates(readFile(system / "tarvo.log")), expected);
    EXPECT_TRUE(fs::exists(system / "state" / "tarvo-vxi0-8.eeprom"));
    fs::remove_all(pattern);
}

// A results file's lines without the job's start, the one field a run's
// wall clock writes.
std::vector<std::string> withoutStart(const fs::path &file)
{
    std::vector<std::string> lines;
    std::istringstream in(readFile(file));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.rfind("\"20", 0) == 0 ? line.substr(line.find("\",") + 2) : line);
    return lines;
}

fs::path resultsFile(const fs::path &dir, const std::string &kind)
{
    for (const fs::directory_entry &entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind("tarvo-" + kind + "-", 0) == 0)
            return entry.path();
    return {};
}

// Qt takes the process locale from the desktop; a decimal comma there once
// cut every reading to its whole part.
TEST(UnattendedRun, EveryDesktopLocaleGivesTheSameProtocolAndResults)
{
    char pattern[] = "/tmp/tarvo-unattended-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const char *const locales[] = {"C.UTF-8", "ru_RU.UTF-8", "de_DE.UTF-8"};
    for (const char *locale : locales) {
        fs::create_directories(root / locale);
        ASSERT_EQ(runProgram(root / locale, {}, locale), 0) << locale << ":\n"
                                                            << readFile(root / locale / "transcript.txt");
    }
    const fs::path c = root / locales[0];
    const std::string protocol = withoutDates(readFile(c / "tarvo.log"));
    EXPECT_EQ(seriesOf(protocol).size(), 4u);
    for (const char *locale : {locales[1], locales[2]}) {
        SCOPED_TRACE(locale);
        const fs::path dir = root / locale;
        EXPECT_EQ(readFile(dir / "transcript.txt").find("expected a number"), std::string::npos);
        EXPECT_TRUE(withoutDates(readFile(dir / "tarvo.log")) == protocol) << "the protocols differ";
        for (const char *kind : {"results", "calibration"}) {
            ASSERT_FALSE(resultsFile(dir, kind).empty()) << kind;
            EXPECT_EQ(withoutStart(resultsFile(dir, kind)), withoutStart(resultsFile(c, kind))) << kind;
        }
    }
    fs::remove_all(root);
}

} // namespace
