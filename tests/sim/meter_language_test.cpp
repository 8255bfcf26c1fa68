// The HP meters speak their own languages: the drivers' command exchanges as
// sim/README.md gives them, recorded on the simulated meters, and the
// meters' answers to commands outside their language.
#include "interfaces/hp3458a.h"
#include "interfaces/hpe1412.h"
#include "sim/instruments/bench_control.h"
#include "tests/sim/sim_fixture.h"

#include <string>
#include <vector>

namespace simtest {
namespace {

using Init = ViStatus (*)(ViConstRsrc, ViBoolean, ViBoolean, ViSession *);
using Range = ViStatus (*)(ViSession, ViInt16, ViReal64);
using Nplc = ViStatus (*)(ViSession, ViReal64);

constexpr char kE1412[] = "VXI0::32::INSTR";
constexpr char kHp3458[] = "GPIB0::22::INSTR";

// A command the meter answers with silence, then its error query.
std::vector<std::string> checked(const std::string &command, const std::string &errorQuery, const std::string &noError)
{
    return {"> " + command, "> " + errorQuery, "< " + noError};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What the meter received and answered, without line ends; an expected line
// ending in '*' matches any line that begins with what precedes it.
void expectExchanges(const std::string &resource, const std::vector<std::string> &expected)
{
    std::vector<std::string> seen = tv::sim::messageExchanges(resource);
    for (std::string &line : seen)
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
    std::string all;
    for (const std::string &line : seen)
        all += line + "\n";
    ASSERT_EQ(seen.size(), expected.size()) << all;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const std::string &want = expected[i];
        if (!want.empty() && want.back() == '*')
            EXPECT_EQ(seen[i].rfind(want.substr(0, want.size() - 1), 0), 0u) << i << "\n" << all;
        else
            EXPECT_EQ(seen[i], want) << i << "\n" << all;
    }
}

// Sends one message and reads the answer, if any comes.
ViStatus exchange(ViSession vi, const std::string &message, std::string &reply)
{
    reply.clear();
    ViUInt32 count = 0;
    viWrite(vi, message.data(), static_cast<ViUInt32>(message.size()), &count);
    char buffer[256];
    const ViStatus status = viRead(vi, buffer, sizeof buffer, &count);
    if (status >= VI_SUCCESS)
        reply.assign(buffer, count);
    return status;
}

class MeterLanguage : public BenchTest {
protected:
    ViSession open(const char *resource)
    {
        ViSession rm = VI_NULL, vi = VI_NULL;
        EXPECT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        EXPECT_EQ(viOpen(rm, resource, VI_NULL, VI_NULL, &vi), VI_SUCCESS);
        return vi;
    }
};

TEST_F(MeterLanguage, E1412SelectionAndOneVoltageReadingInScpi)
{
    DriverLibrary lib("hpe1412_32.dll");
    ViSession vi = VI_NULL;
    ASSERT_EQ(lib.entry<Init>("hpe1412_init")(kE1412, 1, 1, &vi), VI_SUCCESS);
    ASSERT_EQ(lib.entry<Nplc>("hpe1412_voltDcNplc")(vi, 100.0), VI_SUCCESS);
    ASSERT_EQ(lib.entry<Nplc>("hpe1412_currDcNplc")(vi, 100.0), VI_SUCCESS);
    ASSERT_EQ(lib.entry<Range>("hpe1412_voltDcRang")(vi, 0, 10.0), VI_SUCCESS);
    ASSERT_EQ(lib.entry<Range>("hpe1412_currDcRang")(vi, 0, 0.01), VI_SUCCESS);
    ASSERT_EQ(lib.entry<decltype(&hpe1412_func)>("hpe1412_func")(vi, hpe1412_FUNC_VOLT_DC), VI_SUCCESS);
    ASSERT_EQ(lib.entry<decltype(&hpe1412_trigCoun)>("hpe1412_trigCoun")(vi, 1), VI_SUCCESS);
    ASSERT_EQ(lib.entry<decltype(&hpe1412_initImm)>("hpe1412_initImm")(vi), VI_SUCCESS);
    ViReal64 reading = 0.0;
    ViInt32 count = 0;
    ASSERT_EQ(lib.entry<decltype(&hpe1412_timedFetch_Q)>("hpe1412_timedFetch_Q")(vi, 10000, &reading, &count),
              VI_SUCCESS);
    EXPECT_EQ(count, 1);

    const auto step = [](const std::string &command) { return checked(command, "SYST:ERR?", "+0,\"No error\""); };
    expectExchanges(kE1412,
                    std::vector<std::string>{"> *IDN?", "< HEWLETT-PACKARD,E1412A,*"} + step("*RST") + step("*CLS") +
                        step("VOLT:DC:NPLC 100") + step("CURR:DC:NPLC 100") + step("VOLT:DC:RANG 10") +
                        step("CURR:DC:RANG 0.01") + step("FUNC \"VOLT:DC\"") + step("TRIG:COUN 1") + step("INIT") +
                        std::vector<std::string>{"> FETC?", "< *"});
}

TEST_F(MeterLanguage, Hp3458SelectionAndOneVoltageReadingInItsOwnLanguage)
{
    DriverLibrary lib("hp3458a.dll");
    ViSession vi = VI_NULL;
    ASSERT_EQ(lib.entry<Init>("hp3458a_init")(kHp3458, 1, 1, &vi), VI_SUCCESS);
    ASSERT_EQ(lib.entry<Nplc>("hp3458a_nplc")(vi, 10.0), VI_SUCCESS);
    ASSERT_EQ(lib.entry<Range>("hp3458a_voltDcRang")(vi, 1, 10.0), VI_SUCCESS);
    ASSERT_EQ(lib.entry<Range>("hp3458a_currDcRang")(vi, 1, 0.01), VI_SUCCESS);
    ViReal64 reading = 0.0;
    ASSERT_EQ(lib.entry<decltype(&hp3458a_measure_Q)>("hp3458a_measure_Q")(vi, hp3458a_CONF_VOLT_DC, &reading),
              VI_SUCCESS);

    const auto step = [](const std::string &command) { return checked(command, "ERRSTR?", "0,\"NO ERROR\""); };
    expectExchanges(kHp3458,
                    std::vector<std::string>{"> ID?", "< HP3458A"} + step("PRESET NORM") + step("END ALWAYS") +
                        step("OFORMAT ASCII") + step("TRIG HOLD") + step("NPLC 10") + step("FUNC DCV,AUTO") +
                        step("FUNC DCI,AUTO") + step("FUNC DCV,AUTO") + std::vector<std::string>{"> TRIG SGL", "< *"});
}

TEST_F(MeterLanguage, E1412RejectsWhatIsNotScpiIntoItsErrorQueue)
{
    const ViSession vi = open(kE1412);
    std::string reply;
    // Reading after a command that is no query is an error of its own.
    const std::string unterminated = "-420,\"Query UNTERMINATED\"";
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"CONF VOLT", {"-113,\"Undefined header\"", unterminated}}, // the maker's language
        {"ID?", {"-113,\"Undefined header\""}},                     // the 3458A's
        {"VOLT:DC:NPLC 5000", {"-222,\"Data out of range\"", unterminated}},
        {"FUNC \"OHMS:AC\"", {"-224,\"Illegal parameter value\"", unterminated}},
        {"FETC?", {"-230,\"Data corrupt or stale\""}}, // nothing measured
    };
    for (const auto &[command, errors] : cases) {
        EXPECT_EQ(exchange(vi, command, reply), VI_ERROR_TMO) << command << ": no answer";
        for (const std::string &error : errors) {
            ASSERT_EQ(exchange(vi, "SYST:ERR?", reply), VI_SUCCESS);
            EXPECT_EQ(reply, error + "\n") << command;
        }
    }
    ASSERT_EQ(exchange(vi, "syst:err?", reply), VI_SUCCESS);
    EXPECT_EQ(reply, "+0,\"No error\"\n") << "the queue is empty, long and short forms in any case";
    ASSERT_EQ(exchange(vi, ":SENSe:VOLTage:DC:NPLCycles 10", reply), VI_ERROR_TMO);
    ASSERT_EQ(exchange(vi, "SYSTem:ERRor?", reply), VI_SUCCESS);
    EXPECT_EQ(reply, unterminated + "\n") << "the command itself was accepted";
    ASSERT_EQ(exchange(vi, "SYSTem:ERRor?", reply), VI_SUCCESS);
    EXPECT_EQ(reply, "+0,\"No error\"\n");
}

TEST_F(MeterLanguage, Hp3458RejectsWhatIsNotItsLanguageIntoItsErrorRegister)
{
    const ViSession vi = open(kHp3458);
    std::string reply;
    // Held, as its driver holds it: a read then brings no reading.
    EXPECT_EQ(exchange(vi, "TRIG HOLD", reply), VI_ERROR_TMO);
    EXPECT_EQ(exchange(vi, "*IDN?", reply), VI_ERROR_TMO) << "SCPI's identification is not the 3458A's";
    EXPECT_EQ(exchange(vi, "NPLC 5000", reply), VI_ERROR_TMO);
    EXPECT_EQ(exchange(vi, "FUNC ACV", reply), VI_ERROR_TMO);
    ASSERT_EQ(exchange(vi, "ERR?", reply), VI_SUCCESS);
    EXPECT_EQ(reply, "112\r\n") << "undefined command, invalid parameter, out of range; and cleared";
    ASSERT_EQ(exchange(vi, "ERRSTR?", reply), VI_SUCCESS);
    EXPECT_EQ(reply, "0,\"NO ERROR\"\r\n");

    exchange(vi, "MEAS? VOLT", reply);
    exchange(vi, "RANGE 5000", reply);
    ASSERT_EQ(exchange(vi, "ERRSTR?", reply), VI_SUCCESS);
    EXPECT_EQ(reply, "16,\"UNDEFINED COMMAND\"\r\n") << "lowest bit first";
    ASSERT_EQ(exchange(vi, "ERRSTR?", reply), VI_SUCCESS);
    EXPECT_EQ(reply, "64,\"PARAMETER OUT OF RANGE\"\r\n");
    ASSERT_EQ(exchange(vi, "id?", reply), VI_SUCCESS);
    EXPECT_EQ(reply, "HP3458A\r\n");
}

} // namespace
} // namespace simtest
