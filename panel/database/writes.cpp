/*
 * Turns the results of a job into inserted rows, each under a key that makes a repeated insert do
 * nothing. Since stored rows are not updated, what becomes known later goes into tables of its
 * own: revisions of a job, ends of series, withdrawals of calibration points. A reader therefore
 * has to combine the first row with these later ones. The put functions for single events can be
 * called as the events come, while putWholeJob runs them over a finished job in one transaction.
 */
#include "panel/database/writes.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>

#include "panel/uncertainty/decision.h"

namespace db {
namespace {

// Keeps "not known yet" apart from a real text: a job without an end date gets a null there, not
// an empty string.
Value textOrNull(const std::string &text) { return text.empty() ? Value{} : Value{text}; }
Value number(int n) { return std::int64_t{n}; }

// Every write adds a row or finds it there: a retry after a lost connection
// leaves one copy, and nothing stored is rewritten.
const char *const insertJob = R"(INSERT INTO jobs (job_id, started_on, ended_on, bench, software, module_name,
 module_model, module_serial, module_firmware, module_resource, meter_kind, meter_resource, meter_description,
 points_file, limit_voltage_below_2v, limit_voltage_from_2v, limit_current, protocol_file, laboratory, customer,
 operator_name, temperature, humidity, decision_rule, reference_meter, report_number)
 VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $20, $21, $22, $23,
 $24, $25, $26)
 ON CONFLICT (job_id) DO NOTHING)";

// The columns of jobs without started_on, bench and software, which belong to the first record,
// and with the revision as part of the key. From module_name on, the order must match insertJob,
// because putJob appends the same list of values to both.
const char *const insertJobRevision = R"(INSERT INTO job_revisions (job_id, revision, ended_on, module_name,
 module_model, module_serial, module_firmware, module_resource, meter_kind, meter_resource, meter_description,
 points_file, limit_voltage_below_2v, limit_voltage_from_2v, limit_current, protocol_file, laboratory, customer,
 operator_name, temperature, humidity, decision_rule, reference_meter, report_number)
 VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $20, $21, $22, $23,
 $24)
 ON CONFLICT (job_id, revision) DO NOTHING)";

const char *const insertSeries = R"(INSERT INTO series (job_id, number, sequence, quantity, origin, started_at,
 ended_at, end_state, end_where, planned_steps, module_name, meter_name, verdict)
 VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13)
 ON CONFLICT (job_id, number) DO NOTHING)";

// Holds what is known only when a series ends, one row per series: a second end for the same
// series is ignored.
const char *const insertSeriesEnd = R"(INSERT INTO series_ends (job_id, number, ended_at, end_state, end_where,
 planned_steps, verdict) VALUES ($1, $2, $3, $4, $5, $6, $7)
 ON CONFLICT (job_id, number) DO NOTHING)";

// The key is the row's place in its series, so a second row sent under the same index is dropped
// and the first one stays.
const char *const insertRow = R"(INSERT INTO series_rows (job_id, series_number, row_index, channel, set_value,
 measured, error, limit_value, verdict, why_not_measured, expanded_uncertainty, decision)
 VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)
 ON CONFLICT (job_id, series_number, row_index) DO NOTHING)";

const char *const insertCalibration = R"(INSERT INTO calibrations (job_id, sequence, at_seconds, origin,
 module_name, channel, range_index, point, nominal, measured, code, stored, why_skipped, withdrawn)
 VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14)
 ON CONFLICT (job_id, sequence) DO NOTHING)";

const char *const insertWithdrawal = R"(INSERT INTO calibration_withdrawals (job_id, sequence) VALUES ($1, $2)
 ON CONFLICT (job_id, sequence) DO NOTHING)";

const char *const insertFlash = R"(INSERT INTO flash_writes (job_id, sequence, at_seconds, module_name, written,
 status) VALUES ($1, $2, $3, $4, $5, $6)
 ON CONFLICT (job_id, sequence) DO NOTHING)";

// Joins model and serial for one column: model "M1" with serial "42" gives "M1 s/n 42", a serial
// alone gives "s/n 42", and neither gives an empty text.
std::string referenceMeterOf(const results::ReferenceMeter &meter)
{
    std::string text = meter.model;
    if (!meter.serial.empty())
        text += (text.empty() ? "" : " ") + std::string("s/n ") + meter.serial;
    return text;
}

} // namespace

std::string newJobId()
{
    std::array<unsigned char, 16> bytes{};
    std::ifstream random("/dev/urandom", std::ios::binary);
    // A file that is missing or gives fewer than 16 bytes sends all the bytes through
    // std::random_device, so a partial read is overwritten as a whole.
    if (!random.read(reinterpret_cast<char *>(bytes.data()), bytes.size())) {
        std::random_device device;
        for (unsigned char &b : bytes)
            b = static_cast<unsigned char>(device());
    }
    // The upper half of byte 6 becomes 4 and the lower half stays random: 0xab turns into 0x4b.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40); // version 4
    // The top two bits become 10, so this byte's first hex digit is 8, 9, a or b: 0xff turns into
    // 0xbf.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80); // RFC 4122 variant
    std::string id;
    char hex[3];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes go before bytes 4, 6, 8 and 10, which gives groups of 8, 4, 4, 4 and 12 digits,
        // 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            id += '-';
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        id += hex;
    }
    return id;
}

std::string benchName()
{
    // Zero-filled, and gethostname is told one byte less, so the name stays terminated even if it
    // is cut short.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "unknown";
    return name;
}

// Revision 0 writes the jobs row alone. A later revision, say 2, offers the jobs row again, which
// does nothing when it is there, and then adds its own row to job_revisions. The caller must raise
// the revision for each new record: a number already used for the job is ignored without an error.
void putJob(Connection &connection, const JobContext &context, const results::Job &job)
{
    const results::Certificate &c = job.certificate;
    // What may change while the job runs, in the order of both statements.
    const std::vector<Value> state = {job.module.name(),
                                      job.module.model,
                                      job.module.serial,
                                      job.module.firmware,
                                      job.module.resource,
                                      job.meter.kind,
                                      job.meter.resource,
                                      job.meter.description,
                                      job.pointsFile,
                                      job.limits.voltageBelow2V,
                                      job.limits.voltageFrom2V,
                                      job.limits.current,
                                      job.protocolFile,
                                      c.laboratory,
                                      c.customer,
                                      c.operatorName,
                                      c.temperature,
                                      c.humidity,
                                      std::string(uncertainty::ruleName(c.rule)),
                                      referenceMeterOf(c.meter),
                                      context.reportNumber};
    // The first record stays as it was; a later one completes it. The job's
    // own row goes first also then, in case its first record was refused.
    std::vector<Value> first = {context.jobId, job.startedOn,
                                context.revision == 0 ? textOrNull(context.endedOn) : Value{}, context.bench,
                                context.software};
    // The 5 values above and the 21 of state fill $1 to $26.
    first.insert(first.end(), state.begin(), state.end());
    connection.exec(insertJob, first);
    if (context.revision == 0)
        return;
    // Only here does a later record carry its end date; the jobs row offered with it gets a null
    // instead. With the 21 values of state these 3 fill $1 to $24.
    std::vector<Value> later = {context.jobId, number(context.revision), textOrNull(context.endedOn)};
    later.insert(later.end(), state.begin(), state.end());
    connection.exec(insertJobRevision, later);
}

// Meant to be called when a series begins and again when it has ended. The second call finds the
// series row in place and adds only the end.
void putSeries(Connection &connection, const std::string &jobId, const results::Series &series)
{
    const std::string verdict(results::seriesVerdictName(series.verdict()));
    // The row says open, with no end time, even when the series has already ended, so the end must
    // be read from series_ends. The verdict is the one at the time of the first insert.
    connection.exec(insertSeries,
                    {jobId, number(series.number), number(series.sequence),
                     std::string(results::quantityName(series.quantity)),
                     std::string(results::originName(series.origin)), series.startedAt, Value{},
                     std::string(results::endName(results::SeriesEnd::Open)), std::string(),
                     number(series.plannedSteps), series.module.name(), series.meter.name(), verdict});
    if (series.end == results::SeriesEnd::Open)
        return;
    // Planned steps and verdict are stored again because the series row keeps the values of its
    // first insert.
    connection.exec(insertSeriesEnd,
                    {jobId, number(series.number), series.endedAt, std::string(results::endName(series.end)),
                     series.where, number(series.plannedSteps), verdict});
}

void putRow(Connection &connection, const std::string &jobId, int seriesNumber, int rowIndex, const results::Row &row)
{
    // The decision column follows the verdict, not the presence of a value: a row marked
    // NotMeasured gets an empty text and its decision is not asked for. The measured value and the
    // expanded uncertainty are null whenever they are absent.
    const bool measured = row.verdict != results::Verdict::NotMeasured;
    connection.exec(insertRow,
                    {jobId, number(seriesNumber), number(rowIndex), number(row.channel), row.setValue,
                     row.measured ? Value{*row.measured} : Value{}, row.error, row.limit,
                     std::string(results::verdictName(row.verdict)), row.whyNotMeasured,
                     row.expanded ? Value{*row.expanded} : Value{},
                     measured ? std::string(uncertainty::decisionName(row.decision().decision)) : std::string()});
}

void putCalibration(Connection &connection, const std::string &jobId, const results::CalibrationEvent &event)
{
    // The point as it came (never withdrawn then); its withdrawal apart.
    connection.exec(insertCalibration,
                    {jobId, number(event.sequence), event.at, std::string(results::calibrationOriginName(event.origin)),
                     event.module, number(event.channel), number(event.range), number(event.point), event.nominal,
                     event.measured, std::int64_t{event.code}, std::int64_t{event.stored ? 1 : 0}, event.whySkipped,
                     std::int64_t{0}});
    // The withdrawn column above stays 0 even for a withdrawn point, so this row is the only mark.
    // Sending the same event again once it is withdrawn leaves the point alone and adds just this.
    if (event.withdrawn)
        connection.exec(insertWithdrawal, {jobId, number(event.sequence)});
}

// The flag goes in as the integer 1 or 0, next to the status number as it came.
void putFlash(Connection &connection, const std::string &jobId, const results::FlashEvent &event)
{
    connection.exec(insertFlash,
                    {jobId, number(event.sequence), event.at, event.module, std::int64_t{event.written ? 1 : 0},
                     std::int64_t{event.status}});
}

void putWholeJob(Connection &connection, const JobContext &context, const results::Job &job)
{
    transaction(connection, [&] {
        // The job's row goes in before the rows that carry its id, and in the same way each series
        // goes before its own rows.
        putJob(connection, context, job);
        for (const results::Series &series : job.series) {
            // The rows that follow take their position in series.rows, counted from 0, as
            // row_index. A job stored earlier row by row is matched only if the same positions
            // were used then.
            putSeries(connection, context.jobId, series);
            for (std::size_t i = 0; i < series.rows.size(); ++i)
                putRow(connection, context.jobId, series.number, static_cast<int>(i), series.rows[i]);
        }
        // A withdrawn point adds two rows here, the point and its withdrawal.
        for (const results::CalibrationEvent &event : job.calibrations)
            putCalibration(connection, context.jobId, event);
        for (const results::FlashEvent &event : job.flashes)
            putFlash(connection, context.jobId, event);
    });
}

} // namespace db
