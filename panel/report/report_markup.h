// The one way a text enters the report's markup.
#pragma once

#include <string>

namespace report {

// Every text, labels included: "|U| < 2.01 В" must not be read as the start of a tag.
std::string escaped(const std::string &text);

} // namespace report
