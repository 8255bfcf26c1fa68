// Entry of the panel program. With a display it opens the window; without one,
// or when an operator script is given, the scripted operator runs the program
// headless and the terminal shows what the operator would see. Simulated time
// (--virtual-clock) lets every mandated wait and every reading's integration
// time pass at once. The options: command_line.h.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "panel/database/schema.h"
#include "panel/feed/feed.h"
#include "panel/history/history_command.h"
#include "panel/history/history_read.h"
#include "panel/p_tarvo/command_line.h"
#include "panel/lab/report_number.h"
#include "panel/report/report.h"
#include "panel/results/report_writer.h"
#include "panel/results/results_file.h"
#include "panel/shell/item_identity.h"
#include "panel/shell/operator_watches.h"
#include "panel/shell/shell.h"
#include "panel/verification/verification.h"
#include "platform/core/clock.h"
#include "platform/core/environment.h"
#include "platform/core/termination.h"
#include "platform/ui/qt/application.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"

namespace {

namespace fs = std::filesystem;

fs::path programFolder() { return fs::path(uirPath()).parent_path(); }

// 0 for a finished run, 1 for a failed one; after an orderly end on a
// signal, 128 + the signal, as the shell reports a process it ended.
int exitStatus(int winMainResult)
{
    if (const int signal = tv::terminationSignal())
        return 128 + signal;
    return winMainResult == 0 ? 0 : 1;
}

// The results database's writer ends with the run; what it could not store
// is named. In the window, which a desktop starts with no terminal, a pop-up
// names it before the program ends; the terminal names it too.
void closeResultsDatabase(bool always, bool window = false)
{
    const feed::DatabaseEnd end = feed::closeDatabase();
    const bool lost = end.unstored.any() || end.vanished;
    if (always || lost)
        std::cout << feed::databaseSummary(end) << std::endl;
    if (window && lost)
        ui::MessagePopup(
            "База результатов",
            end.vanished
                ? "Файл базы результатов «" + end.where + "» удалён во время работы: записанное в него потеряно."
                : "В базе результатов «" + end.where + "» не сохранено: " + db::unstoredText(end.unstored) + ".");
}

// A signal that comes once the run is over, while its files are finished,
// is acknowledged and gives the status all the same.
int afterTheFiles(int status, int signalsAtRunEnd)
{
    if (tv::terminationSignalCount() == signalsAtRunEnd)
        return status;
    std::cerr << "p_tarvo: signal " << tv::terminationSignal()
              << " came while the run's files were finished; the program ended after them" << std::endl;
    return 128 + tv::terminationSignal();
}

int runWindow(int &argc, char **argv)
{
    ui::qt::Application app(argc, argv, ui::qt::Application::Mode::Window);
    app.install();
    askForSerial(true);
    const int status = exitStatus(WinMain(nullptr, nullptr, nullptr, 1));
    const int signals = tv::terminationSignalCount();
    closeResultsDatabase(false, !tv::terminationSignal());
    return afterTheFiles(status, signals);
}

// The unattended run leaves its report beside the protocol; a run without
// a single result has none.
void writeReportBesideProtocol()
{
    if (!results::journal().job().hasResults()) {
        std::cout << "Report: none, the run has no results" << std::endl;
        return;
    }
    const std::string path = feed::reportBesideProtocol();
    std::string problem;
    if (writeReportTo(path, &problem))
        std::cout << "Report: " << path << std::endl;
    else
        std::cerr << "The report was not written: " << problem << std::endl;
}

// The report with the module's drift since its previous job in the results
// database the job is stored in (the job itself left out); a job with no
// module known has no such section.
bool writeReportWithHistory(const results::Job &job, const std::string &path, std::string *problem, std::string *number)
{
    if (job.module.name().empty())
        return report::writePdf(job, path, problem, number);
    history::SinceLast since;
    // Another module in the same slot is another item: only the serial
    // tells two jobs on one module apart from jobs on two.
    if (job.module.serial.empty()) {
        since.module = job.module.name();
        since.withoutSerial = true;
        return report::writePdf(job, since, path, problem, number);
    }
    try {
        since = history::sinceLastCalibration(*feed::openDatabaseToRead(), job, feed::jobId());
    } catch (const db::Error &e) {
        since.module = job.module.name();
        since.unavailable = e.what();
    }
    return report::writePdf(job, since, path, problem, number);
}

// A file that exists, with the lines it lost; one that could not be made,
// with why.
void tellFile(const char *kind, const results::FileState &file)
{
    if (file.exists) {
        std::cout << kind << ": " << file.path;
        if (file.rowsLost > 0)
            std::cout << " (не полностью: " << results::rowsNotWrittenText(file.rowsLost) << ")";
        std::cout << std::endl;
    } else if (!file.path.empty() && !file.problem.empty()) {
        std::cout << "Not written: " << file.path << ": " << file.problem << std::endl;
    }
}

void reportWhereThingsAre(const ui::ScriptedOperator &op)
{
    std::error_code ec;
    for (const results::FileState &file : protocolFiles())
        tellFile("Protocol file", file);
    for (const results::FileState &file : feed::resultsFiles())
        tellFile("Results file", file);
    writeReportBesideProtocol();
    closeResultsDatabase(true);
    const std::string marker = "picture: ";
    for (const std::string &line : op.transcript()) {
        if (line.rfind(marker, 0) != 0)
            continue;
        const std::size_t arrow = line.find(" -> ");
        if (arrow != std::string::npos)
            std::cout << "Picture: " << fs::absolute(line.substr(arrow + 4), ec).string() << std::endl;
    }
}

int runHeadless(int &argc, char **argv, const StartOptions &options)
{
    const std::string script =
        !options.script.empty() ? options.script : (programFolder() / "unattended.script").string();
    ui::qt::Application app(argc, argv, ui::qt::Application::Mode::Offscreen);
    ui::setPictureRenderer(&app.renderer());
    tv::VirtualClock virtualClock;
    std::unique_ptr<tv::ScopedClock> simulated;
    if (options.virtualClock)
        simulated = std::make_unique<tv::ScopedClock>(virtualClock);
    int result = 1;
    int signalsAtRunEnd = -1;
    try {
        ui::ScriptedOperator op(ui::ScriptedOperator::readScriptFile(script), script, true);
        watchProgramTexts(op);
        ui::setFrontend(&op);
        std::cout << "Operator script: " << script << std::endl;
        result = exitStatus(WinMain(nullptr, nullptr, nullptr, 0));
        signalsAtRunEnd = tv::terminationSignalCount();
        ui::setFrontend(nullptr);
        reportWhereThingsAre(op);
        if (simulated)
            std::cout << "Simulated time: " << static_cast<long>(virtualClock.now() / 60.0) << " min "
                      << static_cast<long>(virtualClock.now()) % 60 << " s" << std::endl;
    } catch (const ui::ScriptStopped &e) {
        ui::setFrontend(nullptr);
        std::cerr << "The run stopped: " << e.what() << std::endl;
        result = 1;
    } catch (const std::exception &e) {
        ui::setFrontend(nullptr);
        std::cerr << "The run failed: " << e.what() << std::endl;
        result = 1;
    }
    ui::setPictureRenderer(nullptr);
    // A stopped run names no files, but its writer ends here all the same.
    feed::closeDatabase();
    return signalsAtRunEnd < 0 ? result : afterTheFiles(result, signalsAtRunEnd);
}

} // namespace

int main(int argc, char **argv)
{
    // A transcript that goes to a file or a pipe goes line by line: a run
    // killed by SIGKILL keeps all it said.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    const CommandLine line = parseCommandLine(argc, argv, tv::environment);
    if (!line.error.empty()) {
        std::cerr << "p_tarvo: " << line.error << std::endl;
        return 2;
    }
    const StartOptions &options = line.options;
    if (options.help) {
        std::cout << usageText();
        return 0;
    }
    if (options.version) {
        std::cout << "p_tarvo " << programVersion() << std::endl;
        return 0;
    }
    // The report number counter lives beside the simulated modules' state.
    if (!options.stateDir.empty())
        lab::overrideStateFolder(options.stateDir);
    if (options.database)
        feed::chooseDatabase(*options.database);
    if (options.prepareDatabase) {
        try {
            std::cout << "Results database: " << feed::prepareDatabase() << ", tables of version " << db::schemaVersion
                      << std::endl;
            return 0;
        } catch (const db::Error &e) {
            std::cerr << "p_tarvo: results database " << e.what() << std::endl;
            return 1;
        }
    }
    // The history needs neither a display nor a bench.
    if (options.historyOnly())
        return history::runHistory({options.history, options.historyModule, options.exportHistory, options.force},
                                   std::cout, std::cerr, feed::openDatabaseToRead);
    serialGiven(options.serial);
    std::string visaProblem;
    if (!applyStartOptions(options, visaProblem))
        std::cerr << "p_tarvo: " << visaProblem << "; no instrument can be reached" << std::endl;
    // SIGINT and SIGTERM end the run in order: outputs off, files closed.
    tv::watchTerminationSignals();
    registerAllCallbacks();
    results::installReportWriter(writeReportWithHistory);
    // Qt is given the program's name only: the options are ours.
    char *qtArgv[] = {argv[0], nullptr};
    int qtArgc = 1;
    const bool display = tv::environmentSet("DISPLAY") || tv::environmentSet("WAYLAND_DISPLAY");
    if (display && options.script.empty() && ui::qt::Application::displayAvailable())
        return runWindow(qtArgc, qtArgv);
    return runHeadless(qtArgc, qtArgv, options);
}
