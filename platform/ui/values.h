// Value rules shared by the program side and the operator side of the model.
#pragma once

#include "platform/ui/model.h"

#include <string>
#include <vector>

namespace ui {

// The values a numeric data type holds.
void numericTypeLimits(NumType type, double *lo, double *hi);

// The number a numeric control takes for a wanted value: rounded for integer
// types, kept inside the type's limits and the control's range.
double coerceNumber(const Control &control, double value);

// Text-box lines of a text: "" has none; every line end starts a new line,
// so a trailing one leaves an empty last line.
std::vector<std::string> splitLines(const std::string &text);
std::string joinLines(const std::vector<std::string> &lines);

// Text-box height for a number of visible lines, and back.
int textBoxHeight(int visibleLines);
int textBoxLines(int height);

bool isNumericKind(ControlKind kind); // numeric, check box, switch, LED
bool isListKind(ControlKind kind);    // ring, list box
bool isTextKind(ControlKind kind);    // string, text message, text box

const char *kindName(ControlKind kind);

} // namespace ui
