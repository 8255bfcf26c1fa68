#include "platform/ui/qt/termination_watch.h"

#include "platform/core/termination.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

namespace ui::qt {

namespace {

// A dialog's own loop would keep the program where it is; rejected, it
// returns the answer a pop-up gives once the program is ending (no, none).
void closeOpenDialogs()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible())
            dialog->done(QDialog::Rejected);
    }
}

} // namespace

TerminationWatch::TerminationWatch()
{
    const int fd = tv::terminationNotifier();
    if (fd < 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [] {
        tv::drainTerminationNotifier();
        closeOpenDialogs();
    });
}

TerminationWatch::~TerminationWatch() = default;

} // namespace ui::qt
