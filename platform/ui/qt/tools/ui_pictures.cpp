// Pictures of every panel, drawn offscreen as the window shows them:
//   ui_pictures <panel description file> <output folder>
#include "platform/ui/model.h"
#include "platform/ui/qt/application.h"
#include "platform/ui/qt/tools/demo_panels.h"

#include <cstdio>
#include <string>

namespace {

// Returns the exit code, so main can write "return fail(...)". The message ends with the model's
// last error text, so call it straight after the call that failed.
int fail(const std::string &what)
{
    std::fprintf(stderr, "ui_pictures: %s: %s\n", what.c_str(), ui::lastErrorText().c_str());
    return 1;
}

int control(int panel, const char *constant)
{
    return ui::Model::instance().findControl(panel, constant);
}

// What an operator would see a little way into a session, so the pictures
// show the controls with content rather than empty.
void sampleContent(const ui::demo::ProgramPanels &p)
{
    using namespace ui;
    // MakePoint takes the column first and cells count from 1, so points[y][x] goes to column x +
    // 1, row y + 1: 3.0004, at points[1][2], lands in column 3, row 2.
    const int table = control(p.cp, "TABLE");
    const double points[2][4] = {{-9.0, -3.0, 3.0, 9.0}, {-8.9987, -2.9996, 3.0004, 9.0012}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            SetTableCellVal(p.cp, table, MakePoint(x + 1, y + 1), points[y][x]);

    const int tableU = control(p.pp, "TABLE_U");
    const double rows[3][4] = {{1, 1.0, 1.00012, 0.00012}, {2, 1.0, 0.99991, -0.00009}, {3, 1.0, 1.00231, 0.00231}};
    // The three rows are added before the loop writes to them.
    InsertTableRows(p.pp, tableU, -1, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            SetTableCellVal(p.pp, tableU, MakePoint(x + 1, y + 1), rows[y][x]);
    // Row 3 has the largest deviation, 1.00231 - 1.0 = 0.00231. It is shown in red to agree with
    // the log text below, which calls channel 3 out of tolerance.
    SetTableCellAttribute(p.pp, tableU, MakePoint(4, 3), ATTR_TEXT_COLOR, 0xFF0000);

    SetCtrlVal(p.about, control(p.about, "SOFT_VERSION"), "1.6.0");
    SetCtrlVal(p.about, control(p.about, "DRVR_VERSION"), "2.1.3");

    const int log = control(p.chlp, "LOG");
    const char *lines[] = {
        "12-15-2026, 10:42:07",
        "Протокол проверки погрешности модуля ТАРВО",
        "канал          Uз            Uх           A(U)x",
        "1          1.0000В       1.0001В       0.0001В норма",
        "2          1.0000В       0.9999В      -0.0001В норма",
        "3          1.0000В       1.0023В       0.0023В не норма",
    };
    for (const char *line : lines)
        InsertTextBoxLine(p.chlp, log, -1, line);

    const int er = p.er;
    SetCtrlVal(er, control(er, "LED_I3"), 1);
    SetCtrlVal(er, control(er, "LED_U12"), 1);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ui_pictures <panel description file> <output folder>\n");
        return 2;
    }
    const std::string uir = argv[1];
    const std::string out = std::string(argv[2]) + "/";

    // Qt gets an argument list with just the program name, so the two paths cannot be taken for Qt
    // options. Count and array stay in scope as long as app does, which Qt requires of the
    // arguments it is given.
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    ui::qt::Application app(qtArgc, qtArgv, ui::qt::Application::Mode::Offscreen);
    // The renderer is borrowed from app and is set before the first picture is saved.
    ui::setPictureRenderer(&app.renderer());

    std::string error;
    // The callback names are bound before the panels that use them are loaded.
    if (ui::demo::registerNullCallbacks(uir, &error) < 0) {
        std::fprintf(stderr, "ui_pictures: %s\n", error.c_str());
        return 1;
    }
    ui::demo::ProgramPanels p;
    if (ui::demo::loadProgramPanels(uir, &p) < 0)
        return fail("loading " + uir);
    sampleContent(p);
    ui::DisplayPanel(p.mp);

    // Panels that need one picture each. MP is saved apart from them, once with each of its two
    // sheets active.
    const std::pair<int, const char *> pictures[] = {
        {p.about, "about"}, {p.selftest, "selftest"}, {p.vp, "vp"}, {p.chlp, "chlp"}, {p.er, "er"}};
    // The sheet is made active before the picture is taken. If that fails, the save is skipped, so
    // fail() still reports the error of the first call.
    if (ui::SetActiveTabSheet(p.mp, p.tab, p.cp) < 0 || ui::SavePanelPicture(p.mp, out + "mp_cp.png") < 0)
        return fail("MP with CP");
    if (ui::SetActiveTabSheet(p.mp, p.tab, p.pp) < 0 || ui::SavePanelPicture(p.mp, out + "mp_pp.png") < 0)
        return fail("MP with PP");
    for (const auto &[panel, name] : pictures)
        if (ui::SavePanelPicture(panel, out + name + ".png") < 0)
            return fail(name);

    // A negative handle skips the save, so the message gives the reason the panel could not be
    // built. The same holds for the selection dialog below.
    const int notice = ui::demo::buildNotice("\nПодождите,\n\nидет открытие инструмента ТАРВО\n");
    if (notice < 0 || ui::SavePanelPicture(notice, out + "msgp.png") < 0)
        return fail("MSGP");
    const int si = ui::demo::buildSelectionDialog(
        "Выберите ТАРВО", {"VXI0::12::INSTR  ТАРВО, слот 3", "VXI0::14::INSTR  ТАРВО, слот 5"});
    if (si < 0 || ui::SavePanelPicture(si, out + "si.png") < 0)
        return fail("SI");
    std::printf("pictures written to %s\n", out.c_str());
    return 0;
}
