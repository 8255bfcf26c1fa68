// The whole program in the window (Qt's offscreen platform) while it works
// inside callbacks: what the window paints during each long operation, and
// that a pop-up answered before the work is gone from the screen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "panel/shell/shell.h"
#include "platform/core/clock.h"
#include "platform/ui/frontend.h"
#include "platform/ui/model.h"
#include "platform/ui/qt/application.h"
#include "platform/ui/qt/panel_view.h"
#include "platform/ui/qt/projection.h"
#include "tests/shell/program_run.h"

namespace {

ui::Model &model() { return ui::Model::instance(); }

// Simulated time at 1/200 of its pace in real time, so that frames pass
// now and then while the program works, as they would at a bench.
class SlowedClock final : public tv::Clock {
public:
    void delay(double seconds) override
    {
        inner_.delay(seconds);
        if (seconds > 0.0)
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds / 200.0));
    }
    double now() const override { return inner_.now(); }

private:
    tv::VirtualClock inner_;
};

// What one paint showed: the panel and control painted and the text the
// control held, or the progress strip's text; and whether a message box was
// on the screen then.
struct Painted {
    std::string panel;
    std::string control;
    std::string text;
    bool messageBoxShown = false;
    std::string status; // the status line as the screen showed it then
};

std::string joined(const std::vector<std::string> &lines)
{
    std::string out;
    for (const std::string &l : lines)
        out += (out.empty() ? "" : "\n") + l;
    return out;
}

bool messageBoxOnScreen()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QMessageBox *>(w))
            return true;
    return false;
}

// Notes every paint of a control of the model or of a progress strip.
class PaintWatch : public QObject {
public:
    std::vector<Painted> seen;
    QLineEdit *statusLine = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (auto *label = qobject_cast<QLabel *>(w);
            label && label->parentWidget() && label->parentWidget()->objectName() == "progress") {
            seen.push_back({"", "progress", label->text().toStdString(), messageBoxOnScreen(), status()});
            return false;
        }
        for (QWidget *up = w; up; up = up->parentWidget()) {
            const QVariant control = up->property("tarvoControl");
            if (!control.isValid())
                continue;
            const int panel = up->property("tarvoPanel").toInt();
            const ui::Control *c = model().control(panel, control.toInt());
            const ui::Panel *p = model().panel(panel);
            if (c && p)
                seen.push_back({p->constant, c->constant, c->kind == ui::CTRL_TEXT_BOX ? joined(c->lines) : c->text,
                                messageBoxOnScreen(), status()});
            break;
        }
        return false;
    }

private:
    std::string status() const { return statusLine ? statusLine->text().toStdString() : "(no status line)"; }
};

// The operator at the window: each wait for input carries out the next
// action on the widgets; every pop-up is answered with its first button.
class WindowOperator final : public ui::Frontend {
public:
    WindowOperator(ui::Frontend &window, std::vector<std::function<void()>> actions)
        : window_(window), actions_(std::move(actions))
    {
    }
    std::vector<std::string> popups;

    bool waitForInput(double timeoutSeconds) override
    {
        if (model().hasPendingInput())
            return true;
        if (next_ >= actions_.size()) {
            ADD_FAILURE() << "the program waits for input after the last action";
            ui::QuitUserInterface(0);
            return false;
        }
        actions_[next_++]();
        return window_.waitForInput(timeoutSeconds < 0 ? 0.0 : timeoutSeconds) || model().hasPendingInput();
    }
    void pumpInput() override
    {
        if (duringWork)
            duringWork();
        window_.pumpInput();
    }
    // Runs at every event pass of the work under way (the operator's hand).
    std::function<void()> duringWork;
    int messagePopup(const std::string &title, const std::string &text) override
    {
        answerSoon(title, text);
        return window_.messagePopup(title, text);
    }
    int confirmPopup(const std::string &title, const std::string &text) override
    {
        answerSoon(title, text);
        return window_.confirmPopup(title, text);
    }
    int yesNoPopup(const std::string &title, const std::string &text) override
    {
        answerSoon(title, text);
        return window_.yesNoPopup(title, text);
    }
    int fileSelectPopup(const ui::FileSelectOptions &, std::string *) override { return ui::VAL_NO_FILE_SELECTED; }
    void whileBusy(double secondsLeft) override { window_.whileBusy(secondsLeft); }
    void setWaitCursor(bool on) override { window_.setWaitCursor(on); }
    void quit(int code) override { window_.quit(code); }

private:
    void answerSoon(const std::string &title, const std::string &text)
    {
        popups.push_back(title + ": " + text);
        QTimer::singleShot(0, [] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            box->buttons().constFirst()->click();
        });
    }

    ui::Frontend &window_;
    std::vector<std::function<void()>> actions_;
    std::size_t next_ = 0;
};

// At the start of each operation, whether the window shows the controls it
// does not allow dimmed: a button of the main panel, the other sheet's tab
// and a menu item; and whether the exit stays live.
class DimmingWatch : public ui::ModelObserver {
public:
    struct Seen {
        std::string operation;
        bool othersDimmed;
        bool exitLive;
    };
    std::vector<Seen> seen;
    std::function<bool()> othersDimmed;
    std::function<bool()> exitLive;
    void busyChanged() override
    {
        const std::string operation = ui::BusyOperation();
        if (!operation.empty() && (seen.empty() || seen.back().operation != operation))
            seen.push_back({operation, othersDimmed(), exitLive()});
    }
};

class LongWorkInTheWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qputenv("QT_QPA_PLATFORM", "offscreen"); }

    QWidget *widget(const char *panel, const char *control)
    {
        ui::qt::PanelView *view = app->projection().view(model().findPanel(panel));
        return view ? view->canvas()->findChild<QWidget *>(control, Qt::FindDirectChildrenOnly) : nullptr;
    }
    // operation names what the press starts, for paintsOf.
    std::function<void()> press(const char *panel, const char *control, const char *operation)
    {
        return [this, panel, control, operation] {
            auto *button = qobject_cast<QAbstractButton *>(widget(panel, control));
            ASSERT_NE(button, nullptr) << panel << " " << control;
            mark(operation);
            if (!watch.statusLine)
                watch.statusLine = qobject_cast<QLineEdit *>(widget("MP", "MSG"));
            button->click();
        };
    }
    std::function<void()> menu(const QString &text)
    {
        return [this, text] {
            auto *bar = app->projection().pictureWidget(hMP)->findChild<QMenuBar *>();
            ASSERT_NE(bar, nullptr);
            mark(text.toStdString());
            for (QAction *top : bar->actions()) {
                if (top->text().remove('&') == text)
                    return top->trigger();
                if (top->menu())
                    for (QAction *item : top->menu()->actions())
                        if (item->text().remove('&') == text)
                            return item->trigger();
            }
            FAIL() << "no menu entry " << text.toStdString();
        };
    }
    std::function<void()> verificationSheetInAutomaticMode()
    {
        return [this] {
            auto *tabs = qobject_cast<QTabWidget *>(widget("MP", "CANVAS"));
            ASSERT_NE(tabs, nullptr);
            tabs->setCurrentIndex(1);
            qobject_cast<QCheckBox *>(widget("PP", "auto_p"))->click();
        };
    }
    // Paints from here on belong to this operation.
    void mark(const std::string &operation)
    {
        operations.push_back(operation);
        starts.push_back(watch.seen.size());
    }
    std::vector<Painted> paintsOf(const std::string &operation) const
    {
        for (std::size_t i = 0; i < operations.size(); ++i)
            if (operations[i] == operation) {
                const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : watch.seen.size();
                return {watch.seen.begin() + static_cast<long>(starts[i]), watch.seen.begin() + static_cast<long>(end)};
            }
        return {};
    }
    static bool sawText(const std::vector<Painted> &paints, const std::string &control, const std::string &piece,
                        bool *boxShown = nullptr)
    {
        for (const Painted &p : paints)
            if (p.control == control && p.text.find(piece) != std::string::npos) {
                if (boxShown)
                    *boxShown = *boxShown || p.messageBoxShown;
                return true;
            }
        return false;
    }

    std::unique_ptr<ui::qt::Application> app;
    PaintWatch watch;
    std::vector<std::string> operations;
    std::vector<std::size_t> starts;
};

TEST_F(LongWorkInTheWindow, EveryLongOperationPaintsItsNoticeStatusAndProgressWhileItRuns)
{
    testsupport::enterFreshFolder("tarvo-long-work");
    testsupport::useBench("");
    registerAllCallbacks();
    static int argc = 1;
    static char name[] = "long_work_window_tests";
    static char *argv[] = {name, nullptr};
    app = std::make_unique<ui::qt::Application>(argc, argv, ui::qt::Application::Mode::Window);
    QApplication::instance()->installEventFilter(&watch);
    // Added after the window's projection: it sees what the window shows.
    DimmingWatch dimming;
    dimming.othersDimmed = [this] {
        auto *tabs = qobject_cast<QTabWidget *>(widget("MP", "CANVAS"));
        auto *about = widget("MP", "ABOUT");
        QAction *choose = nullptr;
        for (QAction *top : app->projection().pictureWidget(hMP)->findChild<QMenuBar *>()->actions())
            if (top->menu())
                for (QAction *item : top->menu()->actions())
                    if (item->text().remove('&') == QStringLiteral("Выбор ТАРВО"))
                        choose = item;
        const int other = tabs->currentIndex() == 0 ? 1 : 0;
        return about && !about->isEnabled() && !tabs->tabBar()->isTabEnabled(other) && choose && !choose->isEnabled();
    };
    dimming.exitLive = [this] { return widget("MP", "EXIT")->isEnabled(); };
    ui::Model::instance().addObserver(&dimming);

    WindowOperator op(app->frontend(),
                      {
                          press("SI", "OK", "module open"),
                          menu(QStringLiteral("Выбор мультиметра")),
                          press("SI", "OK", "multimeter open"),
                          press("MP", "SELFTEST", "self-test"),
                          press("CP", "FALSH", "flash write"),
                          press("CP", "C_ALL", "all channels"),
                          press("CP", "CALIBR_AUTO", "automatic calibration"),
                          verificationSheetInAutomaticMode(),
                          press("PP", "SET", "automatic verification"),
                          menu(QStringLiteral("Выход")),
                      });
    // A click on the other sheet's tab in the middle of the calibration is
    // refused, and the status line says why.
    std::string toldOnClick;
    op.duringWork = [&] {
        if (!toldOnClick.empty() || ui::BusyOperation() != "автоматическая калибровка")
            return;
        auto *tabs = qobject_cast<QTabWidget *>(widget("MP", "CANVAS"));
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
        std::string status;
        ui::GetCtrlVal(hMP, ui::Model::instance().findControl(hMP, "MSG"), &status);
        toldOnClick = status.empty() ? "(nothing)" : status;
    };
    SlowedClock clock;
    tv::ScopedClock scoped(clock);
    ui::setFrontend(&op);
    WinMain(nullptr, nullptr, nullptr, 1);
    ui::setFrontend(nullptr);
    QApplication::instance()->removeEventFilter(&watch);
    ui::Model::instance().removeObserver(&dimming);

    std::vector<std::string> busyOperations;
    for (const DimmingWatch::Seen &d : dimming.seen) {
        busyOperations.push_back(d.operation);
        EXPECT_TRUE(d.othersDimmed) << d.operation << ": the other controls were not dimmed";
        EXPECT_TRUE(d.exitLive) << d.operation << ": the exit was dimmed";
    }
    for (const char *operation : {"открытие модуля ТАРВО", "выбор инструмента", "поиск мультиметра", "самоконтроль",
                                  "запись во флэш", "автоматическая калибровка", "автоматическая поверка"})
        EXPECT_NE(std::find(busyOperations.begin(), busyOperations.end(), operation), busyOperations.end())
            << operation;
    EXPECT_EQ(toldOnClick, "«Поверка»: недоступно, пока идёт автоматическая калибровка.");

    // What the screen showed during each operation: its notice, its status
    // line and its progress, as they were painted.
    for (const std::string &operation : operations) {
        std::string notice, status, progress;
        for (const Painted &p : paintsOf(operation)) {
            if (p.panel == "MSGP" && notice.empty())
                notice = p.text;
            if (p.control == "progress")
                progress = p.text;
            if (!p.status.empty() && status.find(p.status) == std::string::npos)
                status += "\"" + p.status + "\" ";
        }
        std::cout << operation << ":\n  notice: " << notice << "\n  status: " << status << "\n  progress: " << progress
                  << std::endl;
    }

    EXPECT_TRUE(sawText(paintsOf("module open"), "TEXT", "идет открытие инструмента ТАРВО"));
    EXPECT_TRUE(sawText(paintsOf("multimeter open"), "TEXT", "идет открытие инструмента"));
    EXPECT_FALSE(sawText(paintsOf("multimeter open"), "TEXT", "ТАРВО"));
    EXPECT_TRUE(sawText(paintsOf("self-test"), "MSG", "Идёт самоконтроль. Ждите..."));

    bool boxShown = false;
    auto flash = paintsOf("flash write");
    EXPECT_TRUE(sawText(flash, "MSG", "Идет запись коэффициентов во флэш", &boxShown));
    EXPECT_TRUE(sawText(flash, "progress", "Запись коэффициентов во флэш: ", &boxShown));
    EXPECT_TRUE(sawText(flash, "progress", " из 984 слов, прошло "));
    EXPECT_FALSE(boxShown) << "the answered confirmation was still on the screen during the write";

    auto calibration = paintsOf("automatic calibration");
    EXPECT_TRUE(sawText(calibration, "TEXT", "Идет калибровка"));
    EXPECT_TRUE(sawText(calibration, "progress", "Калибровка по току: "));
    EXPECT_TRUE(sawText(calibration, "progress", "Калибровка по напряжению: "));
    EXPECT_TRUE(sawText(calibration, "progress", "осталось ≈ "));

    auto verification = paintsOf("automatic verification");
    EXPECT_TRUE(sawText(verification, "progress", "Поверка напряжения: "));
    EXPECT_TRUE(sawText(verification, "progress", " из 192 шагов"));
    EXPECT_TRUE(sawText(verification, "TABLE_U", ""));
    app.reset();
}

} // namespace
