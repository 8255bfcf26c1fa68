// The history of modules read from the results database: series and
// calibration points for the list of jobs (never their rows, so a list of a
// thousand jobs is quick), rows only of the series a drift compares.
#pragma once

#include <string>
#include <vector>

#include "panel/database/connection.h"
#include "panel/history/history.h"

namespace history {

// The jobs of module (its serial number, else its VISA resource), or of
// every module when module is empty; oldest first. A job with a cell that
// is not what its table holds is left out, and named in unreadable when
// given: the database, the table, the job and why. Throws db::Error when
// the database cannot be read at all.
std::vector<JobEntry> jobsOf(db::Connection &connection, const std::string &module,
                             std::vector<std::string> *unreadable = nullptr);
// Every module the database knows, in name order.
std::vector<std::string> modulesIn(db::Connection &connection);
// Every drift step of a quantity on a module, oldest first.
std::vector<DriftStep> driftOf(db::Connection &connection, const std::string &module, Quantity quantity);

// What the report of job says since the previous calibration of the job's
// module: this job's as found from the journal, the earlier jobs from the
// database, those started no later than it. currentJobId: the job's own id
// in the database, so it is not taken for an earlier one; "" when the job
// is not stored there.
SinceLast sinceLastCalibration(db::Connection &connection, const results::Job &job, const std::string &currentJobId);

} // namespace history
