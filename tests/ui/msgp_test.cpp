// The wait notice: built once, sized to its text, shown and hidden.
#include "panel/msgp/msgp.h"
#include "platform/ui/model.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

namespace {

using namespace ui;

// Returns the text box's total line count and, through the optional pointers, its visible lines
// and height. The -1 start value matches no expected count, so a query that writes nothing shows
// up as a failure.
int lines(int *visible = nullptr, int *height = nullptr)
{
    int total = -1;
    GetCtrlAttribute(msgpPanel(), msgpTextBox(), ATTR_TOTAL_LINES, &total);
    if (visible)
        GetCtrlAttribute(msgpPanel(), msgpTextBox(), ATTR_VISIBLE_LINES, visible);
    if (height)
        GetCtrlAttribute(msgpPanel(), msgpTextBox(), ATTR_CTRL_HEIGHT, height);
    return total;
}

bool shown()
{
    int v = 0;
    GetPanelAttribute(msgpPanel(), ATTR_VISIBLE, &v);
    return v != 0;
}

// The notice lives for the whole process, so the cases run in this order.
TEST(MessagePanel, HideBeforeAnyDisplayBuildsNothing)
{
    // Must come before the first build or display in the process, because the handles are checked
    // for 0 and the model for having no panels at all.
    msgpHide();
    EXPECT_EQ(msgpPanel(), 0);
    EXPECT_EQ(msgpTextBox(), 0);
    EXPECT_TRUE(Model::instance().panelHandles().empty());
}

TEST(MessagePanel, IsBuiltOnceAsTheNoticeDescribes)
{
    BuildMSGP();
    int panel = msgpPanel();
    ASSERT_GT(panel, 0);
    // A second build has to keep the first handle, since the notice stays alive between displays.
    BuildMSGP();
    EXPECT_EQ(msgpPanel(), panel);
    const Panel *p = Model::instance().panel(panel);
    EXPECT_EQ(p->constant, "MSGP");
    EXPECT_EQ(p->title, "");
    EXPECT_EQ(p->width, 400);
    EXPECT_EQ(p->height, 125);
    EXPECT_EQ(p->top, (kScreenHeight - 125) / 2);
    EXPECT_EQ(p->left, (kScreenWidth - 400) / 2);
    EXPECT_FALSE(p->visible);
    const Control *box = Model::instance().control(panel, msgpTextBox());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->kind, CTRL_TEXT_BOX);
    EXPECT_EQ(box->top, 0);
    EXPECT_EQ(box->left, 0);
    EXPECT_EQ(box->width, 400);
    EXPECT_EQ(box->height, 125);
    EXPECT_EQ(box->label, "");
    EXPECT_TRUE(box->noEditText);
    EXPECT_FALSE(box->scrollBars);
    EXPECT_TRUE(box->bold);
    EXPECT_EQ(box->textBgColor, 0xFFFFCC);
    EXPECT_TRUE(box->lines.empty());
}

TEST(MessagePanel, FiveLinesOfTextGiveAFiveLineNotice)
{
    // Four line breaks make five lines: an empty one, the first phrase, an empty one, the second
    // phrase, and an empty one after the final break.
    msgpDisplay("\nПодождите,\n\nидет открытие инструмента ТАРВО\n");
    int visible, height;
    EXPECT_EQ(lines(&visible, &height), 5);
    EXPECT_EQ(visible, 5);
    int panelHeight;
    GetPanelAttribute(msgpPanel(), ATTR_HEIGHT, &panelHeight);
    EXPECT_EQ(panelHeight, height);
    EXPECT_TRUE(shown());
    std::string text;
    GetCtrlVal(msgpPanel(), msgpTextBox(), &text);
    EXPECT_EQ(text, "\nПодождите,\n\nидет открытие инструмента ТАРВО\n");
    EXPECT_EQ(Model::instance().operatorSetText(msgpPanel(), msgpTextBox(), "typed"), UIE_BAD_CONTROL)
        << "the operator cannot type into the notice";
}

TEST(MessagePanel, TwoDisplaysInARowTheSecondTextReplacesTheFirstAndTheHeightFollows)
{
    // Five breaks and none at the end give six lines, so the next text has to shrink the box
    // rather than enlarge it.
    msgpDisplay("один\nдва\nтри\nчетыре\nпять\nшесть");
    int tall;
    EXPECT_EQ(lines(nullptr, &tall), 6);
    msgpDisplay("одна строка");
    int visible, height, panelHeight;
    EXPECT_EQ(lines(&visible, &height), 1);
    EXPECT_EQ(visible, 1);
    // Comparing against the earlier height catches a notice that grows for long text but stays
    // tall for short text.
    EXPECT_LT(height, tall);
    GetPanelAttribute(msgpPanel(), ATTR_HEIGHT, &panelHeight);
    EXPECT_EQ(panelHeight, height);
    std::string text;
    GetCtrlVal(msgpPanel(), msgpTextBox(), &text);
    EXPECT_EQ(text, "одна строка");
}

TEST(MessagePanel, HideHidesAndTheNextDisplayReusesThePanel)
{
    msgpDisplay("первый");
    int panel = msgpPanel();
    EXPECT_TRUE(shown());
    msgpHide();
    EXPECT_FALSE(shown());
    msgpDisplay("снова");
    EXPECT_TRUE(shown());
    EXPECT_EQ(msgpPanel(), panel);
    // A single handle proves that none of the displays so far added a second panel, even after a
    // hide.
    EXPECT_EQ(Model::instance().panelHandles().size(), 1u);
}

} // namespace
