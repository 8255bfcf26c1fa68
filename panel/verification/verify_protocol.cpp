// Verification protocol: the file the results are appended to and the
// on-screen log that shows the same lines.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "panel/feed/feed.h"
#include "panel/resources/p_tarvo.h"
#include "panel/shell_state/shell_state.h"
#include "panel/verification/verification.h"
#include "panel/verification/verify_channel.h"
#include "platform/core/cp1251.h"
#include "platform/core/text.h"
#include "platform/ui/ui.h"

namespace {

constexpr std::size_t lineCapacity = 1024;

// A line too long for the protocol loses its tail, never half a character,
// and keeps its line end.
void cutOverlongLine(std::string &line)
{
    if (line.size() < lineCapacity)
        return;
    const bool lineEnd = line.back() == '\n';
    line.resize(tv::utf8PrefixLength(line, lineCapacity - 1 - (lineEnd ? 1 : 0)));
    if (lineEnd)
        line += '\n';
}

void scrollLogToEnd()
{
    int total = 0;
    int visible = 0;
    if (ui::GetNumTextBoxLines(hCHLP, CHLP_LOG, &total) < 0)
        return;
    if (ui::GetCtrlAttribute(hCHLP, CHLP_LOG, ui::ATTR_VISIBLE_LINES, &visible) < 0)
        visible = 0;
    int first = total - visible;
    ui::SetCtrlAttribute(hCHLP, CHLP_LOG, ui::ATTR_FIRST_VISIBLE_LINE, first > 0 ? first : 0);
}

// Two names lead to the same file when the file system says so (letter case,
// a full path, a link); a name that leads nowhere yet matches only itself.
bool sameFile(const std::string &a, const char *b)
{
    std::error_code failed;
    const bool same = std::filesystem::equivalent(a, b, failed);
    return failed ? a == b : same;
}

// The protocol file of this name in the run's list, added when new.
results::FileState &protocolEntry(const char *name)
{
    std::error_code ec;
    const std::string path = std::filesystem::absolute(name, ec).string();
    std::vector<results::FileState> &files = verificationState.protocolFiles;
    for (results::FileState &file : files)
        if (file.path == path)
            return file;
    files.push_back({path, false, 0, {}});
    return files.back();
}

// A line that did not go into the protocol file: counted, and the first of
// each file told.
void protocolLineLost(int error)
{
    if (logFile <= 0)
        return;
    results::FileState &file = protocolEntry(logName);
    ++file.rowsLost;
    if (file.problem.empty()) {
        file.problem = std::strerror(error);
        tellFileTrouble(file.path, file.problem);
    }
}

} // namespace

void tellFileTrouble(const std::string &path, const std::string &reason)
{
    verify::showStatus("Не удалось записать файл " + path + ": " + reason);
    ui::MessagePopup("Ошибка записи файла", "Не удалось записать файл\n" + path + "\n" + reason);
}

const std::vector<results::FileState> &protocolFiles() { return verificationState.protocolFiles; }

void WriteLOG(int file, const char *format, ...)
{
    if (format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::string line = tv::formatText(format, args);
    va_end(args);
    cutOverlongLine(line);

    // A line that cannot be written whole is not written at all; it is
    // still on screen, and the loss is told and counted.
    if (file > 0 && tv::writeTextFile(file, line) < 0 && file == logFile)
        protocolLineLost(errno);

    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    ui::InsertTextBoxLine(hCHLP, CHLP_LOG, -1, line);
    scrollLogToEnd();
}

int SetupChlp(int *file, const char *name)
{
    *file = tv::openTextFileAppend(name != nullptr ? name : "");
    const int error = errno;
    if (name != nullptr && *name != '\0') {
        results::FileState &entry = protocolEntry(name);
        if (*file > 0)
            entry.exists = true;
        else if (!entry.exists && entry.problem.empty())
            entry.problem = std::strerror(error);
    }
    if (*file == -1)
        ui::MessagePopup("Ошибка открытия файла протокола.", "Сообщения будут выводиться только на экран");
    ui::DefaultCtrl(hCHLP, CHLP_LOG);

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[16];
    char time[16];
    std::strftime(date, sizeof date, "%m-%d-%Y", &local);
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    WriteLOG(*file, "%s, %s\n", date, time);
    WriteLOG(*file, "Протокол проверки погрешности модуля ТАРВО\n");
    return 0;
}

int writeLog(int, int, int event, void *, int, int)
{
    if (event == ui::EVENT_COMMIT)
        ui::InstallPopup(hCHLP);
    return 0;
}

int cancelP(int, int, int event, void *, int, int)
{
    if (event == ui::EVENT_COMMIT)
        ui::RemovePopup(0);
    return 0;
}

int selFName(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_COMMIT)
        return 0;
    ui::FileSelectOptions options;
    options.defaultDirectory = "";
    options.defaultFileSpec = "*.log";
    options.fileTypeList = "*.log";
    options.title = "Файл протокола";
    options.restrictDirectory = false;
    options.restrictExtension = false;
    options.allowCancel = true;
    options.allowMakeDirectory = true;
    std::string path;
    int result = ui::FileSelectPopup(options, &path);
    if (result <= 0 || path.empty())
        return 0;
    if (path.size() >= sizeof logName || path.find('\0') != std::string::npos) {
        verify::showStatus("Слишком длинное имя файла протокола; протокол пишется в прежний файл");
        return 0;
    }

    // A protocol that could not be opened is tried again even under its old name.
    if (logFile <= 0 || !sameFile(path, logName)) {
        if (logFile > 0)
            tv::closeTextFile(logFile);
        std::memcpy(logName, path.c_str(), path.size() + 1);
        feed::protocolChosen(logName);
        SetupChlp(&logFile, logName);
    }
    ui::SetCtrlVal(hPP, PP_FILE_NAME, path);
    return 0;
}

int okMsgCB(int, int, int event, void *, int, int)
{
    if (event == ui::EVENT_COMMIT)
        ui::DefaultCtrl(hMP, MP_MSG);
    return 0;
}

void closeProtocol()
{
    if (logFile > 0)
        tv::closeTextFile(logFile);
    logFile = 0;
}
