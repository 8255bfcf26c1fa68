/*
 * Holds the SQL that builds the results tables and the code that brings a database up to it. The
 * entry of steps at index v takes a database from version v to v + 1, and schema_version gains a
 * row with each step, so the highest number there is the current version. Step one makes the
 * tables; step two adds tables for later changes, and views that lay the newest job revision, a
 * series' end or a withdrawal over the first record. migrate applies what is missing, one
 * transaction a step, while checkReadable compares the version without creating anything.
 */
#include "panel/database/schema.h"

#include <array>
#include <string>

namespace db {
namespace {

// Each step brings the database from its index to the next version. Only
// types and statements common to SQLite and PostgreSQL; no generated keys:
// a job is named by a UUID its program made, so benches sharing a server
// never collide, and everything below it by its place in the job.
constexpr std::array<std::string_view, 2> steps = {
    R"(
CREATE TABLE jobs (
    job_id TEXT PRIMARY KEY,
    started_on TEXT NOT NULL,
    ended_on TEXT,
    bench TEXT NOT NULL,
    software TEXT NOT NULL,
    module_name TEXT NOT NULL,
    module_model TEXT NOT NULL,
    module_serial TEXT NOT NULL,
    module_firmware TEXT NOT NULL,
    module_resource TEXT NOT NULL,
    meter_kind TEXT NOT NULL,
    meter_resource TEXT NOT NULL,
    meter_description TEXT NOT NULL,
    points_file TEXT NOT NULL,
    limit_voltage_below_2v DOUBLE PRECISION NOT NULL,
    limit_voltage_from_2v DOUBLE PRECISION NOT NULL,
    limit_current DOUBLE PRECISION NOT NULL,
    protocol_file TEXT NOT NULL,
    laboratory TEXT NOT NULL,
    customer TEXT NOT NULL,
    operator_name TEXT NOT NULL,
    temperature TEXT NOT NULL,
    humidity TEXT NOT NULL,
    decision_rule TEXT NOT NULL,
    reference_meter TEXT NOT NULL,
    report_number TEXT NOT NULL
);
CREATE INDEX jobs_started ON jobs (started_on);
CREATE TABLE series (
    job_id TEXT NOT NULL REFERENCES jobs (job_id),
    number INTEGER NOT NULL,
    sequence INTEGER NOT NULL,
    quantity TEXT NOT NULL,
    origin TEXT NOT NULL,
    started_at DOUBLE PRECISION NOT NULL,
    ended_at DOUBLE PRECISION,
    end_state TEXT NOT NULL,
    end_where TEXT NOT NULL,
    planned_steps INTEGER NOT NULL,
    module_name TEXT NOT NULL,
    meter_name TEXT NOT NULL,
    verdict TEXT NOT NULL,
    PRIMARY KEY (job_id, number)
);
CREATE INDEX series_module ON series (module_name);
CREATE TABLE series_rows (
    job_id TEXT NOT NULL,
    series_number INTEGER NOT NULL,
    row_index INTEGER NOT NULL,
    channel INTEGER NOT NULL,
    set_value DOUBLE PRECISION NOT NULL,
    measured DOUBLE PRECISION,
    error DOUBLE PRECISION NOT NULL,
    limit_value DOUBLE PRECISION NOT NULL,
    verdict TEXT NOT NULL,
    why_not_measured TEXT NOT NULL,
    expanded_uncertainty DOUBLE PRECISION,
    decision TEXT NOT NULL,
    PRIMARY KEY (job_id, series_number, row_index),
    FOREIGN KEY (job_id, series_number) REFERENCES series (job_id, number)
);
CREATE TABLE calibrations (
    job_id TEXT NOT NULL REFERENCES jobs (job_id),
    sequence INTEGER NOT NULL,
    at_seconds DOUBLE PRECISION NOT NULL,
    origin TEXT NOT NULL,
    module_name TEXT NOT NULL,
    channel INTEGER NOT NULL,
    range_index INTEGER NOT NULL,
    point INTEGER NOT NULL,
    nominal DOUBLE PRECISION NOT NULL,
    measured DOUBLE PRECISION NOT NULL,
    code INTEGER NOT NULL,
    stored INTEGER NOT NULL,
    why_skipped TEXT NOT NULL,
    withdrawn INTEGER NOT NULL,
    PRIMARY KEY (job_id, sequence)
);
CREATE TABLE flash_writes (
    job_id TEXT NOT NULL REFERENCES jobs (job_id),
    sequence INTEGER NOT NULL,
    at_seconds DOUBLE PRECISION NOT NULL,
    module_name TEXT NOT NULL,
    written INTEGER NOT NULL,
    status BIGINT NOT NULL,
    PRIMARY KEY (job_id, sequence)
);
)",
    // Nothing stored is rewritten: what completes a record (a job's later
    // state, a series' end, a point put back) is a row of its own, so that a
    // bench needs only the right to add and cannot alter a past record. The
    // views join each record with what completed it; a record of the first
    // version, completed in place, reads the same through them.
    R"(
CREATE TABLE job_revisions (
    job_id TEXT NOT NULL REFERENCES jobs (job_id),
    revision INTEGER NOT NULL,
    ended_on TEXT,
    module_name TEXT NOT NULL,
    module_model TEXT NOT NULL,
    module_serial TEXT NOT NULL,
    module_firmware TEXT NOT NULL,
    module_resource TEXT NOT NULL,
    meter_kind TEXT NOT NULL,
    meter_resource TEXT NOT NULL,
    meter_description TEXT NOT NULL,
    points_file TEXT NOT NULL,
    limit_voltage_below_2v DOUBLE PRECISION NOT NULL,
    limit_voltage_from_2v DOUBLE PRECISION NOT NULL,
    limit_current DOUBLE PRECISION NOT NULL,
    protocol_file TEXT NOT NULL,
    laboratory TEXT NOT NULL,
    customer TEXT NOT NULL,
    operator_name TEXT NOT NULL,
    temperature TEXT NOT NULL,
    humidity TEXT NOT NULL,
    decision_rule TEXT NOT NULL,
    reference_meter TEXT NOT NULL,
    report_number TEXT NOT NULL,
    PRIMARY KEY (job_id, revision)
);
CREATE TABLE series_ends (
    job_id TEXT NOT NULL,
    number INTEGER NOT NULL,
    ended_at DOUBLE PRECISION NOT NULL,
    end_state TEXT NOT NULL,
    end_where TEXT NOT NULL,
    planned_steps INTEGER NOT NULL,
    verdict TEXT NOT NULL,
    PRIMARY KEY (job_id, number),
    FOREIGN KEY (job_id, number) REFERENCES series (job_id, number)
);
CREATE TABLE calibration_withdrawals (
    job_id TEXT NOT NULL,
    sequence INTEGER NOT NULL,
    PRIMARY KEY (job_id, sequence),
    FOREIGN KEY (job_id, sequence) REFERENCES calibrations (job_id, sequence)
);
CREATE VIEW jobs_whole AS
SELECT j.job_id, j.started_on, j.bench, j.software,
    CASE WHEN r.job_id IS NULL THEN j.ended_on ELSE r.ended_on END AS ended_on,
    COALESCE(r.module_name, j.module_name) AS module_name,
    COALESCE(r.module_model, j.module_model) AS module_model,
    COALESCE(r.module_serial, j.module_serial) AS module_serial,
    COALESCE(r.module_firmware, j.module_firmware) AS module_firmware,
    COALESCE(r.module_resource, j.module_resource) AS module_resource,
    COALESCE(r.meter_kind, j.meter_kind) AS meter_kind,
    COALESCE(r.meter_resource, j.meter_resource) AS meter_resource,
    COALESCE(r.meter_description, j.meter_description) AS meter_description,
    COALESCE(r.points_file, j.points_file) AS points_file,
    COALESCE(r.limit_voltage_below_2v, j.limit_voltage_below_2v) AS limit_voltage_below_2v,
    COALESCE(r.limit_voltage_from_2v, j.limit_voltage_from_2v) AS limit_voltage_from_2v,
    COALESCE(r.limit_current, j.limit_current) AS limit_current,
    COALESCE(r.protocol_file, j.protocol_file) AS protocol_file,
    COALESCE(r.laboratory, j.laboratory) AS laboratory,
    COALESCE(r.customer, j.customer) AS customer,
    COALESCE(r.operator_name, j.operator_name) AS operator_name,
    COALESCE(r.temperature, j.temperature) AS temperature,
    COALESCE(r.humidity, j.humidity) AS humidity,
    COALESCE(r.decision_rule, j.decision_rule) AS decision_rule,
    COALESCE(r.reference_meter, j.reference_meter) AS reference_meter,
    COALESCE(r.report_number, j.report_number) AS report_number
FROM jobs j LEFT JOIN job_revisions r ON r.job_id = j.job_id
    AND r.revision = (SELECT MAX(m.revision) FROM job_revisions m WHERE m.job_id = j.job_id);
CREATE VIEW series_whole AS
SELECT s.job_id, s.number, s.sequence, s.quantity, s.origin, s.started_at,
    CASE WHEN e.job_id IS NULL THEN s.ended_at ELSE e.ended_at END AS ended_at,
    COALESCE(e.end_state, s.end_state) AS end_state,
    COALESCE(e.end_where, s.end_where) AS end_where,
    COALESCE(e.planned_steps, s.planned_steps) AS planned_steps,
    s.module_name, s.meter_name,
    COALESCE(e.verdict, s.verdict) AS verdict
FROM series s LEFT JOIN series_ends e ON e.job_id = s.job_id AND e.number = s.number;
CREATE VIEW calibrations_whole AS
SELECT c.job_id, c.sequence, c.at_seconds, c.origin, c.module_name, c.channel, c.range_index, c.point,
    c.nominal, c.measured, c.code, c.stored, c.why_skipped,
    CASE WHEN w.job_id IS NULL THEN c.withdrawn ELSE 1 END AS withdrawn
FROM calibrations c LEFT JOIN calibration_withdrawals w ON w.job_id = c.job_id AND w.sequence = c.sequence;
)",
};

// Statements one at a time: libpq takes several in one call, SQLite's
// prepared statements do not.
void runScript(Connection &connection, std::string_view script)
{
    // The text is cut at every semicolon with no regard for quotes or SQL comments, so a step must
    // not have one inside a string literal or a comment.
    while (!script.empty()) {
        const std::size_t end = script.find(';');
        const std::string_view statement = script.substr(0, end);
        // What follows a script's last semicolon is a bare newline, which is passed over here
        // rather than sent as an empty statement.
        if (statement.find_first_not_of(" \n\t") != std::string_view::npos)
            connection.exec(statement);
        // The last piece may have no semicolon, and then end is npos. Adding 1 to that wraps round
        // to 0, so substr would return the same text again and the loop would never finish; hence
        // the separate case.
        script = end == std::string_view::npos ? std::string_view{} : script.substr(end + 1);
    }
}

} // namespace

namespace {

// Reads without creating: if schema_version does not exist, the query throws, and both
// checkReadable and migrate count on that to recognise a database without tables.
int storedVersion(Connection &connection)
{
    // Each step adds a row and leaves the earlier ones, so a database at version 2 built from
    // nothing holds 1 and 2, and MAX gives 2. On an empty table MAX still returns one row, holding
    // a null, and a fresh database counts as version 0 because integer() reads that null as 0.
    const std::vector<Row> rows = connection.query("SELECT MAX(version) FROM schema_version");
    const std::int64_t version = rows.empty() ? 0 : integer(rows.front().front());
    // migrate uses the version as an index into steps, where a negative one would turn into a huge
    // number, and the upper bound keeps the cast to int exact. A number within the bounds but
    // above schemaVersion passes here and is refused by the callers, with a message of their own.
    if (version < 0 || version > 1000000)
        throw Error(Failure::Refused,
                    "the database's schema_version holds " + std::to_string(version) +
                        ", which no version of this program wrote");
    return static_cast<int>(version);
}

} // namespace

int versionOf(Connection &connection)
{
    // Created before it is read, because in PostgreSQL a failed statement spoils the rest of its
    // transaction: migrate calls this inside one and could not go on after querying a missing
    // table. It needs the right to create tables, which is why checkReadable goes to storedVersion
    // instead.
    connection.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    return storedVersion(connection);
}

void checkReadable(Connection &connection)
{
    int version = 0;
    try {
        version = storedVersion(connection);
    } catch (const Error &e) {
        // Any other kind of failure goes on unchanged, so that a caller can still tell a server
        // out of reach from a database without results tables.
        if (e.failure() != Failure::Refused)
            throw;
        // The text of the first error is kept at the end of the new one, as the cause may be a
        // missing table or a version number out of range.
        throw Error(Failure::Refused, "no results tables can be read there: " + std::string(e.what()));
    }
    // Both directions are refused, since a reader cannot apply steps. A database at version 1 gets
    // the hint about bringing it up to date; one at version 3 does not, because this program has
    // no step that would help.
    if (version != schemaVersion)
        throw Error(Failure::Refused,
                    "the database holds version " + std::to_string(version) +
                        " of the results tables; this program reads version " + std::to_string(schemaVersion) +
                        (version < schemaVersion
                             ? " (the database's owner brings it up to date with p_tarvo --prepare-database)"
                             : ""));
}

void migrate(Connection &connection, int upTo)
{
    // Up to date already: read, not created, so that a bench's role needs no
    // right to create tables (and takes no write lock to learn it).
    try {
        // Only an exact match ends here. A newer database falls through to the loop, which refuses
        // it, and so does one between upTo and schemaVersion, which the loop leaves as it is.
        if (storedVersion(connection) == upTo)
            return;
    } catch (const Error &e) {
        if (e.failure() != Failure::Refused)
            throw;
        // No tables yet, or a version to refuse: the steps below say which.
    }
    // One step a pass. From an empty database with upTo at 2, the first pass finds 0, runs
    // steps[0] and records 1; the second runs steps[1] and records 2; the third finds 2 and stops.
    // If a step fails, those before it stay committed, and the next call goes on from there.
    for (;;) {
        // A return inside the lambda leaves only the lambda, so this flag carries the decision out
        // to the loop once the transaction has ended.
        bool done = false;
        transaction(connection, [&] {
            // Benches sharing a server that start at once take turns; an
            // SQLite transaction holds the file's write lock already.
            if (connection.engine() == Engine::Postgres)
                connection.query("SELECT pg_advisory_xact_lock(7346187)");
            // Read again under the lock in every pass. The lock goes with its transaction, so
            // another program may have applied a step since the last one, and the earlier reading
            // cannot be relied on.
            const int version = versionOf(connection);
            // Compared with schemaVersion rather than upTo: asking for an older version does not
            // make a database this program knows count as too new. Throwing inside the transaction
            // also keeps the steps below from touching a newer database.
            if (version > schemaVersion)
                throw Error(Failure::Refused,
                            "the database holds version " + std::to_string(version) +
                                " of the results tables; this program knows up to version " +
                                std::to_string(schemaVersion));
            if (version >= upTo) {
                done = true;
                return;
            }
            // version is at least 0 and below upTo here, so the index stays within steps as long
            // as upTo is no greater than schemaVersion. A new step therefore needs a new entry in
            // steps and a higher schemaVersion together.
            runScript(connection, steps[static_cast<std::size_t>(version)]);
            // In the same transaction as the step's tables, so that the number and the tables
            // change together. Were it committed apart, a crash in between would leave the step to
            // be run again over tables that already exist, and CREATE TABLE would fail.
            connection.exec("INSERT INTO schema_version (version) VALUES ($1)", {std::int64_t{version + 1}});
        });
        if (done)
            return;
    }
}

} // namespace db
