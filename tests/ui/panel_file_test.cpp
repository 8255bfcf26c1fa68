// The panel description file holds every panel and control the program names,
// and the generated constants agree with it.
#include "panel/resources/p_tarvo.h"
#include "platform/ui/model.h"
#include "platform/ui/ui.h"
#include "platform/ui/uir_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <unistd.h>

namespace {

using namespace ui;

// One row per named control, tying three sources together: the number in the generated header, the
// number written out here, and the control found in the panel file.
struct Expected {
    const char *panel;
    int resource;
    const char *constant;
    // Kept apart from id on purpose: a header that no longer agrees with the file then fails on
    // its own line instead of looking up the wrong control.
    int generated; // the constant of the generated header
    int id;
    ControlKind kind;
    const char *text; // label, or the text of a text message
    const char *callback;
};

// Builds the names and the constants from the same two words: ROW(MP, MSG, 2, ...) becomes "MP",
// MP, "MSG", MP_MSG, 2. A control without a constant in the header therefore stops the build
// rather than failing a test.
#define ROW(P, C, ID, KIND, TEXT, CB)                                                                                  \
    {                                                                                                                  \
#P, P, #C, P##_##C, ID, KIND, TEXT, CB                                                                         \
    }

// The numbered channel check boxes of CP and the LED rows of ER are left out here, because their
// IDs follow patterns that a separate case checks. For CP, the 20 rows here and the 16 channel
// boxes make up the 36 controls expected in the panel table.
const Expected controls[] = {
    ROW(MP, MSG, 2, CTRL_STRING, "", ""),
    ROW(MP, TEXTMSG_12, 3, CTRL_TEXT_MSG, "Программа проверки и калибровки ", ""),
    ROW(MP, TEXTMSG_19, 4, CTRL_TEXT_MSG, "Канал 1", ""),
    ROW(MP, PICTURE_3, 5, CTRL_PICTURE, "", ""),
    ROW(MP, RESET, 6, CTRL_COMMAND_BUTTON, "Сброс", "ResetCallback"),
    ROW(MP, ABOUT, 7, CTRL_COMMAND_BUTTON, "О программе", "AboutCallback"),
    ROW(MP, SELFTEST, 8, CTRL_COMMAND_BUTTON, "Самоконтроль", "SelftestCallback"),
    ROW(MP, EXIT, 9, CTRL_COMMAND_BUTTON, "Выход", "CloseCallback"),
    ROW(MP, VXI_LOGO, 10, CTRL_PICTURE, "", ""),
    ROW(MP, TEXTMSG_22, 12, CTRL_TEXT_MSG, "ТАРВО", ""),
    ROW(MP, DECORATION_8, 13, CTRL_DECORATION, "", ""),
    ROW(MP, LED, 14, CTRL_LED, "", ""),
    ROW(MP, I, 15, CTRL_NUMERIC, "Интф.", ""),
    ROW(MP, S, 16, CTRL_NUMERIC, "Слот", ""),
    ROW(MP, K, 17, CTRL_NUMERIC, "Кр.ЛА", ""),
    ROW(MP, TEXTMSG_5, 18, CTRL_TEXT_MSG, "Связь", ""),
    ROW(MP, CANVAS, 19, CTRL_CANVAS, "", ""),
    ROW(MP, COMMANDBUTTON, 20, CTRL_COMMAND_BUTTON, "__OK", "okMsgCB"),

    ROW(CP, FALSH, 2, CTRL_COMMAND_BUTTON, "Запись в Flash", "FlashCallback"),
    ROW(CP, CALIBR_AUTO, 3, CTRL_COMMAND_BUTTON, "Калибровать по мультиметру", "autoCalibrCB"),
    ROW(CP, CALIBR, 4, CTRL_COMMAND_BUTTON, "Калибровать", "CalibrCallback"),
    ROW(CP, CHAN, 5, CTRL_NUMERIC, "Номер канала", "ChanCallback"),
    ROW(CP, DIAP, 6, CTRL_RING, "", "DiapCallback"),
    ROW(CP, DECORATION_2, 7, CTRL_DECORATION, "", ""),
    ROW(CP, TEXTMSG_3, 8, CTRL_TEXT_MSG, "Диапазон", ""),
    ROW(CP, DEFAULT_CF, 9, CTRL_COMMAND_BUTTON, "Сбросить коэффициенты", "setDefaultCF"),
    ROW(CP, TEXTMSG_20, 10, CTRL_TEXT_MSG, "2-измерено", ""),
    ROW(CP, READ_FLASH, 11, CTRL_COMMAND_BUTTON, "Прочитать Flash", "readFlash"),
    ROW(CP, ED_IZM, 12, CTRL_RING, "", ""),
    ROW(CP, TABLE, 13, CTRL_TABLE, "", "changeMpTable"),
    ROW(CP, TEXTMSG_4, 14, CTRL_TEXT_MSG, "1-точки калибровки", ""),
    ROW(CP, CONTROL_VAL, 15, CTRL_NUMERIC, "Контроль", "ctrlMesure"),
    ROW(CP, CHANGE_CF, 16, CTRL_COMMAND_BUTTON, "Изменить коэффициенты", "changeCf"),
    ROW(CP, TEXTMSG_21, 17, CTRL_TEXT_MSG, "3-прочитано из АЦП", ""),
    ROW(CP, C_ALL, 33, CTRL_CHECK_BOX, "все", "auto_cal_but"),
    ROW(CP, TEXTMSG, 35, CTRL_TEXT_MSG, "Выбор каналов:", ""),
    ROW(CP, DECORATION, 36, CTRL_DECORATION, "", ""),
    ROW(CP, TEXTMSG_2, 37, CTRL_TEXT_MSG, "Автокалибровка", ""),

    ROW(PP, MODE, 2, CTRL_BINARY_SWITCH, "Режим работы:", "setModeP"),
    ROW(PP, CHAN, 3, CTRL_NUMERIC, "канал", "setChan"),
    ROW(PP, U_Z, 4, CTRL_NUMERIC, "заданное", "vavChgU_Z"),
    ROW(PP, SET, 5, CTRL_COMMAND_BUTTON, "Установить", "setP"),
    ROW(PP, U_I, 6, CTRL_NUMERIC, "U изм.,В", "vavChgU_I"),
    ROW(PP, R, 7, CTRL_NUMERIC, "R,ом", ""),
    ROW(PP, FILE_NAME_S, 8, CTRL_COMMAND_BUTTON, "файл протокола", "selFName"),
    ROW(PP, FILE_NAME, 9, CTRL_STRING, "", ""),
    ROW(PP, INPUT, 10, CTRL_COMMAND_BUTTON, "Ввести", "inputP"),
    ROW(PP, WRITE_LOG, 11, CTRL_COMMAND_BUTTON, "Протокол", "writeLog"),
    ROW(PP, TABLE_I, 12, CTRL_TABLE, "Ток, мА", ""),
    ROW(PP, TABLE_U, 13, CTRL_TABLE, "Напряжение, В", ""),
    ROW(PP, ED_IZM, 14, CTRL_TEXT_MSG, "В", ""),
    ROW(PP, auto_p, 15, CTRL_CHECK_BOX, "Автоповерка", "auto_p"),
    ROW(PP, CHART, 16, CTRL_COMMAND_BUTTON, "График", "showChart"),

    ROW(GP, GRAPH, 2, CTRL_GRAPH, "Погрешность каналов", ""),
    ROW(GP, CLOSE, 3, CTRL_COMMAND_BUTTON, "Закрыть", "closeChart"),

    ROW(ABOUT, COMMANDBUTTON, 2, CTRL_COMMAND_BUTTON, "__Закрыть", "CloseAboutPopupCallback"),
    ROW(ABOUT, SOFT_VERSION, 3, CTRL_STRING, "Версия  программы", ""),
    ROW(ABOUT, DRVR_VERSION, 4, CTRL_STRING, "Версия  драйвера", ""),
    ROW(ABOUT, DECORATION, 5, CTRL_DECORATION, "", ""),

    ROW(SELFTEST, RESULT, 2, CTRL_NUMERIC, "Результат:", ""),
    ROW(SELFTEST, MSG, 3, CTRL_STRING, "Сообщение:", ""),
    ROW(SELFTEST, CLOSE, 4, CTRL_COMMAND_BUTTON, "__Закрыть", "CloseSelftestCallback"),

    ROW(VP, OUTPUT, 2, CTRL_NUMERIC, "Введите заданное значение", ""),
    ROW(VP, COMMANDBUTTON, 3, CTRL_COMMAND_BUTTON, "Ввести", "CloseVP"),
    ROW(VP, COMMANDBUTTON_2, 4, CTRL_COMMAND_BUTTON, "Отмена", "CancelVP"),
    ROW(VP, TEXTMSG, 5, CTRL_TEXT_MSG, "Калибровка по заданному значению завершена", ""),

    ROW(CHLP, LOG, 2, CTRL_TEXT_BOX, "Протокол поверки", ""),
    ROW(CHLP, COMMANDBUTTON_2, 3, CTRL_COMMAND_BUTTON, "Закрыть", "cancelP"),

    ROW(ER, EXIT, 11, CTRL_COMMAND_BUTTON, "Закрыть", "CloseInterruptCallback"),
    ROW(ER, TEXTMSG1, 35, CTRL_TEXT_MSG, "Перегрузка по току", ""),
    ROW(ER, TEXTMSG2, 36, CTRL_TEXT_MSG, "Перенапряжение", ""),
    ROW(ER, TEXTMSG3, 37, CTRL_TEXT_MSG, "1    2    3     4    5    6    7    8    9   10  11  12  13  14  15  16", ""),
    ROW(ER, TEXTMSG4, 38, CTRL_TEXT_MSG, "Номер канала", ""),
    ROW(ER, TEXTMSG5, 39, CTRL_TEXT_MSG, "ОШИБКА !!", ""),
    ROW(ER, DECORATION, 40, CTRL_DECORATION, "", ""),
};

// What a panel must look like straight after loading. The field close holds the constant of the
// close control, or is empty when the panel has none, and controls is the full count, including
// those without a row in the table above.
struct PanelExpected {
    const char *constant;
    int resource;
    const char *title;
    int top, left, height, width;
    const char *close;
    std::size_t controls;
};

// The four numbers run top, left, height, width, the order of the struct, so MP is 388 high and
// 641 wide.
const PanelExpected panels[] = {
    {"MP", MP, "ТАРВО", 293, 119, 388, 641, "EXIT", 19},
    {"CP", CP, "Калибровка", 138, 107, 242, 542, "", 36},
    {"PP", PP, "Поверка", 148, 117, 253, 531, "", 15},
    {"ABOUT", ABOUT, "О программе...", 101, 119, 145, 364, "COMMANDBUTTON", 4},
    {"SELFTEST", SELFTEST, "Самоконтроль", 52, 17, 126, 541, "CLOSE", 3},
    {"VP", VP, "", 262, 172, 128, 373, "COMMANDBUTTON", 4},
    {"CHLP", CHLP, "Поверка", 472, 49, 469, 640, "COMMANDBUTTON_2", 2},
    {"ER", ER, "Прерывание", 68, 345, 141, 436, "", 39},
    {"GP", GP, "График погрешности", 120, 200, 476, 760, "CLOSE", 2},
};

// Every callback the file names, as the program registers them.
int dummyControl(int, int, int, void *, int, int) { return 0; }
// Menus take a callback of a different signature from controls, so they need a function of their
// own.
void dummyMenu(int, int, void *, int) {}

// Starts every case with an empty model and with each callback the panel file names registered,
// since a load fails when it meets a name nobody registered.
class PanelFile : public ::testing::Test {
protected:
    // Reads the file once just to collect the callback names, before any panel is loaded. A fatal
    // failure here makes the test framework skip the case body, so no case runs against half the
    // names.
    void SetUp() override
    {
        Model::instance().clear();
        UirContents contents;
        std::string error;
        ASSERT_EQ(readUirFile(TARVO_UIR_SOURCE, &contents, &error), 0) << error;
        for (auto &p : contents.panels)
            for (auto &c : p.panel->controls)
                if (!c->callbackName.empty())
                    registerCallback(c->callbackName, dummyControl);
        // A menu may carry a callback itself, as the exit menu does, or leave it to its items, so
        // the empty name is skipped at menu level.
        for (auto &b : contents.menuBars)
            for (auto &m : b->menus) {
                if (!m.callbackName.empty())
                    registerMenuCallback(m.callbackName, dummyMenu);
                for (auto &i : m.items)
                    registerMenuCallback(i.callbackName, dummyMenu);
            }
    }
    // Drops the panels a case left loaded, including those left behind when an assertion ended it
    // early.
    void TearDown() override { Model::instance().clear(); }

    // Gives a panel handle above 0, or a negative error code whose explanation is in
    // lastErrorText(). It loads the copy beside the program, while SetUp took the callback names
    // from the source file.
    int load(int resource) { return LoadPanel(0, TARVO_UIR_BESIDE_PROGRAM, resource); }
};

// The panels are not discarded in between, so this also shows that all nine can be loaded side by
// side.
TEST_F(PanelFile, EveryPanelLoadsWithItsTitleGeometryAndCloseControl)
{
    for (const auto &e : panels) {
        SCOPED_TRACE(e.constant);
        int h = load(e.resource);
        ASSERT_GT(h, 0) << lastErrorText();
        const Panel *p = Model::instance().panel(h);
        EXPECT_EQ(p->constant, e.constant);
        EXPECT_EQ(p->title, e.title);
        EXPECT_EQ(p->top, e.top);
        EXPECT_EQ(p->left, e.left);
        EXPECT_EQ(p->height, e.height);
        EXPECT_EQ(p->width, e.width);
        // Catches a control added to the file that no row of the tables mentions.
        EXPECT_EQ(p->controls.size(), e.controls);
        // The file names the close control by its constant while the model stores its ID, so the
        // expected name is looked up first; 0 stands for no close control.
        EXPECT_EQ(p->closeCtrl, std::string(e.close).empty() ? 0 : Model::instance().findControl(h, e.close));
        EXPECT_FALSE(p->visible);
    }
}

TEST_F(PanelFile, EveryNamedControlHasItsIdKindTextAndCallback)
{
    for (const auto &e : controls) {
        SCOPED_TRACE(std::string(e.panel) + " " + e.constant);
        // Header against table first, then table against file through the lookup by ID. If both
        // hold, program code using the constant reaches the intended control.
        EXPECT_EQ(e.generated, e.id);
        int h = load(e.resource);
        ASSERT_GT(h, 0) << lastErrorText();
        const Control *c = Model::instance().control(h, e.id);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->constant, e.constant);
        EXPECT_EQ(c->kind, e.kind);
        // A text message keeps its wording in text and the other kinds keep their caption in
        // label. For a string control such as PP_FILE_NAME this compares the caption, not the
        // start value.
        EXPECT_EQ(c->kind == CTRL_TEXT_MSG ? c->text : c->label, e.text);
        EXPECT_EQ(c->callbackName, e.callback);
        // The pointer has to be set exactly when a name is given, so a control without a callback
        // must not pick one up.
        EXPECT_EQ(c->callback != nullptr, !std::string(e.callback).empty());
        // Every row loads its panel afresh; discarding it keeps dozens of copies from piling up in
        // the model.
        DiscardPanel(h);
    }
}

TEST_F(PanelFile, ChannelCheckBoxesAndLedsFollowTheirIdTables)
{
    int cp = load(CP);
    ASSERT_GT(cp, 0) << lastErrorText();
    // Entry n - 1 is the ID of channel n. The IDs run backwards and skip 33, which belongs to
    // C_ALL: channel 1 is 34, channel 2 is 32 and channel 16 is 18. From channel 2 on the ID is 34
    // - n, so code that computes it must treat channel 1 separately.
    const int channelIds[16] = {34, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18};
    for (int n = 1; n <= 16; ++n) {
        const Control *c = Model::instance().control(cp, channelIds[n - 1]);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->constant, "C_" + std::to_string(n));
        EXPECT_EQ(c->kind, CTRL_CHECK_BOX);
        EXPECT_EQ(c->callbackName, "auto_cal_once");
        EXPECT_EQ(c->number, 0.0);
    }
    // Checks the header on both sides of the gap and at the far end of the run.
    EXPECT_EQ(CP_C_1, 34);
    EXPECT_EQ(CP_C_2, 32);
    EXPECT_EQ(CP_C_16, 18);

    int er = load(ER);
    ASSERT_GT(er, 0);
    // The voltage LEDs also run from channel 16 down to 1 and skip 11, the ID of the EXIT button.
    // Index 8 is ID 10 and LED_U8, index 9 is ID 12 and LED_U7.
    std::vector<int> uIds = {2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18};
    for (int i = 0; i < 16; ++i) {
        const Control *u = Model::instance().control(er, uIds[i]);
        // The current LEDs have no gap: index 0 is ID 19 and LED_I16, index 15 is ID 34 and
        // LED_I1.
        const Control *c = Model::instance().control(er, 19 + i);
        ASSERT_TRUE(u && c);
        EXPECT_EQ(u->constant, "LED_U" + std::to_string(16 - i));
        EXPECT_EQ(c->constant, "LED_I" + std::to_string(16 - i));
        EXPECT_EQ(u->kind, CTRL_LED);
        EXPECT_EQ(u->number, 0.0);
    }
    EXPECT_EQ(ER_LED_U7, 12);
    EXPECT_EQ(ER_LED_I1, 34);
}

TEST_F(PanelFile, StartValuesRangesItemsAndTablesAreAsTheProgramExpects)
{
    auto &m = Model::instance();
    // All five panels stay loaded together, so each lookup below has to name the right handle;
    // control IDs repeat from panel to panel.
    int cp = load(CP), pp = load(PP), vp = load(VP), st = load(SELFTEST), mp = load(MP);
    ASSERT_TRUE(cp > 0 && pp > 0 && vp > 0 && st > 0 && mp > 0) << lastErrorText();

    const Control *chan = m.control(cp, CP_CHAN);
    EXPECT_EQ(chan->dataType, NumType::UInt32);
    EXPECT_TRUE(chan->hasRange);
    EXPECT_EQ(chan->minimum, 1);
    EXPECT_EQ(chan->maximum, 16);
    EXPECT_EQ(chan->number, 1);

    const Control *diap = m.control(cp, CP_DIAP);
    ASSERT_EQ(diap->items.size(), 3u);
    // Items sit at 0, 1 and 2 and the last one also has the value 2, so here position and value
    // agree.
    EXPECT_EQ(diap->items[2].label, "U ±(3 ... 10) В");
    EXPECT_EQ(diap->items[2].value, 2);
    EXPECT_EQ(diap->index, 0);
    const Control *unit = m.control(cp, CP_ED_IZM);
    ASSERT_EQ(unit->items.size(), 4u);
    EXPECT_TRUE(unit->indicator);
    EXPECT_EQ(unit->items[0].label, "Ток, мА");
    EXPECT_EQ(unit->items[3].value, 3);

    const Control *table = m.control(cp, CP_TABLE);
    EXPECT_EQ(table->table.numRows(), 3);
    ASSERT_EQ(table->table.numColumns(), 4);
    EXPECT_EQ(table->table.columns[0].width, 104);
    EXPECT_EQ(table->table.columns[3].width, 100);
    EXPECT_EQ(table->table.rowHeight, 25);
    // The third label is present but empty, so the label list stays as long as the row count of 3.
    EXPECT_EQ(table->table.rowLabels, (std::vector<std::string>{"вход", "выход", ""}));

    const Control *control = m.control(cp, CP_CONTROL_VAL);
    // No limits here, unlike the channel number above, which must stay within 1 to 16.
    EXPECT_FALSE(control->hasRange);
    EXPECT_EQ(control->step, 0.005);
    EXPECT_EQ(control->precision, 3);
    EXPECT_TRUE(m.control(cp, CP_CHANGE_CF)->dimmed);

    const Control *uz = m.control(pp, PP_U_Z);
    EXPECT_EQ(uz->minimum, -10);
    EXPECT_EQ(uz->maximum, 10);
    EXPECT_TRUE(uz->scientific);
    EXPECT_EQ(uz->precision, 3);
    EXPECT_EQ(m.control(pp, PP_U_I)->maximum, 11);
    EXPECT_EQ(m.control(pp, PP_R)->number, 1000);
    EXPECT_EQ(m.control(pp, PP_R)->maximum, 1000000);
    EXPECT_EQ(m.control(pp, PP_MODE)->number, 1);
    EXPECT_EQ(m.control(pp, PP_MODE)->onText, "Стаб. напряжения");
    EXPECT_EQ(m.control(pp, PP_MODE)->offText, "Стаб. тока");
    EXPECT_EQ(m.control(pp, PP_FILE_NAME)->text, "tarvo.log");
    // Both tables are filled the same way, one per mode, so they have to agree in columns, widths
    // and decimals.
    for (int t : {PP_TABLE_I, PP_TABLE_U}) {
        const Control *c = m.control(pp, t);
        EXPECT_EQ(c->table.numRows(), 0);
        ASSERT_EQ(c->table.numColumns(), 4);
        EXPECT_EQ(c->table.columns[0].heading, "канал");
        EXPECT_EQ(c->table.columns[0].width, 35);
        EXPECT_EQ(c->table.columns[1].width, 100);
        // Channel numbers are whole; the measured columns keep the table's decimals.
        EXPECT_EQ(c->table.precisionOf(1), 0);
        // precisionOf counts columns from 1 while the columns vector counts from 0: column 1 is
        // columns[0], the channel, and 2 to 4 are the remaining three.
        for (int x : {2, 3, 4})
            EXPECT_EQ(c->table.precisionOf(x), 4);
    }
    // The switch starts on voltage: only the voltage table shows, and no resistor.
    EXPECT_TRUE(m.control(pp, PP_TABLE_U)->visible);
    EXPECT_FALSE(m.control(pp, PP_TABLE_I)->visible);
    EXPECT_FALSE(m.control(pp, PP_R)->visible);
    EXPECT_EQ(m.control(pp, PP_TABLE_I)->table.columns[3].heading, "А(I)x погрешность");
    EXPECT_EQ(m.control(pp, PP_TABLE_U)->table.columns[2].heading, "U измеренное");

    EXPECT_TRUE(m.control(vp, VP_OUTPUT)->scientific);
    EXPECT_EQ(m.control(vp, VP_OUTPUT)->precision, 4);
    EXPECT_EQ(m.control(vp, VP_OUTPUT)->step, 0.001);
    EXPECT_EQ(m.control(st, SELFTEST_MSG)->text, "Идёт самоконтроль. Ждите ...");
    EXPECT_EQ(m.control(st, SELFTEST_RESULT)->dataType, NumType::Int16);
    EXPECT_TRUE(m.control(st, SELFTEST_CLOSE)->dimmed);
    EXPECT_EQ(m.control(mp, MP_I)->dataType, NumType::UInt16);
    // The message line has to start empty, unlike the self-test message above, which is preset in
    // the file.
    EXPECT_EQ(m.control(mp, MP_MSG)->text, "");
}

TEST_F(PanelFile, TheMainPanelCarriesTheMenuBar)
{
    int mp = load(MP);
    ASSERT_GT(mp, 0) << lastErrorText();
    int barHandle = GetPanelMenuBar(mp);
    // The bar comes along with the panel; nothing in this case loads it separately.
    ASSERT_GT(barHandle, 0);
    const MenuBar *bar = Model::instance().menuBar(barHandle);
    ASSERT_EQ(bar->menus.size(), 2u);
    const Menu &select = bar->menus[0];
    EXPECT_EQ(select.id, MNU_SELECT);
    EXPECT_EQ(select.text, "Инструмент");
    // Fatal on purpose: the loop below indexes five items and would run past the end of a shorter
    // menu.
    ASSERT_EQ(select.items.size(), 5u);
    // In the order of the menu, since the loop compares by position. An item moved in the file
    // fails here even if its ID and callback are unchanged.
    struct {
        int id;
        const char *constant, *text, *callback;
    } items[] = {{MNU_SELECT_TARVO, "MNU_SELECT_TARVO", "Выбор ТАРВО", "W_Select"},
                 {MNU_SELECT_HP1412, "MNU_SELECT_HP1412", "Выбор мультиметра", "selHP"},
                 {MNU_SELECT_AUTOCALIBR, "MNU_SELECT_AUTOCALIBR", "Калибровка по мультиметру", "autoCalibr"},
                 {MNU_SELECT_REPORT, "MNU_SELECT_REPORT", "Отчёт о поверке", "writeReport"},
                 {MNU_SELECT_HISTORY, "MNU_SELECT_HISTORY", "История модуля", "showHistory"}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(select.items[i].id, items[i].id);
        EXPECT_EQ(select.items[i].constant, items[i].constant);
        EXPECT_EQ(select.items[i].text, items[i].text);
        EXPECT_EQ(select.items[i].callbackName, items[i].callback);
    }
    const Menu &exit = bar->menus[1];
    EXPECT_EQ(exit.id, MNU_EXIT);
    EXPECT_EQ(exit.text, "Выход");
    // A menu without items acts as a command itself, which is why its callback sits on the menu
    // and not on an item.
    EXPECT_TRUE(exit.items.empty());
    EXPECT_EQ(exit.callbackName, "MnuProgExit");
    // A panel without a menu bar answers 0, not an error code.
    EXPECT_EQ(GetPanelMenuBar(load(CP)), 0);
}

TEST_F(PanelFile, SheetsFitTheTabAndTheDecorationCoversTheAutomaticGroup)
{
    auto &m = Model::instance();
    int mp = load(MP);
    ASSERT_GT(mp, 0);
    // A copy rather than a pointer, so that the size from before the conversion is still there to
    // compare with the tab.
    const Control canvas = *m.control(mp, MP_CANVAS);
    int tab = ConvertCanvasToTab(mp, MP_CANVAS);
    int cp = 0, pp = 0;
    ASSERT_EQ(LoadTabSheet(mp, tab, TARVO_UIR_BESIDE_PROGRAM, CP, &cp), 0);
    ASSERT_EQ(LoadTabSheet(mp, tab, TARVO_UIR_BESIDE_PROGRAM, PP, &pp), 0);
    const Control *t = m.control(mp, tab);
    // Compared only after both sheets are in, so a sheet larger than the canvas shows up as a tab
    // of a different size.
    EXPECT_EQ(t->height, canvas.height) << "the tab had to grow past the canvas";
    EXPECT_EQ(t->width, canvas.width) << "the tab had to grow past the canvas";
    // The tab itself must end inside the main panel, otherwise part of a sheet could not be seen.
    EXPECT_LE(t->top + t->height, m.panel(mp)->height);
    EXPECT_LE(t->left + t->width, m.panel(mp)->width);

    // Every control lies inside its panel.
    for (int h : {mp, cp, pp}) {
        const Panel *p = m.panel(h);
        // Touching the far edge is allowed: a control may end exactly at the panel's height or
        // width, but not one pixel beyond.
        for (auto &c : p->controls) {
            SCOPED_TRACE(p->constant + " " + c->constant);
            EXPECT_GE(c->top, 0);
            EXPECT_GE(c->left, 0);
            EXPECT_LE(c->top + c->height, p->height);
            EXPECT_LE(c->left + c->width, p->width);
        }
    }

    // Brought to the front, the decoration hides the whole group.
    ASSERT_EQ(SetCtrlAttribute(cp, CP_DECORATION, ATTR_ZPLANE_POSITION, 0), 0);
    std::vector<int> group = {CP_C_ALL, CP_CALIBR_AUTO, CP_TEXTMSG, CP_TEXTMSG_2};
    // Runs over IDs 18 to 34, which takes in all 16 channel boxes and also 33, C_ALL. That one is
    // in the list already, and checking it twice does no harm.
    for (int id = CP_C_16; id <= CP_C_1; ++id)
        group.push_back(id);
    for (int id : group)
        EXPECT_TRUE(m.covered(cp, id)) << m.control(cp, id)->constant;
    // A control outside the group has to stay uncovered, so neither an oversized decoration nor a
    // check that always says yes can pass.
    EXPECT_FALSE(m.covered(cp, CP_CALIBR));
    // 100 is more than the panel's 36 controls, so the decoration ends up behind all of them and
    // the group shows again.
    ASSERT_EQ(SetCtrlAttribute(cp, CP_DECORATION, ATTR_ZPLANE_POSITION, 100), 0);
    for (int id : group)
        EXPECT_FALSE(m.covered(cp, id)) << m.control(cp, id)->constant;
}

// The other cases depend on this: callback names come from the source file and panels from the
// copy, so the two must match byte for byte.
TEST_F(PanelFile, TheCopyBesideTheProgramIsTheSourceFile)
{
    auto read = [](const char *path) {
        // Binary mode keeps line endings as they are, so a copy that differs only in those is
        // noticed too.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    EXPECT_EQ(read(TARVO_UIR_SOURCE), read(TARVO_UIR_BESIDE_PROGRAM));
}

// ---- faults in the file ---------------------------------------------------------------------

class BrokenFile : public PanelFile {
protected:
    // The process number in the name keeps test programs running at the same time from overwriting
    // each other's file.
    std::string path =
        (std::filesystem::temp_directory_path() / ("broken_" + std::to_string(::getpid()) + ".uir")).string();
    // Removing a file that was never written is not an error, so a case that writes none can use
    // this too. The base class call is needed to empty the model.
    void TearDown() override
    {
        std::filesystem::remove(path);
        PanelFile::TearDown();
    }
    // The stream is a temporary that is destroyed at the end of its statement, so the text is
    // flushed and the file closed before LoadPanel opens it. Every call replaces the previous
    // text, and the default 5 is the resource number in goodPanel.
    int loadText(const std::string &text, int resource = 5)
    {
        std::ofstream(path, std::ios::binary) << text;
        return LoadPanel(0, path, resource);
    }
};

// The smallest valid description, which the cases below damage in one place or extend. It ends
// right after the control list, so another control can be appended as a further line with the same
// six-space indent.
const char *goodPanel = R"(panels:
  - resource: 5
    constant: T
    title: "t"
    at: [0, 0, 100, 200]
    controls:
      - {id: 2, constant: B, kind: command_button, label: "b", at: [1, 1, 20, 40]}
)";

// Proves the base text sound, so a failure in the cases below comes from their own change to it.
TEST_F(BrokenFile, AGoodFileLoads) { EXPECT_GT(loadText(goodPanel), 0) << lastErrorText(); }

// Each case makes one edit to the good text and expects an error code plus a message that leads to
// the spot.
TEST_F(BrokenFile, FaultsGiveANegativeResultThatNamesTheFault)
{
    // The text in from is swapped for to; an empty from leaves the file intact, as in the first
    // case, which asks for resource 9 where only 5 exists. The field mentions is a fragment the
    // error text must contain.
    struct Case {
        const char *name;
        std::string from, to;
        int resource;
        int error;
        const char *mentions;
    } cases[] = {
        {"missing panel", "", "", 9, UIE_BAD_RESOURCE, "resource number 9"},
        {"unknown field", "title:", "tilte:", 5, UIE_BAD_RESOURCE, "unknown field 'tilte'"},
        {"unknown kind", "command_button", "push_button", 5, UIE_BAD_RESOURCE, "control B"},
        {"bad ID", "id: 2", "id: 1", 5, UIE_BAD_RESOURCE, "field 'id'"},
        {"bad geometry", "[1, 1, 20, 40]", "[1, 1, 20]", 5, UIE_BAD_RESOURCE, "field 'at'"},
        {"missing constant", "constant: B, ", "", 5, UIE_BAD_RESOURCE, "field 'constant' is missing"},
        {"not YAML", "controls:", "controls: [", 5, UIE_BAD_RESOURCE, "malformed"},
        {"unregistered callback", "label: \"b\",", "label: \"b\", callback: nobodyRegisteredThis,", 5, UIE_NO_CALLBACK,
         "nobodyRegisteredThis"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = goodPanel;
        // Only the first match is replaced, so from has to be specific: "constant: B, " reaches
        // the control, while "constant: " alone would hit the panel. It must also occur in
        // goodPanel, because replace throws when find comes back with npos.
        if (!c.from.empty())
            text.replace(text.find(c.from), c.from.size(), c.to);
        EXPECT_EQ(loadText(text, c.resource), c.error);
        EXPECT_NE(lastErrorText().find(c.mentions), std::string::npos) << lastErrorText();
        // The path must be in the message whatever the fault, so the user learns which file to
        // look at.
        EXPECT_NE(lastErrorText().find(path), std::string::npos) << lastErrorText();
    }
    // Every load above failed, and none may leave a half-built panel in the model.
    EXPECT_TRUE(Model::instance().panelHandles().empty());
}

TEST_F(BrokenFile, TableColumnsMayCarryTheirOwnDecimals)
{
    // COLUMNS in capitals marks where each case puts its own list; the search is case-sensitive,
    // so the field name before it is not touched.
    const std::string table = R"(
      - {id: 3, constant: T, kind: table, precision: 3, columns: COLUMNS, at: [30, 1, 60, 100]}
)";
    // A column is a heading, a width and optionally its own decimals. Refused are a fourth entry,
    // a missing width, negative decimals and decimals that are not a number.
    struct Case {
        const char *columns;
        int error;
    } cases[] = {
        {R"([["n", 30, 0], ["v", 60]])", 0},       {R"([["n", 30, 0, 1]])", UIE_BAD_RESOURCE},
        {R"([["n"]])", UIE_BAD_RESOURCE},          {R"([["n", 30, -1]])", UIE_BAD_RESOURCE},
        {R"([["n", 30, "x"]])", UIE_BAD_RESOURCE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.columns);
        std::string text = goodPanel + table;
        // 7 is the length of the COLUMNS marker.
        text.replace(text.find("COLUMNS"), 7, c.columns);
        const int panel = loadText(text);
        if (c.error) {
            EXPECT_EQ(panel, c.error);
            EXPECT_NE(lastErrorText().find("columns"), std::string::npos) << lastErrorText();
            continue;
        }
        ASSERT_GT(panel, 0) << lastErrorText();
        const Table &t = Model::instance().control(panel, 3)->table;
        // Column 1 has its own 0 decimals, column 2 gives none and takes the table's 3. Zero
        // therefore has to count as a given value, not as absent.
        EXPECT_EQ(t.precisionOf(1), 0);
        EXPECT_EQ(t.precisionOf(2), 3);
        EXPECT_EQ(t.precisionOf(9), 3) << "no such column: the table's decimals";
    }
}

// A range the data type cannot hold, and sizes no panel needs that would
// exhaust the memory, are refused with the field at fault.
TEST_F(BrokenFile, RangesOutsideTheTypeAndHugeTablesAreRefused)
{
    std::string manyColumns;
    // 101 columns, one more than allowed. The separator goes before every entry but the first,
    // which keeps the list valid YAML, so it is the limit that refuses it.
    for (int i = 0; i < 101; ++i)
        manyColumns += std::string(i ? ", " : "") + "[\"c\", 10]";
    // The cases probe both sides of the limits: 0 to 65535 fills uint16 exactly and 10000 rows is
    // the largest table, and both must load. A .nan bound needs refusing explicitly, as every
    // ordering comparison with it is false.
    struct Case {
        std::string control;
        const char *mentions; // nullptr: the panel loads
    } cases[] = {
        {"kind: numeric, type: uint16, range: [-10, -5]", "field 'range' lies outside the data type uint16"},
        {"kind: numeric, type: int16, range: [0, 40000]", "field 'range' lies outside the data type int16"},
        {"kind: numeric, type: double, range: [.nan, 1]", "field 'range' lies outside the data type double"},
        {"kind: numeric, type: uint16, range: [0, 65535]", nullptr},
        {"kind: table, columns: [[\"c\", 10]], rows: 2000000000", "field 'rows' must be 0 to 10000"},
        {"kind: table, columns: [[\"c\", 10]], rows: 10000", nullptr},
        {"kind: table, columns: [" + manyColumns + "]", "field 'columns': a table has at most 100 columns"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        // The new control becomes the second item of the list, with ID 3 because 2 is taken. At
        // top 30 and height 60 it ends at 90, inside the panel's height of 100.
        const int panel =
            loadText(goodPanel + ("      - {id: 3, constant: N, " + c.control + ", at: [30, 1, 60, 100]}\n"));
        if (!c.mentions) {
            EXPECT_GT(panel, 0) << lastErrorText();
            continue;
        }
        EXPECT_EQ(panel, UIE_BAD_RESOURCE);
        // Checks the whole prefix in order, file, panel, control and ID, so the message points to
        // the control N and not merely to the panel.
        EXPECT_NE(lastErrorText().find(path + ": panel T, control N (3): " + c.mentions), std::string::npos)
            << lastErrorText();
    }
}

TEST_F(BrokenFile, AMissingFileIsAFileError)
{
    // This name is never written. A file that cannot be opened has its own code, distinct from
    // UIE_BAD_RESOURCE for a file whose contents are at fault.
    EXPECT_EQ(LoadPanel(0, path + ".none", 5), UIE_FILE);
    EXPECT_NE(lastErrorText().find(path + ".none"), std::string::npos);
}

} // namespace
