// The machine-readable results of a program run: one CSV file of verification
// results and one of calibration events, beside the protocol file, each row
// written as the result comes in. Columns: docs/results-files.md.
#pragma once

#include <functional>
#include <string>

#include "panel/results/journal.h"

namespace results {

// One CSV line, every field quoted (RFC 4180 allows it), CR LF at its end.
std::string csvLine(const std::string *fields, std::size_t count);

// One file of the run, as it stands.
struct FileState {
    std::string path;    // where it is, or was to be made
    bool exists = false; // made, with its header
    int rowsLost = 0;    // rows not written (none of them in part)
    std::string problem; // the system's reason for the first failure; empty when none
};

class ResultsFiles final : public JournalListener {
public:
    // Told once per file, at its first failure: the file and the system's reason.
    using Trouble = std::function<void(const std::string &path, const std::string &reason)>;

    // stamp: the run's start, part of the names. The files go beside the
    // protocol file the job names when their first row comes.
    explicit ResultsFiles(std::string stamp, Trouble trouble = {});
    ~ResultsFiles() override;
    ResultsFiles(const ResultsFiles &) = delete;
    ResultsFiles &operator=(const ResultsFiles &) = delete;

    void rowAdded(const Job &job, const Series &series, const Row &row) override;
    void seriesEnded(const Job &job, const Series &series) override;
    void calibrationAdded(const Job &job, const CalibrationEvent &event) override;
    void flashAdded(const Job &job, const FlashEvent &event) override;
    void calibrationsWithdrawn(const Job &job, std::size_t first) override;

    const FileState &results() const { return results_.state; }
    const FileState &calibration() const { return calibration_.state; }
    // Paths of files that exist; empty until the first row of that file was written.
    std::string resultsPath() const { return results_.state.exists ? results_.state.path : std::string(); }
    std::string calibrationPath() const { return calibration_.state.exists ? calibration_.state.path : std::string(); }
    // The first failure of either file, empty when none.
    std::string problem() const;

private:
    struct File {
        int fd = -1;
        FileState state;
    };
    bool ready(const Job &job, File &file, const char *kind, const char *const *header);
    bool writeRow(File &file, const std::string *fields, std::size_t count);
    void failed(File &file, int error);

    std::string stamp_;
    Trouble trouble_;
    File results_;
    File calibration_;
};

// Shortest text that reads back as the same double.
std::string numberText(double value);

// "1 строка не записана", "3 строки не записаны", "12 строк не записано".
std::string rowsNotWrittenText(int rows);

} // namespace results
