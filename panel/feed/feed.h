// Where the program's results enter the results journal: one call where each
// result is made. The journal itself is plain data (panel/results).
#pragma once

#include <filesystem>
#include <string>

#include "panel/results/journal.h"

namespace feed {

inline results::Quantity quantityOf(int voltageMode)
{
    return voltageMode ? results::Quantity::Voltage : results::Quantity::Current;
}

// The protocol file now in use; the results files go beside it.
inline void protocolChosen(const char *path)
{
    std::error_code ec;
    results::journal().header().protocolFile = std::filesystem::absolute(path, ec).string();
}

// A series begins: an automatic run, or a manual result after a mode change.
inline void seriesBegins(int voltageMode, bool automatic)
{
    results::journal().beginSeries(quantityOf(voltageMode),
                                   automatic ? results::Origin::Automatic : results::Origin::Manual);
}

inline void seriesEnds(results::SeriesEnd end, const std::string &where = {})
{
    results::journal().endSeries(end, where);
}

inline results::Row rowAt(int channel, double setValue, double limit)
{
    results::Row row;
    row.channel = channel;
    row.setValue = setValue;
    row.limit = limit;
    return row;
}

inline void result(int voltageMode, int channel, double setValue, double reading, double error, double limit,
                   bool fault)
{
    results::Row row = rowAt(channel, setValue, limit);
    row.measured = reading;
    row.error = error;
    row.verdict = fault ? results::Verdict::Fail : results::Verdict::Pass;
    results::journal().addRow(quantityOf(voltageMode), row);
}

// A reading that was not taken, and why.
inline void notMeasured(int voltageMode, int channel, double setValue, double limit, const std::string &why)
{
    results::Row row = rowAt(channel, setValue, limit);
    row.verdict = results::Verdict::NotMeasured;
    row.whyNotMeasured = why;
    results::journal().addRow(quantityOf(voltageMode), row);
}

// One calibration point taken, stored or not.
inline void calibrationPoint(results::CalibrationOrigin origin, int channel, int range, int point, double nominal,
                             double measured, unsigned code, bool stored, const std::string &whySkipped = {})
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

inline void flashWrite(bool written, long status) { results::journal().addFlash(written, status); }

} // namespace feed
