/*
 * Turns the environment variables and the command line into one StartOptions, and later hands the
 * chosen bench, VISA library and driver folders to the platform. The environment is read first and
 * the arguments are laid over it, which is how an option wins over its variable. Options that take
 * a value go through one table, which gives the field to fill and the check the value must pass;
 * flags and --history are handled by hand in the loop. Parsing stops at the first problem and
 * leaves one line in error, so the options count only while error is empty. applyStartOptions
 * works on the finished options and has to run before an instrument is opened.
 */
#include "panel/p_tarvo/command_line.h"

#include "panel/database/location.h"
#include "platform/core/dynlib.h"
#include "platform/visa/visa_choice.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>

namespace {

namespace fs = std::filesystem;

// What missing() demands of a value on disk. None still leaves room for a test by option name, as
// --state-dir has.
enum class Check { None, File, Folder };

// One option that takes a value. field is null for --database, because its target is an optional
// string and a pointer to a plain string member cannot name it; what is the noun used in the error
// message.
struct ValueOption {
    std::string_view name;
    std::string StartOptions::*field;
    Check check;
    const char *what;
};

// A new option with a plain string value needs only a row here to be parsed; its environment
// variable and its help text are separate, in fromEnvironment and usageText.
const ValueOption kValueOptions[] = {
    {"--bench", &StartOptions::bench, Check::File, "bench file"},
    {"--state-dir", &StartOptions::stateDir, Check::None, "state folder"},
    {"--script", &StartOptions::script, Check::File, "operator script"},
    {"--visa", &StartOptions::visa, Check::File, "VISA library"},
    {"--driver-path", &StartOptions::driverPath, Check::Folder, "driver folder"},
    {"--export-history", &StartOptions::exportHistory, Check::None, "CSV file"},
    {"--serial", &StartOptions::serial, Check::None, "module's serial number"},
    {"--database", nullptr, Check::None, "results database"},
};

// What has to exist for a value to be usable; empty when it does.
std::string missing(const ValueOption &option, const std::string &value)
{
    // With an error code the file system calls do not throw: a path that cannot be examined, for
    // want of rights for example, is reported as missing like one that does not exist.
    std::error_code ec;
    if (option.check == Check::File) {
        // A VISA library given without a slash, such as libvisa.so, is a name and not a path, so
        // it is not looked for in the working folder; ./libvisa.so is, and must exist.
        const bool namesAFile = option.name != "--visa" || value.find('/') != std::string::npos;
        // These words choose a mode, so no file of that name is needed.
        const bool word = (option.name == "--bench" && value == "none") ||
            (option.name == "--visa" && (value == "sim" || value == "system"));
        if (word || !namesAFile || fs::is_regular_file(value, ec))
            return {};
        return std::string("no such ") + option.what + " \"" + value + "\"";
    }
    if (option.check == Check::Folder) {
        // Walks the colon-separated list and names the first folder that does not exist; empty
        // parts, as in /a::/b, are skipped.
        std::string_view rest = value;
        while (!rest.empty()) {
            const std::string folder(rest.substr(0, rest.find(':')));
            if (!folder.empty() && !fs::is_directory(folder, ec))
                return std::string("no such ") + option.what + " \"" + folder + "\"";
            // Drops the folder and its colon. For the last folder there is no colon: with /b left,
            // 3 characters would go but only 2 remain, so the minimum ends the loop with an empty
            // rest.
            rest.remove_prefix(std::min(rest.size(), folder.size() + 1));
        }
        return {};
    }
    // A state folder that does not exist yet is accepted; only something else standing under that
    // name is refused.
    if (option.name == "--state-dir" && fs::exists(value, ec) && !fs::is_directory(value, ec))
        return "state folder \"" + value + "\" is not a folder";
    return {};
}

// Values from here do not pass through missing(), which looks at options only; the database
// address is the exception, checked at the end of parseCommandLine for both sources.
void fromEnvironment(StartOptions &o, const EnvironmentLookup &environment)
{
    // A variable that is set but empty counts as not set, so a default such as "sim" for the VISA
    // stays.
    auto take = [&](const char *name, std::string &into) {
        if (const auto value = environment(name); value && !value->empty())
            into = *value;
    };
    take("TARVO_BENCH", o.bench);
    take("TARVO_STATE_DIR", o.stateDir);
    take("TARVO_SCRIPT", o.script);
    take("TARVO_VISA", o.visa);
    if (const auto database = environment("TARVO_DATABASE"); database && !database->empty())
        o.database = *database;
    // Here an empty variable does count: driverPathGiven becomes true with an empty path, and
    // applyStartOptions passes that on instead of leaving the driver folders alone.
    if (const auto path = environment("TARVO_DRIVER_PATH")) {
        o.driverPath = *path;
        o.driverPathGiven = true;
    }
    // Only the exact word virtual turns simulated time on; an unset variable compares unequal and
    // leaves it off.
    o.virtualClock = environment("TARVO_CLOCK") == "virtual";
}

} // namespace

// On an error the options are filled only as far as the parser got, so the caller must look at
// error before using them.
CommandLine parseCommandLine(int argc, const char *const *argv, const EnvironmentLookup &environment)
{
    CommandLine result;
    StartOptions &o = result.options;
    fromEnvironment(o, environment);
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Parsing goes on after --help, so a wrong option further along still ends in an error
        // instead of the help text.
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            continue;
        }
        if (arg == "--version") {
            o.version = true;
            continue;
        }
        if (arg == "--virtual-clock") {
            o.virtualClock = true;
            continue;
        }
        if (arg == "--force") {
            o.force = true;
            continue;
        }
        if (arg == "--prepare-database") {
            o.prepareDatabase = true;
            continue;
        }
        // Its SERIAL is optional: the next word, unless it is an option.
        if (arg == "--history" || arg.starts_with("--history=")) {
            o.history = true;
            // --history=A1 gives the module A1, and --history= is an error. In the form without an
            // equals sign a missing serial is no error: historyModule is left as it was, and empty
            // means every module.
            if (const std::size_t equals = arg.find('='); equals != std::string_view::npos) {
                o.historyModule = arg.substr(equals + 1);
                if (o.historyModule.empty()) {
                    result.error = "option --history= needs a module's serial number or VISA resource";
                    return result;
                }
            } else if (i + 1 < argc && argv[i + 1][0] != '-') {
                o.historyModule = argv[++i];
            }
            continue;
        }
        // Cut at the first equals sign only, since a value may hold more: --database=host=lab
        // dbname=x gives the 10-character name --database and the value host=lab dbname=x. Without
        // an equals sign the name is the whole argument.
        const std::string_view name = arg.substr(0, arg.find('='));
        const ValueOption *option = nullptr;
        for (const ValueOption &candidate : kValueOptions)
            if (candidate.name == name)
                option = &candidate;
        // A stray word without dashes ends here too, and so does a flag given a value, such as
        // --force=1, because flags are matched whole.
        if (!option) {
            result.error = "unknown option \"" + std::string(arg) + "\" (see p_tarvo --help)";
            return result;
        }
        std::string value;
        if (name.size() < arg.size()) {
            value = arg.substr(name.size() + 1);
        } else if (i + 1 < argc) {
            // Unlike after --history, the next word is taken even when it begins with a dash.
            value = argv[++i];
        } else {
            result.error = "option " + std::string(name) + " needs a value";
            return result;
        }
        // Reached by --bench= or by an empty quoted argument; an option therefore cannot blank out
        // what its variable set.
        if (value.empty()) {
            result.error = "option " + std::string(name) + " needs a value";
            return result;
        }
        if (std::string problem = missing(*option, value); !problem.empty()) {
            result.error = problem;
            return result;
        }
        // A repeated option overwrites the earlier value, so the last one counts.
        if (option->field)
            o.*(option->field) = value;
        else
            o.database = value;
        if (option->name == "--driver-path")
            o.driverPathGiven = true;
        // Set for options only, not for the variables: it decides whether applyStartOptions prints
        // its note on where these two values go.
        if (option->name == "--bench" || option->name == "--state-dir")
            o.benchOrStateOnCommandLine = true;
    }
    // Never quoted: the address may hold a password.
    if (o.database) {
        // Checked after the loop, so that a good --database replaces an unusable TARVO_DATABASE
        // before anything is judged.
        const db::Location location = db::locationOf(*o.database, "results.db");
        if (location.kind == db::Location::Kind::Unusable)
            result.error = "results database (--database or TARVO_DATABASE): " + location.problem;
    }
    return result;
}

// Written by hand and not built from kValueOptions: a change to an option, a default or an exit
// status has to be repeated here.
std::string usageText()
{
    return "Usage: p_tarvo [OPTION]...\n"
           "Calibration and verification panel of the TARVO source module.\n"
           "With a display it opens its window; without one, or with --script, it runs\n"
           "an operator script headless and prints what the operator would see.\n"
           "\n"
           "  --bench FILE        bench file of the simulated bench; \"none\": an empty bench\n"
           "                      (TARVO_BENCH; default: the bench installed with the program)\n"
           "  --state-dir DIR     folder of the simulated modules' EEPROM state (TARVO_STATE_DIR;\n"
           "                      default: the bench file's choice, usually ~/.local/state/tarvo)\n"
           "  --script FILE       run headless under this operator script (TARVO_SCRIPT)\n"
           "  --virtual-clock     simulated time for a headless run (TARVO_CLOCK=virtual)\n"
           "  --visa sim|system|PATH\n"
           "                      who answers VISA calls: the simulated bench (default), the\n"
           "                      system's VISA library, or the VISA library at PATH (TARVO_VISA)\n"
           "  --driver-path DIR   folders (colon-separated) searched for the instrument drivers\n"
           "                      first (TARVO_DRIVER_PATH); then, with --visa system or PATH, the\n"
           "                      VXIplug&play driver folders, then the program's own\n"
           "  --history [SERIAL]  print the jobs of the module SERIAL (its serial number, else its\n"
           "                      VISA resource), or of every module, from the results database\n"
           "  --export-history FILE\n"
           "                      write the same jobs to FILE as CSV (with --history SERIAL: that\n"
           "                      module's); with either, the panel does not start. FILE is a\n"
           "                      new file: an existing one is replaced only with --force, and\n"
           "                      never the results database, a device, a FIFO or a folder\n"
           "  --force             let --export-history replace an existing file\n"
           "  --prepare-database  make the results database's tables, or bring them up to this\n"
           "                      program's version, and end (run by the database's owner, so\n"
           "                      that the benches need only the right to read and add)\n"
           "  --serial SERIAL     the module's serial number, for the job's record, the report\n"
           "                      and the history (the window asks for it at the module's opening)\n"
           "  --database URL      where results are stored: sqlite:FILE, a PostgreSQL connection\n"
           "                      string (host=… dbname=…) or postgresql:// URI, or none\n"
           "                      (TARVO_DATABASE; default: [database] url of the lab settings,\n"
           "                      else results.db in the state folder); a password goes in\n"
           "                      ~/.pgpass or the file PGPASSFILE names, never in the address\n"
           "  --help              this text\n"
           "  --version           the program's version\n"
           "\n"
           "With --visa system or PATH, --bench and --state-dir reach the VISA library as\n"
           "TARVO_BENCH and TARVO_STATE_DIR (the simulated bench's VISA library reads them).\n"
           "A value on the command line wins over its environment variable. The program reads\n"
           "tarvopoints.ini from and appends its protocol to tarvo.log in the working folder.\n"
           "SIGINT, SIGTERM, SIGHUP (a closed terminal) and every other signal that would\n"
           "end a process but SIGKILL end the program in order: the operation under way\n"
           "stops at its next step (a flash write always finishes first), every output is\n"
           "switched off, and the files are closed. A stopped script ends the same way.\n"
           "A write to a closed pipe or terminal fails as that write; the run goes on.\n"
           "\n"
           "Every job is stored in the results database as it happens; at the end the\n"
           "program waits up to 5 s for what the database has not taken yet and names it.\n"
           "\n"
           "Exit status: 0 after a finished run; 1 when the program or its operator script\n"
           "failed (the script stopped, an expectation failed, or the script ended while\n"
           "the program waited), or when the history could not be read or written;\n"
           "128 + the signal number after an orderly end on a signal (130 for SIGINT,\n"
           "143 for SIGTERM); 2 for a command line that cannot be used.\n";
}

bool applyStartOptions(const StartOptions &options, std::string &message)
{
    if (options.driverPathGiven)
        tv::useDriverFolders(options.driverPath);
    // The simulated bench in this process gets its files as arguments, so the environment is left
    // untouched and message stays as it was.
    if (options.visa == "sim") {
        tv::visa::useSimulatedBench(options.bench, options.stateDir);
        return true;
    }
    // A VISA library reads its configuration from the environment, as the
    // simulated bench's library does; it is set before the library is loaded.
    if (!options.bench.empty())
        setenv("TARVO_BENCH", options.bench.c_str(), 1);
    // The last argument, 1, replaces a value already in the environment, which is needed for an
    // option to win there as well.
    if (!options.stateDir.empty())
        setenv("TARVO_STATE_DIR", options.stateDir.c_str(), 1);
    if (options.benchOrStateOnCommandLine)
        std::cerr << "p_tarvo: --bench and --state-dir go to the VISA library as TARVO_BENCH and TARVO_STATE_DIR "
                     "(the simulated bench's VISA library reads them, another VISA does not)"
                  << std::endl;
    tv::preferPlugAndPlayDrivers(true);
    // "system" goes on as an empty path, anything else as the library to load.
    const bool loaded = tv::visa::useSystemVisa(options.visa == "system" ? std::string() : options.visa, message);
    // A message along with success is only a note: it is printed and cleared here, so the caller
    // gets text only with a failure.
    if (loaded && !message.empty()) {
        std::cerr << "p_tarvo: " << message << std::endl;
        message.clear();
    }
    return loaded;
}
