// The laboratory's settings: who issues the report, for whom by default, by
// which decision rule, and its reference multimeters with their calibration
// and accuracy. One ini file in the user's configuration folder
// ($XDG_CONFIG_HOME/tarvo/lab.ini, else ~/.config/tarvo/lab.ini); see
// examples/lab.ini.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "panel/uncertainty/accuracy_table.h"
#include "panel/uncertainty/decision.h"

namespace lab {

struct ReferenceMeter {
    std::string section;  // the file's section, for messages
    std::string family;   // driver family it stands for: hpe1412, hp3458a, voltra, voltrix, mvoltrix
    std::string resource; // empty: any meter of the family
    std::string model;
    std::string serial;
    std::string certificate;
    std::string calibrated;    // YYYY-MM-DD
    std::string due;           // YYYY-MM-DD
    bool datesInvalid = false; // due before calibrated, or calibrated in the future: not on record
    // The lab's own figures; none: the published specification built in.
    std::optional<uncertainty::AccuracyTable> table;

    // The table to use: the lab's, else the built-in one of the family; null without either.
    const uncertainty::AccuracyTable *accuracy() const;
};

enum class CalibrationState { Valid, Overdue, Unknown };

struct Settings {
    bool present = false; // a settings file was read
    std::string path;
    std::string readOn; // YYYY-MM-DD, the day the file was read
    std::string laboratory, address, accreditation, customer, approvedBy;
    uncertainty::Rule rule = uncertainty::Rule::Simple;
    std::vector<ReferenceMeter> meters;
    // [specification] name and revision: the document the points and limits
    // come from, as conformity is stated against it; empty where not given.
    std::string specificationName, specificationRevision;
    // [database] url: where results are stored, as panel/database/location.h
    // reads it; empty: the default.
    std::string database;
    // What the program could not use or takes otherwise than written, each
    // "line N: [section] item: why"; the rest of the file still counts.
    std::vector<std::string> problems;

    // The lab's entry for the meter of this family at this resource: one
    // naming the resource first, else one for the whole family.
    const ReferenceMeter *meterFor(const std::string &family, const std::string &resource) const;
};

// Today's date where the bench is, YYYY-MM-DD.
std::string localDate();

// Where the settings file is looked for.
std::string settingsPath();
// A missing file gives the settings of no laboratory (present false); a file
// that cannot be read as a whole gives the same with the reason in problems.
// today: YYYY-MM-DD, for telling a calibration date in the future; empty:
// the local date now.
Settings readSettings(const std::string &path, const std::string &today = {});

// today: YYYY-MM-DD. Unknown without a meter entry or without a due date
// that reads as a date.
CalibrationState calibrationState(const ReferenceMeter *meter, const std::string &today);

// Days from one YYYY-MM-DD date to another; none unless both are dates.
std::optional<long> daysBetween(const std::string &from, const std::string &to);

} // namespace lab
