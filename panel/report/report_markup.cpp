/*
 * Turns &, <, > and double quotes into HTML entities through Qt.
 */
#include "panel/report/report_markup.h"

#include <QString>

namespace report {

std::string escaped(const std::string &text) { return QString::fromStdString(text).toHtmlEscaped().toStdString(); }

} // namespace report
