// The two HP drivers against a meter that answers late, as a real one does:
// commands queue, replies leave in order, and a reading that missed its
// time-out is still sent, as the reply to whatever is asked next, unless the
// device is cleared. After a time-out the drivers must clear the meter before
// their next exchange, and the E1412 driver must give the session its own
// time-out back after a fetch.
#include "interfaces/hp3458a.h"
#include "interfaces/hpe1412.h"
#include "platform/core/clock.h"
#include "platform/visa/backend.h"
#include "tests/sim/sim_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stands in for the meter below the VISA layer. Queries put replies with a ready time into a
// queue, reads take them from the front, and every exchange is noted in the journal, which the
// tests compare line by line. Time passes only on the current clock, so long waits cost nothing
// with a virtual one.
class LateMeter final : public tv::visa::Instrument {
public:
    LateMeter(std::string resource, std::string identity, std::string noError, std::string slowCommand)
        : resource_(std::move(resource)), identity_(std::move(identity)), noError_(std::move(noError)),
          slowCommand_(std::move(slowCommand))
    {
    }

    std::string resourceName() const override { return resource_; }
    // Reports GPIB whatever the resource name says, and supports no other attribute.
    ViStatus getAttribute(ViAttr attr, void *value) override
    {
        if (attr != VI_ATTR_INTF_TYPE)
            return VI_ERROR_NSUP_ATTR;
        *static_cast<ViUInt16 *>(value) = VI_INTF_GPIB;
        return VI_SUCCESS;
    }
    void useTimeout(double seconds) override { timeout_ = seconds; }

    ViStatus write(const char *data, ViUInt32 count, ViUInt32 *written) override
    {
        const std::string command(data, count);
        // The time-out in force is noted with each command, which lets a test see whether the
        // driver restored it. 1.0 s appears as "1000 ms".
        journal.push_back("> " + command + " (time-out " + std::to_string(static_cast<int>(timeout_ * 1000)) + " ms)");
        const double now = tv::currentClock().now();
        // The slow command is the only one whose reply becomes ready later. Commands that match no
        // branch, such as VOLT:DC:RANG 10, are accepted and leave nothing in the queue.
        if (command == slowCommand_)
            replies_.push_back({"+1.23456789E+00", now + readingTakes});
        else if (command == "*IDN?" || command == "ID?")
            replies_.push_back({identity_, now});
        else if (command == "SYST:ERR?" || command == "ERRSTR?")
            replies_.push_back({noError_, now});
        if (written)
            *written = count;
        return VI_SUCCESS;
    }

    ViStatus read(char *buffer, ViUInt32 count, ViUInt32 *got) override
    {
        tv::Clock &clock = tv::currentClock();
        // Times out if nothing is queued or the front reply is due after the deadline. With a
        // reading that takes 3 s and a time-out of 1 s, the clock moves on by 1 s and the reading
        // stays queued, so without a clear it would answer the next query.
        if (replies_.empty() || replies_.front().readyAt > clock.now() + timeout_) {
            clock.delay(timeout_);
            journal.push_back("< time-out");
            return VI_ERROR_TMO;
        }
        const Reply reply = replies_.front();
        replies_.pop_front();
        // Waits just until the reply is ready, and not at all if its time has already passed.
        clock.delay(std::max(0.0, reply.readyAt - clock.now()));
        journal.push_back("< " + reply.text);
        // The reply has left the queue by now, so whatever does not fit into the buffer is lost.
        const std::size_t n = std::min<std::size_t>(count, reply.text.size());
        std::copy_n(reply.text.data(), n, buffer);
        if (got)
            *got = static_cast<ViUInt32>(n);
        return VI_SUCCESS;
    }

    ViStatus clear() override
    {
        replies_.clear(); // a device clear aborts the reading under way
        journal.emplace_back("clear");
        return VI_SUCCESS;
    }

    // Read when the slow command is written, so a change affects the next reading and not one
    // already queued.
    double readingTakes = 0.1; // seconds
    std::vector<std::string> journal;

private:
    struct Reply {
        std::string text;
        // A moment on the current clock, not a duration.
        double readyAt;
    };
    std::string resource_, identity_, noError_, slowCommand_;
    std::deque<Reply> replies_;
    double timeout_ = 2.0;
};

// Offers exactly one instrument. The meter is shared with the test, which keeps reading its
// journal and changing its speed while the driver has it open.
class OneMeterBench final : public tv::visa::Backend {
public:
    explicit OneMeterBench(std::shared_ptr<LateMeter> meter) : meter_(std::move(meter)) {}
    ViStatus prepare() override { return VI_SUCCESS; }
    // Constant, because this bench is not replaced while a test runs.
    unsigned long generation() const override { return 1; }
    std::vector<std::string> resources() const override { return {meter_->resourceName()}; }
    ViStatus open(const std::string &name, std::shared_ptr<tv::visa::Instrument> &instrument) override
    {
        if (name != meter_->resourceName())
            return VI_ERROR_RSRC_NFOUND;
        instrument = meter_;
        return VI_SUCCESS;
    }

private:
    std::shared_ptr<LateMeter> meter_;
};

class LateMeterTest : public ::testing::Test {
protected:
    // Has to run before the driver opens its session, since the driver reaches the meter through
    // the backend installed here.
    void use(std::shared_ptr<LateMeter> late)
    {
        meter = std::move(late);
        bench = std::make_unique<OneMeterBench>(meter);
        tv::visa::setBackend(bench.get());
    }
    // The backend is installed as a raw pointer, so it is taken out before the fixture destroys
    // the bench it points to.
    void TearDown() override { tv::visa::setBackend(nullptr); }

    // The journal from the first line holding from on.
    std::vector<std::string> journalFrom(const std::string &from) const
    {
        // Cuts off the exchanges of the driver's initialization or of earlier steps. If no line
        // matches, the result is empty.
        auto at = std::find_if(meter->journal.begin(), meter->journal.end(),
                               [&](const std::string &line) { return line.find(from) != std::string::npos; });
        return {at, meter->journal.end()};
    }

    // Declared before the ScopedClock that refers to it, so it is destroyed after it.
    tv::VirtualClock clock;
    tv::ScopedClock scoped{clock};
    std::shared_ptr<LateMeter> meter;
    std::unique_ptr<OneMeterBench> bench;
};

TEST_F(LateMeterTest, E1412IsClearedAfterAFetchTimesOutAndGetsItsTimeOutBack)
{
    use(std::make_shared<LateMeter>("VXI0::24::INSTR", "HEWLETT-PACKARD,E1412A,0,A.02", "+0,\"No error\"", "FETC?"));
    // The driver is loaded as a library and its functions are looked up by name; decltype of the
    // declared function gives each entry its exact signature.
    simtest::DriverLibrary driver("hpe1412_32.dll");
    ASSERT_TRUE(driver.loaded());
    ViSession vi = VI_NULL;
    ASSERT_EQ(driver.entry<decltype(&hpe1412_init)>("hpe1412_init")("VXI0::24::INSTR", VI_TRUE, VI_TRUE, &vi),
              VI_SUCCESS);
    auto fetch = driver.entry<decltype(&hpe1412_timedFetch_Q)>("hpe1412_timedFetch_Q");
    auto range = driver.entry<decltype(&hpe1412_voltDcRang)>("hpe1412_voltDcRang");

    ViReal64 reading = 0.0;
    ViInt32 count = 0;
    ASSERT_EQ(fetch(vi, 10000, &reading, &count), VI_SUCCESS) << "a reading in time";
    EXPECT_DOUBLE_EQ(reading, 1.23456789);

    meter->journal.clear();
    // 3 s against the 1 s passed to fetch: the reply exists but comes too late.
    meter->readingTakes = 3.0;
    EXPECT_EQ(fetch(vi, 1000, &reading, &count), VI_ERROR_TMO);
    EXPECT_EQ(count, 0);
    // The late reading would have answered SYST:ERR? and been taken for an error.
    EXPECT_EQ(range(vi, 0, 10.0), VI_SUCCESS);
    // The clear stands directly after the time-out, ahead of the error query, so that query gets
    // its own reply and not the late reading. The query still runs with the fetch's 1000 ms; the
    // session's 2000 ms are back for the range command.
    const std::vector<std::string> expected = {
        "> FETC? (time-out 1000 ms)",     "< time-out",        "clear",
        "> SYST:ERR? (time-out 1000 ms)", "< +0,\"No error\"", "> VOLT:DC:RANG 10 (time-out 2000 ms)",
        "> SYST:ERR? (time-out 2000 ms)", "< +0,\"No error\"",
    };
    EXPECT_EQ(journalFrom("> FETC?"), expected);
    driver.entry<decltype(&hpe1412_close)>("hpe1412_close")(vi);
}

TEST_F(LateMeterTest, E1412GivesTheSessionItsOwnTimeOutBackAfterAFetch)
{
    use(std::make_shared<LateMeter>("VXI0::24::INSTR", "HEWLETT-PACKARD,E1412A,0,A.02", "+0,\"No error\"", "FETC?"));
    simtest::DriverLibrary driver("hpe1412_32.dll");
    ASSERT_TRUE(driver.loaded());
    ViSession vi = VI_NULL;
    ASSERT_EQ(driver.entry<decltype(&hpe1412_init)>("hpe1412_init")("VXI0::24::INSTR", VI_TRUE, VI_TRUE, &vi),
              VI_SUCCESS);
    auto fetch = driver.entry<decltype(&hpe1412_timedFetch_Q)>("hpe1412_timedFetch_Q");
    auto range = driver.entry<decltype(&hpe1412_voltDcRang)>("hpe1412_voltDcRang");
    // A caller that wants its commands waited for longer than the driver's start value.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 7000), VI_SUCCESS);

    ViReal64 reading = 0.0;
    ViInt32 count = 0;
    // One fetch in time and one that times out after 1 s, as the time-out must be restored on both
    // paths.
    for (const double takes : {0.1, 3.0}) {
        SCOPED_TRACE(takes);
        meter->readingTakes = takes;
        meter->journal.clear();
        // The status is not checked because it differs between the two rounds; what matters is the
        // state left behind.
        fetch(vi, 1000, &reading, &count);
        EXPECT_EQ(range(vi, 0, 10.0), VI_SUCCESS);
        // The journal shows the time-out that reached the meter with the command, while the
        // attribute read below shows what the session reports. Both have to be the caller's 7000
        // ms, not the 1000 ms of the fetch or the driver's 2000 ms.
        EXPECT_EQ(journalFrom("> VOLT:DC:RANG").front(), "> VOLT:DC:RANG 10 (time-out 7000 ms)");
        ViUInt32 timeoutMs = 0;
        ASSERT_EQ(viGetAttribute(vi, VI_ATTR_TMO_VALUE, &timeoutMs), VI_SUCCESS);
        EXPECT_EQ(timeoutMs, 7000u);
    }
    driver.entry<decltype(&hpe1412_close)>("hpe1412_close")(vi);
}

TEST_F(LateMeterTest, Hp3458IsClearedAfterAReadingTimesOut)
{
    // For this meter the trigger command itself produces the reading, so it is the slow one.
    use(std::make_shared<LateMeter>("GPIB0::22::INSTR", "HP3458A", "0,\"NO ERROR\"", "TRIG SGL"));
    simtest::DriverLibrary driver("hp3458a.dll");
    ASSERT_TRUE(driver.loaded());
    ViSession vi = VI_NULL;
    ASSERT_EQ(driver.entry<decltype(&hp3458a_init)>("hp3458a_init")("GPIB0::22::INSTR", VI_TRUE, VI_TRUE, &vi),
              VI_SUCCESS);
    auto measure = driver.entry<decltype(&hp3458a_measure_Q)>("hp3458a_measure_Q");
    auto nplc = driver.entry<decltype(&hp3458a_nplc)>("hp3458a_nplc");

    ViReal64 reading = 0.0;
    ASSERT_EQ(measure(vi, hp3458a_CONF_VOLT_DC, &reading), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(reading, 1.23456789);

    meter->journal.clear();
    meter->readingTakes = 45.0; // past the driver's 30 s
    EXPECT_EQ(measure(vi, hp3458a_CONF_VOLT_DC, &reading), VI_ERROR_TMO);
    EXPECT_EQ(nplc(vi, 10.0), VI_SUCCESS);
    // The same order as with the other driver: time-out, clear, error query, and only then the
    // next command. The time-out stays at 30000 ms throughout, as this measurement does not set
    // one of its own.
    const std::vector<std::string> expected = {
        "> TRIG SGL (time-out 30000 ms)", "< time-out",       "clear",
        "> ERRSTR? (time-out 30000 ms)",  "< 0,\"NO ERROR\"", "> NPLC 10 (time-out 30000 ms)",
        "> ERRSTR? (time-out 30000 ms)",  "< 0,\"NO ERROR\"",
    };
    EXPECT_EQ(journalFrom("> TRIG SGL"), expected);
    driver.entry<decltype(&hp3458a_close)>("hp3458a_close")(vi);
}

} // namespace

namespace {

// A meter whose identification goes wrong at the driver's first question:
// a reply of 20 KB, a reply that never ends (pieces with nothing in them,
// forever, taking no time), or one that comes only after the time-out.
class HostileIdentity final : public tv::visa::Instrument {
public:
    enum Kind { Long, Endless, Late };
    explicit HostileIdentity(Kind kind) : kind_(kind) {}
    std::string resourceName() const override { return "VXI0::24::INSTR"; }
    ViStatus getAttribute(ViAttr, void *) override { return VI_ERROR_NSUP_ATTR; }
    void useTimeout(double seconds) override { timeout_ = seconds; }
    // Any command, not just the identification query, starts a new reply of the same bad kind, so
    // the driver's error query meets the same trouble.
    ViStatus write(const char *, ViUInt32 count, ViUInt32 *written) override
    {
        left_ = 20 * 1024;
        // A late reply is due 1 s after the time-out. With 2 s set, it is ready at 3 s, while a
        // read started at once gives up at 2 s.
        readyAt_ = tv::currentClock().now() + (kind_ == Late ? timeout_ + 1.0 : 0.0);
        *written = count;
        return VI_SUCCESS;
    }
    ViStatus read(char *buffer, ViUInt32 count, ViUInt32 *got) override
    {
        tv::Clock &clock = tv::currentClock();
        *got = 0;
        if (readyAt_ > clock.now() + timeout_) {
            clock.delay(timeout_);
            return VI_ERROR_TMO;
        }
        // Claims that more is to come but delivers no bytes and lets no time pass. A reader that
        // waits for the end, for a full buffer or for the clock to move would loop forever.
        if (kind_ == Endless)
            return VI_SUCCESS_MAX_CNT;
        // Hands the reply out in pieces of the caller's buffer size: with 256 bytes, 20480 bytes
        // take 80 reads, and only the last one returns VI_SUCCESS.
        const ViUInt32 n = std::min(count, left_);
        std::fill_n(buffer, n, 'X');
        left_ -= n;
        *got = n;
        return left_ > 0 ? VI_SUCCESS_MAX_CNT : VI_SUCCESS;
    }
    ViStatus clear() override { return VI_SUCCESS; }

private:
    Kind kind_;
    double timeout_ = 2.0;
    double readyAt_ = 0.0;
    ViUInt32 left_ = 0;
};

// Gives out its one instrument for any name asked for, so the caller has to use the right one.
class AnyInstrumentBench final : public tv::visa::Backend {
public:
    explicit AnyInstrumentBench(std::shared_ptr<tv::visa::Instrument> one) : one_(std::move(one)) {}
    ViStatus prepare() override { return VI_SUCCESS; }
    unsigned long generation() const override { return 1; }
    std::vector<std::string> resources() const override { return {one_->resourceName()}; }
    ViStatus open(const std::string &, std::shared_ptr<tv::visa::Instrument> &instrument) override
    {
        instrument = one_;
        return VI_SUCCESS;
    }

private:
    std::shared_ptr<tv::visa::Instrument> one_;
};

// Each way ends in time, with a status that says why.
TEST(OpeningTheMeter, AHostileIdentificationEndsInTimeWithAReason)
{
    tv::VirtualClock clock;
    tv::ScopedClock scoped{clock};
    simtest::DriverLibrary driver("hpe1412_32.dll");
    ASSERT_TRUE(driver.loaded());
    const auto init = driver.entry<decltype(&hpe1412_init)>("hpe1412_init");
    const auto message = driver.entry<decltype(&hpe1412_error_message)>("hpe1412_error_message");
    for (const auto &[kind, name] :
         {std::pair{HostileIdentity::Long, "20 KB"}, std::pair{HostileIdentity::Endless, "endless"},
          std::pair{HostileIdentity::Late, "late"}}) {
        SCOPED_TRACE(name);
        // Each round gets a new bench and a new instrument, so no half-read reply carries over.
        AnyInstrumentBench bench(std::make_shared<HostileIdentity>(kind));
        tv::visa::setBackend(&bench);
        // The clock runs on through all the rounds, so the time spent is measured from here and
        // not from zero.
        const double start = clock.now();
        ViSession vi = VI_NULL;
        // Asks for the identity query but no reset, which makes the identification the first
        // exchange that can go wrong.
        const ViStatus status = init("VXI0::24::INSTR", VI_TRUE, VI_FALSE, &vi);
        EXPECT_LT(status, VI_SUCCESS);
        // The question, then the error query that asks the meter why: each
        // within the driver's 2 s time-out.
        EXPECT_LE(clock.now() - start, 2 * 2.0 + 0.02);
        ViChar text[256] = "";
        // The text is requested without a session, because the failed init leaves none to pass.
        EXPECT_GE(message(VI_NULL, status, text), VI_SUCCESS);
        EXPECT_STRNE(text, "") << status;
        // The endless and the late reply must both be reported as a time-out. The 20 KB reply does
        // arrive in time, so for it any error status with a text will do.
        if (kind != HostileIdentity::Long) {
            EXPECT_EQ(status, VI_ERROR_TMO) << text;
        }
        // Taken out in every round, before the local bench it points to goes out of scope.
        tv::visa::setBackend(nullptr);
    }
}

} // namespace
