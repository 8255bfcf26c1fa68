// What the report needs beyond the results: the lab's settings, the
// reference meter's calibration, and each reading's uncertainty and decision.
#include "panel/feed/feed.h"

#include "panel/gauge/gauge.h"
#include "panel/lab/lab_settings.h"
#include "panel/uncertainty/budget.h"

namespace feed {

namespace {

constexpr double milliamperesPerAmpere = 1000.0;

lab::Settings &settings()
{
    static lab::Settings read;
    return read;
}

const char *stateName(lab::CalibrationState state)
{
    switch (state) {
    case lab::CalibrationState::Valid: return "valid";
    case lab::CalibrationState::Overdue: return "overdue";
    case lab::CalibrationState::Unknown: return "unknown";
    }
    return "unknown";
}

// The resource of the meter in use, as last noted.
std::string &meterResource()
{
    static std::string resource;
    return resource;
}

// The lab's entry for the meter open now; null when it has none.
const lab::ReferenceMeter *labMeter() { return settings().meterFor(meterSetting().family, meterResource()); }

// The figures that hold today: the shortest interval of the meter's table
// that covers the days since its calibration; a meter with no calibration
// date on record is worked on the year's figures. None: even the longest
// interval is past.
std::optional<uncertainty::Interval> intervalNow()
{
    const lab::ReferenceMeter *meter = labMeter();
    const uncertainty::AccuracyTable *table =
        meter ? meter->accuracy() : uncertainty::builtInTable(meterSetting().family);
    const std::optional<long> days = meter ? lab::daysBetween(meter->calibrated, lab::localDate()) : std::nullopt;
    if (!table || !days)
        return uncertainty::Interval::Year1;
    return uncertainty::intervalCovering(*table, *days);
}

} // namespace

const lab::Settings &labSettings() { return settings(); }

void readLabSettings()
{
    settings() = lab::readSettings(lab::settingsPath());
    const lab::Settings &s = settings();
    results::Certificate &c = results::journal().header().certificate;
    c.labSettings = s.present;
    c.laboratory = s.laboratory;
    c.address = s.address;
    c.accreditation = s.accreditation;
    c.customer = s.customer;
    c.approvedBy = s.approvedBy;
    c.rule = s.rule;
    c.specificationName = s.specificationName;
    c.specificationRevision = s.specificationRevision;
    c.settingsProblems = s.problems;
}

CalibrationNote referenceMeterNoted(const std::string &resource)
{
    meterResource() = resource;
    const MeterSetting setting = meterSetting();
    const lab::ReferenceMeter *meter = labMeter();
    results::ReferenceMeter &r = results::journal().header().certificate.meter;
    r = {};
    const uncertainty::AccuracyTable *table = meter ? meter->accuracy() : uncertainty::builtInTable(setting.family);
    if (meter) {
        r.model = meter->model;
        r.serial = meter->serial;
        r.certificate = meter->certificate;
        r.calibrated = meter->calibrated;
        r.due = meter->due;
    } else if (table) {
        r.model = table->model;
    }
    const lab::CalibrationState state = lab::calibrationState(meter, lab::localDate());
    r.calibration = stateName(state);
    // -1: no calibration date on record.
    const long days = (meter ? lab::daysBetween(meter->calibrated, lab::localDate()) : std::nullopt).value_or(-1);
    const std::optional<uncertainty::Interval> interval = intervalNow();
    if (table) {
        r.accuracy = meter && meter->table
            ? "таблица точности лаборатории, раздел [" + meter->section + "] файла настроек лаборатории"
            : "характеристики изготовителя по документу «" + table->source + "»";
        if (interval)
            r.accuracy += std::string(", для интервала калибровки ") + uncertainty::intervalText(*interval) +
                (days >= 0 ? " (с калибровки прошло " + std::to_string(days) + " дн.)" : std::string());
    }
    if (state == lab::CalibrationState::Overdue)
        r.noStatement = "срок калибровки эталона истёк " + r.due;
    else if (table && !interval)
        r.noStatement = "с калибровки эталона прошло " + std::to_string(days) +
            " дн., больше, чем охватывают его характеристики точности";
    return {state == lab::CalibrationState::Overdue, state == lab::CalibrationState::Unknown, r.due, r.noStatement};
}

void assess(bool voltage, bool automatic, results::Row &row)
{
    const results::Certificate &c = results::journal().job().certificate;
    const MeterSetting setting = meterSetting();
    // A reference past its due date, or older than its figures cover, gives
    // results but states nothing of their conformity.
    if (automatic && row.measured && !c.meter.noStatement.empty()) {
        row.expanded.reset();
        row.decided = {uncertainty::Decision::NotDecided, std::nullopt, false, false};
        return;
    }
    std::optional<double> expanded;
    const std::optional<uncertainty::Interval> now = intervalNow();
    if (automatic && row.measured && setting.family[0] != '\0' && now) {
        const lab::ReferenceMeter *meter = labMeter();
        const uncertainty::AccuracyTable *table = meter ? meter->accuracy() : uncertainty::builtInTable(setting.family);
        const uncertainty::Interval interval = *now;
        const MeterRange &range = voltage ? setting.voltage : setting.current;
        const double scale = voltage ? 1.0 : milliamperesPerAmpere;
        const uncertainty::Setting used{voltage ? uncertainty::Function::DcVoltage : uncertainty::Function::DcCurrent,
                                        range.autoRange, range.range, setting.nplc};
        if (table && range.accepted)
            if (auto budget = uncertainty::budgetOf(*table, interval, used, *row.measured / scale))
                expanded = budget->expanded * scale;
    }
    row.expanded = expanded;
    row.decided = uncertainty::decide(c.rule, row.error, row.limit, row.verdict == results::Verdict::Pass, expanded);
}

} // namespace feed
