#include "panel/shell/database_news.h"

#include <iostream>
#include <optional>
#include <string>

#include "panel/feed/feed.h"
#include "panel/shell_state/shell_state.h"
#include "platform/core/termination.h"
#include "platform/ui/model.h"
#include "platform/ui/ui.h"

namespace {

using Kind = db::RecorderNews::Kind;

constexpr char popupTitle[] = "База результатов";

struct Popup {
    std::string jobId;
    std::string message;
};
std::optional<Popup> pending;
bool ending = false;

std::string named(const db::RecorderNews &news) { return news.where.empty() ? "" : " «" + news.where + "»"; }

std::string statusText(const db::RecorderNews &news)
{
    switch (news.kind) {
    case Kind::Trouble:
        return "База результатов" + named(news) + " недоступна: " + news.reason +
            ". Измерение продолжается; результаты будут записаны в базу, когда она станет доступна.";
    case Kind::Back:
        return "База результатов" + named(news) + " снова доступна: отложенные результаты записываются в неё.";
    case Kind::Refused:
        return "База результатов" + named(news) + " не приняла запись: " + news.reason +
            ". Запись пропущена, измерение продолжается.";
    case Kind::NotUsed:
        return "База результатов" + named(news) + " не используется: " + news.reason +
            ". Результаты этой работы в базу не записываются.";
    }
    return {};
}

std::string popupText(const db::RecorderNews &news)
{
    const std::string where = news.where.empty() ? "" : news.where + "\n";
    switch (news.kind) {
    case Kind::Trouble:
        return "Результаты не удаётся записать в базу\n" + where + news.reason +
            "\n\nИзмерение, протокол и файлы результатов это не затрагивает. Результаты будут записаны в базу, "
            "когда она станет доступна; что не удастся записать, будет названо в конце работы.";
    case Kind::Refused:
        return "База результатов не приняла запись\n" + where + news.reason +
            "\n\nЭта запись в базу не попадёт; она есть в протоколе и файлах результатов. Измерение продолжается.";
    case Kind::NotUsed:
        return "База результатов не используется\n" + where + news.reason +
            "\n\nРезультаты этой работы в базу не записываются; протокол и файлы результатов пишутся как обычно.";
    case Kind::Back: break;
    }
    return {};
}

// Only between operations: a modal pop-up would hold up an automatic run.
void showPendingPopup()
{
    if (!pending || ui::Busy())
        return;
    const Popup popup = *pending;
    pending.reset();
    if (popup.jobId != feed::jobId() || ending || quitFlag || tv::terminationSignal())
        return;
    ui::MessagePopup(popupTitle, popup.message);
}

// The run-time says when an operation ends; the pop-up waits for the next
// event pass, outside the operation's own code.
class OperationEnds final : public ui::ModelObserver {
public:
    void busyChanged() override
    {
        if (pending && !ui::Busy())
            ui::PostCall(showPendingPopup);
    }
};

void tellNow(const db::RecorderNews &news)
{
    if (news.jobId != feed::jobId())
        return; // of a job before this one
    const std::string status = statusText(news);
    showStatusLine(status, news.kind == Kind::Back ? StatusKind::News : StatusKind::Warning);
    std::cerr << "p_tarvo: " << status << std::endl;
    if (news.kind == Kind::Back) {
        pending.reset();
        return;
    }
    static OperationEnds operationEnds;
    static const bool watching = (ui::Model::instance().addObserver(&operationEnds), true);
    (void)watching;
    pending = Popup{news.jobId, popupText(news)};
    showPendingPopup();
}

} // namespace

void tellDatabaseNews(const db::RecorderNews &news)
{
    ui::PostCall([news] { tellNow(news); });
}

void tellDatabaseNewsWhileEnding()
{
    ending = true;
    pending.reset();
    ui::ProcessPostedCalls();
}

void resetDatabaseNews()
{
    ending = false;
    pending.reset();
}
