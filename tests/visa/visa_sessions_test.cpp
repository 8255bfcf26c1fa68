// The session layer as ordinary VISA clients use it, over a fake backend:
// names in canonical form, session attributes, shared locks, register
// widths, and calls on different resources running side by side.
#include "platform/core/clock.h"
#include "platform/visa/backend.h"
#include "platform/visa/visa_extras.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace {

using tv::visa::Instrument;
namespace own = tv::visa::own;

// Register-based instrument kept in memory. It implements only 16-bit access, so the 8-bit, 32-bit
// and block results asserted below have to be put together by the session layer from in16 and
// out16 calls.
class Registers final : public Instrument {
public:
    std::string resourceName() const override { return "VXI0::8::INSTR"; }
    // Refusing each attribute here means the attribute values the tests read back come from the
    // session layer and not from the instrument.
    ViStatus getAttribute(ViAttr, void *) override { return VI_ERROR_NSUP_ATTR; }
    // The address space is ignored and no offset is refused. The map's operator[] adds a zero word
    // for an offset not seen before, so reading offset 0x20 gives 0 and leaves an entry behind.
    ViStatus in16(ViUInt16, ViBusAddress offset, ViUInt16 *value) override
    {
        *value = words[offset];
        return VI_SUCCESS;
    }
    ViStatus out16(ViUInt16, ViBusAddress offset, ViUInt16 value) override
    {
        words[offset] = value;
        // Logged in call order with repeats kept, since the map alone could not show that one
        // register was written several times.
        writes.push_back(offset);
        return VI_SUCCESS;
    }
    // Keys are byte offsets, so neighbouring 16-bit words are 2 apart: the word at 4 is 0x1234 and
    // the next one, at 6, is 0x5678.
    std::map<ViBusAddress, ViUInt16> words{{0, 0xFC5A}, {2, 0x0141}, {4, 0x1234}, {6, 0x5678}};
    std::vector<ViBusAddress> writes;
};

// A meter whose read, while `hold` is set, waits until the test lets it go.
class Meter final : public Instrument {
public:
    std::string resourceName() const override { return "GPIB0::5::INSTR"; }
    ViStatus getAttribute(ViAttr, void *) override { return VI_ERROR_NSUP_ATTR; }
    // The text of the command does not matter: any write discards what was left unread and queues
    // a fresh copy of reply. A test that wants another answer must set reply before it writes.
    ViStatus write(const char *, ViUInt32 count, ViUInt32 *written) override
    {
        pending = reply;
        *written = count;
        return VI_SUCCESS;
    }
    // Announces that it has started, waits until hold is false, then hands out the front of
    // pending. With hold left false it passes straight through. If nothing was written first it
    // returns success with a count of 0.
    ViStatus read(char *buffer, ViUInt32 count, ViUInt32 *got) override
    {
        {
            std::unique_lock lock(mutex);
            reading = true;
            changed.notify_all();
            // The wait gives up the mutex while it sleeps, which is what lets waitUntilReading and
            // letGo take it. The predicate also covers a letGo that comes before the wait begins.
            changed.wait(lock, [&] { return !hold; });
        }
        // A short buffer takes the reply in pieces. With the 9-byte default reply and a count of
        // 4, four bytes are copied, five stay in pending and the status is VI_SUCCESS_MAX_CNT; a
        // following read of 16 gets those five and VI_SUCCESS.
        const std::size_t n = std::min<std::size_t>(count, pending.size());
        std::memcpy(buffer, pending.data(), n);
        pending.erase(0, n);
        *got = static_cast<ViUInt32>(n);
        return pending.empty() ? VI_SUCCESS : VI_SUCCESS_MAX_CNT;
    }
    // Blocks until read has been entered. Because reading is never set back to false, this marks
    // only the first read on a given Meter, which is enough as the fixture builds a new one for
    // each test.
    void waitUntilReading()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return reading; });
    }
    void letGo()
    {
        std::lock_guard lock(mutex);
        hold = false;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    // Set by a test before it starts the reading thread; from then on it is changed only through
    // letGo, under the mutex.
    bool hold = false;
    bool reading = false;
    std::string reply = "+1.0E+00\n";
    std::string pending;
};

// Knows two resources by their exact canonical names. Since the comparison is literal, a shortened
// or lower-case name is found only if the session layer has completed it first.
class Backend final : public tv::visa::Backend {
public:
    ViStatus prepare() override { return VI_SUCCESS; }
    unsigned long generation() const override { return 1; }
    std::vector<std::string> resources() const override { return {"VXI0::8::INSTR", "GPIB0::5::INSTR"}; }
    // Opening the same name twice hands out the same instrument object, so several sessions
    // compete for one Meter or one Registers, and a test can steer that object through the members
    // below.
    ViStatus open(const std::string &name, std::shared_ptr<Instrument> &instrument) override
    {
        // Recorded before the lookup, so names that end in VI_ERROR_RSRC_NFOUND are listed as
        // well.
        opened.push_back(name);
        if (name == "VXI0::8::INSTR")
            instrument = registers;
        else if (name == "GPIB0::5::INSTR")
            instrument = meter;
        else
            return VI_ERROR_RSRC_NFOUND;
        return VI_SUCCESS;
    }
    std::shared_ptr<Registers> registers = std::make_shared<Registers>();
    std::shared_ptr<Meter> meter = std::make_shared<Meter>();
    std::vector<std::string> opened;
};

// Gives each test a fresh backend, a resource manager session and one open session per instrument.
// The handles rm, module and meter are shared by the test bodies, which open further sessions
// themselves when they need rivals for a lock or an instrument.
class Sessions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake has to be in place before the first VISA call, so that the opens below reach
        // it.
        tv::visa::setBackend(&backend);
        ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        // Both names are deliberately incomplete: this one lacks the interface number, the next is
        // in lower case and lacks number and class. The first test checks what the backend was
        // asked for as a result.
        ASSERT_EQ(viOpen(rm, "VXI::8::INSTR", VI_NO_LOCK, 0, &module), VI_SUCCESS);
        ASSERT_EQ(viOpen(rm, "gpib::5", VI_NO_LOCK, 0, &meter), VI_SUCCESS);
    }
    // The library holds a plain pointer to a member of this fixture, so it is withdrawn before the
    // fixture is destroyed.
    void TearDown() override { tv::visa::setBackend(nullptr); }

    // Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value. If the
    // call fails without writing, the caller gets "?" rather than uninitialised bytes.
    std::string text(ViSession vi, ViAttr attr)
    {
        ViChar value[VI_FIND_BUFLEN] = "?";
        EXPECT_EQ(viGetAttribute(vi, attr, value), VI_SUCCESS) << std::hex << attr;
        return value;
    }

    Backend backend;
    tv::VirtualClock clock;
    // Built from clock, so it must be declared after it; members are destroyed in reverse order,
    // and clock therefore outlives it.
    tv::ScopedClock scoped{clock};
    ViSession rm = VI_NULL, module = VI_NULL, meter = VI_NULL;
};

TEST_F(Sessions, NamesAreFoundInCanonicalFormAndParsed)
{
    EXPECT_EQ(backend.opened, (std::vector<std::string>{"VXI0::8::INSTR", "GPIB0::5::INSTR"}))
        << "the backend is asked for its own names";
    EXPECT_EQ(text(module, VI_ATTR_RSRC_NAME), "VXI0::8::INSTR");
    EXPECT_EQ(text(meter, VI_ATTR_RSRC_NAME), "GPIB0::5::INSTR");
    EXPECT_EQ(text(meter, VI_ATTR_RSRC_CLASS), "INSTR");
    // Starts at 99 because the expected answer is 0: a call that reported success without writing
    // would otherwise pass unnoticed. The "x" in alias below serves the same end for an expected
    // empty string.
    ViUInt16 number = 99, type = 0, primary = 0, secondary = 0;
    EXPECT_EQ(viGetAttribute(meter, VI_ATTR_INTF_NUM, &number), VI_SUCCESS);
    EXPECT_EQ(viGetAttribute(meter, VI_ATTR_INTF_TYPE, &type), VI_SUCCESS);
    EXPECT_EQ(viGetAttribute(meter, VI_ATTR_GPIB_PRIMARY_ADDR, &primary), VI_SUCCESS);
    EXPECT_EQ(viGetAttribute(meter, VI_ATTR_GPIB_SECONDARY_ADDR, &secondary), VI_SUCCESS);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(type, VI_INTF_GPIB);
    EXPECT_EQ(primary, 5);
    EXPECT_EQ(secondary, VI_NO_SEC_ADDR);

    ViChar cls[VI_FIND_BUFLEN], expanded[VI_FIND_BUFLEN], alias[VI_FIND_BUFLEN] = "x";
    EXPECT_EQ(own::viParseRsrcEx(rm, "gpib::5::instr", &type, &number, cls, expanded, alias), VI_SUCCESS);
    EXPECT_STREQ(expanded, "GPIB0::5::INSTR");
    EXPECT_STREQ(cls, "INSTR");
    EXPECT_STREQ(alias, "");
    EXPECT_EQ(own::viParseRsrcEx(rm, "GPIB2::9::INSTR", &type, &number, cls, expanded, alias), VI_SUCCESS);
    EXPECT_STREQ(expanded, "GPIB2::9::INSTR") << "a name nobody answers to still parses";
    EXPECT_EQ(number, 2);
    EXPECT_EQ(own::viParseRsrc(rm, "VXI0::8::FOO", &type, &number), VI_ERROR_INV_RSRC_NAME);
    // Parsing belongs to the resource manager session; an instrument session is a valid handle but
    // the wrong kind of object.
    EXPECT_EQ(own::viParseRsrc(module, "VXI0::8::INSTR", &type, &number), VI_ERROR_INV_OBJECT);
    ViSession vi = VI_NULL;
    // The extra 1 is a secondary address, so this must not be taken for the meter at primary
    // address 5, which has none.
    EXPECT_EQ(viOpen(rm, "GPIB0::5::1::INSTR", VI_NO_LOCK, 0, &vi), VI_ERROR_RSRC_NFOUND) << "another address";
}

TEST_F(Sessions, AttributesAreKeptPerSessionAndChecked)
{
    ViUInt32 timeout = 0;
    ASSERT_EQ(viGetAttribute(meter, VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS);
    EXPECT_EQ(timeout, 2000u);
    ASSERT_EQ(viSetAttribute(meter, VI_ATTR_TMO_VALUE, VI_TMO_INFINITE), VI_SUCCESS);
    ASSERT_EQ(viGetAttribute(meter, VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS);
    EXPECT_EQ(timeout, VI_TMO_INFINITE);
    ASSERT_EQ(viGetAttribute(module, VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS);
    EXPECT_EQ(timeout, 2000u) << "another session keeps its own";

    // One above 0xFF, the largest value that fits a character. The next line does the same for a
    // flag, where only 0 and 1 are states.
    EXPECT_EQ(viSetAttribute(meter, VI_ATTR_TERMCHAR, 0x100), VI_ERROR_NSUP_ATTR_STATE);
    EXPECT_EQ(viSetAttribute(meter, VI_ATTR_TERMCHAR_EN, 2), VI_ERROR_NSUP_ATTR_STATE);
    EXPECT_EQ(viSetAttribute(meter, VI_ATTR_RSRC_NAME, 0), VI_ERROR_ATTR_READONLY);
    EXPECT_EQ(viSetAttribute(meter, 0x3FFF7777, 0), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(text(meter, VI_ATTR_RSRC_MANF_NAME), "TARVO simulated bench");
}

// Meter knows nothing of termination characters and would hand over all six bytes to a 16-byte
// read. Stopping after "+1;" and still delivering "+2\n" next time is therefore the work of the
// layer above it.
TEST_F(Sessions, ATerminationCharacterEndsAReadAndKeepsTheRest)
{
    backend.meter->reply = "+1;+2\n";
    ASSERT_EQ(viSetAttribute(meter, VI_ATTR_TERMCHAR, ';'), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(meter, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    ViUInt16 termChar = 0;
    ASSERT_EQ(viGetAttribute(meter, VI_ATTR_TERMCHAR, &termChar), VI_SUCCESS);
    EXPECT_EQ(termChar & 0xFF, ';');
    ViUInt32 count = 0;
    ASSERT_EQ(viWrite(meter, "X", 1, &count), VI_SUCCESS);
    char buffer[16];
    ASSERT_EQ(viRead(meter, buffer, sizeof buffer, &count), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(std::string(buffer, count), "+1;");
    // The newline is not the termination character set here, so this read ends with the message
    // and reports plain success.
    ASSERT_EQ(viRead(meter, buffer, sizeof buffer, &count), VI_SUCCESS) << "the end of the message";
    EXPECT_EQ(std::string(buffer, count), "+2\n");
}

// Three sessions on one resource: module takes a shared lock and gets a key, second joins with
// that key, stranger has none. The shares are then given up one at a time, to show that the
// resource opens up only after the last.
TEST_F(Sessions, SharedLocksLetInOnlyTheSessionsWithTheKey)
{
    ViSession second = VI_NULL, stranger = VI_NULL;
    ASSERT_EQ(viOpen(rm, "VXI0::8::INSTR", VI_NO_LOCK, 0, &second), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, "VXI0::8::INSTR", VI_NO_LOCK, 0, &stranger), VI_SUCCESS);
    ViChar key[VI_FIND_BUFLEN] = "";
    // No key is passed in, so the library must make one and write it to the last argument; the
    // next session joins by passing that string.
    ASSERT_EQ(viLock(module, VI_SHARED_LOCK, 0, VI_NULL, key), VI_SUCCESS);
    ASSERT_STRNE(key, "");
    ViChar same[VI_FIND_BUFLEN] = "";
    ASSERT_EQ(viLock(second, VI_SHARED_LOCK, 0, key, same), VI_SUCCESS);
    EXPECT_STREQ(same, key);
    ViAccessMode state = VI_NO_LOCK;
    // The lock state is read through the session that is kept out, so it describes the resource
    // and stays readable without holding the lock.
    ASSERT_EQ(viGetAttribute(stranger, VI_ATTR_RSRC_LOCK_STATE, &state), VI_SUCCESS);
    EXPECT_EQ(state, static_cast<ViAccessMode>(VI_SHARED_LOCK));

    ViUInt16 word = 0;
    EXPECT_EQ(viIn16(module, VI_A16_SPACE, 0, &word), VI_SUCCESS);
    EXPECT_EQ(viIn16(second, VI_A16_SPACE, 0, &word), VI_SUCCESS);
    EXPECT_EQ(viIn16(stranger, VI_A16_SPACE, 0, &word), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viLock(stranger, VI_SHARED_LOCK, 0, "guess", same), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viLock(stranger, VI_EXCLUSIVE_LOCK, 0, VI_NULL, VI_NULL), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viLock(module, VI_EXCLUSIVE_LOCK, 0, VI_NULL, VI_NULL), VI_ERROR_RSRC_LOCKED)
        << "another session shares the lock";
    // Meter does not override in16, so the refusal expected is about the operation.
    // VI_ERROR_RSRC_LOCKED here would mean the lock had spread to another resource.
    EXPECT_EQ(viIn16(meter, VI_A16_SPACE, 0, &word), VI_ERROR_NSUP_OPER) << "other resources are not locked";

    ASSERT_EQ(viUnlock(module), VI_SUCCESS);
    EXPECT_EQ(viIn16(stranger, VI_A16_SPACE, 0, &word), VI_ERROR_RSRC_LOCKED) << "one holder is left";
    // No viUnlock is called for second: the close itself has to return its share, taking the
    // holders from one to none.
    ASSERT_EQ(viClose(second), VI_SUCCESS);
    EXPECT_EQ(viIn16(stranger, VI_A16_SPACE, 0, &word), VI_SUCCESS) << "closing gave up the last share";
    ASSERT_EQ(viGetAttribute(stranger, VI_ATTR_RSRC_LOCK_STATE, &state), VI_SUCCESS);
    EXPECT_EQ(state, static_cast<ViAccessMode>(VI_NO_LOCK));
    EXPECT_EQ(viLock(stranger, 7, 0, VI_NULL, VI_NULL), VI_ERROR_INV_LOCK_TYPE);
}

TEST_F(Sessions, RegistersOfEveryWidthOverSixteenBits)
{
    ViUInt8 byte = 0;
    // The word at offset 0 is 0xFC5A, so byte 0 is 0xFC and byte 1 is 0x5A.
    ASSERT_EQ(own::viIn8(module, VI_A16_SPACE, 0, &byte), VI_SUCCESS);
    EXPECT_EQ(byte, 0xFC) << "the lower address holds the high byte";
    ASSERT_EQ(own::viIn8(module, VI_A16_SPACE, 1, &byte), VI_SUCCESS);
    EXPECT_EQ(byte, 0x5A);
    ViUInt32 word = 0;
    // Two 16-bit reads joined with the lower address as the high half: 0x1234 at 4 and 0x5678 at 6
    // give 0x12345678. Offset 2 is refused below because it is not a multiple of 4.
    ASSERT_EQ(own::viIn32(module, VI_A16_SPACE, 4, &word), VI_SUCCESS);
    EXPECT_EQ(word, 0x12345678u);
    EXPECT_EQ(own::viIn32(module, VI_A16_SPACE, 2, &word), VI_ERROR_NSUP_ALIGN_OFFSET);
    // Reading one byte can be done by picking half of a word, but a write of one byte is refused
    // with a width error.
    EXPECT_EQ(own::viOut8(module, VI_A16_SPACE, 4, 1), VI_ERROR_NSUP_WIDTH);
    ASSERT_EQ(own::viOut32(module, VI_A16_SPACE, 8, 0xAABBCCDDu), VI_SUCCESS);
    EXPECT_EQ(backend.registers->words[8], 0xAABB);
    EXPECT_EQ(backend.registers->words[10], 0xCCDD);

    ViUInt16 block[4] = {};
    // The source offset advances by 2 per element, so four elements come from 0, 2, 4 and 6, and
    // block[3] is the word at 6.
    ASSERT_EQ(own::viMoveIn16(module, VI_A16_SPACE, 0, 4, block), VI_SUCCESS);
    EXPECT_EQ(block[0], 0xFC5A);
    EXPECT_EQ(block[3], 0x5678);
    // An increment of 0 keeps the destination address fixed, as a FIFO register needs; otherwise
    // the three words would go to successive offsets.
    ASSERT_EQ(viSetAttribute(module, VI_ATTR_DEST_INCREMENT, 0), VI_SUCCESS);
    const ViUInt16 fifo[3] = {1, 2, 3};
    // The 32-bit write above already logged offsets 8 and 10, which would upset the exact
    // comparison below.
    backend.registers->writes.clear();
    ASSERT_EQ(own::viMoveOut16(module, VI_A16_SPACE, 0x14, 3, fifo), VI_SUCCESS);
    EXPECT_EQ(backend.registers->writes, (std::vector<ViBusAddress>{0x14, 0x14, 0x14})) << "one register, three times";
    EXPECT_EQ(own::viMoveIn16(module, 2, 0, 4, block), VI_ERROR_INV_SPACE);
    EXPECT_EQ(own::viMoveIn16(module, VI_A16_SPACE, 0, 4, nullptr), VI_ERROR_INV_PARAMETER);
}

// Parks one thread inside the meter's read, then uses the other resource from this thread. A
// single lock around all resources would hang the test here, because only the letGo further down
// ends the read.
TEST_F(Sessions, ARegisterReadIsNotHeldUpByAnotherResourcesBlockedRead)
{
    backend.meter->hold = true;
    ViUInt32 count = 0;
    ASSERT_EQ(viWrite(meter, "READ?", 5, &count), VI_SUCCESS);
    // The launch::async policy is needed: a deferred call would not run until get, and
    // waitUntilReading would wait for ever.
    auto reading = std::async(std::launch::async, [&] {
        char buffer[32];
        ViUInt32 got = 0;
        return viRead(meter, buffer, sizeof buffer, &got);
    });
    backend.meter->waitUntilReading();

    ViUInt16 word = 0;
    EXPECT_EQ(viIn16(module, VI_A16_SPACE, 0, &word), VI_SUCCESS);
    EXPECT_EQ(word, 0xFC5A);
    ViUInt32 timeout = 0;
    // Same session as the blocked read, so reading its settings must not wait for the call in
    // progress either.
    EXPECT_EQ(viGetAttribute(meter, VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS)
        << "the reading session's own settings too";
    {
        std::lock_guard lock(backend.meter->mutex);
        EXPECT_TRUE(backend.meter->hold) << "all that while the meter's read was still waiting";
    }
    backend.meter->letGo();
    EXPECT_EQ(reading.get(), VI_SUCCESS);
}

TEST_F(Sessions, AnEndlessLockWaitEndsWhenTheProcessIsInterrupted)
{
    ViSession other = VI_NULL;
    ASSERT_EQ(viOpen(rm, "VXI0::8::INSTR", VI_NO_LOCK, 0, &other), VI_SUCCESS);
    ASSERT_EQ(viLock(module, VI_EXCLUSIVE_LOCK, 0, VI_NULL, VI_NULL), VI_SUCCESS);

    // The waiting thread keeps SIGINT blocked, so the signal sent to it stays
    // pending however the two threads run: the wait sees it and ends, and
    // the thread then takes it.
    pthread_t waiter{};
    // Fulfilled only after SIGINT is blocked in the new thread. A signal sent earlier would meet
    // the default action and end the whole test process.
    std::promise<pthread_t> started;
    auto waiting = std::async(std::launch::async, [&] {
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
        started.set_value(pthread_self());
        const ViStatus status = viLock(other, VI_EXCLUSIVE_LOCK, VI_TMO_INFINITE, VI_NULL, VI_NULL);
        int taken = 0;
        // Takes the pending signal off the thread. It also keeps the thread alive until the signal
        // arrives, so the handle given to pthread_kill is still valid.
        sigwait(&interrupt, &taken);
        return status;
    });
    waiter = started.get_future().get();
    pthread_kill(waiter, SIGINT);
    EXPECT_EQ(waiting.get(), VI_ERROR_ABORT);
    ViUInt16 word = 0;
    EXPECT_EQ(viIn16(other, VI_A16_SPACE, 0, &word), VI_ERROR_RSRC_LOCKED) << "the lock stayed where it was";

    // Released by its holder, an endless wait ends with the lock.
    auto taking = std::async(std::launch::async,
                             [&] { return viLock(other, VI_EXCLUSIVE_LOCK, VI_TMO_INFINITE, VI_NULL, VI_NULL); });
    // The unlock may come before or after the second thread starts to wait; both orders must end
    // with other holding the lock.
    ASSERT_EQ(viUnlock(module), VI_SUCCESS);
    EXPECT_EQ(taking.get(), VI_SUCCESS);
    EXPECT_EQ(viIn16(other, VI_A16_SPACE, 0, &word), VI_SUCCESS);
}

} // namespace

namespace {

// While one session's read holds the meter, another session's call waits
// within its own time-out, on the clock, and the time it waited counts
// against the rest of that call.
TEST_F(Sessions, AWaitForAnotherSessionsCallKeepsToTheWaitersOwnTimeOut)
{
    ViSession other = VI_NULL;
    // The backend returns the same Meter for this name, so the two sessions share one instrument
    // but have separate time-outs.
    ASSERT_EQ(viOpen(rm, "GPIB0::5::INSTR", VI_NO_LOCK, 0, &other), VI_SUCCESS);
    backend.meter->hold = true;
    ViUInt32 count = 0;
    ASSERT_EQ(viWrite(meter, "READ?", 5, &count), VI_SUCCESS);
    auto holding = std::async(std::launch::async, [&] {
        char buffer[32];
        ViUInt32 got = 0;
        return viRead(meter, buffer, sizeof buffer, &got);
    });
    backend.meter->waitUntilReading();

    ASSERT_EQ(viSetAttribute(other, VI_ATTR_TMO_VALUE, 1000), VI_SUCCESS);
    // Elapsed time is taken from the fixture's clock, in seconds, while the attribute is in
    // milliseconds: 1000 should show as 1.0. The holder's default of 2000 would show as 2.0 and
    // fail.
    const double before = clock.now();
    EXPECT_EQ(viWrite(other, "*IDN?", 5, &count), VI_ERROR_TMO);
    EXPECT_NEAR(clock.now() - before, 1.0, 0.011) << "its own time-out, not the holder's";
    ASSERT_EQ(viSetAttribute(other, VI_ATTR_TMO_VALUE, VI_TMO_IMMEDIATE), VI_SUCCESS);
    EXPECT_EQ(viClear(other), VI_ERROR_TMO) << "an immediate time-out does not wait at all";
    backend.meter->letGo();
    // Waiting for the holder's read to return comes first, since other still has an immediate
    // time-out and its write would fail if the meter were busy.
    EXPECT_EQ(holding.get(), VI_SUCCESS);
    EXPECT_EQ(viWrite(other, "*IDN?", 5, &count), VI_SUCCESS) << "the meter is free again";
}

// A lock taken by a third session while a call waited for the instrument
// keeps that call out when its turn comes.
TEST_F(Sessions, ALockTakenWhileACallWaitsKeepsThatCallOut)
{
    // Three parties on the meter: the fixture's session is inside a read, waiting queues a write
    // behind it, and locking takes the lock in between.
    ViSession waiting = VI_NULL, locking = VI_NULL;
    ASSERT_EQ(viOpen(rm, "GPIB0::5::INSTR", VI_NO_LOCK, 0, &waiting), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, "GPIB0::5::INSTR", VI_NO_LOCK, 0, &locking), VI_SUCCESS);
    backend.meter->hold = true;
    ViUInt32 count = 0;
    ASSERT_EQ(viWrite(meter, "READ?", 5, &count), VI_SUCCESS);
    auto holding = std::async(std::launch::async, [&] {
        char buffer[32];
        ViUInt32 got = 0;
        return viRead(meter, buffer, sizeof buffer, &got);
    });
    backend.meter->waitUntilReading();
    // With no time limit the queued write cannot end in VI_ERROR_TMO, so its status shows only
    // whether the lock was respected.
    ASSERT_EQ(viSetAttribute(waiting, VI_ATTR_TMO_VALUE, VI_TMO_INFINITE), VI_SUCCESS);
    auto call = std::async(std::launch::async, [&] {
        ViUInt32 written = 0;
        return viWrite(waiting, "*IDN?", 5, &written);
    });
    // Whether the call is waiting yet or not, the lock must keep it out.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Must succeed at once, with a time-out of 0, even though another session's read is still in
    // progress.
    ASSERT_EQ(viLock(locking, VI_EXCLUSIVE_LOCK, 0, VI_NULL, VI_NULL), VI_SUCCESS);
    backend.meter->letGo();
    EXPECT_EQ(holding.get(), VI_SUCCESS);
    // The lock is still held at this point, so the write has to be refused and not merely delayed;
    // it is released only after the result is in.
    EXPECT_EQ(call.get(), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viUnlock(locking), VI_SUCCESS);
}

// The attributes every VISA resource has, and the library's own on the
// resource manager session.
TEST_F(Sessions, EveryResourceAnswersTheRequiredAttributes)
{
    for (const ViSession vi : {module, meter}) {
        ViVersion spec = 0, impl = 0;
        // Starting values such as 99 here and in lock differ from the expected answers, so an
        // output left untouched would be noticed.
        ViUInt16 maker = 0, type = 0, number = 99;
        ViUInt32 queue = 0, timeout = 0;
        ViAccessMode lock = 99;
        EXPECT_EQ(viGetAttribute(vi, VI_ATTR_RSRC_SPEC_VERSION, &spec), VI_SUCCESS);
        EXPECT_GE(spec, 0x00500000u);
        EXPECT_EQ(viGetAttribute(vi, VI_ATTR_RSRC_IMPL_VERSION, &impl), VI_SUCCESS);
        EXPECT_EQ(viGetAttribute(vi, VI_ATTR_RSRC_MANF_ID, &maker), VI_SUCCESS);
        EXPECT_LE(maker, 0x3FFF);
        EXPECT_EQ(viGetAttribute(vi, VI_ATTR_MAX_QUEUE_LENGTH, &queue), VI_SUCCESS);
        EXPECT_GE(queue, 1u);
        EXPECT_EQ(viGetAttribute(vi, VI_ATTR_RSRC_LOCK_STATE, &lock), VI_SUCCESS);
        EXPECT_EQ(lock, VI_NO_LOCK);
        EXPECT_EQ(viGetAttribute(vi, VI_ATTR_INTF_TYPE, &type), VI_SUCCESS);
        EXPECT_EQ(viGetAttribute(vi, VI_ATTR_INTF_NUM, &number), VI_SUCCESS);
        EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS);
        EXPECT_FALSE(text(vi, VI_ATTR_RSRC_MANF_NAME).empty());
        EXPECT_EQ(text(vi, VI_ATTR_RSRC_CLASS), "INSTR");
        EXPECT_FALSE(text(vi, VI_ATTR_RSRC_NAME).empty());
        EXPECT_EQ(viSetAttribute(vi, VI_ATTR_RSRC_SPEC_VERSION, 1), VI_ERROR_ATTR_READONLY);
    }
    // rfind with position 0 can match only at the start, which makes this a prefix test: the name
    // may go on after GPIB0.
    EXPECT_EQ(text(meter, VI_ATTR_INTF_INST_NAME).rfind("GPIB0", 0), 0u);
    EXPECT_EQ(text(module, VI_ATTR_INTF_INST_NAME).rfind("VXI0", 0), 0u);

    // User data belongs to the session that set it.
    ASSERT_EQ(viSetAttribute(meter, VI_ATTR_USER_DATA, 0x1234567890ull), VI_SUCCESS);
    // theirs starts at 1 so that the 0 expected from the other session must really have been
    // written.
    ViUInt64 mine = 0, theirs = 1;
    EXPECT_EQ(viGetAttribute(meter, VI_ATTR_USER_DATA, &mine), VI_SUCCESS);
    EXPECT_EQ(viGetAttribute(module, VI_ATTR_USER_DATA, &theirs), VI_SUCCESS);
    EXPECT_EQ(mine, 0x1234567890ull);
    EXPECT_EQ(theirs, 0u);
    EXPECT_EQ(viSetAttribute(meter, VI_ATTR_MAX_QUEUE_LENGTH, 0), VI_ERROR_NSUP_ATTR_STATE);

    ViVersion spec = 0;
    EXPECT_EQ(viGetAttribute(rm, VI_ATTR_RSRC_SPEC_VERSION, &spec), VI_SUCCESS) << "the resource manager too";
}

// Calls the library does not offer still check their handle first.
TEST_F(Sessions, WhatIsNotOfferedSaysSo)
{
    EXPECT_EQ(own::notOffered(meter), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(own::notOffered(rm), VI_ERROR_NSUP_OPER);
    // For a number that is not an open session the bad handle is reported in place of the missing
    // operation; flush keeps the same order, although it succeeds on a real session.
    EXPECT_EQ(own::notOffered(0xDEAD), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(own::viFlush(meter, 0x10), VI_SUCCESS);
    EXPECT_EQ(own::viFlush(0xDEAD, 0x10), VI_ERROR_INV_OBJECT);
}

} // namespace
