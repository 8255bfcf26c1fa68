// Jobs made by hand and stored in a results database, as the program would
// have stored them: series of a module with their rows, calibration points.
#pragma once

#include <string>
#include <vector>

#include "panel/database/connection.h"
#include "panel/database/writes.h"
#include "panel/results/journal.h"

namespace fixture {

// A measured row: error = reading - set value; it passes within the limit.
struct Point {
    int channel;
    double setValue;
    double error;
    double limit;
};

class JobBuilder {
public:
    JobBuilder(std::string jobId, std::string startedOn);
    JobBuilder &by(std::string operatorName, std::string reportNumber, std::string bench = "bench-1");
    // A series of module, its rows in order; automatic, complete unless said.
    JobBuilder &verify(const std::string &module, results::Quantity quantity, const std::vector<Point> &rows,
                       results::SeriesEnd end = results::SeriesEnd::Complete);
    // A calibration point of module, stored or refused, or stored and put back.
    JobBuilder &calibrate(const std::string &module, bool stored = true, bool withdrawn = false);

    results::Job job;
    db::JobContext context;

private:
    int sequence_ = 0;
};

// Into connection, migrated first, each job whole.
void store(db::Connection &connection, const std::vector<JobBuilder> &jobs);

} // namespace fixture
