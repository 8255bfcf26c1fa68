// Instants stored by benches in different time zones, and either side of a
// clock change, read back in the order they were made.
#include "platform/core/instant_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

class InTimeZone {
public:
    explicit InTimeZone(const char *zone)
    {
        if (const char *tz = std::getenv("TZ"))
            before_ = tz;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~InTimeZone()
    {
        if (before_)
            setenv("TZ", before_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    InTimeZone(const InTimeZone &) = delete;
    InTimeZone &operator=(const InTimeZone &) = delete;

private:
    std::optional<std::string> before_;
};

constexpr std::time_t kDecember18 = 1797582861; // 2026-12-18T08:34:21Z

TEST(InstantText, CarriesTheBenchesOffsetAndReadsBackAsTheSameInstant)
{
    struct Case {
        const char *zone;
        const char *text;
    };
    for (const Case &c :
         {Case{"Europe/Moscow", "2026-12-18T11:34:21+03:00"}, Case{"Asia/Vladivostok", "2026-12-18T18:34:21+10:00"},
          Case{"America/St_Johns", "2026-12-18T05:04:21-03:30"}, Case{"UTC", "2026-12-18T08:34:21+00:00"}}) {
        InTimeZone zone(c.zone);
        EXPECT_EQ(tv::instantText(kDecember18), c.text) << c.zone;
        EXPECT_EQ(tv::instantSeconds(c.text), kDecember18) << c.text;
    }
}

TEST(InstantText, OrdersAcrossAClockChange)
{
    // 2026-10-25 in Berlin: 02:30 comes twice, an hour apart.
    InTimeZone zone("Europe/Berlin");
    const std::time_t first = 1792888200; // 00:30 UTC, 02:30 summer time
    const std::string a = tv::instantText(first), b = tv::instantText(first + 3600);
    EXPECT_EQ(a, "2026-10-25T02:30:00+02:00");
    EXPECT_EQ(b, "2026-10-25T02:30:00+01:00");
    EXPECT_LT(*tv::instantSeconds(a), *tv::instantSeconds(b));
}

TEST(InstantText, ReadsOldTextsAsUtcAndRefusesWhatIsNoInstant)
{
    EXPECT_EQ(tv::instantSeconds("2026-12-18T08:34:21"), kDecember18);
    EXPECT_EQ(tv::instantSeconds("2026-12-18T08:34:21Z"), kDecember18);
    for (const char *bad : {"", "2026-12-18", "2026-13-18T08:34:21", "2026-12-18 08:34:21", "2026-12-18T08:34:21+3",
                            "2026-12-18T08:34:21+03:00x", "x026-12-18T08:34:21"})
        EXPECT_EQ(tv::instantSeconds(bad), std::nullopt) << bad;
}

} // namespace
