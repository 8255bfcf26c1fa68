// The parts that make the report a certificate a laboratory can sign: who
// issued it for whom, the item, method, reference meter and its
// traceability, conditions, uncertainty, decision rule, and the signatures.
#pragma once

#include <string>

#include "panel/results/journal.h"

namespace report {

// The first page's particulars, under the title with the report's number.
std::string certificateHeader(const results::Job &job, const std::string &number, const std::string &createdOn);
// The statements on uncertainty and the decision rule.
std::string uncertaintyStatement(const results::Job &job);
// Signatures and the end of the report.
std::string certificateClosing(const results::Job &job);

// Errors, limits and U of a quantity in µV or µA, to a resolution of at
// most 1/100 of the limit.
struct ErrorScale {
    double factor = 1.0; // result unit -> shown unit
    int decimals = 0;
    std::string unit;
};
ErrorScale errorScale(results::Quantity quantity, double smallestLimit);
std::string scaled(const ErrorScale &scale, double value);
// Decimals of the shown unit at a reading's own resolution: eight
// significant figures of it, as the finest meters give, and of one unit at
// least (a reading near zero is resolved as its range allows).
int finestDecimals(const ErrorScale &scale, double reading);

// A row's numbers as its table shows them: U with two significant figures,
// the error and the reading to U's last digit (to the scale's where U is not
// known), and the error given digits until it tells its side of the limit.
struct ResultText {
    std::string measured, error, limit, expanded;
};
ResultText resultText(const ErrorScale &scale, const results::Row &row);

// The document the points and limits come from: the lab's name and revision
// for it, else the points file's name.
std::string specificationText(const results::Job &job);

// "соответствует", "не соответствует", "не решено", with "*" when the
// ratio of the limit to U is below 4:1 under simple acceptance.
std::string decisionCell(const results::Job &job, const results::Row &row);

} // namespace report
