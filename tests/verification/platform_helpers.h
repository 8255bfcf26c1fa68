// Reading the protocol file back, and the form it is written in.
#pragma once

#include <string>

std::string readWholeFile(const std::string &path);
// UTF-8 text in code page 1251 with CR LF line ends, as the protocol file holds it.
std::string inFileForm(const std::string &utf8);
