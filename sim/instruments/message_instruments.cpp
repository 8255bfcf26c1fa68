/*
 * Answers a carrier's own commands and hands the rest to the multimeter at one of four positions.
 * Only the carrier's words are matched in upper case; a passed-on command keeps its original text.
 * The reply comes from handleMessage, while the time it is there is collected from the meters by
 * replyReadyAt.
 */
#include "sim/instruments/message_instruments.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <cstdlib>

namespace tv::sim {

namespace {

std::string upper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The position in "M<n>:..." or "MEZ? <n>", 0 when there is none.
int position(const std::string &text)
{
    // Exactly one digit from 1 to 4 passes, so "0", "12" or "3 " gives 0.
    if (text.size() != 1 || text[0] < '1' || text[0] > '4')
        return 0;
    return text[0] - '0';
}

} // namespace

std::optional<std::string> Carrier::handleMessage(const std::string &command)
{
    const std::string head = upper(command);
    if (head == "*IDN?")
        return idn_;
    if (head == "*RST")
        return "OK";
    if (head.rfind("MEZ? ", 0) == 0) {
        const int at = position(head.substr(5));
        if (!at)
            return "ERR 2";
        const auto found = mezzanines_.find(at);
        if (found == mezzanines_.end())
            return "0,0";
        return "1," + std::to_string(found->second.type);
    }
    const auto colon = command.find(':');
    if (head.size() > 1 && head[0] == 'M' && colon != std::string::npos && colon >= 2) {
        // In "M3:READ?" the colon is at 2, so one character, "3", is taken.
        const int at = position(head.substr(1, colon - 1));
        if (!at)
            return "ERR 1";
        const auto found = mezzanines_.find(at);
        if (found == mezzanines_.end() || !found->second.meter)
            return "ERR 5";
        return found->second.meter->handle(command.substr(colon + 1));
    }
    return "ERR 1";
}

double Carrier::replyReadyAt()
{
    // Minus infinity means no waiting. Each meter is asked, because asking also clears the time it
    // holds.
    double at = -std::numeric_limits<double>::infinity();
    for (auto &[position, mezzanine] : mezzanines_)
        if (mezzanine.meter)
            at = std::max(at, mezzanine.meter->takeReplyReadyAt());
    return at;
}

} // namespace tv::sim
