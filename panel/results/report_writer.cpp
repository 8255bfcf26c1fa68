/*
 * Keeps one function pointer for the whole program; a later install replaces the earlier.
 */
#include "panel/results/report_writer.h"

namespace results {

namespace {
ReportWriter installedWriter = nullptr;
} // namespace

void installReportWriter(ReportWriter writer) { installedWriter = writer; }

ReportWriter reportWriter() { return installedWriter; }

} // namespace results
