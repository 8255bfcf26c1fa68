#include "tests/verification/platform_helpers.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/core/clock.h"
#include "platform/core/cp1251.h"
#include "tests/verification/fake_bench.h"

std::string readWholeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string inFileForm(const std::string &utf8)
{
    std::string crlf;
    for (char c : utf8) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return tv::utf8ToCp1251(crlf);
}

namespace {

class RecordingClock final : public tv::Clock {
public:
    void delay(double seconds) override
    {
        char text[32];
        std::snprintf(text, sizeof text, "wait %g", seconds);
        fake::bench().calls.push_back(text);
        now_ += seconds;
    }
    double now() const override { return now_; }

private:
    double now_ = 0.0;
};

} // namespace

void fake::installRecordingClock()
{
    static RecordingClock clock;
    tv::setClock(&clock);
}

void fake::restoreClock() { tv::setClock(nullptr); }
