// The status line written by the layer's status report.
#include <gtest/gtest.h>

#include <string>

#include "panel/gauge/gauge.h"
#include "panel/resources/p_tarvo.h"
#include "panel/shell/shell.h"
#include "platform/ui/ui.h"
#include "tests/gauge/fake_driver.h"

namespace {

class StatusLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerAllCallbacks();
        hMP = ui::LoadPanel(0, uirPath(), MP);
        ASSERT_GT(hMP, 0) << ui::lastErrorText();
        fake::clearLayer();
        fake::reset();
        fake::installAll();
    }
    void TearDown() override
    {
        fake::clearLayer();
        ui::DiscardPanel(hMP);
        hMP = 0;
    }

    static std::string line()
    {
        std::string text;
        ui::GetCtrlVal(hMP, MP_MSG, &text);
        return text;
    }
};

bool isWholeUtf8(const std::string &text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

TEST_F(StatusLine, SuccessLeavesTheLineAlone)
{
    ui::SetCtrlVal(hMP, MP_MSG, "earlier text");
    viDMM = 1;
    reportDmmError("p_voltra_init (dmm->Address)", 0);
    EXPECT_EQ(line(), "earlier text");
    EXPECT_TRUE(fake::calls.empty());
}

TEST_F(StatusLine, WithNoSessionOpenOnlyTheLabelPrefixIsShown)
{
    const struct {
        const char *label;
        const char *shown;
    } cases[] = {
        {"p_voltra_init (dmm->Address, VI_ON, VI_ON, &viDMM)", "p_voltra_init "},
        {"loadLibs(hpe1412_MODEL_CODE)", "loadLibs"},
        {"p_korbus_init(dmm->Address, VI_ON, VI_ON, &viNM)", "p_korbus_init"},
        {"p_voltrix_read_Q(viDMM1, &count, result)", "p_voltrix_read_Q"},
        {"no argument list", "no argument list"},
        {"(", ""},
    };
    for (const auto &c : cases) {
        reportDmmError(c.label, -1);
        EXPECT_EQ(line(), c.shown);
    }
    EXPECT_TRUE(fake::calls.empty());
}

TEST_F(StatusLine, TextComesFromTheFirstOpenKind)
{
    const struct {
        ViSession *session;
        const char *entry;
    } order[] = {{&viHP1412, "hpe1412_error_message(0,-9,&)"},
                 {&viHP3458, "hp3458a_error_message(0,-9,&)"},
                 {&viDMM, "voltra_error_message(0,-9,&)"},
                 {&viDMM1, "voltrix_error_message(0,-9,&)"},
                 {&viM_DMM1, "mvoltrix_error_message(0,-9,&)"}};
    for (const auto &kind : order)
        *kind.session = 4;
    fake::message = "Device error";
    for (const auto &kind : order) {
        fake::calls.clear();
        reportDmmError("p_x_func (vi, 7)", -9);
        EXPECT_EQ(fake::calls, std::vector<std::string>{kind.entry});
        EXPECT_EQ(line(), "p_x_func Device error");
        *kind.session = 0;
    }
}

TEST_F(StatusLine, OverLongOrUnterminatedDriverTextIsCutAt255)
{
    viDMM = 1;
    const std::string prefix = "p_voltra_measure_Q ";
    fake::message = std::string(600, 'x');
    reportDmmError("p_voltra_measure_Q (viDMM, 5, result)", -2);
    EXPECT_EQ(line(), prefix + std::string(255 - prefix.size(), 'x'));

    fake::message = std::string(900, 'y');
    fake::unterminated = true;
    reportDmmError("p_voltra_measure_Q (viDMM, 5, result)", -2);
    EXPECT_EQ(line(), prefix + std::string(255 - prefix.size(), 'y'));

    // A label longer than the line on its own.
    fake::message = "z";
    fake::unterminated = false;
    reportDmmError(std::string(400, 'L').c_str(), -2);
    EXPECT_EQ(line(), std::string(255, 'L'));
}

TEST_F(StatusLine, CutNeverSplitsACharacter)
{
    viDMM1 = 1;
    std::string text;
    while (text.size() < 400)
        text += "Ошибка ";
    fake::message = text;
    for (const char *label : {"p_a ", "p_ab ", "p_abc "}) {
        reportDmmError(label, -3);
        const std::string shown = line();
        EXPECT_LE(shown.size(), 255u);
        EXPECT_GE(shown.size(), 254u);
        EXPECT_TRUE(isWholeUtf8(shown)) << label;
    }
}

TEST_F(StatusLine, AWarningIsShownAndTheReadingGoesOn)
{
    viHP1412 = 2;
    fake::message = "Settling";
    fake::statuses["hpe1412_initImm"] = 0x3FFF0007;
    fake::reading = 0.25;
    double value = 0.0;
    EXPECT_EQ(measureU(&value), 0);
    EXPECT_EQ(value, 0.25);
    EXPECT_EQ(line(), "p_hpe1412_initImm Settling");
}

TEST_F(StatusLine, AnErrorIsShownWithTheLabelOfTheFailingCall)
{
    const struct {
        ViSession *session;
        int (*measure)(double *);
        const char *entry;
        const char *shown;
    } cases[] = {
        {&viHP1412, measureI, "hpe1412_timedFetch_Q", "p_hpe1412_timedFetch_Q E"},
        {&viHP3458, measureU, "hp3458a_measure_Q", "p_hp3458a_measure_Q E"},
        {&viDMM, measureR, "voltra_measure_Q", "p_voltra_measure_Q E"},
        {&viDMM1, measureI, "voltrix_read_Q", "p_voltrix_read_QE"},
        {&viDMM1, measureU, "voltrix_read_Q", "p_voltrix_read_Q E"},
        {&viDMM1, measureR, "voltrix_read_Q", "p_voltrix_read_Q E"},
        {&viM_DMM1, measureI, "mvoltrix_measure_Q", "p_mvoltrix_measure_Q E"},
    };
    fake::message = "E";
    for (const auto &c : cases) {
        viHP1412 = viHP3458 = viDMM = viDMM1 = viM_DMM1 = 0;
        *c.session = 3;
        fake::statuses.clear();
        fake::statuses[c.entry] = -4;
        double value;
        EXPECT_EQ(c.measure(&value), -4);
        EXPECT_EQ(line(), c.shown);
    }

    const struct {
        ViSession *session;
        const char *entry;
        const char *shown;
        bool resistance;
    } ranges[] = {
        {&viHP1412, "hpe1412_voltDcRang", "p_hpe1412_voltDcRang E", false},
        {&viDMM, "voltra_voltDcRang", "p_voltra_voltDcRang E", false},
        {&viM_DMM1, "mvoltrix_voltDcRang", "p_mvoltrix_voltDcRang E", false},
        {&viHP1412, "hpe1412_resRang", "p_hpe1412_resRang E", true},
        {&viDMM, "voltra_fresRang", "p_voltra_resRang E", true},
        {&viM_DMM1, "mvoltrix_fresRang", "p_mvoltrix_resRang E", true},
    };
    for (const auto &c : ranges) {
        viHP1412 = viHP3458 = viDMM = viDMM1 = viM_DMM1 = 0;
        *c.session = 3;
        fake::statuses.clear();
        fake::statuses[c.entry] = -4;
        EXPECT_EQ(c.resistance ? measSetResRange(300.0) : measSetURange(3.0), -4);
        EXPECT_EQ(line(), c.shown);
    }
}

} // namespace
