// Bench files: every shipped one loads, every kind of mistake gives one
// message naming the file, the line and the field, and the state folder rules.
#include "sim/instruments/bench.h"
#include "sim/instruments/bench_control.h"
#include "sim/instruments/bench_file.h"
#include "tests/sim/sim_fixture.h"

#include <filesystem>

namespace simtest {
namespace {

using tv::sim::BenchError;
using tv::sim::parseBench;

// useBench only picks the file. Opening the resource manager is what loads it, so a bench that
// does not parse shows up as a failed viOpenDefaultRM, with the loader's message in
// lastBenchError.
TEST_F(BenchTest, EveryShippedBenchLoads)
{
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(TARVO_TEST_BENCH_DIR)) {
        if (entry.path().extension() != ".yaml")
            continue;
        ++files;
        useBench(entry.path().string());
        ViSession rm = VI_NULL;
        // A non-fatal check, so one broken file does not hide the result for the files after it.
        EXPECT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS) << entry.path() << ": " << tv::sim::lastBenchError();
        viClose(rm);
    }
    // Guards against a wrong or emptied folder, where the loop would check nothing and still pass.
    // Added files need no change here; dropping below eleven does.
    EXPECT_GE(files, 11);
}

// One row of the table: the text to parse and what its message must contain. The pointers own
// nothing, so the text has to outlive the tests, which is why the built texts are namespace-scope
// strings.
struct BadBench {
    const char *text;
    int line;
    const char *field;
    const char *problem;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadBench. Without it a failing row would be printed as raw bytes.
void PrintTo(const BadBench &b, std::ostream *os) { *os << b.field << ": " << b.problem; }

const char *const kCrateHead = "crates:\n  - interface: 2\n    mainframe_la: 0\n    modules:\n";

class BadBenchTest : public ::testing::TestWithParam<BadBench> {};

// Runs once for each row. An exception of another type than BenchError is not caught here and
// fails the row.
TEST_P(BadBenchTest, OneMessageNamesFileLineAndField)
{
    const BadBench &c = GetParam();
    try {
        parseBench(c.text, "bench/broken.yaml");
        FAIL() << "accepted: " << c.text;
    } catch (const BenchError &e) {
        const std::string message = e.what();
        const std::string where = "bench/broken.yaml:" + std::to_string(c.line) + ": ";
        // rfind with start 0 can match only at the beginning, so this demands a prefix such as
        // "bench/broken.yaml:5: ".
        EXPECT_EQ(message.rfind(where, 0), 0u) << message;
        // Field and problem are looked for as substrings, so a row may give just the telling part,
        // such as "mezzanines[0].position" without the crate and module before it.
        EXPECT_NE(message.find(c.field), std::string::npos) << message;
        EXPECT_NE(message.find(c.problem), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << "one line: " << message;
    }
}

std::string crate(const std::string &modules) { return kCrateHead + modules; }

const std::string kMissingSlot = crate("      - {la: 8, kind: tarvo}\n");
const std::string kWrongType = crate("      - {slot: two, la: 8, kind: tarvo}\n");
const std::string kDuplicateSlot =
    crate("      - {slot: 2, la: 8, kind: tarvo}\n      - {slot: 2, la: 9, kind: voltra}\n");
// The slots differ here, so only the logical address can clash. It is reported as the resource
// name built from it, VXI0::8::INSTR.
const std::string kDuplicateLa =
    crate("      - {slot: 2, la: 8, kind: tarvo}\n      - {slot: 3, la: 8, kind: voltra}\n");
const std::string kUnknownKind = crate("      - {slot: 2, la: 8, kind: toaster}\n");
const std::string kUnknownField = crate("      - {slot: 2, la: 8, kind: tarvo, colour: red}\n");
// The eeprom field is known, as the tarvo entries below show, but not for this kind. It must
// therefore get another message than a field that is unknown everywhere.
const std::string kMisplacedField = crate("      - {slot: 2, la: 8, kind: voltra, eeprom: x.eeprom}\n");
// 13 is the first value above the permitted -1..12.
const std::string kSlotRange = crate("      - {slot: 13, la: 8, kind: tarvo}\n");
const std::string kOtherNeedsModel = crate("      - {slot: 2, la: 8, kind: other}\n");
// In block style each field has its own line: slot is on 5, la on 6, kind on 7, mezzanines on 8
// and the bad position on 9.
const std::string kMezzaninePosition = crate("      - slot: 2\n        la: 8\n        kind: korbus\n"
                                             "        mezzanines:\n          - {position: 5, type: 0x20}\n");
const std::string kMezzanineTwice =
    crate("      - slot: 2\n        la: 8\n        kind: korbus\n        mezzanines:\n"
          "          - {position: 1, type: 0x20}\n          - {position: 1, type: 0x21}\n");
// Slots and addresses differ, leaving the shared state file as the only clash. Two modules saving
// to one file would overwrite each other's contents.
const std::string kSameStateFile = crate("      - {slot: 2, la: 8, kind: tarvo, eeprom: a.eeprom}\n"
                                         "      - {slot: 3, la: 9, kind: tarvo, eeprom: a.eeprom}\n");
const std::string kBadChannel = crate("      - slot: 2\n        la: 8\n        kind: tarvo\n        errors:\n"
                                      "          channels:\n            - {channel: 17}\n");
const std::string kNoise = crate("      - {slot: 2, la: 8, kind: voltra, meter: {noise: -1}}\n");

// A missing field has no line of its own, so the line of the entry that lacks it is expected; for
// something given twice it is the line of the second. The two gpib rows that differ only in letter
// case show that resource names are compared without regard to case.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, BadBenchTest,
    ::testing::Values(
        BadBench{kMissingSlot.c_str(), 5, "crates[0].modules[0].slot", "missing field"},
        BadBench{kWrongType.c_str(), 5, "crates[0].modules[0].slot", "expected an integer, got 'two'"},
        BadBench{kDuplicateSlot.c_str(), 6, "crates[0].modules[1].slot", "duplicate slot 2"},
        BadBench{kDuplicateLa.c_str(), 6, "crates[0].modules[1].la", "resource VXI0::8::INSTR already used"},
        BadBench{kUnknownKind.c_str(), 5, "crates[0].modules[0].kind", "unknown kind 'toaster'"},
        BadBench{kUnknownField.c_str(), 5, "crates[0].modules[0].colour", "unknown field"},
        BadBench{kMisplacedField.c_str(), 5, "crates[0].modules[0].eeprom", "does not apply to kind voltra"},
        BadBench{kSlotRange.c_str(), 5, "crates[0].modules[0].slot", "outside -1..12"},
        BadBench{kOtherNeedsModel.c_str(), 5, "crates[0].modules[0].model", "missing field"},
        BadBench{kMezzaninePosition.c_str(), 9, "mezzanines[0].position", "outside 1..4"},
        BadBench{kMezzanineTwice.c_str(), 10, "mezzanines[1].position", "duplicate mezzanine position 1"},
        BadBench{kSameStateFile.c_str(), 6, "crates[0].modules[1].eeprom", "state file a.eeprom already used"},
        BadBench{kBadChannel.c_str(), 10, "errors.channels[0].channel", "outside 1..16"},
        BadBench{kNoise.c_str(), 5, "crates[0].modules[0].meter.noise", "outside"},
        BadBench{"crates:\n  - interface: 4\n    mainframe_la: 0\n", 2, "crates[0].interface", "expected 2 (VXI) or 3"},
        BadBench{"crates:\n  - mainframe_la: 0\n", 2, "crates[0].interface", "missing field"},
        BadBench{"crates: {a: 1}\n", 1, "crates", "expected a list"},
        BadBench{"gpib:\n  - {resource: \"GPIB0::22::INSTR\", kind: hp3458a}\n"
                 "  - {resource: \"gpib0::22::instr\", kind: hp3458a}\n",
                 3, "gpib[1].resource", "already used by gpib[0].resource"},
        BadBench{"gpib:\n  - {resource: \"GPIB0::22::INSTR\", kind: voltra}\n", 2, "gpib[0].kind", "unknown kind"},
        BadBench{"usb:\n  - {resource: \"TCPIP0::x::INSTR\", idn: \"A,B\"}\n", 2, "usb[0].resource", "USB"},
        BadBench{"usb:\n  - {resource: \"USB0::1::2::3::INSTR\"}\n", 2, "usb[0].idn", "missing field"},
        BadBench{"network:\n  - {resource: \"TCPIP0::1.2.3.4::inst0::INSTR\", idn: x, address: 1.2.3}\n", 2,
                 "network[0].address", "expected an IPv4 address"},
        BadBench{"state_dir: user\nmodules: []\n", 2, "modules", "unknown field"},
        BadBench{"crates:\n  - interface: 2\n    interface: 3\n", 3, "crates[0].interface", "given twice"},
        BadBench{"crates: [\n  {interface: 2\n", 3, "", ""}));

TEST(BenchFile, EmptyOrUnreadableFileIsNamed)
{
    EXPECT_THROW(
        {
            try {
                // Text with nothing but a comment counts as empty. There is no line to point at,
                // so the message carries the file name alone.
                parseBench("# nothing\n", "empty.yaml");
            } catch (const BenchError &e) {
                EXPECT_STREQ(e.what(), "empty.yaml: holds no bench description");
                // Thrown again so that EXPECT_THROW sees it; swallowed here, the outer check would
                // fail.
                throw;
            }
        },
        BenchError);
    EXPECT_THROW(tv::sim::readBenchFile("/nonexistent/bench.yaml"), BenchError);
}

TEST_F(BenchTest, ABadBenchFailsTheResourceManagerWithItsMessage)
{
    const std::string path =
        useBenchText(crate("      - {slot: 2, la: 8, kind: tarvo}\n      - {slot: 2, la: 9, kind: voltra}\n"));
    // Starts at a value other than VI_NULL, so the check below proves that the failed open itself
    // resets the handle.
    ViSession rm = 0x77;
    EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(rm, VI_NULL);
    EXPECT_EQ(tv::sim::lastBenchError(), path + ":6: crates[0].modules[1].slot: duplicate slot 2 in this crate");

    // A failed load does not stick: after a switch to a good bench the next open succeeds and the
    // old message is gone.
    useBench(shippedBench("default.yaml"));
    EXPECT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    EXPECT_EQ(tv::sim::lastBenchError(), "");
}

// Goes through the choices of state folder in turn. A folder set by the program comes first and
// drops the "sub/" part; in the other cases the relative path is kept whole.
TEST_F(BenchTest, StateFilesGoWhereTheProgramAndTheBenchSay)
{
    const std::string module = "VXI0::8::INSTR";
    const std::string text = crate("      - {slot: 2, la: 8, kind: tarvo, eeprom: sub/m.eeprom}\n");
    useBenchText(text);
    EXPECT_EQ(tv::sim::eepromStateFile(module), stateDir + "/m.eeprom") << "a chosen folder takes the file name";

    stateDir.clear();
    useBenchText(text);
    EXPECT_EQ(tv::sim::eepromStateFile(module), folder + "/sub/m.eeprom") << "beside the bench file";

    // A relative state_dir is taken from the folder of the bench file, not from the working
    // directory.
    useBenchText("state_dir: kept\n" + text);
    EXPECT_EQ(tv::sim::eepromStateFile(module), folder + "/kept/sub/m.eeprom");

    ::setenv("XDG_STATE_HOME", (folder + "/xdg").c_str(), 1);
    // The word "user" is not a folder name here: it selects the tarvo folder under XDG_STATE_HOME,
    // which the test points into its own folder to keep the real home untouched.
    useBenchText("state_dir: user\n" + text);
    EXPECT_EQ(tv::sim::eepromStateFile(module), folder + "/xdg/tarvo/sub/m.eeprom");
    ::unsetenv("XDG_STATE_HOME");
}

TEST_F(BenchTest, ANewBenchFileIsLoadedAndOldSessionsEnd)
{
    ViSession rm = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ViSession meter = VI_NULL;
    ASSERT_EQ(viOpen(rm, "GPIB0::22::INSTR", VI_NULL, VI_NULL, &meter), VI_SUCCESS);

    useBench(shippedBench("usb-no-firmware.yaml"));
    ViSession rm2 = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm2), VI_SUCCESS);
    ViUInt16 type = 0;
    // The meter's session belonged to the replaced bench, so its handle is now invalid. The
    // manager session rm outlives the change and searches the new bench.
    EXPECT_EQ(viGetAttribute(meter, VI_ATTR_INTF_TYPE, &type), VI_ERROR_INV_OBJECT);
    ViChar name[VI_FIND_BUFLEN] = "";
    ViUInt32 count = 0;
    ASSERT_EQ(viFindRsrc(rm, "?*INSTR", VI_NULL, &count, name), VI_SUCCESS) << "the old manager still searches";
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(name, "USB0::0x0C5A::0x1004::KB77::INSTR");

    useBench("none");
    // No manager was opened after this switch, so the search through the old one must notice the
    // change by itself.
    EXPECT_EQ(viFindRsrc(rm, "?*INSTR", VI_NULL, &count, name), VI_ERROR_RSRC_NFOUND);
}

} // namespace
} // namespace simtest
