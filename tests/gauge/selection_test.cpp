// Choosing the multimeter from the menu, the way the operator does, on
// simulated benches; a recording stand-in takes a family's place where the
// bench cannot make a driver answer as the case needs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "panel/gauge/gauge.h"
#include "panel/resources/p_tarvo.h"
#include "panel/shell_state/shell_state.h"
#include "platform/core/clock.h"
#include "platform/ui/model.h"
#include "platform/ui/ui.h"
#include "tests/gauge/fake_driver.h"
#include "tests/gauge/program_run.h"

namespace {

using gaugetest::countOf;
using gaugetest::prepareBench;
using gaugetest::runProgram;
using Titles = std::vector<std::string>;

// The pop-up as the transcript words it, title and text together. Tests count this exact string,
// so a change of the program's wording breaks the counts of 1, while the counts expected to be 0
// would go on passing.
constexpr char kNotFound[] = "message pop-up \"Панель поверки-калибровки\": \"Мультиметр не найден\"";
constexpr char kChooseSource[] = "Выберите ТАРВО";

// The notice shown while a kind is being opened, as the transcript writes it: line breaks appear
// as a backslash and an n, hence the doubled backslashes. The closing quote makes the kind match
// whole, so notice("HP3458") cannot match a longer name that begins the same way.
std::string notice(const char *kind)
{
    return "notice: \"\\nПодождите,\\n\\nидет открытие инструмента " + std::string(kind) + "\\n\"";
}

// Starts from -1, which is no RGB colour, so a call that writes nothing cannot pass for a colour
// the tests expect.
int ledColour()
{
    int colour = -1;
    ui::GetCtrlAttribute(hMP, MP_LED, ui::ATTR_ON_COLOR, &colour);
    return colour;
}

// On or off apart from the colour; -1 is neither, so an unwritten value fails a comparison with 0.
int ledValue()
{
    int on = -1;
    ui::GetCtrlVal(hMP, MP_LED, &on);
    return on;
}

// Whether the decoration hides the automatic-calibration group: in front of
// it without a multimeter, behind it with one.
bool groupCovered()
{
    int z = -1;
    ui::GetCtrlAttribute(hCP, CP_DECORATION, ui::ATTR_ZPLANE_POSITION, &z);
    const bool covered = ui::Model::instance().covered(hCP, CP_C_1);
    // Two views of the same fact are held against each other: what the model works out as covered,
    // and the decoration standing frontmost at z-plane position 0. A disagreement fails the
    // calling test, but the model's answer is still returned.
    EXPECT_EQ(covered, z == 0) << "z-plane position " << z;
    return covered;
}

// Whatever text stands in the message control now; called after a run, it gives the last text that
// run left there.
std::string statusLine()
{
    std::string text;
    ui::GetCtrlVal(hMP, MP_MSG, &text);
    return text;
}

class Selection : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        unsetenv("TARVO_DRIVER_PATH");
    }
    void TearDown() override { unsetenv("TARVO_DRIVER_PATH"); }
};

TEST_F(Selection, NoMultimeterAnywhereGivesOnlyTheNotFoundMessage)
{
    prepareBench("tarvo-only.yaml");
    const auto run = runProgram(R"(
press SI OK
menu MNU_SELECT_HP1412
expect-popup "Мультиметр не найден"
expect MP LED on
menu MNU_EXIT
answer yes
)");
    // An empty reason means the run came to its end through the script's own exit. Scripts that
    // run out while the program still waits give a reason containing "ended" instead. The
    // transcript is streamed so that a failure shows how far the run got.
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_EQ(run.titles(), Titles{kChooseSource});
    EXPECT_EQ(countOf(run.transcript, kNotFound), 1) << run.transcript;
    EXPECT_EQ(countOf(run.transcript, "notice:"), 1) << run.transcript; // the source's own
    EXPECT_EQ(dmmStatus, VI_ERROR_RSRC_NFOUND);
    // The LED is lit with a source alone as well as with a multimeter, so only the colour tells
    // them apart: 0x00FF00 without a meter, 0xFFFF00 with one.
    EXPECT_EQ(ledColour(), 0x00FF00);
    EXPECT_TRUE(groupCovered());
}

TEST_F(Selection, InDemonstrationModeTheLedStaysOff)
{
    prepareBench("none");
    const auto run = runProgram(R"(
answer ok
menu MNU_SELECT_HP1412
expect-popup "Мультиметр не найден"
expect MP LED off
press MP EXIT
)");
    ASSERT_EQ(run.stopped, "") << run.transcript;
    // No dialog at all, not even the source's: the first answer in the script goes to a question,
    // and the search for a meter ends in the pop-up without offering a kind.
    EXPECT_TRUE(run.dialogs.empty());
    EXPECT_EQ(countOf(run.transcript, kNotFound), 1) << run.transcript;
    EXPECT_EQ(ledValue(), 0);
    EXPECT_TRUE(groupCovered());
}

TEST_F(Selection, CancellingEveryDialogOpensTheGpibMultimeterWithoutAQuestion)
{
    prepareBench("every-kind.yaml");
    const auto run = runProgram(R"(
press SI OK
menu MNU_SELECT_HP1412
press SI CANCEL
press SI CANCEL
press SI CANCEL
press SI CANCEL
expect MP LED on
menu MNU_EXIT
answer yes
)");
    ASSERT_EQ(run.stopped, "") << run.transcript;
    // The order in which the kinds are offered. Each CANCEL moves on to the next one, and after
    // the fourth the GPIB meter is opened with no dialog of its own, which is why five titles go
    // with one notice.
    EXPECT_EQ(run.titles(),
              (Titles{kChooseSource, "Выберите МЦMM", "Выберите HP1412", "Выберите ЦMM1", "Выберите DMM1"}));
    EXPECT_EQ(countOf(run.transcript, notice("HP3458")), 1) << run.transcript;
    EXPECT_EQ(countOf(run.transcript, kNotFound), 0);
    // A failing driver call puts its label, beginning with p_, in the status line; a count of 0
    // means that no call on the way complained.
    EXPECT_EQ(countOf(run.transcript, "status: \"p_"), 0) << run.transcript;
    EXPECT_EQ(ledColour(), 0xFFFF00);
    EXPECT_FALSE(groupCovered());
    EXPECT_EQ(dmmStatus, 0);
    EXPECT_EQ(hp1412, nullptr);
    EXPECT_EQ(dmm, nullptr);
    // Closed at the exit; nothing else was opened.
    EXPECT_EQ(viHP3458 | viHP1412 | viDMM | viDMM1 | viM_DMM1 | viNM, 0u);
}

// One kind of multimeter: the bench that has it, the script that reaches it and the name in its
// notice. The session is held by address because the table is filled before any run; a copied
// value would never show the handle that the selection opens.
struct OpenCase {
    const char *name;
    const char *bench;
    const char *script;
    const char *kind;
    ViSession *session;
};

// Found by googletest through the argument's type, so that a failing case is reported by its name
// and not as a dump of bytes.
void PrintTo(const OpenCase &c, std::ostream *out) { *out << c.name; }

class EachKind : public Selection, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(EachKind, OpensWhenChosenAndReads)
{
    const OpenCase &c = GetParam();
    prepareBench(c.bench);
    // The script ends while the program waits: the state is the selection's,
    // looked at before the shut-down closes it.
    bool looked = false;
    const auto run = runProgram(c.script, {}, [&] {
        // The checks in this callback count only if it runs. Without the flag, a run that stopped
        // before calling it would skip them all unnoticed.
        looked = true;
        EXPECT_NE(*c.session, 0u);
        EXPECT_EQ(hasMultimeter(), 1);
        EXPECT_EQ(ledColour(), 0xFFFF00);
        EXPECT_FALSE(groupCovered());
        // A reading waits for the meter's integration: on virtual time too.
        {
            tv::VirtualClock clock;
            tv::ScopedClock onVirtualTime(clock);
            double reading = -1.0;
            // Configuration and range come before the reading, and the close stays inside the
            // scope of the virtual clock. Only the returned status is checked, not the value read.
            configMultimeter(5);
            measSetURange(10.0);
            EXPECT_EQ(measureU(&reading), 0) << statusLine();
            closeMultimeter();
        }
        // Closing must also zero the global handle, since a handle other than 0 is how these tests
        // recognise an open meter.
        EXPECT_EQ(*c.session, 0u);
    });
    EXPECT_TRUE(looked);
    EXPECT_NE(run.stopped.find("ended"), std::string::npos) << run.stopped;
    EXPECT_EQ(countOf(run.transcript, notice(c.kind)), 1) << run.transcript;
}

// The first OK takes the source; after it comes one CANCEL for every kind offered before the
// wanted one. On the full bench that is none for mvoltrix, one for hpe1412 and two for voltrix.
// The voltra has a bench to itself, so its dialog is the first and needs none.
INSTANTIATE_TEST_SUITE_P(
    Gauge, EachKind,
    ::testing::Values(
        OpenCase{"mvoltrix", "every-kind.yaml", "press SI OK\nmenu MNU_SELECT_HP1412\npress SI OK\n", "МЦMM",
                 &viM_DMM1},
        OpenCase{"hpe1412", "every-kind.yaml", "press SI OK\nmenu MNU_SELECT_HP1412\npress SI CANCEL\npress SI OK\n",
                 "HP1412", &viHP1412},
        OpenCase{"voltrix", "every-kind.yaml",
                 "press SI OK\nmenu MNU_SELECT_HP1412\npress SI CANCEL\npress SI CANCEL\npress SI OK\n", "ЦMM1",
                 &viDMM1},
        OpenCase{"voltra", "voltra-only.yaml", "press SI OK\nmenu MNU_SELECT_HP1412\npress SI OK\n", "DMM", &viDMM}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Selection, TheSameKindSelectedAgainIsClosedBeforeItsDialog)
{
    prepareBench("voltra-only.yaml");
    const auto run = runProgram(R"(
press SI OK
menu MNU_SELECT_HP1412
press SI OK
expect MP LED on
menu MNU_SELECT_HP1412
press SI CANCEL
expect-popup "Мультиметр не найден"
menu MNU_EXIT
answer yes
)");
    ASSERT_EQ(run.stopped, "") << run.transcript;
    // An ASSERT, because the third dialog is indexed next and must exist. Entry 0 is the source's
    // dialog, entry 1 the first selection and entry 2 the repeated one.
    ASSERT_EQ(run.titles(), (Titles{kChooseSource, "Выберите DMM1", "Выберите DMM1"}));
    // The session as it stood when the repeated dialog came up: already 0, so the cancel that
    // follows leaves no meter at all, and the LED goes back to the colour for none.
    EXPECT_EQ(run.dialogs[2].voltra, 0u);
    EXPECT_EQ(viDMM, 0u);
    EXPECT_EQ(dmm, nullptr);
    EXPECT_EQ(dmmStatus, VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(ledColour(), 0x00FF00);
    EXPECT_TRUE(groupCovered());
}

TEST_F(Selection, ChoosingTheMezzanineAgainClosesItAndItsCarrierFirst)
{
    prepareBench("every-kind.yaml");
    const auto run = runProgram(R"(
press SI OK
menu MNU_SELECT_HP1412
press SI OK
menu MNU_SELECT_HP1412
press SI OK
)",
                                {}, [] {
                                    // The sessions as the script left them, before the shut-down.
                                    ViUInt16 type = 0;
                                    // Stops the callback here if there is no carrier, as the next
                                    // call needs a session. A handle other than 0 could be stale;
                                    // reading an attribute through it shows that the carrier
                                    // opened the second time is really alive.
                                    ASSERT_NE(viNM, 0u);
                                    EXPECT_EQ(viGetAttribute(viNM, VI_ATTR_INTF_TYPE, &type), 0);
                                    EXPECT_NE(viM_DMM1, 0u);
                                });
    ASSERT_NE(run.stopped.find("ended"), std::string::npos) << run.stopped;
    ASSERT_EQ(run.titles(), (Titles{kChooseSource, "Выберите МЦMM", "Выберите МЦMM"}));
    // The meter in use goes, carrier and all, before the operator chooses anew.
    EXPECT_EQ(run.dialogs[2].mvoltrix, 0u);
    EXPECT_EQ(run.dialogs[2].carrier, 0u);
}

TEST_F(Selection, AKindLeftWithAWarningIsClosedAndReadingsComeFromTheMeterChosen)
{
    prepareBench("hpe1412-and-voltra.yaml");
    // Bound only while unbound: the stand-in stays in place of the driver.
    fake::sessions["hpe1412_init"] = 77;
    // 0x3FFF0085 is 1073676421, the number in the error_message call below. It is positive, so by
    // VISA's convention a warning and not an error, yet the selection gives the kind up, closes
    // session 77 and offers the next one.
    fake::statuses["hpe1412_currDcRang"] = 0x3FFF0085;
    fake::message = "Range rounded";
    // The script ends while the program waits: the sessions are the selection's.
    const auto run = runProgram(R"(
press SI OK
menu MNU_SELECT_HP1412
press SI OK
expect MP MSG "p_hpe1412_currDcRang Range rounded"
press SI OK
expect MP LED on
)",
                                [] { fake::installFamily("hpe1412_"); },
                                [] {
                                    // The sessions as the script left them, before the shut-down.
                                    EXPECT_EQ(fake::calls,
                                              (std::vector<std::string>{
                                                  "hpe1412_init(\"VXI0::16::INSTR\",1,1,&)",
                                                  "hpe1412_voltDcNplc(77,100)",
                                                  "hpe1412_currDcNplc(77,100)",
                                                  "hpe1412_voltDcRang(77,0,10)",
                                                  "hpe1412_currDcRang(77,0,0.01)",
                                                  "hpe1412_error_message(0,1073676421,&)",
                                                  "hpe1412_close(77)",
                                              }));
                                    // The handle is cleared along with the close, so later
                                    // readings cannot be sent to session 77.
                                    EXPECT_EQ(viHP1412, 0u);
                                    ASSERT_NE(viDMM, 0u);
                                    EXPECT_EQ(dmmStatus, 0);
                                    // A reading now asks the voltra, not the meter left behind.
                                    fake::calls.clear();
                                    double reading = -1.0;
                                    {
                                        tv::VirtualClock clock;
                                        tv::ScopedClock onVirtualTime(clock);
                                        configMultimeter(5);
                                        EXPECT_EQ(measureU(&reading), 0) << statusLine();
                                    }
                                    // The streamed front() is evaluated only when the check fails,
                                    // and then the list has an element.
                                    EXPECT_TRUE(fake::calls.empty()) << fake::calls.front();
                                    closeMultimeter();
                                    EXPECT_EQ(viDMM, 0u);
                                });
    ASSERT_NE(run.stopped.find("ended"), std::string::npos) << run.stopped;
    EXPECT_EQ(run.titles(), (Titles{kChooseSource, "Выберите HP1412", "Выберите DMM1"}));
    // Closed before the next kind was offered.
    EXPECT_EQ(run.dialogs[2].hp1412, 0u);
}

TEST_F(Selection, VoltrixSelectionCountsAsDoneEvenWhenItsOpenFails)
{
    prepareBench("refusing-voltrix.yaml");
    const auto run = runProgram(R"(
press SI OK
menu MNU_SELECT_HP1412
press SI OK
expect-popup "Мультиметр не найден"
menu MNU_EXIT
answer yes
)");
    ASSERT_EQ(run.stopped, "") << run.transcript;
    // The voltra on the bench is never offered.
    EXPECT_EQ(run.titles(), (Titles{kChooseSource, "Выберите ЦMM1"}));
    // The notice shows that the open was tried. Its failure brings the pop-up but no label in the
    // status line, and the search ends there.
    EXPECT_EQ(countOf(run.transcript, notice("ЦMM1")), 1) << run.transcript;
    EXPECT_EQ(countOf(run.transcript, "status: \"p_"), 0) << run.transcript;
    EXPECT_EQ(viDMM1, 0u);
    // Left by the HP E1412 kind, which found nothing; the voltrix leaves it be.
    EXPECT_EQ(dmmStatus, 1);
}

TEST_F(Selection, AMezzanineThatFailsIsClosedWithItsCarrierBeforeTheNextKind)
{
    prepareBench("hpe1412-and-stuck-mvoltrix.yaml");
    const auto run = runProgram(R"(
press SI OK
menu MNU_SELECT_HP1412
press SI OK
press SI OK
expect MP LED on
menu MNU_EXIT
answer yes
)");
    ASSERT_EQ(run.stopped, "") << run.transcript;
    ASSERT_EQ(run.titles(), (Titles{kChooseSource, "Выберите МЦMM", "Выберите HP1412"}));
    EXPECT_EQ(countOf(run.transcript, "status: \"p_mvoltrix_connect "), 1) << run.transcript;
    // Both handles are read as they stood when the HP1412 dialog came up: the failed mezzanine and
    // its carrier were released before that, not at the exit.
    EXPECT_EQ(run.dialogs[2].mvoltrix, 0u);
    EXPECT_EQ(run.dialogs[2].carrier, 0u);
    // The handles are joined bit by bit, so the result is 0 only if each of them is 0.
    EXPECT_EQ(viHP1412 | viM_DMM1 | viNM, 0u);
}

// One meter that refuses to open. With exact set, the whole status line must equal shown;
// otherwise shown is only its beginning and more text must follow.
struct RefusalCase {
    const char *name;
    const char *bench;
    const char *shown; // the status line, or its start when the driver's text follows
    bool exact;
    bool notFound;
};

void PrintTo(const RefusalCase &c, std::ostream *out) { *out << c.name; }

class Refusal : public Selection, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, ShowsTheFailingCallsLabelPrefix)
{
    const RefusalCase &c = GetParam();
    prepareBench(c.bench);
    // The first OK takes the source, the second accepts the meter that will refuse.
    std::string script = "press SI OK\nmenu MNU_SELECT_HP1412\npress SI OK\n";
    if (c.notFound)
        script += "expect-popup \"Мультиметр не найден\"\n";
    script += "menu MNU_EXIT\nanswer yes\n";
    const auto run = runProgram(script);
    ASSERT_EQ(run.stopped, "") << run.transcript;
    if (c.exact) {
        EXPECT_EQ(statusLine(), c.shown);
    } else {
        EXPECT_TRUE(statusLine().starts_with(c.shown)) << statusLine();
        // The prefix alone would also match a line without any explanation; the greater length
        // proves that the driver's text was added.
        EXPECT_GT(statusLine().size(), std::string(c.shown).size());
    }
    EXPECT_LT(dmmStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(Gauge, Refusal,
                         ::testing::Values(
                             // A failed init leaves no session; the family's driver still tells why.
                             RefusalCase{"hpe1412", "refusing-hpe1412.yaml",
                                         "p_hpe1412_init Operation not supported by this resource", true, true},
                             RefusalCase{"voltra", "refusing-voltra.yaml",
                                         "p_voltra_init Операция не поддерживается этим ресурсом", true, true},
                             // The mezzanine's own session is open by then, so its driver explains;
                             // then it is closed with its carrier, and nothing else is found.
                             RefusalCase{"mvoltrix", "refusing-mvoltrix.yaml", "p_mvoltrix_connect ", false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Selection, GpibMultimeterOpensAtTheFoundResourceAndReportsItsFailure)
{
    prepareBench("gpib-only.yaml");
    // Any negative status will do as a failed init; it must come back unchanged in the
    // error_message call and in dmmStatus.
    fake::statuses["hp3458a_init"] = -5;
    const auto run = runProgram(R"(
press SI OK
menu MNU_SELECT_HP1412
expect-popup "Мультиметр не найден"
menu MNU_EXIT
answer yes
)",
                                [] { fake::installFamily("hp3458a_"); });
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_EQ(fake::calls,
              (std::vector<std::string>{"hp3458a_init(\"GPIB0::22::INSTR\",1,1,&)", "hp3458a_error_message(0,-5,&)"}));
    // Label, a space, then the driver's message, which is empty here because the test sets no
    // fake::message.
    EXPECT_EQ(statusLine(), "p_hp3458a_init ");
    EXPECT_EQ(countOf(run.transcript, notice("HP3458")), 1) << run.transcript;
    // The pop-up is the same as on a bench without a meter, but the status keeps the driver's own
    // code and not VI_ERROR_RSRC_NFOUND.
    EXPECT_EQ(dmmStatus, -5);
}

TEST_F(Selection, AnHpe1412DriverThatCannotBeBoundIsReported)
{
    prepareBench(std::string(GAUGE_SIM_BENCH_DIR) + "/meter-hpe1412.yaml");
    // Set before the run, since the driver is looked up during it.
    setenv("TARVO_DRIVER_PATH", GAUGE_BROKEN_DIR, 1);
    const auto run = runProgram(R"(
press SI OK
menu MNU_SELECT_HP1412
press SI OK
expect-popup "Мультиметр не найден"
menu MNU_EXIT
answer yes
)");
    ASSERT_EQ(run.stopped, "") << run.transcript;
    // The label stands alone: with no driver bound, there is nothing to ask for an explanation.
    EXPECT_EQ(statusLine(), "loadLibs");
    EXPECT_EQ(countOf(run.transcript, notice("HP1412")), 1) << run.transcript;
    EXPECT_EQ(p_hpe1412_init, nullptr);
    EXPECT_EQ(viHP1412, 0u);
}

} // namespace
