// The five multimeter drivers and the carrier driver on the bench: readings
// of the module's switched-on channel, ranges and overload, integration time
// through the clock, triggering, the mezzanine connection, texts.
#include "interfaces/hp3458a.h"
#include "interfaces/hpe1412.h"
#include "interfaces/korbus.h"
#include "interfaces/mvoltrix.h"
#include "interfaces/tarvodrv.h"
#include "interfaces/voltra.h"
#include "interfaces/voltrix.h"
#include "sim/instruments/bench_control.h"
#include "tests/sim/sim_fixture.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace simtest {
namespace {

constexpr double kNoise = 1e-5;      // the test bench's meters, fraction of range at 1 PLC
constexpr double kResolution = 1e-7; // fraction of range
constexpr double kLinePeriod = 0.02;

using Init = ViStatus (*)(ViConstRsrc, ViBoolean, ViBoolean, ViSession *);
using Close = ViStatus (*)(ViSession);
using Message = ViStatus (*)(ViSession, ViStatus, ViChar *);
using Range = ViStatus (*)(ViSession, ViInt16, ViReal64);
using Nplc = ViStatus (*)(ViSession, ViReal64);
using Measure = ViStatus (*)(ViSession, ViInt16, ViReal64 *);

// One multimeter kind as the program's multimeter layer drives it.
class Meter {
public:
    explicit Meter(const char *library) : lib(library) {}
    virtual ~Meter() = default;
    virtual ViStatus open() = 0;
    virtual ViStatus voltRange(double range) = 0;
    virtual ViStatus integration(double nplc) = 0;
    virtual ViStatus read(bool current, double &value) = 0;
    virtual ViStatus measureFunction(ViInt16 code, double &value) = 0;
    virtual ViInt16 voltCode() const = 0;
    ViStatus close() { return lib.entry<Close>(closeName())(vi); }
    std::string text(ViStatus status)
    {
        ViChar message[256] = "";
        lib.entry<Message>(messageName())(VI_NULL, status, message);
        return message;
    }

    DriverLibrary lib;
    ViSession vi = VI_NULL;

protected:
    virtual const char *closeName() const = 0;
    virtual const char *messageName() const = 0;
};

#define METER_NAMES(prefix)                                                                                            \
    const char *closeName() const override { return #prefix "_close"; }                                                \
    const char *messageName() const override { return #prefix "_error_message"; }

class Hpe1412 final : public Meter {
public:
    Hpe1412() : Meter("hpe1412_32.dll") {}
    ViStatus open() override { return lib.entry<Init>("hpe1412_init")("VXI0::16::INSTR", 1, 1, &vi); }
    ViStatus voltRange(double range) override { return lib.entry<Range>("hpe1412_voltDcRang")(vi, 0, range); }
    ViStatus integration(double nplc) override
    {
        const ViStatus s = lib.entry<Nplc>("hpe1412_voltDcNplc")(vi, nplc);
        return s < 0 ? s : lib.entry<Nplc>("hpe1412_currDcNplc")(vi, nplc);
    }
    ViStatus read(bool current, double &value) override
    {
        return measureFunction(current ? hpe1412_FUNC_CURR_DC : hpe1412_FUNC_VOLT_DC, value);
    }
    ViStatus measureFunction(ViInt16 code, double &value) override
    {
        ViStatus s = lib.entry<decltype(&hpe1412_func)>("hpe1412_func")(vi, code);
        if (s >= 0)
            s = lib.entry<decltype(&hpe1412_trigCoun)>("hpe1412_trigCoun")(vi, 1);
        if (s >= 0)
            s = lib.entry<decltype(&hpe1412_initImm)>("hpe1412_initImm")(vi);
        ViInt32 count = 0;
        if (s >= 0)
            s = lib.entry<decltype(&hpe1412_timedFetch_Q)>("hpe1412_timedFetch_Q")(vi, 10000, &value, &count);
        return s;
    }
    ViInt16 voltCode() const override { return hpe1412_FUNC_VOLT_DC; }
    METER_NAMES(hpe1412)
};

class Hp3458a final : public Meter {
public:
    Hp3458a() : Meter("hp3458a.dll") {}
    ViStatus open() override { return lib.entry<Init>("hp3458a_init")("GPIB0::22::INSTR", 1, 1, &vi); }
    ViStatus voltRange(double range) override { return lib.entry<Range>("hp3458a_voltDcRang")(vi, 0, range); }
    ViStatus integration(double nplc) override { return lib.entry<Nplc>("hp3458a_nplc")(vi, nplc); }
    ViStatus read(bool current, double &value) override
    {
        return measureFunction(current ? hp3458a_CONF_CURR_DC : hp3458a_CONF_VOLT_DC, value);
    }
    ViStatus measureFunction(ViInt16 code, double &value) override
    {
        return lib.entry<Measure>("hp3458a_measure_Q")(vi, code, &value);
    }
    ViInt16 voltCode() const override { return hp3458a_CONF_VOLT_DC; }
    METER_NAMES(hp3458a)
};

class Voltra final : public Meter {
public:
    Voltra() : Meter("voltra.dll") {}
    ViStatus open() override { return lib.entry<Init>("voltra_init")("VXI0::16::INSTR", 1, 1, &vi); }
    ViStatus voltRange(double range) override { return lib.entry<Range>("voltra_voltDcRang")(vi, 0, range); }
    ViStatus integration(double nplc) override
    {
        const ViStatus s = lib.entry<Nplc>("voltra_voltDcNplc")(vi, nplc);
        return s < 0 ? s : lib.entry<Nplc>("voltra_currDcNplc")(vi, nplc);
    }
    ViStatus read(bool current, double &value) override
    {
        return measureFunction(current ? voltra_CONF_CURR_DC : voltra_CONF_VOLT_DC, value);
    }
    ViStatus measureFunction(ViInt16 code, double &value) override
    {
        return lib.entry<Measure>("voltra_measure_Q")(vi, code, &value);
    }
    ViInt16 voltCode() const override { return voltra_CONF_VOLT_DC; }
    METER_NAMES(voltra)
};

// voltrix reads whatever function was configured last.
class Voltrix final : public Meter {
public:
    Voltrix() : Meter("voltrix.dll") {}
    ViStatus open() override { return lib.entry<Init>("voltrix_init")("VXI0::16::INSTR", 1, 1, &vi); }
    ViStatus voltRange(double range) override { return lib.entry<Range>("voltrix_voltDcRang")(vi, 0, range); }
    ViStatus integration(double nplc) override
    {
        const ViStatus s = lib.entry<Nplc>("voltrix_voltDcNplc")(vi, nplc);
        return s < 0 ? s : lib.entry<Nplc>("voltrix_currDcNplc")(vi, nplc);
    }
    ViStatus read(bool current, double &value) override
    {
        const ViStatus s = lib.entry<decltype(&voltrix_configure)>("voltrix_configure")(
            vi, current ? VOLTRIX_CONF_CURR_DC : VOLTRIX_CONF_VOLT_DC);
        ViInt32 count = 0;
        return s < 0 ? s : lib.entry<decltype(&voltrix_read_Q)>("voltrix_read_Q")(vi, &count, &value);
    }
    ViStatus measureFunction(ViInt16 code, double &value) override
    {
        return lib.entry<Measure>("voltrix_measure_Q")(vi, code, &value);
    }
    ViInt16 voltCode() const override { return VOLTRIX_CONF_VOLT_DC; }
    METER_NAMES(voltrix)
};

class Mvoltrix final : public Meter {
public:
    Mvoltrix() : Meter("mvoltrix_32.dll"), carrierLib("korbus_32.dll") {}
    ViStatus open() override
    {
        ViStatus s = carrierLib.entry<Init>("korbus_init")("VXI0::24::INSTR", 1, 1, &carrier);
        if (s >= 0)
            s = lib.entry<Init>("mvoltrix_init")("VXI0::24::INSTR", 1, 1, &vi);
        if (s >= 0)
            s = lib.entry<decltype(&mvoltrix_connect)>("mvoltrix_connect")(vi, carrier, 2, 1, 1);
        return s;
    }
    ViStatus voltRange(double range) override { return lib.entry<Range>("mvoltrix_voltDcRang")(vi, 0, range); }
    ViStatus integration(double nplc) override
    {
        const ViStatus s = lib.entry<Nplc>("mvoltrix_voltDcNplc")(vi, nplc);
        return s < 0 ? s : lib.entry<Nplc>("mvoltrix_currDcNplc")(vi, nplc);
    }
    ViStatus read(bool current, double &value) override
    {
        return measureFunction(current ? MVOLTRIX_CONF_CURR_DC : MVOLTRIX_CONF_VOLT_DC, value);
    }
    ViStatus measureFunction(ViInt16 code, double &value) override
    {
        return lib.entry<Measure>("mvoltrix_measure_Q")(vi, code, &value);
    }
    ViInt16 voltCode() const override { return MVOLTRIX_CONF_VOLT_DC; }
    METER_NAMES(mvoltrix)

    DriverLibrary carrierLib;
    ViSession carrier = VI_NULL;
};

struct Kind {
    const char *name;
    const char *benchTail; // what the bench holds besides the module
    std::unique_ptr<Meter> (*make)();
    const char *overloadText;
};

void PrintTo(const Kind &kind, std::ostream *os) { *os << kind.name; }

const char *const kMeterBlock = "meter: {noise: 1e-5, resolution: 1e-7, line_period: 0.02, overhead: 0.005}";

std::string benchFor(const Kind &kind)
{
    std::string text = "crates:\n  - interface: 2\n    mainframe_la: 0\n    modules:\n"
                       "      - {slot: 2, la: 8, kind: tarvo, errors: {scale: 0}}\n";
    std::string tail = kind.benchTail;
    for (auto at = tail.find("METER"); at != std::string::npos; at = tail.find("METER"))
        tail.replace(at, 5, kMeterBlock);
    return text + tail;
}

const Kind kKinds[] = {
    {"hpe1412", "      - {slot: 3, la: 16, kind: hpe1412, METER}\n", [] { return std::unique_ptr<Meter>(new Hpe1412); },
     "Overload: reading beyond the range"},
    {"hp3458a", "gpib:\n  - {resource: \"GPIB0::22::INSTR\", kind: hp3458a, METER}\n",
     [] { return std::unique_ptr<Meter>(new Hp3458a); }, "Overload: reading beyond the range"},
    {"voltra", "      - {slot: 3, la: 16, kind: voltra, METER}\n", [] { return std::unique_ptr<Meter>(new Voltra); },
     "Перегрузка: измеряемая величина вне диапазона"},
    {"voltrix", "      - {slot: 3, la: 16, kind: voltrix, METER}\n", [] { return std::unique_ptr<Meter>(new Voltrix); },
     "Перегрузка: измеряемая величина вне диапазона"},
    {"mvoltrix", "      - {slot: 4, la: 24, kind: korbus, mezzanines: [{position: 2, type: 0x20, METER}]}\n",
     [] { return std::unique_ptr<Meter>(new Mvoltrix); }, "Перегрузка: измеряемая величина вне диапазона"},
};

class MeterTest : public BenchTest, public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override
    {
        BenchTest::SetUp();
        useBenchText(benchFor(GetParam()));
        ASSERT_EQ(tarvodrv_init("VXI0::8::INSTR", 1, 1, &source), VI_SUCCESS);
        ASSERT_EQ(tarvodrv_get_calc_ptr(source, &calc), VI_SUCCESS);
        meter = GetParam().make();
        ASSERT_EQ(meter->open(), VI_SUCCESS);
        ASSERT_NE(meter->vi, VI_NULL);
        ASSERT_EQ(meter->integration(10.0), VI_SUCCESS);
    }
    void TearDown() override
    {
        if (meter)
            meter->close();
        meter.reset();
        tarvodrv_close(source);
        BenchTest::TearDown();
    }

    // Standard deviation of a reading on a range at the integration time in force.
    static double sigma(double range, double nplc = 10.0) { return kNoise * range / std::sqrt(nplc); }

    ViSession source = VI_NULL;
    CalcRecord *calc = nullptr;
    std::unique_ptr<Meter> meter;
};

TEST_P(MeterTest, ReadsTheSwitchedOnChannel)
{
    double volts = 1.0;
    ASSERT_EQ(meter->read(false, volts), VI_SUCCESS);
    EXPECT_NEAR(volts, 0.0, 6 * sigma(10.0)) << "every output off";

    ASSERT_EQ(tarvodrv_config(source, 5, 1.0, 4.0, 1), VI_SUCCESS);
    ASSERT_EQ(tarvodrv_switch(source, 5, 1), VI_SUCCESS);
    const double expectedVolts = (calc->codeU - 32768.0) / 3276.7; // an exact module
    ASSERT_EQ(meter->voltRange(10.0), VI_SUCCESS);
    ASSERT_EQ(meter->read(false, volts), VI_SUCCESS);
    EXPECT_NEAR(volts, expectedVolts, 6 * sigma(10.0) + kResolution * 10.0);

    ASSERT_EQ(tarvodrv_config(source, 5, 2.0, 9.9, 0), VI_SUCCESS);
    const double expectedAmps = (32768.0 - calc->codeI) / 3276.7 / 1000.0;
    double amps = 0.0;
    ASSERT_EQ(meter->read(true, amps), VI_SUCCESS);
    EXPECT_NEAR(amps, expectedAmps, 6 * sigma(0.01) + kResolution * 0.01);
}

TEST_P(MeterTest, BeyondTheRangeIsAnOverload)
{
    ASSERT_EQ(tarvodrv_config(source, 1, 1.0, 0.11, 1), VI_SUCCESS);
    ASSERT_EQ(tarvodrv_switch(source, 1, 1), VI_SUCCESS);
    ASSERT_EQ(meter->voltRange(0.1), VI_SUCCESS);
    double volts = 0.0;
    EXPECT_EQ(meter->read(false, volts), VI_SUCCESS) << "0.11 V is inside the 20 % over-range";

    ASSERT_EQ(tarvodrv_config(source, 1, 1.0, 0.5, 1), VI_SUCCESS);
    const ViStatus overload = meter->read(false, volts);
    EXPECT_LT(overload, 0);
    EXPECT_EQ(meter->text(overload), GetParam().overloadText);
    EXPECT_LT(meter->voltRange(2000.0), 0) << "no such range";
}

TEST_P(MeterTest, AReadingTakesItsIntegrationTimeOnTheClock)
{
    double value = 0.0;
    for (double nplc : {1.0, 100.0}) {
        ASSERT_EQ(meter->integration(nplc), VI_SUCCESS);
        const double before = clock.now();
        ASSERT_EQ(meter->read(false, value), VI_SUCCESS);
        EXPECT_GE(clock.now() - before, nplc * kLinePeriod);
        EXPECT_LT(clock.now() - before, nplc * kLinePeriod + 0.1);
    }
    EXPECT_LT(meter->integration(0.0), 0);
}

TEST_P(MeterTest, AZeroTimeMeterReadsAtOnce)
{
    meter->close();
    std::string bench = benchFor(GetParam());
    bench.replace(bench.find(kMeterBlock), std::string(kMeterBlock).size(),
                  "meter: {line_period: 0, overhead: 0, auto_trigger_delay: 0}");
    useBenchText(bench);
    ASSERT_EQ(tarvodrv_init("VXI0::8::INSTR", 1, 1, &source), VI_SUCCESS);
    ASSERT_EQ(meter->open(), VI_SUCCESS);
    const double before = clock.now();
    double value = 0.0;
    ASSERT_EQ(meter->read(false, value), VI_SUCCESS);
    EXPECT_EQ(clock.now(), before);
}

TEST_P(MeterTest, RefusesAnUnknownFunctionAndAnUnknownSession)
{
    double value = 0.0;
    const ViStatus status = meter->measureFunction(99, value);
    EXPECT_LT(status, 0);
    EXPECT_NE(meter->text(status), "");
    const ViSession open = meter->vi;
    meter->vi = VI_NULL;
    EXPECT_EQ(meter->read(false, value), VI_ERROR_INV_OBJECT);
    EXPECT_LT(meter->close(), 0);
    meter->vi = open;
    EXPECT_EQ(meter->measureFunction(meter->voltCode(), value), VI_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MeterTest, ::testing::ValuesIn(kKinds),
                         [](const auto &info) { return std::string(info.param.name); });

class Hpe1412Test : public MeterTest {
protected:
    Hpe1412 &hp() { return static_cast<Hpe1412 &>(*meter); }
};

TEST_P(Hpe1412Test, TriggerCountAndFetchTimeOut)
{
    auto &lib = hp().lib;
    const ViSession vi = hp().vi;
    auto trigCoun = lib.entry<decltype(&hpe1412_trigCoun)>("hpe1412_trigCoun");
    auto initImm = lib.entry<decltype(&hpe1412_initImm)>("hpe1412_initImm");
    auto fetch = lib.entry<decltype(&hpe1412_timedFetch_Q)>("hpe1412_timedFetch_Q");
    double readings[3] = {};
    ViInt32 count = 0;
    EXPECT_LT(fetch(vi, 10000, readings, &count), 0) << "nothing was started";

    ASSERT_EQ(trigCoun(vi, 3), VI_SUCCESS);
    ASSERT_EQ(initImm(vi), VI_SUCCESS);
    ASSERT_EQ(fetch(vi, 10000, readings, &count), VI_SUCCESS);
    EXPECT_EQ(count, 3);

    ASSERT_EQ(hp().integration(100.0), VI_SUCCESS); // 3 x 2 s
    ASSERT_EQ(initImm(vi), VI_SUCCESS);
    const double before = clock.now();
    EXPECT_EQ(fetch(vi, 1000, readings, &count), VI_ERROR_TMO);
    EXPECT_NEAR(clock.now() - before, 1.0, 1e-9) << "waited the time-out";
    EXPECT_EQ(fetch(vi, 10000, readings, &count), VI_SUCCESS) << "the readings arrive later";
    EXPECT_EQ(count, 3);
}

INSTANTIATE_TEST_SUITE_P(Kind, Hpe1412Test, ::testing::Values(kKinds[0]),
                         [](const auto &info) { return std::string(info.param.name); });

class VoltrixTest : public MeterTest {};

TEST_P(VoltrixTest, OnlyTheImmediateTriggerFires)
{
    auto &lib = meter->lib;
    auto trigSour = lib.entry<decltype(&voltrix_trigSour)>("voltrix_trigSour");
    double value = 0.0;
    ASSERT_EQ(trigSour(meter->vi, 1, 0), VI_SUCCESS);
    const double before = clock.now();
    const ViStatus status = meter->read(false, value);
    EXPECT_EQ(status, VI_ERROR_TMO);
    EXPECT_GT(clock.now() - before, 1.0);
    EXPECT_NE(meter->text(status), "");
    ASSERT_EQ(trigSour(meter->vi, 0, 0), VI_SUCCESS);
    EXPECT_EQ(meter->read(false, value), VI_SUCCESS);
}

TEST_P(VoltrixTest, ReadsTheFunctionLastConfigured)
{
    ASSERT_EQ(tarvodrv_config(source, 2, 3.0, 6.0, 1), VI_SUCCESS);
    ASSERT_EQ(tarvodrv_switch(source, 2, 1), VI_SUCCESS);
    auto &lib = meter->lib;
    ASSERT_EQ(lib.entry<decltype(&voltrix_configure)>("voltrix_configure")(meter->vi, VOLTRIX_CONF_VOLT_DC),
              VI_SUCCESS);
    auto read = lib.entry<decltype(&voltrix_read_Q)>("voltrix_read_Q");
    double value = 0.0;
    ViInt32 count = 0;
    ASSERT_EQ(read(meter->vi, &count, &value), VI_SUCCESS);
    EXPECT_EQ(count, 1);
    EXPECT_NEAR(value, 6.0, 0.01);
    ASSERT_EQ(lib.entry<decltype(&voltrix_reconfig)>("voltrix_reconfig")(meter->vi), VI_SUCCESS);
    ASSERT_EQ(read(meter->vi, &count, &value), VI_SUCCESS);
    EXPECT_NEAR(value, 6.0, 0.01) << "reconfig keeps the function";
}

INSTANTIATE_TEST_SUITE_P(Kind, VoltrixTest, ::testing::Values(kKinds[3]),
                         [](const auto &info) { return std::string(info.param.name); });

class MvoltrixTest : public MeterTest {
protected:
    Mvoltrix &m() { return static_cast<Mvoltrix &>(*meter); }
};

TEST_P(MvoltrixTest, ReadsOnlyThroughAConnectedCarrier)
{
    auto &lib = m().lib;
    auto init = lib.entry<Init>("mvoltrix_init");
    auto connect = lib.entry<decltype(&mvoltrix_connect)>("mvoltrix_connect");
    auto measure = lib.entry<Measure>("mvoltrix_measure_Q");
    ViSession second = VI_NULL;
    ASSERT_EQ(init("VXI0::24::INSTR", 1, 1, &second), VI_SUCCESS);
    double value = 0.0;
    const ViStatus unconnected = measure(second, MVOLTRIX_CONF_VOLT_DC, &value);
    EXPECT_LT(unconnected, 0);
    EXPECT_EQ(m().text(unconnected), "Мультиметр не подключён к мезонину носителя");
    EXPECT_LT(connect(second, m().carrier, 1, 1, 1), 0) << "nothing at position 1";
    EXPECT_LT(connect(second, m().carrier, 5, 1, 1), 0);
    EXPECT_LT(connect(second, VI_NULL, 2, 1, 1), 0);
    ASSERT_EQ(connect(second, m().carrier, 2, 1, 1), VI_SUCCESS);
    EXPECT_EQ(measure(second, MVOLTRIX_CONF_VOLT_DC, &value), VI_SUCCESS);

    m().carrierLib.entry<Close>("korbus_close")(m().carrier);
    EXPECT_LT(measure(second, MVOLTRIX_CONF_VOLT_DC, &value), 0) << "its carrier session is gone";
    lib.entry<Close>("mvoltrix_close")(second);
}

INSTANTIATE_TEST_SUITE_P(Kind, MvoltrixTest, ::testing::Values(kKinds[4]),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(BenchTest, CarrierDriverKnowsCarriersAndTheirMezzanines)
{
    DriverLibrary korbus("korbus_32.dll");
    auto init = korbus.entry<Init>("korbus_init");
    auto close = korbus.entry<Close>("korbus_close");
    auto typeQ = korbus.entry<decltype(&korbus_m_type_q)>("korbus_m_type_q");
    ViSession carrier = VI_NULL;
    for (const char *notCarrier : {"VXI0::8::INSTR", "VXI0::16::INSTR", "GPIB0::22::INSTR", "VXI0::77::INSTR"}) {
        EXPECT_LT(init(notCarrier, 1, 1, &carrier), 0) << notCarrier;
        EXPECT_EQ(carrier, VI_NULL);
    }
    struct Expect {
        const char *resource;
        ViInt16 present[4];
        ViInt16 type[4];
    };
    const Expect expected[] = {
        {"VXI0::40::INSTR", {1, 0, 0, 0}, {0x20, 0, 0, 0}},
        {"USB0::0x0C5A::0x1004::KB2001::INSTR", {0, 1, 0, 0}, {0, 0x20, 0, 0}},
        {"TCPIP0::192.0.2.15::inst0::INSTR", {1, 0, 0, 1}, {0x20, 0, 0, 0x31}},
    };
    for (const Expect &e : expected) {
        ASSERT_EQ(init(e.resource, 1, 1, &carrier), VI_SUCCESS) << e.resource;
        for (ViInt16 position = 1; position <= 4; ++position) {
            ViInt16 present = -1;
            ViInt16 type = -1;
            ASSERT_EQ(typeQ(carrier, position, &present, &type), VI_SUCCESS);
            EXPECT_EQ(present, e.present[position - 1]) << e.resource << " " << position;
            EXPECT_EQ(type, e.type[position - 1]) << e.resource << " " << position;
        }
        ViInt16 present = 0;
        ViInt16 type = 0;
        EXPECT_LT(typeQ(carrier, 0, &present, &type), 0);
        EXPECT_LT(typeQ(carrier, 5, &present, &type), 0);
        EXPECT_LT(typeQ(carrier, 1, nullptr, &type), 0);
        EXPECT_EQ(close(carrier), VI_SUCCESS);
        EXPECT_LT(close(carrier), 0);
        EXPECT_LT(typeQ(carrier, 1, &present, &type), 0);
    }
}

TEST_F(BenchTest, ForeignNetworkBoxIsNoCarrier)
{
    useBench(shippedBench("network-foreign.yaml"));
    DriverLibrary korbus("korbus_32.dll");
    ViSession carrier = VI_NULL;
    EXPECT_LT(korbus.entry<Init>("korbus_init")("TCPIP0::192.0.2.40::inst0::INSTR", 1, 1, &carrier), 0);
}

TEST_F(BenchTest, TheIncompleteVoltrixBuildLacksOnlyReadQ)
{
    const std::string broken = tv::programDirectory() + "/broken";
    ::setenv("TARVO_DRIVER_PATH", broken.c_str(), 1);
    EXPECT_EQ(tv::findLibrary("voltrix.dll"), broken + "/voltrix.so");
    tv::LibraryHandle library = tv::loadLibrary("voltrix.dll");
    ASSERT_NE(library, nullptr) << tv::lastLibraryError();
    EXPECT_EQ(tv::bindEntry(library, "voltrix_read_Q"), nullptr);
    for (const char *name : {"voltrix_init", "voltrix_measure_Q", "voltrix_configure", "voltrix_trigSour"})
        EXPECT_NE(tv::bindEntry(library, name), nullptr) << name;
    tv::freeLibrary(library);
    ::unsetenv("TARVO_DRIVER_PATH");
}

} // namespace
} // namespace simtest
