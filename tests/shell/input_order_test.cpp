// Input that arrives in one burst, as it does while the program is busy: a
// change of sheet takes effect in the order the operator made it, between
// the callbacks of the input before and after it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "panel/resources/p_tarvo.h"
#include "panel/shell/shell.h"
#include "platform/ui/frontend.h"
#include "platform/ui/model.h"
#include "tests/shell/program_run.h"

namespace {

using Burst = std::vector<std::function<int()>>;

// Gives one burst of input per wait; says yes to every question.
class BurstOperator final : public ui::Frontend {
public:
    explicit BurstOperator(std::vector<Burst> bursts) : bursts_(std::move(bursts)) {}
    bool waitForInput(double) override
    {
        if (next_ >= bursts_.size())
            throw std::runtime_error("no more input");
        for (auto &action : bursts_[next_++])
            EXPECT_GE(action(), 0) << ui::lastErrorText();
        return true;
    }
    void pumpInput() override {}
    int messagePopup(const std::string &, const std::string &) override { return 0; }
    int confirmPopup(const std::string &, const std::string &) override { return 1; }
    int yesNoPopup(const std::string &, const std::string &) override { return 1; }
    int fileSelectPopup(const ui::FileSelectOptions &, std::string *) override { return 0; }

private:
    std::vector<Burst> bursts_;
    std::size_t next_ = 0;
};

ui::Model &model() { return ui::Model::instance(); }

int chooseOk()
{
    return model().operatorPress(model().findPanel("SI"), model().findControl(model().findPanel("SI"), "OK"));
}
int exitFromMenu()
{
    int bar = 0;
    const int item = model().findMenuItem("MNU_EXIT", &bar);
    return model().operatorChooseMenu(bar, item);
}

TEST(InputOrder, ChangeOfSheetActsBeforeTheInputThatFollowsIt)
{
    shelltest::prepareBench("");
    BurstOperator op({
        {chooseOk},
        {[] { return model().operatorChooseTab(hMP, hTab, 1); }, [] { return model().operatorPress(hPP, PP_INPUT); }},
        {exitFromMenu},
    });
    ASSERT_EQ(shelltest::runProgramWith(op), 0);
    // The result went into the protocol opened for the sheet, after its heading.
    const std::string protocol = shelltest::readCp1251File(shelltest::workDir() + "/tarvo.log");
    const auto heading = protocol.find("Протокол проверки погрешности модуля ТАРВО");
    ASSERT_NE(heading, std::string::npos) << protocol;
    EXPECT_GE(shelltest::countOf(protocol.substr(heading), "\n"), 2) << protocol;
}

TEST(InputOrder, InputBeforeAChangeOfSheetRunsFirst)
{
    shelltest::prepareBench("");
    BurstOperator op({
        {chooseOk},
        {[] { return model().operatorChooseTab(hMP, hTab, 1); }},
        {[] {
             // The choice alone was input enough: the sheet's actions ran before this wait.
             EXPECT_EQ(chanOn, 1);
             return model().operatorSetValue(hPP, PP_CHAN, 4);
         },
         [] { return model().operatorChooseTab(hMP, hTab, 0); }},
        {exitFromMenu},
    });
    ASSERT_EQ(shelltest::runProgramWith(op), 0);
    // Channel 4 was switched on first, and the return to calibration switched it off.
    EXPECT_EQ(chanOn, 0);
    EXPECT_EQ(chanPending, 1);
}

} // namespace
