// How the results of a job are put into the database, one statement group
// per event of the results journal. Each call only adds rows and is
// idempotent (a row already there is left as it is), so an event written
// again after a lost connection leaves one copy, and a bench's role needs no
// right to change or delete. The caller chooses the transaction.
#pragma once

#include <string>

#include "panel/database/connection.h"
#include "panel/results/journal.h"

namespace db {

// What the journal does not hold about a job: where and how it ran.
struct JobContext {
    std::string jobId;        // a UUID, made once per job
    std::string bench;        // the host the program runs on
    std::string software;     // "p_tarvo 1.6.0"
    std::string endedOn;      // empty while the job runs
    std::string reportNumber; // empty until a report is written
    int revision = 0;         // 0: the job's first record; each later one completes it
};

// A new UUID (version 4) for a job.
std::string newJobId();
// The host name, for JobContext::bench.
std::string benchName();

// The job's header as it stands (identity, limits, files, certificate): the
// job's row the first time, a revision of it after.
void putJob(Connection &connection, const JobContext &context, const results::Job &job);
// A series as it stands (began, or ended with its verdict); its rows apart.
void putSeries(Connection &connection, const std::string &jobId, const results::Series &series);
void putRow(Connection &connection, const std::string &jobId, int seriesNumber, int rowIndex, const results::Row &row);
// Also when a point is put back later: its withdrawal is then added.
void putCalibration(Connection &connection, const std::string &jobId, const results::CalibrationEvent &event);
void putFlash(Connection &connection, const std::string &jobId, const results::FlashEvent &event);

// A whole job at once, in one transaction (imports, test fixtures).
void putWholeJob(Connection &connection, const JobContext &context, const results::Job &job);

} // namespace db
