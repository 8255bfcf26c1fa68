// The calls where each result is made.
#include "panel/feed/feed.h"

#include <cstdint>
#include <filesystem>

namespace feed {

namespace {

results::Quantity quantityOf(int voltageMode)
{
    return voltageMode ? results::Quantity::Voltage : results::Quantity::Current;
}

results::Row rowAt(int channel, double setValue, double limit)
{
    results::Row row;
    row.channel = channel;
    row.setValue = setValue;
    row.limit = limit;
    return row;
}

} // namespace

void protocolChosen(const char *path)
{
    std::error_code ec;
    results::journal().header().protocolFile = std::filesystem::absolute(path, ec).string();
}

void seriesBegins(int voltageMode, bool automatic, int plannedSteps)
{
    results::journal().beginSeries(quantityOf(voltageMode),
                                   automatic ? results::Origin::Automatic : results::Origin::Manual, plannedSteps);
}

void seriesEnds(results::SeriesEnd end, const std::string &where) { results::journal().endSeries(end, where); }

void result(int voltageMode, int channel, double setValue, double reading, double error, double limit, bool fault)
{
    results::Row row = rowAt(channel, setValue, limit);
    row.measured = reading;
    row.error = error;
    row.verdict = fault ? results::Verdict::Fail : results::Verdict::Pass;
    const results::Series *open = results::journal().openSeries();
    const bool automatic =
        open && open->origin == results::Origin::Automatic && open->quantity == quantityOf(voltageMode);
    assess(voltageMode != 0, automatic, row);
    results::journal().addRow(quantityOf(voltageMode), row);
}

void notMeasured(int voltageMode, int channel, double setValue, double limit, const std::string &why)
{
    results::Row row = rowAt(channel, setValue, limit);
    row.verdict = results::Verdict::NotMeasured;
    row.whyNotMeasured = why;
    assess(voltageMode != 0, false, row);
    results::journal().addRow(quantityOf(voltageMode), row);
}

void calibrationPoint(results::CalibrationOrigin origin, int channel, int range, int point, double nominal,
                      double measured, unsigned code, bool stored, const std::string &whySkipped)
{
    results::CalibrationEvent event;
    event.origin = origin;
    event.channel = channel;
    event.range = range;
    event.point = point;
    event.nominal = nominal;
    event.measured = measured;
    event.code = static_cast<std::uint16_t>(code);
    event.stored = stored;
    event.whySkipped = whySkipped;
    results::journal().addCalibration(event);
}

void flashWrite(bool written, long status) { results::journal().addFlash(written, status); }

std::size_t calibrationMark() { return results::journal().job().calibrations.size(); }

void calibrationPutBack(std::size_t mark) { results::journal().withdrawCalibrations(mark); }

} // namespace feed
