#include "tests/verification/sheet_fixture.h"

#include <unistd.h>

#include "panel/resources/p_tarvo.h"
#include "panel/shell_state/shell_state.h"
#include "panel/verification/verification.h"
#include "platform/ui/model.h"
#include "platform/ui/ui.h"
#include "tests/verification/fake_bench.h"

namespace fs = std::filesystem;

void AnsweringOperator::pumpInput()
{
    if (onPump)
        onPump();
}

int AnsweringOperator::messagePopup(const std::string &title, const std::string &message)
{
    seen.push_back({"message", title, message});
    return 0;
}

int AnsweringOperator::confirmPopup(const std::string &title, const std::string &message)
{
    seen.push_back({"confirm", title, message});
    return 1;
}

int AnsweringOperator::yesNoPopup(const std::string &title, const std::string &message)
{
    seen.push_back({"yesno", title, message});
    if (yesNoAnswers.empty())
        return 1;
    int answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
}

int AnsweringOperator::fileSelectPopup(const ui::FileSelectOptions &options, std::string *path)
{
    seen.push_back({"file", options.title, options.defaultFileSpec});
    lastFileOptions = options;
    std::string answer = fileAnswers.empty() ? "" : fileAnswers.front();
    if (!fileAnswers.empty())
        fileAnswers.pop_front();
    if (answer.empty())
        return ui::VAL_NO_FILE_SELECTED;
    *path = answer;
    return ui::VAL_EXISTING_FILE_SELECTED;
}

void SheetTest::SetUp()
{
    oldDir_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
        ("tarvo-sheet-" + std::to_string(::getpid()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    fake::resetBench();
    fake::installRecordingClock();
    ui::setFrontend(&op_);
    static bool registered = false;
    if (!registered) {
        registerVerificationCallbacks();
        registered = true;
    }
    // The sheet starts as the program starts it.
    resetVerificationState();
    hMP = ui::NewPanel(0, "MP", "ТАРВО", 0, 0, 100, 600);
    ASSERT_EQ(ui::NewCtrl(hMP, ui::CTRL_STRING, "MSG", "", 0, 0, 20, 500), MP_MSG);
    hPP = ui::LoadPanel(0, uirPath(), PP);
    hCHLP = ui::LoadPanel(0, uirPath(), CHLP);
    ASSERT_GT(hMP, 0) << ui::lastErrorText();
    ASSERT_GT(hPP, 0) << ui::lastErrorText();
    ASSERT_GT(hCHLP, 0) << ui::lastErrorText();
    shellState.vi = 0;
    chanOn = 0;
}

void SheetTest::TearDown()
{
    closeProtocol();
    ui::setFrontend(nullptr);
    fake::restoreClock();
    fs::current_path(oldDir_);
    fs::remove_all(dir_);
}

void SheetTest::enterManual(int mode, double setValue, double typed, int resistance, unsigned channel)
{
    ui::SetCtrlVal(hPP, PP_MODE, mode);
    ui::SetCtrlVal(hPP, PP_CHAN, channel);
    ui::SetCtrlVal(hPP, PP_U_Z, setValue);
    ui::SetCtrlVal(hPP, PP_U_I, typed);
    ui::SetCtrlVal(hPP, PP_R, resistance);
    inputP(hPP, PP_INPUT, ui::EVENT_COMMIT, nullptr, 0, 0);
}

int SheetTest::rows(int table) const
{
    int count = -1;
    ui::GetNumTableRows(hPP, table, &count);
    return count;
}

int SheetTest::errorCellColour(int table, int row) const
{
    int colour = -1;
    ui::GetTableCellAttribute(hPP, table, ui::MakePoint(4, row), ui::ATTR_TEXT_COLOR, &colour);
    return colour;
}

std::string SheetTest::status() const
{
    std::string text;
    ui::GetCtrlVal(hMP, MP_MSG, &text);
    return text;
}

std::vector<std::string> SheetTest::logLines() const
{
    const ui::Control *log = ui::Model::instance().control(hCHLP, CHLP_LOG);
    return log ? log->lines : std::vector<std::string>{};
}

std::string SheetTest::fileBytes(const std::string &name) const { return readWholeFile(name); }
