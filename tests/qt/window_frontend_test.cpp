// The operator interface of the window: waiting on the event loop, pop-ups
// as dialogs, the wait cursor.
#include "qt_fixture.h"

#include "program_panels.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace ui::qt::test {
namespace {

class WindowFrontendTest : public QtWindowTest {
protected:
    // Runs `answer` on the dialog once it is up and waiting for the operator.
    template <typename Dialog> void whenDialogOpens(std::function<void(Dialog *)> answer)
    {
        QTimer::singleShot(0, [answer] {
            auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            answer(dialog);
        });
    }
};

TEST_F(WindowFrontendTest, WaitingEndsWithTheTimeoutOrWithOperatorInput)
{
    openWindow();
    const int panel = NewPanel(0, "TP", "Проба", 100, 100, 100, 200);
    const int go = NewCtrl(panel, CTRL_COMMAND_BUTTON, "GO", "Пуск", 10, 10, 26, 90);
    SetCtrlAttribute(panel, go, ATTR_CALLBACK_NAME, "record");
    DisplayPanel(panel);

    EXPECT_EQ(WaitForEvent(0.02), 0) << "nothing happened: the timeout ends the wait";

    auto *button = widgetOf<QPushButton>(panel, "GO");
    QTimer::singleShot(10, button, [button] { button->click(); });
    EXPECT_EQ(WaitForEvent(-1.0), 1);
    ProcessSystemEvents();
    EXPECT_TRUE(sawEvent(panel, go, EVENT_COMMIT));

    QuitUserInterface(0);
    EXPECT_EQ(WaitForEvent(-1.0), 0) << "after the quit no wait blocks";
}

// Another thread's work ends a wait for input at once and runs on the
// program's thread at its next event pass, in order; a new run drops what
// the last one left.
TEST_F(WindowFrontendTest, WorkPostedFromAnotherThreadEndsTheWaitAndRunsOnTheProgramsThread)
{
    openWindow();
    const std::thread::id programThread = std::this_thread::get_id();
    std::vector<int> ran;
    bool onProgramThread = true;
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (int i = 1; i <= 3; ++i)
            PostCall([&, i] {
                ran.push_back(i);
                onProgramThread = onProgramThread && std::this_thread::get_id() == programThread;
            });
    });
    bool timedOut = false;
    QTimer::singleShot(30000, [&timedOut] { timedOut = true; });
    EXPECT_EQ(WaitForEvent(-1.0), 1);
    other.join();
    EXPECT_FALSE(timedOut) << "the wait ran on after the work was posted";
    EXPECT_TRUE(ran.empty()) << "work runs at an event pass, not inside the wait";
    EXPECT_EQ(ProcessNextEvent(), 1);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(onProgramThread);
    EXPECT_EQ(ProcessNextEvent(), 0);
    EXPECT_EQ(WaitForEvent(0.02), 0) << "nothing left to run";

    PostCall([&] { ran.push_back(4); });
    setFrontend(nullptr);
    openWindow();
    ProcessSystemEvents();
    EXPECT_EQ(ran.size(), 3u) << "work of the run before ran in this one";
}

TEST_F(WindowFrontendTest, ChoosingATabSheetIsInputThatEndsTheWait)
{
    std::string error;
    ASSERT_EQ(program::registerNullCallbacks(&error), 0) << error;
    program::ProgramPanels p;
    ASSERT_EQ(program::loadProgramPanels(&p), 0) << lastErrorText();
    DisplayPanel(p.mp);
    openWindow();
    auto *tabs = widgetOf<QTabWidget>(p.mp, "CANVAS");
    ASSERT_NE(tabs, nullptr);

    QTimer::singleShot(10, tabs, [tabs] {
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    });
    bool timedOut = false;
    QTimer::singleShot(30000, tabs, [&timedOut] { timedOut = true; });
    EXPECT_EQ(WaitForEvent(-1.0), 1);
    EXPECT_FALSE(timedOut) << "the wait ran on after the operator's choice";
    int sheet = 0;
    GetActiveTabSheet(p.mp, p.tab, &sheet);
    EXPECT_EQ(sheet, p.cp) << "the program has not taken the choice in yet";
    EXPECT_EQ(tabs->currentIndex(), 1) << "but the window shows it at once";
    EXPECT_EQ(ProcessNextEvent(), 1);
    GetActiveTabSheet(p.mp, p.tab, &sheet);
    EXPECT_EQ(sheet, p.pp);
    EXPECT_EQ(tabs->currentIndex(), 1);
}

TEST_F(WindowFrontendTest, MessageAndQuestionsShowTheirTitleAndTextExactly)
{
    openWindow();
    QString title, text;
    whenDialogOpens<QMessageBox>([&](QMessageBox *box) {
        title = box->windowTitle();
        text = box->text();
        box->buttons().first()->click();
    });
    EXPECT_EQ(MessagePopup("ТАРВО", "Инструмент не найден\nПанель запускается в демонстрационном режиме"), 0);
    EXPECT_EQ(title, QStringLiteral("ТАРВО"));
    EXPECT_EQ(text, QStringLiteral("Инструмент не найден\nПанель запускается в демонстрационном режиме"));

    struct Case {
        const char *button;
        int result;
        bool confirm;
    };
    for (const Case c : {Case{"&Да", 1, true}, Case{"&Нет", 0, true}, Case{"&Да", 1, false}, Case{"&Нет", 0, false}}) {
        whenDialogOpens<QMessageBox>([&](QMessageBox *box) {
            title = box->windowTitle();
            text = box->text();
            for (QAbstractButton *b : box->buttons())
                if (b->text() == QString::fromUtf8(c.button))
                    b->click();
        });
        const int result = c.confirm ? ConfirmPopup("Панель внешней калибровки ТАРВО", "Завершить работу с ТАРВО?")
                                     : YesNoPopup("Поверка", "Продолжить?");
        EXPECT_EQ(result, c.result) << c.button;
        EXPECT_EQ(title, c.confirm ? QStringLiteral("Панель внешней калибровки ТАРВО") : QStringLiteral("Поверка"));
        EXPECT_EQ(text, c.confirm ? QStringLiteral("Завершить работу с ТАРВО?") : QStringLiteral("Продолжить?"));
    }
}

TEST_F(WindowFrontendTest, FileSelectionTellsNewFromExistingAndCancelFromChoice)
{
    openWindow();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath(QStringLiteral("old.log"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    FileSelectOptions options;
    options.defaultDirectory = dir.path().toStdString();
    options.defaultFileSpec = "*.log";
    options.fileTypeList = "*.log";
    options.title = "Файл протокола";

    struct Case {
        QString pick; // empty: cancel
        int result;
    };
    const Case cases[] = {{existing, VAL_EXISTING_FILE_SELECTED},
                          {dir.filePath(QStringLiteral("новый.log")), VAL_NEW_FILE_SELECTED},
                          {QString(), VAL_NO_FILE_SELECTED}};
    for (const Case &c : cases) {
        QString title;
        whenDialogOpens<QFileDialog>([&](QFileDialog *dialog) {
            title = dialog->windowTitle();
            if (c.pick.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(c.pick);
            static_cast<QDialog *>(dialog)->accept();
        });
        std::string path = "unchanged";
        EXPECT_EQ(FileSelectPopup(options, &path), c.result) << c.pick.toStdString();
        EXPECT_EQ(title, QStringLiteral("Файл протокола"));
        if (!c.pick.isEmpty()) {
            EXPECT_EQ(QDir::cleanPath(QString::fromStdString(path)), QDir::cleanPath(c.pick));
        }
    }
}

TEST_F(WindowFrontendTest, FileSelectionKeepsToItsExtensionAndMayForbidCancel)
{
    openWindow();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FileSelectOptions options;
    options.defaultDirectory = dir.path().toStdString();
    options.fileTypeList = "*.log";
    options.title = "Файл протокола";
    options.restrictExtension = true;
    options.allowCancel = false;

    bool stayed = false;
    whenDialogOpens<QFileDialog>([&](QFileDialog *dialog) {
        EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("*.log")});
        dialog->reject(); // Escape or the close button: refused
        stayed = dialog->isVisible();
        dialog->selectFile(dir.filePath(QStringLiteral("protocol")));
        static_cast<QDialog *>(dialog)->accept();
    });
    std::string path;
    EXPECT_EQ(FileSelectPopup(options, &path), VAL_NEW_FILE_SELECTED);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(QDir::cleanPath(QString::fromStdString(path)),
              QDir::cleanPath(dir.filePath(QStringLiteral("protocol.log"))));
}

TEST_F(WindowFrontendTest, WaitCursorFollowsTheProgram)
{
    openWindow();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    SetWaitCursor(1);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    SetWaitCursor(1);
    SetWaitCursor(0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "one wait cursor however often it was asked for";
}

} // namespace
} // namespace ui::qt::test
