// The job of one program run in the results journal: who is measured with
// what, and the results files written as results come in.
#pragma once

#include <string>

struct InstrRecord;

namespace feed {

// A fresh job at program start: clock, date, points file, limits, protocol
// file, and the results files.
void beginJob();
void moduleOpened(const InstrRecord &record);
// At program end: an automatic series still open ends as failed.
void endJob();

// Where the results files of the last job are (empty until written).
std::string resultsFile();
std::string calibrationFile();
// tarvo-report-<start of the run>.pdf in the protocol file's folder.
std::string reportBesideProtocol();

} // namespace feed
