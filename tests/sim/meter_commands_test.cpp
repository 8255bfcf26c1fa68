// What lab scripts send the HP meters, as their programming manuals give it,
// and how the simulated meters answer; the meters as VISA clients reach them
// (status byte, device clear, an endless time-out ended by an interruption).
#include "platform/visa/visa_extras.h"
#include "tests/sim/sim_fixture.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <future>
#include <pthread.h>
#include <string>
#include <tuple>
#include <vector>

namespace simtest {
namespace {

namespace own = tv::visa::own;

constexpr char kE1412[] = "VXI0::32::INSTR";
constexpr char kHp3458[] = "GPIB0::22::INSTR";

class MeterCommands : public BenchTest {
protected:
    ViSession open(const char *resource)
    {
        ViSession rm = VI_NULL, vi = VI_NULL;
        EXPECT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        EXPECT_EQ(viOpen(rm, resource, VI_NULL, VI_NULL, &vi), VI_SUCCESS);
        return vi;
    }

    void send(ViSession vi, const std::string &message)
    {
        ViUInt32 count = 0;
        ASSERT_EQ(viWrite(vi, message.data(), static_cast<ViUInt32>(message.size()), &count), VI_SUCCESS);
    }

    // The answer to a message, "(none)" when the read times out.
    std::string ask(ViSession vi, const std::string &message)
    {
        send(vi, message);
        char buffer[512];
        ViUInt32 count = 0;
        const ViStatus status = viRead(vi, buffer, sizeof buffer, &count);
        return status < VI_SUCCESS ? "(none)" : std::string(buffer, count);
    }
};

struct Exchange {
    // "(sent)": a command sent and nothing read; "(none)": the read finds
    // nothing; "#": readings; "...*": the start of the answer; else all of it.
    const char *message;
    const char *answer;
};

bool readings(const std::string &answer)
{
    std::size_t at = 0;
    while (at < answer.size()) {
        char *end = nullptr;
        std::strtod(answer.c_str() + at, &end);
        if (end == answer.c_str() + at)
            return false;
        at = static_cast<std::size_t>(end - answer.c_str());
        while (at < answer.size() && std::strchr(",\r\n", answer[at]))
            ++at;
    }
    return !answer.empty();
}

void expectAnswers(const std::vector<std::string> &got, const std::vector<Exchange> &expected)
{
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const std::string want = expected[i].answer;
        if (want == "#")
            EXPECT_TRUE(readings(got[i])) << expected[i].message << ": " << got[i];
        else if (!want.empty() && want.back() == '*')
            EXPECT_EQ(got[i].rfind(want.substr(0, want.size() - 1), 0), 0u) << expected[i].message << ": " << got[i];
        else
            EXPECT_EQ(got[i], want) << expected[i].message;
    }
}

TEST_F(MeterCommands, E1412AnswersItsManualsCommands)
{
    const ViSession vi = open(kE1412);
    const std::vector<Exchange> script = {
        {"*RST;*CLS", "(sent)"},
        {"*IDN?", "HEWLETT-PACKARD,E1412A,*"},
        {"CONF:VOLT:DC 10,DEF", "(sent)"},
        {"CONF?", "\"VOLT +1.000000E+01,+1.000000E-05\"\n"},
        {"VOLT:DC:RANG?;NPLC?;RANG:AUTO?", "+1.000000E+01;+1.000000E+01;0\n"}, // relative to VOLT:DC
        {"READ?", "#"},
        {"MEAS:CURR:DC? 0.01,MAX", "#"},
        {"FUNC?;:CURR:NPLC?", "\"CURR\";+2.000000E-02\n"},
        {"CURR:RANG? MIN;RANG? MAX", "+1.000000E-04;+1.000000E+00\n"},
        {"sens:volt:dc:nplc min;:VOLT:NPLC?", "+2.000000E-02\n"},
        {"TRIG:COUN 3;:TRIG:SOUR BUS;:TRIG:COUN?;SOUR?;DEL:AUTO?", "+3;BUS;1\n"},
        {"TRIG:COUN MAX;COUN?", "+10000\n"},
        {"TRIG:COUN DEF;COUN?;:TRIG:SOUR IMM", "+1\n"},
        {"FUNC \"VOLT:DC\";:INIT;:FETC?", "#"},
        {"*OPC?", "1\n"},
        {"*TST?", "+0\n"},
        {"SYST:VERS?", "1992.0\n"},
        {"SYST:ERR?", "+0,\"No error\"\n"},
        {"*ESR?", "+0\n"},
        {"CONF:VOLT:AC", "(sent)"},  // not modelled: refused
        {"*ESR?;*STB?", "+32;+4\n"}, // a command error; the queue holds it
        {"SYST:ERR?;:SYST:ERR?", "-113,\"Undefined header\";+0,\"No error\"\n"},
        {"*OPC;*ESR?", "+1\n"},
        {"TRIG:SOUR", "(none)"},                                                        // no value
        {"SYST:ERR?;ERR?", "-109,\"Missing parameter\";-420,\"Query UNTERMINATED\"\n"}, // ERR? under SYST
    };
    std::vector<std::string> answers;
    for (const Exchange &e : script) {
        if (std::string(e.answer) == "(sent)") {
            send(vi, e.message);
            answers.emplace_back("(sent)");
        } else {
            answers.push_back(ask(vi, e.message));
        }
    }
    expectAnswers(answers, script);
}

TEST_F(MeterCommands, E1412QueryErrors)
{
    const ViSession vi = open(kE1412);
    send(vi, "*IDN?");
    EXPECT_EQ(ask(vi, "SYST:ERR?"), "-410,\"Query INTERRUPTED\"\n") << "a new message came before the answer was read";
    EXPECT_EQ(ask(vi, "*CLS"), "(none)");
    EXPECT_EQ(ask(vi, "SYST:ERR?"), "-420,\"Query UNTERMINATED\"\n") << "read with no query sent";
    EXPECT_EQ(ask(vi, "FETC?"), "(none)");
    EXPECT_EQ(ask(vi, "SYST:ERR?"), "-230,\"Data corrupt or stale\"\n") << "a query that failed is no -420";
    EXPECT_EQ(ask(vi, "SYST:ERR?"), "+0,\"No error\"\n");
}

TEST_F(MeterCommands, Hp3458AnswersItsManualsCommands)
{
    const ViSession vi = open(kHp3458);
    const std::vector<Exchange> script = {
        {"PRESET NORM;END ALWAYS;OFORMAT ASCII", "#"}, // the read itself triggers (TRIG SYN)
        {"DCV 10,0.0001;NRDGS 2,AUTO", "#"},
        {"FUNC?;RANGE?;NPLC?", "1,+1.000000000E+01\r\n+1.000000000E+01\r\n+1.000000000E+00\r\n"}, // 1 ppm: 1 PLC
        {"NRDGS?;TRIG?;TARM?;END?", "2,1\r\n5\r\n1\r\n2\r\n"},
        {"TRIG HOLD;NRDGS 1", "(none)"},
        {"DCI 0.01;TRIG SGL", "#"},
        {"FUNC?", "6,+1.000000000E-02\r\n"},
        {"TARM HOLD;TRIG AUTO", "(none)"},
        {"TARM SGL", "#"},
        {"TARM AUTO;TRIG EXT", "(none)"}, // no external trigger ever comes
        {"ERRSTR?", "0,\"NO ERROR\"\r\n"},
        {"TRIG HOLD;DCV 10,0.0001,5;TRIG BOGUS;RANGE 5000", "(none)"},
        {"ERR?", "96\r\n"},
    };
    std::vector<std::string> answers;
    for (const Exchange &e : script) {
        if (std::string(e.answer) == "(sent)") {
            send(vi, e.message);
            answers.emplace_back("(sent)");
        } else {
            answers.push_back(ask(vi, e.message));
        }
    }
    expectAnswers(answers, script);
    EXPECT_EQ(std::count(answers[1].begin(), answers[1].end(), '\n'), 2) << "two readings: " << answers[1];
}

TEST_F(MeterCommands, StatusByteAndDeviceClear)
{
    const ViSession vi = open(kE1412);
    send(vi, "*IDN?");
    ViUInt16 status = 0;
    ASSERT_EQ(own::viReadSTB(vi, &status), VI_SUCCESS);
    EXPECT_EQ(status, 0x10) << "a message is available";
    ASSERT_EQ(viClear(vi), VI_SUCCESS);
    ASSERT_EQ(own::viReadSTB(vi, &status), VI_SUCCESS);
    EXPECT_EQ(status, 0) << "the answer is gone";
    EXPECT_EQ(ask(vi, "SYST:ERR?"), "+0,\"No error\"\n") << "a clear is no interrupted query";
    EXPECT_EQ(ask(vi, "*ESE 32;*SRE 32;FOO;*STB?"), "+100\n") << "error queue, event summary, service request";
    EXPECT_EQ(ask(vi, "*CLS;*ESE 0;SYST:ERR?"), "+0,\"No error\"\n");
    send(vi, "*SRE 16;*IDN?");
    ASSERT_EQ(own::viReadSTB(vi, &status), VI_SUCCESS);
    EXPECT_EQ(status, 0x10 | 0x40) << "an answer waiting, enabled: the summary bit is set";

    ViSession rm = VI_NULL, module = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, "VXI::8::INSTR", VI_NULL, VI_NULL, &module), VI_SUCCESS);
    EXPECT_EQ(viClear(module), VI_ERROR_NSUP_OPER) << "a register-based module has no messages";
    ViChar name[VI_FIND_BUFLEN];
    ASSERT_EQ(viGetAttribute(module, VI_ATTR_MODEL_NAME, name), VI_SUCCESS);
    EXPECT_STREQ(name, "TARVO");
    ASSERT_EQ(viGetAttribute(module, VI_ATTR_MANF_NAME, name), VI_SUCCESS);
    EXPECT_STREQ(name, "KASTELINOR");
}

// A meter takes a message at once and measures meanwhile; each read waits
// for the readings within its own time-out, counted from its own start, and
// a reading that missed one read is there for the next.
TEST_F(MeterCommands, AReadWaitsForTheMeasurementWithinItsOwnTimeOut)
{
    ViUInt32 timeout = 2000;
    for (const auto &[resource, setUp, trigger] :
         {std::tuple{kE1412, "CONF:VOLT 10;:VOLT:NPLC 100;:TRIG:COUN 3", "READ?"},
          std::tuple{kE1412, "CONF:VOLT 10;:VOLT:NPLC 100;:TRIG:COUN 3;:INIT", "FETC?"},
          std::tuple{kHp3458, "PRESET NORM;DCV 10;NPLC 100;NRDGS 3", "TRIG SGL"}}) {
        SCOPED_TRACE(trigger);
        const ViSession vi = open(resource);
        ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, timeout), VI_SUCCESS);
        send(vi, setUp);
        const double start = clock.now();
        send(vi, trigger);
        EXPECT_LT(clock.now() - start, 0.01) << "the write is taken at once";
        clock.delay(1.5);
        char buffer[512];
        ViUInt32 count = 0;
        double before = clock.now();
        EXPECT_EQ(viRead(vi, buffer, sizeof buffer, &count), VI_ERROR_TMO);
        EXPECT_NEAR(clock.now() - before, 2.0, 1e-9) << "a whole time-out from the read's start";
        before = clock.now();
        EXPECT_EQ(viRead(vi, buffer, sizeof buffer, &count), VI_ERROR_TMO);
        EXPECT_NEAR(clock.now() - before, 2.0, 1e-9) << "the next read, its own time-out again";
        ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 10000), VI_SUCCESS);
        ASSERT_GE(viRead(vi, buffer, sizeof buffer, &count), VI_SUCCESS);
        EXPECT_NEAR(clock.now() - start, 3 * (100 * 0.02 + 0.005) + 0.001, 0.01) << "when the readings are done";
        const std::string answer(buffer, count);
        EXPECT_EQ(std::count(answer.begin(), answer.end(), ','), resource == kE1412 ? 2 : 0) << answer;
        if (resource == kHp3458) {
            EXPECT_EQ(std::count(answer.begin(), answer.end(), '\n'), 3) << answer;
        }
        send(vi, resource == kE1412 ? "*RST" : "PRESET NORM");
        viClose(vi);
    }
}

// The reading thread keeps SIGINT blocked, so the signal sent to it stays
// pending however the threads run: the endless wait sees it and ends, and
// the thread then takes it.
ViStatus readInterrupted(ViSession vi)
{
    std::promise<pthread_t> started;
    auto reading = std::async(std::launch::async, [&] {
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
        started.set_value(pthread_self());
        char buffer[64];
        ViUInt32 count = 0;
        const ViStatus status = viRead(vi, buffer, sizeof buffer, &count);
        int taken = 0;
        sigwait(&interrupt, &taken);
        return status;
    });
    pthread_kill(started.get_future().get(), SIGINT);
    return reading.get();
}

TEST_F(MeterCommands, AnEndlessTimeOutEndsWhenTheProcessIsInterrupted)
{
    const ViSession vi = open(kE1412);
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, VI_TMO_INFINITE), VI_SUCCESS);
    send(vi, "TRIG:SOUR BUS"); // nothing to read
    EXPECT_EQ(readInterrupted(vi), VI_ERROR_ABORT);
    send(vi, "SYST:ERR?");
    char buffer[64];
    ViUInt32 count = 0;
    ASSERT_EQ(viRead(vi, buffer, sizeof buffer, &count), VI_SUCCESS) << "the session goes on";
    EXPECT_EQ(std::string(buffer, count), "-420,\"Query UNTERMINATED\"\n");
}

} // namespace
} // namespace simtest
