#include "tests/verification/fake_bench.h"

#include <cstdio>

#include "interfaces/tarvodrv.h"
#include "panel/gauge/gauge.h"

namespace fake {

Bench &bench()
{
    static Bench instance;
    return instance;
}

void resetBench() { bench() = Bench{}; }

bool Bench::fails(const std::string &kind)
{
    int n = ++count[kind];
    auto it = failAt.find(kind);
    return it != failAt.end() && it->second == n;
}

int Bench::calls_of(const std::string &prefix) const
{
    int n = 0;
    for (const std::string &call : calls)
        if (call.rfind(prefix, 0) == 0)
            ++n;
    return n;
}

namespace {
std::string text(const char *format, double a, double b = 0, double c = 0, double d = 0)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, a, b, c, d);
    return buffer;
}
} // namespace

} // namespace fake

using fake::bench;

extern "C" ViStatus tarvodrv_config(ViSession, ViInt16 channel, ViReal64 current, ViReal64 voltage, ViInt16 mode)
{
    bench().calls.push_back(fake::text("config %g %g %g %g", channel, current, voltage, mode));
    if (bench().fails("config"))
        return VI_ERROR_IO;
    if (channel >= 1 && channel <= 16)
        bench().setValue[channel] = mode ? voltage : current;
    return VI_SUCCESS;
}

extern "C" ViStatus tarvodrv_switch(ViSession, ViInt16 channel, ViInt16 state)
{
    bench().calls.push_back(fake::text("switch %g %g", channel, state));
    if (bench().fails("switch"))
        return VI_ERROR_IO;
    if (channel == 0 && state == 0)
        bench().on = 0;
    else if (state == 1)
        bench().on = channel;
    return VI_SUCCESS;
}

extern "C" ViStatus tarvodrv_error_message(ViSession, ViStatus, ViChar message[TARVODRV_TEXT_LEN])
{
    std::snprintf(message, TARVODRV_TEXT_LEN, "driver error");
    return VI_SUCCESS;
}

namespace {
int reading(double *result, double scale)
{
    fake::Bench &b = bench();
    b.calls.push_back("read");
    int n = b.count["read"] + 1;
    if (b.duringReading)
        b.duringReading(n);
    if (b.fails("read"))
        return -1;
    *result = b.on ? b.output(b.on, b.setValue[b.on]) * scale : 0.0;
    return 0;
}
} // namespace

int measureU(double *result) { return reading(result, 1.0); }
int measureI(double *result) { return reading(result, 0.001); }
int measureR(double *) { return -1; }
ViStatus measSetURange(double u)
{
    bench().calls.push_back(fake::text("range %g", u));
    return bench().fails("range") ? -1 : 0;
}
ViStatus measSetResRange(double) { return 0; }
void configMultimeter(int function) { bench().calls.push_back(fake::text("meter %g", function)); }
int hasMultimeter() { return bench().meterOpen ? 1 : 0; }
// A meter of no known accuracy: its results carry no uncertainty.
MeterSetting meterSetting() { return {}; }
std::string dmmStatusText(ViStatus) { return "meter error"; }
