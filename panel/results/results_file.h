// The machine-readable results of a program run: one CSV file of verification
// results and one of calibration events, beside the protocol file, each row
// written and flushed as the result comes in. Columns: docs/results-files.md.
#pragma once

#include <cstdio>
#include <string>

#include "panel/results/journal.h"

namespace results {

class ResultsFiles final : public JournalListener {
public:
    // stamp: the run's start, part of the names. The files go beside the
    // protocol file the job names when their first row comes.
    explicit ResultsFiles(std::string stamp);
    ~ResultsFiles() override;
    ResultsFiles(const ResultsFiles &) = delete;
    ResultsFiles &operator=(const ResultsFiles &) = delete;

    void rowAdded(const Job &job, const Series &series, const Row &row) override;
    void calibrationAdded(const Job &job, const CalibrationEvent &event) override;
    void flashAdded(const Job &job, const FlashEvent &event) override;

    // Paths, empty until the first row of that file was written.
    const std::string &resultsPath() const { return results_.path; }
    const std::string &calibrationPath() const { return calibration_.path; }
    // The last failure to create or write a file, empty when none.
    const std::string &problem() const { return problem_; }

private:
    struct File {
        std::FILE *handle = nullptr;
        std::string path;
    };
    bool ready(const Job &job, File &file, const char *kind, const char *const *header);
    void writeRow(File &file, const std::string *fields, std::size_t count);

    std::string stamp_;
    File results_;
    File calibration_;
    std::string problem_;
};

// Shortest text that reads back as the same double.
std::string numberText(double value);

} // namespace results
