// The program's command line and the environment variables it stands for.
// Each option has its variable; a value on the command line wins.
#pragma once

#include <functional>
#include <optional>
#include <string>

struct StartOptions {
    bool help = false;
    bool version = false;
    std::string bench;         // --bench, TARVO_BENCH: a bench file, "none"; empty: the default bench
    std::string stateDir;      // --state-dir, TARVO_STATE_DIR
    std::string script;        // --script, TARVO_SCRIPT: run headless under this operator script
    bool virtualClock = false; // --virtual-clock, TARVO_CLOCK=virtual
    std::string visa = "sim";  // --visa, TARVO_VISA: "sim", "system", or a VISA library
    std::string driverPath;    // --driver-path, TARVO_DRIVER_PATH
    bool driverPathGiven = false;
    // --database, TARVO_DATABASE: where results are stored ("none", "sqlite:FILE",
    // a PostgreSQL connection string or URI); not given: the lab settings' choice.
    std::optional<std::string> database;
    bool benchOrStateOnCommandLine = false; // --bench or --state-dir given as an option
    // The results database's history instead of the panel: the table on the
    // terminal (--history [SERIAL]) and or the CSV file (--export-history FILE).
    bool history = false;
    std::string historyModule;    // SERIAL: one module; empty: every module
    std::string exportHistory;    // FILE
    std::string serial;           // --serial: the module's serial number, for a run that cannot ask
    bool force = false;           // --force: the export may replace an existing file
    bool prepareDatabase = false; // --prepare-database: make or bring up to date the tables, and end
    bool historyOnly() const { return history || !exportHistory.empty(); }
};

// error is one line for the terminal when the command line cannot be used: an
// unknown option, a missing value, a file or folder that does not exist, a
// database address that cannot be used (one with a password among them).
struct CommandLine {
    StartOptions options;
    std::string error;
};

using EnvironmentLookup = std::function<std::optional<std::string>(const char *name)>;

CommandLine parseCommandLine(int argc, const char *const *argv, const EnvironmentLookup &environment);

// The text of --help.
std::string usageText();

// Chooses the VISA (and with it the bench) and the driver folders. False when
// the system VISA could not be had; message says why and the program goes on
// with no instrument. With a VISA library (system or PATH) the bench and the
// state folder go to it through TARVO_BENCH and TARVO_STATE_DIR, which the
// simulated bench's VISA library reads, and the maker's driver folders come
// before the program's own; notes for the terminal go to stderr.
bool applyStartOptions(const StartOptions &options, std::string &message);
