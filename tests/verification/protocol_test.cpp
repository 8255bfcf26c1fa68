// The verification protocol: its lines byte for byte in the file, the
// on-screen log, and the choice of another file.
#include <filesystem>
#include <cstring>
#include <fstream>
#include <regex>

#include "panel/resources/p_tarvo.h"
#include "panel/shell_state/shell_state.h"
#include "panel/verification/verification.h"
#include "platform/ui/model.h"
#include "platform/ui/ui.h"
#include "tests/verification/sheet_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string title = "Протокол проверки погрешности модуля ТАРВО";
const std::regex dateTime(R"(\d\d-\d\d-\d{4}, \d\d:\d\d:\d\d)");

int countOf(const std::string &text, const std::string &part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(SheetTest, OpeningWritesTheBlockStartToFileAndScreen)
{
    SetupChlp(&logFile, logName);
    ASSERT_GT(logFile, 0);
    std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[0], dateTime)) << lines[0];
    EXPECT_EQ(lines[1], title);
    EXPECT_EQ(fileBytes("tarvo.log"), inFileForm(lines[0] + "\n" + title + "\n"));
}

TEST_F(SheetTest, ResultLinesAndHeadingsAreExact)
{
    SetupChlp(&logFile, logName);
    enterManual(0, 10.0, 10.0123, 1000, 3);
    ui::SetCtrlVal(hPP, PP_MODE, 1);
    setModeP(hPP, PP_MODE, ui::EVENT_COMMIT, nullptr, 0, 0);
    enterManual(1, 1.0, 1.003, 0, 12);
    std::string current = "3        10.0000мА     10.0123мА      0.0123мА норма";
    std::string voltage = "12          1.0000В       1.0030В       0.0030В не норма";
    std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "канал         Iз            Iх            A(I)x");
    EXPECT_EQ(lines[3], current);
    EXPECT_EQ(lines[4], "канал          Uз            Uх           A(U)x");
    EXPECT_EQ(lines[5], voltage);

    std::string file = fileBytes("tarvo.log");
    std::string currentInFile = inFileForm(current + "\n");
    EXPECT_EQ(currentInFile.size(), 52u + 2u); // single-byte characters, then CR LF
    EXPECT_NE(file.find(currentInFile), std::string::npos);
    EXPECT_TRUE(file.ends_with(inFileForm(lines[4] + "\n" + voltage + "\n")));
}

TEST_F(SheetTest, OneHeadingPerModeUntilTheModeChanges)
{
    SetupChlp(&logFile, logName);
    for (int i = 0; i < 3; ++i)
        enterManual(1, 1.0, 1.0);
    setModeP(hPP, PP_MODE, ui::EVENT_COMMIT, nullptr, 0, 0);
    enterManual(1, 1.0, 1.0);
    EXPECT_EQ(countOf(fileBytes("tarvo.log"), inFileForm("A(U)x\n")), 2);
}

TEST_F(SheetTest, ALaterRunAppendsANewBlock)
{
    std::ofstream("tarvo.log", std::ios::binary) << "earlier\r\n";
    SetupChlp(&logFile, logName);
    enterManual(1, 1.0, 1.0);
    closeProtocol();
    SetupChlp(&logFile, logName);
    std::string file = fileBytes("tarvo.log");
    EXPECT_TRUE(file.starts_with("earlier\r\n"));
    EXPECT_EQ(countOf(file, inFileForm(title)), 2);
    EXPECT_TRUE(file.ends_with(inFileForm(title + "\n")));
}

// Names are compared as the file system compares them: on Linux another
// letter case is another file, and a full path or a link to the open file
// is the same file.
TEST_F(SheetTest, AnotherLetterCaseIsAnotherFile)
{
    SetupChlp(&logFile, logName);
    enterManual(1, 1.0, 1.0);
    op_.fileAnswers = {"TARVO.LOG"};
    selFName(hPP, PP_FILE_NAME_S, ui::EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_STREQ(logName, "TARVO.LOG");
    EXPECT_EQ(logLines().size(), 2u); // the screen starts afresh
    enterManual(1, 1.0, 1.0, 0, 2);
    EXPECT_EQ(countOf(fileBytes("TARVO.LOG"), "\r\n2 "), 1);
    EXPECT_EQ(countOf(fileBytes("tarvo.log"), "\r\n2 "), 0);
    std::string shown;
    ui::GetCtrlVal(hPP, PP_FILE_NAME, &shown);
    EXPECT_EQ(shown, "TARVO.LOG");
    ASSERT_FALSE(op_.seen.empty());
    EXPECT_EQ(op_.lastFileOptions.title, "Файл протокола");
    EXPECT_EQ(op_.lastFileOptions.defaultFileSpec, "*.log");
    EXPECT_EQ(op_.lastFileOptions.fileTypeList, "*.log");
}

TEST_F(SheetTest, TheOpenFileUnderAnotherNameIsNotReopened)
{
    fs::create_symlink("tarvo.log", dir_ / "link.log");
    for (const std::string &name :
         {(dir_ / "tarvo.log").string(), std::string("./tarvo.log"), std::string("link.log")}) {
        closeProtocol();
        std::strcpy(logName, "tarvo.log");
        header_pov = 1;
        SetupChlp(&logFile, logName);
        int handle = logFile;
        enterManual(1, 1.0, 1.0);
        op_.fileAnswers = {name};
        selFName(hPP, PP_FILE_NAME_S, ui::EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_EQ(logFile, handle) << name;
        EXPECT_STREQ(logName, "tarvo.log") << name;
        EXPECT_EQ(logLines().size(), 4u) << name;
        std::string shown;
        ui::GetCtrlVal(hPP, PP_FILE_NAME, &shown);
        EXPECT_EQ(shown, name);
    }
    EXPECT_EQ(countOf(fileBytes("tarvo.log"), inFileForm(title)), 3);
}

TEST_F(SheetTest, CancelledChoiceChangesNothing)
{
    SetupChlp(&logFile, logName);
    int handle = logFile;
    op_.fileAnswers = {""};
    selFName(hPP, PP_FILE_NAME_S, ui::EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(logFile, handle);
    std::string shown;
    ui::GetCtrlVal(hPP, PP_FILE_NAME, &shown);
    EXPECT_EQ(shown, "tarvo.log");
}

TEST_F(SheetTest, AnOverlongPathIsRefused)
{
    SetupChlp(&logFile, logName);
    int handle = logFile;
    op_.fileAnswers = {std::string(300, 'a') + ".log"};
    selFName(hPP, PP_FILE_NAME_S, ui::EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(logFile, handle);
    EXPECT_STREQ(logName, "tarvo.log");
    EXPECT_FALSE(status().empty());
}

TEST_F(SheetTest, AnUnopenableFileLeavesTheScreenLog)
{
    std::strcpy(logName, "no-such-folder/tarvo.log");
    SetupChlp(&logFile, logName);
    EXPECT_EQ(logFile, -1);
    ASSERT_EQ(op_.seen.size(), 1u);
    EXPECT_EQ(op_.seen[0].kind, "message");
    EXPECT_EQ(op_.seen[0].title, "Ошибка открытия файла протокола.");
    EXPECT_EQ(op_.seen[0].text, "Сообщения будут выводиться только на экран");
    enterManual(1, 1.0, 1.0);
    EXPECT_EQ(logLines().size(), 4u);

    op_.fileAnswers = {"other.log"};
    selFName(hPP, PP_FILE_NAME_S, ui::EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_GT(logFile, 0);
    enterManual(1, 1.0, 1.0);
    std::string file = fileBytes("other.log");
    EXPECT_EQ(countOf(file, inFileForm(title)), 1);
    EXPECT_TRUE(file.ends_with(inFileForm("1          1.0000В       1.0000В       0.0000В норма\n")));
}

TEST_F(SheetTest, AnOverlongLineIsCutBetweenCharacters)
{
    SetupChlp(&logFile, logName);
    std::string cyrillic;
    for (int i = 0; i < 700; ++i)
        cyrillic += "Ж"; // two bytes each
    for (const char *prefix : {"", "x"}) {
        WriteLOG(logFile, "%s%s\n", prefix, cyrillic.c_str());
        std::string line = logLines().back();
        EXPECT_LE(line.size(), 1022u);
        EXPECT_GE(line.size(), 1020u);
        EXPECT_EQ(line.back() & 0xC0, 0x80) << "ends on a whole two-byte character";
        EXPECT_TRUE(fileBytes("tarvo.log").ends_with("\r\n"));
    }
    // Without a line end in the format none is added, and the cut still
    // falls between characters.
    for (const char *prefix : {"", "x"}) {
        WriteLOG(logFile, "%s%s", prefix, cyrillic.c_str());
        const std::string line = logLines().back();
        EXPECT_GE(line.size(), 1022u);
        EXPECT_EQ(line.back() & 0xC0, 0x80) << "ends on a whole two-byte character";
        EXPECT_FALSE(fileBytes("tarvo.log").ends_with("\r\n"));
    }
}

TEST_F(SheetTest, ScreenLogFollowsItsLastLines)
{
    for (int i = 0; i < 60; ++i)
        WriteLOG(-1, "строка %d\n", i);
    int total = 0, visible = 0, first = -1;
    ui::GetNumTextBoxLines(hCHLP, CHLP_LOG, &total);
    ui::GetCtrlAttribute(hCHLP, CHLP_LOG, ui::ATTR_VISIBLE_LINES, &visible);
    ui::GetCtrlAttribute(hCHLP, CHLP_LOG, ui::ATTR_FIRST_VISIBLE_LINE, &first);
    EXPECT_EQ(total, 60);
    EXPECT_EQ(first, total > visible ? total - visible : 0);
    EXPECT_EQ(logLines().back(), "строка 59");
}

TEST_F(SheetTest, ProtocolButtonShowsAndClosesTheLog)
{
    writeLog(hPP, PP_WRITE_LOG, ui::EVENT_COMMIT, nullptr, 0, 0);
    const auto &stack = ui::Model::instance().popupStack();
    ASSERT_FALSE(stack.empty());
    EXPECT_EQ(stack.back(), hCHLP);
    cancelP(hCHLP, CHLP_COMMANDBUTTON_2, ui::EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_TRUE(ui::Model::instance().popupStack().empty());
}

} // namespace
