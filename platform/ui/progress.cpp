// Progress of long work: the program's reports, timed on the program's
// clock, and the one text the window and the transcript show of them.
#include "platform/core/clock.h"
#include "platform/core/number_text.h"
#include "platform/ui/model.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ui {

double Progress::left() const
{
    if (done <= 0 || total <= 0)
        return -1.0;
    const double worked = std::max(0.0, elapsed() - held);
    return worked * static_cast<double>(total - std::min(done, total)) / static_cast<double>(done);
}

int Progress::tenths() const
{
    if (total <= 0)
        return 0;
    return static_cast<int>(10LL * std::clamp(done, 0, total) / total);
}

std::string durationText(double seconds)
{
    char text[48];
    if (!(seconds >= 0.0))
        seconds = 0.0;
    if (seconds < 59.95) {
        std::snprintf(text, sizeof text, "%s с", tv::fixedText(seconds, 1).c_str());
    } else {
        const long whole = std::lround(seconds);
        std::snprintf(text, sizeof text, "%ld мин %02ld с", whole / 60, whole % 60);
    }
    std::string out = text;
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

std::string progressText(const Progress &p)
{
    std::string text = p.what + ": " + std::to_string(p.done) + " из " + std::to_string(p.total);
    if (!p.unit.empty())
        text += " " + p.unit;
    text += ", прошло " + durationText(p.elapsed());
    const double left = p.left();
    if (left >= 0.0)
        text += ", осталось ≈ " + durationText(left);
    return text;
}

int StartProgress(int panel, const std::string &what, const std::string &unit, int total)
{
    Model &m = Model::instance();
    if (!m.panel(panel))
        return setError(UIE_BAD_PANEL, "StartProgress: no panel " + std::to_string(panel));
    if (total < 1)
        return setError(UIE_OUT_OF_RANGE, "StartProgress: nothing to count for " + what);
    Progress p;
    p.panel = panel;
    p.what = what;
    p.unit = unit;
    p.total = total;
    p.started = p.now = tv::currentClock().now();
    m.pushProgress(p);
    return 0;
}

int SetProgress(int done)
{
    Model &m = Model::instance();
    Progress p = m.progress();
    if (!p.active())
        return setError(UIE_OUT_OF_RANGE, "SetProgress: no long work under way");
    p.done = std::clamp(done, 0, p.total);
    p.now = tv::currentClock().now();
    m.setProgress(p);
    return 0;
}

int SetProgressWhat(const std::string &what)
{
    Model &m = Model::instance();
    Progress p = m.progress();
    if (!p.active())
        return setError(UIE_OUT_OF_RANGE, "SetProgressWhat: no long work under way");
    p.what = what;
    m.setProgress(p);
    return 0;
}

int HoldProgress(int on)
{
    Model &m = Model::instance();
    Progress p = m.progress();
    if (!p.active())
        return setError(UIE_OUT_OF_RANGE, "HoldProgress: no long work under way");
    const double now = tv::currentClock().now();
    if (on && p.heldSince < 0.0) {
        p.heldSince = now;
    } else if (!on && p.heldSince >= 0.0) {
        p.held += now - p.heldSince;
        p.heldSince = -1.0;
    }
    p.now = now;
    m.setProgress(p);
    return 0;
}

int EndProgress()
{
    Model &m = Model::instance();
    m.popProgress();
    return 0;
}

} // namespace ui
