// The report's text document laid out in pages as the PDF prints them: its
// font, its page size, its charts, and words never broken across lines.
#pragma once

#include <QTextDocument>

#include "panel/report/chart_object.h"
#include "panel/report/report_html.h"

namespace report {

// Below each page's content: the report's number and "стр. x из y".
constexpr int footerHeight = 24;

class Typeset {
public:
    explicit Typeset(const Layout &layout);
    Typeset(const Typeset &) = delete;
    Typeset &operator=(const Typeset &) = delete;

    QTextDocument document;

private:
    ChartObjects charts;
};

} // namespace report
