/*
 * Runs the program's waits and pop-ups on the Qt event loop. waitForInput processes events until
 * the model has input, work is posted, the program is ending or the time is up; pumpInput and
 * takeInputGivenMeanwhile make one pass without sleeping. The pop-ups run a modal dialog and turn
 * its outcome into an answer code. All of these hold a BusyPainter::OwnLoop while events are
 * processed, and whileBusy passes the remaining time to the same painter.
 */
#include "platform/ui/qt/window_frontend.h"

#include "platform/core/termination.h"
#include "platform/ui/model.h"
#include "platform/ui/qt/projection.h"
#include "platform/ui/qt/text_format.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

namespace ui::qt {

namespace {

// A choice that cannot be cancelled ignores Escape and the window's close
// button as well as having no cancel button.
class FileChooser : public QFileDialog {
public:
    FileChooser(QWidget *parent, const QString &title, const QString &dir, bool cancelAllowed)
        : QFileDialog(parent, title, dir), cancelAllowed_(cancelAllowed)
    {
    }
    // Escape and the close button both arrive here, so doing nothing keeps the dialog open.
    // TerminationWatch closes dialogs through done(), which does not pass this way, so a program
    // that is ending can still close this one.
    void reject() override
    {
        if (cancelAllowed_)
            QFileDialog::reject();
    }

private:
    bool cancelAllowed_;
};

} // namespace

WindowFrontend::WindowFrontend(Projection &projection) : projection_(projection), painter_(projection.showsWindows())
{
    // A negative descriptor means there is nothing to watch, and postedWork_ stays empty. The pipe
    // is drained on each wake-up because a notifier keeps firing while its descriptor is readable.
    if (const int fd = postedWorkNotifier(); fd >= 0) {
        postedWork_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(postedWork_.get(), &QSocketNotifier::activated, [] { drainPostedWorkNotifier(); });
    }
}

// Defined here because the header only forward-declares QSocketNotifier, and unique_ptr needs the
// complete type to delete it.
WindowFrontend::~WindowFrontend() = default;

// A negative timeout waits without limit. False covers a timeout, posted work, a quit and a
// termination signal alike, so the caller has to tell these apart itself.
bool WindowFrontend::waitForInput(double timeoutSeconds)
{
    const BusyPainter::OwnLoop loop(painter_);
    Model &model = Model::instance();
    QDeadlineTimer deadline(QDeadlineTimer::Forever);
    QTimer wake;
    if (timeoutSeconds >= 0) {
        // Cut to whole milliseconds: 0.25 s gives 250, while 0.0004 s gives 0, a deadline that has
        // already passed.
        const auto ms = static_cast<qint64>(timeoutSeconds * 1000.0);
        deadline = QDeadlineTimer(ms);
        // The loop sleeps until an event comes; this one is the timeout.
        wake.setSingleShot(true);
        wake.setTimerType(Qt::PreciseTimer);
        // QTimer takes an int, so the interval is capped at 1 << 30 ms, about 12 days. The
        // deadline, not this timer, decides whether the time is up.
        wake.start(static_cast<int>(std::min<qint64>(ms, 1 << 30)));
    }
    // Tested before each sleep, so input already queued is returned at once. The loop is needed
    // because processEvents comes back after any event, a repaint for example, and not just after
    // input.
    while (!model.hasPendingInput() && !workPosted() && !quitting_ && !tv::terminationSignal() &&
           !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return model.hasPendingInput();
}

void WindowFrontend::pumpInput()
{
    const BusyPainter::OwnLoop loop(painter_);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WindowFrontend::whileBusy(double secondsLeft) { painter_.atWait(secondsLeft); }

// Clicks and keys given while the program worked reach the widgets now, while
// they still show the operation's dimming: what was dimmed refuses them.
void WindowFrontend::takeInputGivenMeanwhile()
{
    const BusyPainter::OwnLoop loop(painter_);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int WindowFrontend::messagePopup(const std::string &title, const std::string &message)
{
    const BusyPainter::OwnLoop loop(painter_);
    QMessageBox box(QMessageBox::NoIcon, fromUtf8(title), fromUtf8(message), QMessageBox::NoButton,
                    projection_.dialogParent());
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return 0;
}

int WindowFrontend::question(const std::string &title, const std::string &message, const std::string &allLabel)
{
    const BusyPainter::OwnLoop loop(painter_);
    QMessageBox box(QMessageBox::Question, fromUtf8(title), fromUtf8(message), QMessageBox::NoButton,
                    projection_.dialogParent());
    QPushButton *yes = box.addButton(QStringLiteral("&Да"), QMessageBox::YesRole);
    // Without a label the button is not made and the pointer stays null; the test after exec()
    // relies on that.
    QPushButton *all = allLabel.empty() ? nullptr : box.addButton(fromUtf8(allLabel), QMessageBox::AcceptRole);
    QPushButton *no = box.addButton(QStringLiteral("&Нет"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    // Escape and the window's close button count as "no". At the end, whatever is neither yes nor
    // the third button also gives 0.
    box.setEscapeButton(no);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    if (all && box.clickedButton() == all)
        return VAL_ANSWER_YES_FOR_ALL;
    return box.clickedButton() == yes ? 1 : 0;
}

int WindowFrontend::confirmPopup(const std::string &title, const std::string &message)
{
    return question(title, message);
}

int WindowFrontend::yesNoPopup(const std::string &title, const std::string &message)
{
    return question(title, message);
}

int WindowFrontend::yesNoAllPopup(const std::string &title, const std::string &message, const std::string &allLabel)
{
    return question(title, message, allLabel);
}

int WindowFrontend::fileSelectPopup(const FileSelectOptions &o, std::string *path)
{
    const BusyPainter::OwnLoop loop(painter_);
    const QString startDir = o.defaultDirectory.empty() ? QDir::currentPath() : fromUtf8(o.defaultDirectory);
    FileChooser dialog(projection_.dialogParent(), fromUtf8(o.title), startDir, o.allowCancel);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("OK"));
    // A read-only dialog offers no way to make a directory.
    dialog.setOption(QFileDialog::ReadOnly, !o.allowMakeDirectory);

    QStringList filters;
    const QString types = fromUtf8(o.fileTypeList).trimmed();
    if (!types.isEmpty())
        filters << types;
    // With a restricted extension the "*" filter is left out, so the operator cannot switch to
    // showing all files.
    if (!o.restrictExtension)
        filters << QStringLiteral("*");
    dialog.setNameFilters(filters);
    // A plain name is the proposed file; a pattern only filters.
    const QString proposed = fromUtf8(o.defaultFileSpec);
    if (!proposed.isEmpty() && !proposed.contains(u'*') && !proposed.contains(u'?'))
        dialog.selectFile(proposed);

    if (o.restrictDirectory) {
        // Any other directory is left again at once. Comparing as QDir lets the start directory
        // through, so being sent back does not set off another round.
        QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, [&dialog, startDir](const QString &dir) {
            if (QDir(dir) != QDir(startDir))
                dialog.setDirectory(startDir);
        });
    }
    if (!o.allowCancel) {
        // The button box can be found as a child widget because the native dialog is turned off
        // above. With the button hidden, FileChooser::reject() takes care of Escape and the close
        // button.
        if (auto *buttons = dialog.findChild<QDialogButtonBox *>()) {
            if (QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel))
                cancel->hide();
        }
    }

    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return VAL_NO_FILE_SELECTED;
    QString chosen = dialog.selectedFiles().constFirst();
    if (o.restrictExtension && !types.isEmpty()) {
        // "*.log" keeps the file to that extension.
        const QString wanted = types.section(u';', 0, 0).trimmed();
        // mid(1) drops the star: with "*.log" a typed "run1" becomes "run1.log", while "RUN1.LOG"
        // stays as it is. Of a list such as "*.log;*.txt" just the first entry counts.
        if (wanted.startsWith(QStringLiteral("*.")) && !chosen.endsWith(wanted.mid(1), Qt::CaseInsensitive))
            chosen += wanted.mid(1);
    }
    const QByteArray utf8 = QDir::toNativeSeparators(chosen).toUtf8();
    if (path)
        *path = std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    // Looked up after the extension was added, so the answer is about the name actually returned.
    return QFileInfo::exists(chosen) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
}

void WindowFrontend::setWaitCursor(bool on)
{
    // Qt keeps override cursors on a stack. Leaving early when nothing changes keeps one push to
    // one pop, however often the program repeats the call.
    if (on == waitCursorShown_)
        return;
    waitCursorShown_ = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void WindowFrontend::quit(int)
{
    // Set before the wake-up, so a waitForInput asleep in processEvents finds the flag when it
    // comes back. Nothing clears it: later waits end at once too.
    quitting_ = true;
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

} // namespace ui::qt
