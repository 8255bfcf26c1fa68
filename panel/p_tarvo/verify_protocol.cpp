// Verification protocol: the file the results are appended to and the
// on-screen log that shows the same lines.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "panel/p_tarvo/shell_state.h"
#include "panel/p_tarvo/verification.h"
#include "panel/p_tarvo/verify_internal.h"
#include "panel/resources/p_tarvo.h"
#include "platform/core/cp1251.h"
#include "platform/ui/ui.h"

int logFile = 0;
char logName[264] = "tarvo.log";

namespace {

constexpr std::size_t lineCapacity = 1024;

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A line too long for the buffer loses its tail, never half a character,
// and keeps its line end.
void cutOverlongLine(char *line, bool endsWithLineFeed)
{
    std::size_t end = lineCapacity - 1 - (endsWithLineFeed ? 1 : 0);
    while (end > 0 && isContinuationByte(line[end]))
        --end;
    if (endsWithLineFeed)
        line[end++] = '\n';
    line[end] = '\0';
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

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(const std::string &a, const char *b)
{
    std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

} // namespace

void WriteLOG(int file, const char *format, ...)
{
    if (format == nullptr)
        return;
    char line[lineCapacity];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0)
        return;
    if (static_cast<std::size_t>(length) >= sizeof line) {
        std::size_t formatLength = std::strlen(format);
        cutOverlongLine(line, formatLength > 0 && format[formatLength - 1] == '\n');
    }

    if (file > 0)
        // A failed write changes nothing else; the line is still on screen.
        tv::writeTextFile(file, line);

    std::size_t used = std::strlen(line);
    if (used > 0 && line[used - 1] == '\n')
        line[used - 1] = '\0';
    ui::InsertTextBoxLine(hCHLP, CHLP_LOG, -1, line);
    scrollLogToEnd();
}

int SetupChlp(int *file, const char *name)
{
    *file = tv::openTextFileAppend(name != nullptr ? name : "");
    if (*file == -1)
        ui::MessagePopup("Ошибка открытия файла протокола.",
                         "Сообщения будут выводиться только на экран");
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

    if (!sameIgnoringCase(path, logName)) {
        if (logFile > 0)
            tv::closeTextFile(logFile);
        std::memcpy(logName, path.c_str(), path.size() + 1);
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
