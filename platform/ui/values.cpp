/*
 * Keeps numbers, texts and sizes within what a control can hold. coerceNumber fits a number to a
 * control, with numericTypeLimits supplying the bounds of its data type, and the reader of panel
 * files uses it to test start values. The other functions convert between a text and its lines or
 * between lines and height, and sort or name the control kinds. They keep no state.
 */
#include "platform/ui/values.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {

void numericTypeLimits(NumType type, double *lo, double *hi)
{
    switch (type) {
    case NumType::Int16:
        *lo = -32768.0;
        *hi = 32767.0;
        return;
    case NumType::UInt16:
        *lo = 0.0;
        *hi = 65535.0;
        return;
    case NumType::Int32:
        *lo = -2147483648.0;
        *hi = 2147483647.0;
        return;
    case NumType::UInt32:
        *lo = 0.0;
        *hi = 4294967295.0;
        return;
    // The lower limit is minus max(), because min() of a double is the smallest positive normal
    // value.
    case NumType::Double:
        *lo = -std::numeric_limits<double>::max();
        *hi = std::numeric_limits<double>::max();
        return;
    }
}

double coerceNumber(const Control &control, double value)
{
    // Other kinds know only on and off, so 0.2 and -3 both become 1.
    if (control.kind != CTRL_NUMERIC)
        return value != 0.0 ? 1.0 : 0.0;
    // Replaced first, because std::clamp would hand NaN back.
    if (std::isnan(value))
        value = control.hasRange ? control.minimum : 0.0;
    double lo = 0.0, hi = 0.0;
    numericTypeLimits(control.dataType, &lo, &hi);
    // Rounds halves away from zero, and does so before clamping: 32767.6 for an int16 becomes
    // 32768 and then 32767.
    if (control.dataType != NumType::Double)
        value = std::round(value);
    if (control.hasRange) {
        lo = std::max(lo, control.minimum);
        hi = std::min(hi, control.maximum);
    }
    return std::clamp(value, lo, hi);
}

std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        // "a\r\nb\n" gives "a", "b" and "". Only a '\r' at the end of a line is dropped.
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

std::string joinLines(const std::vector<std::string> &lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += '\n';
        text += lines[i];
    }
    return text;
}

int textBoxHeight(int visibleLines) { return visibleLines * kTextBoxLineHeight + kTextBoxPadding; }

// The division drops a partial line, and max gives even a tiny box one line.
int textBoxLines(int height) { return std::max(1, (height - kTextBoxPadding) / kTextBoxLineHeight); }

bool isNumericKind(ControlKind kind)
{
    return kind == CTRL_NUMERIC || kind == CTRL_CHECK_BOX || kind == CTRL_BINARY_SWITCH || kind == CTRL_LED;
}

bool isListKind(ControlKind kind) { return kind == CTRL_RING || kind == CTRL_LIST_BOX; }

bool isTextKind(ControlKind kind) { return kind == CTRL_STRING || kind == CTRL_TEXT_MSG || kind == CTRL_TEXT_BOX; }

const char *kindName(ControlKind kind)
{
    switch (kind) {
    case CTRL_COMMAND_BUTTON: return "command button";
    case CTRL_CHECK_BOX: return "check box";
    case CTRL_BINARY_SWITCH: return "binary switch";
    case CTRL_NUMERIC: return "numeric";
    case CTRL_STRING: return "string";
    case CTRL_TEXT_BOX: return "text box";
    case CTRL_TEXT_MSG: return "text message";
    case CTRL_RING: return "ring";
    case CTRL_LED: return "LED";
    case CTRL_TABLE: return "table";
    case CTRL_LIST_BOX: return "list box";
    case CTRL_PICTURE: return "picture";
    case CTRL_CANVAS: return "canvas";
    case CTRL_DECORATION: return "decoration";
    case CTRL_TAB: return "tab control";
    case CTRL_GRAPH: return "graph";
    }
    return "control";
}

} // namespace ui
