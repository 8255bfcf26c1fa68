// The VISA layer over a fake backend: handles, names, search, locks,
// formatted queries and register spaces, each with bad input too.
#include "interfaces/visa.h"
#include "platform/core/clock.h"
#include "platform/visa/backend.h"
#include "platform/visa/status_codes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace {

using tv::visa::Instrument;

class FakeRegisters final : public Instrument {
public:
    std::string resourceName() const override { return "VXI0::1::INSTR"; }
    ViStatus getAttribute(ViAttr attr, void *value) override
    {
        if (attr != VI_ATTR_INTF_TYPE)
            return VI_ERROR_NSUP_ATTR;
        *static_cast<ViUInt16 *>(value) = VI_INTF_VXI;
        return VI_SUCCESS;
    }
    ViStatus in16(ViUInt16, ViBusAddress offset, ViUInt16 *value) override
    {
        *value = registers[offset];
        return VI_SUCCESS;
    }
    ViStatus out16(ViUInt16, ViBusAddress offset, ViUInt16 value) override
    {
        registers[offset] = value;
        return VI_SUCCESS;
    }
    std::map<ViBusAddress, ViUInt16> registers;
};

// Answers every message with reply, handed out in pieces as large as asked.
class FakeMessages final : public Instrument {
public:
    std::string resourceName() const override { return "USB0::0x1::0x2::SN::INSTR"; }
    ViStatus getAttribute(ViAttr, void *) override { return VI_ERROR_NSUP_ATTR; }
    ViStatus write(const char *data, ViUInt32 count, ViUInt32 *written) override
    {
        received.assign(data, count);
        pending = reply;
        *written = count;
        return VI_SUCCESS;
    }
    ViStatus read(char *buffer, ViUInt32 count, ViUInt32 *got) override
    {
        const std::size_t n = std::min<std::size_t>(count, pending.size());
        std::memcpy(buffer, pending.data(), n);
        pending.erase(0, n);
        *got = static_cast<ViUInt32>(n);
        return pending.empty() ? VI_SUCCESS : VI_SUCCESS_MAX_CNT;
    }
    std::string received;
    std::string reply = "MAKER,MODEL,1,2";
    std::string pending;
};

class FakeBackend final : public tv::visa::Backend {
public:
    ViStatus prepare() override { return status; }
    unsigned long generation() const override { return generationNumber; }
    std::vector<std::string> resources() const override { return {"VXI0::1::INSTR", "USB0::0x1::0x2::SN::INSTR"}; }
    ViStatus open(const std::string &name, std::shared_ptr<Instrument> &instrument) override
    {
        if (name == "VXI0::1::INSTR" || name == "vxi0::1::instr")
            instrument = registers;
        else if (name == "USB0::0x1::0x2::SN::INSTR")
            instrument = messages;
        else
            return VI_ERROR_RSRC_NFOUND;
        return VI_SUCCESS;
    }
    ViStatus status = VI_SUCCESS;
    unsigned long generationNumber = 1;
    std::shared_ptr<FakeRegisters> registers = std::make_shared<FakeRegisters>();
    std::shared_ptr<FakeMessages> messages = std::make_shared<FakeMessages>();
};

class VisaLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tv::visa::setBackend(&backend);
        ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        ASSERT_EQ(viOpen(rm, "VXI0::1::INSTR", VI_NO_LOCK, 0, &regs), VI_SUCCESS);
        ASSERT_EQ(viOpen(rm, "USB0::0x1::0x2::SN::INSTR", VI_NO_LOCK, 0, &box), VI_SUCCESS);
    }
    void TearDown() override { tv::visa::setBackend(nullptr); }

    FakeBackend backend;
    tv::VirtualClock clock;
    tv::ScopedClock scoped{clock};
    ViSession rm = VI_NULL, regs = VI_NULL, box = VI_NULL;
};

TEST_F(VisaLayerTest, UnknownAndClosedHandlesGiveAStatusNotACrash)
{
    ViSession closed = VI_NULL;
    ASSERT_EQ(viOpen(rm, "VXI0::1::INSTR", VI_NO_LOCK, 0, &closed), VI_SUCCESS);
    ASSERT_EQ(viClose(closed), VI_SUCCESS);
    ViChar text[VI_FIND_BUFLEN];
    ViUInt16 word = 0;
    ViUInt32 count = 0;
    ViFindList list = 0;
    ViSession vi = 0;
    for (ViSession bad : {ViSession{0}, ViSession{0xDEAD}, closed}) {
        EXPECT_EQ(viFindRsrc(bad, "?*INSTR", &list, &count, text), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(viFindNext(bad, text), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(viOpen(bad, "VXI0::1::INSTR", VI_NO_LOCK, 0, &vi), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(viGetAttribute(bad, VI_ATTR_INTF_TYPE, &word), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(viLock(bad, VI_EXCLUSIVE_LOCK, 0, VI_NULL, text), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(viUnlock(bad), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(viQueryf(bad, "*IDN?\n", "%t", text), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(viWrite(bad, "x", 1, &count), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(viRead(bad, text, sizeof text, &count), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(viIn16(bad, VI_A16_SPACE, 0, &word), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(viOut16(bad, VI_A16_SPACE, 0, 1), VI_ERROR_INV_OBJECT);
    }
    EXPECT_EQ(viClose(0xDEAD), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viClose(closed), VI_ERROR_INV_OBJECT);
    EXPECT_GT(viClose(VI_NULL), 0) << "closing the null object is only a warning";
    EXPECT_TRUE(backend.registers->registers.empty());
}

TEST_F(VisaLayerTest, NullPointersAndBadArgumentsAreRefused)
{
    ViUInt16 word = 0;
    EXPECT_EQ(viOpenDefaultRM(nullptr), VI_ERROR_INV_PARAMETER);
    EXPECT_EQ(viOpen(rm, "VXI0::1::INSTR", VI_NO_LOCK, 0, nullptr), VI_ERROR_INV_PARAMETER);
    EXPECT_EQ(viGetAttribute(regs, VI_ATTR_INTF_TYPE, nullptr), VI_ERROR_INV_PARAMETER);
    EXPECT_EQ(viIn16(regs, VI_A16_SPACE, 0, nullptr), VI_ERROR_INV_PARAMETER);
    EXPECT_EQ(viQueryf(box, "*IDN?\n", "%t", static_cast<ViChar *>(nullptr)), VI_ERROR_INV_PARAMETER);
    EXPECT_EQ(viQueryf(box, nullptr, "%t", &word), VI_ERROR_INV_FMT);
    EXPECT_EQ(viWrite(box, nullptr, 3, nullptr), VI_ERROR_INV_PARAMETER);
    EXPECT_EQ(viRead(box, nullptr, 3, nullptr), VI_ERROR_INV_PARAMETER);
    EXPECT_EQ(viFindRsrc(rm, nullptr, VI_NULL, VI_NULL, VI_NULL), VI_ERROR_INV_EXPR);
    EXPECT_EQ(viFindRsrc(rm, "[", VI_NULL, VI_NULL, VI_NULL), VI_ERROR_INV_EXPR);
    ViSession vi = 0;
    EXPECT_EQ(viOpen(rm, "VXI0::1::INSTR", 0x80, 0, &vi), VI_ERROR_INV_ACC_MODE);
    EXPECT_EQ(viLock(regs, 7, 0, VI_NULL, VI_NULL), VI_ERROR_INV_LOCK_TYPE);
}

TEST_F(VisaLayerTest, ResourceNamesAreCheckedThenLookedUp)
{
    ViSession vi = 0x55;
    EXPECT_EQ(viOpen(rm, nullptr, VI_NO_LOCK, 0, &vi), VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(vi, VI_NULL);
    for (const char *bad : {"", "::INSTR", "VXI0 ::1::INSTR", "FOO0::1::INSTR", "GPIB0"})
        EXPECT_EQ(viOpen(rm, bad, VI_NO_LOCK, 0, &vi), VI_ERROR_INV_RSRC_NAME) << bad;
    EXPECT_EQ(viOpen(rm, "garbage", VI_NO_LOCK, 0, &vi), VI_ERROR_RSRC_NFOUND) << "an alias nobody gave";
    const std::string tooLong = "VXI0::" + std::string(300, '1') + "::INSTR";
    EXPECT_EQ(viOpen(rm, tooLong.c_str(), VI_NO_LOCK, 0, &vi), VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(viOpen(rm, "VXI0::9::INSTR", VI_NO_LOCK, 0, &vi), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(viOpen(rm, "vxi0::1::instr", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
}

TEST_F(VisaLayerTest, SearchListsStepsAndEnds)
{
    ViFindList list = 0;
    ViUInt32 count = 0;
    ViChar name[VI_FIND_BUFLEN] = "";
    ASSERT_EQ(viFindRsrc(rm, "?*INSTR", &list, &count, name), VI_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(name, "VXI0::1::INSTR");
    ASSERT_EQ(viFindNext(list, name), VI_SUCCESS);
    EXPECT_STREQ(name, "USB0::0x1::0x2::SN::INSTR");
    EXPECT_EQ(viFindNext(list, name), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(viClose(list), VI_SUCCESS);
    EXPECT_EQ(viFindNext(list, name), VI_ERROR_INV_OBJECT);

    ASSERT_EQ(viFindRsrc(rm, "usb0::0x1::0x2::sn::instr", VI_NULL, &count, name), VI_SUCCESS);
    EXPECT_EQ(count, 1u);
    list = 0x77;
    EXPECT_EQ(viFindRsrc(rm, "GPIB0::22::INSTR", &list, &count, name), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(list, VI_NULL);
}

TEST_F(VisaLayerTest, ClosingTheManagerClosesItsSessionsAndLists)
{
    ViFindList list = 0;
    ASSERT_EQ(viFindRsrc(rm, "?*INSTR", &list, VI_NULL, VI_NULL), VI_SUCCESS);
    ASSERT_EQ(viClose(rm), VI_SUCCESS);
    ViUInt16 word = 0;
    EXPECT_EQ(viIn16(regs, VI_A16_SPACE, 0, &word), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viFindNext(list, VI_NULL), VI_ERROR_INV_OBJECT);
}

TEST_F(VisaLayerTest, AFailingBackendFailsTheManagerAndStaleSessionsEnd)
{
    backend.status = VI_ERROR_SYSTEM_ERROR;
    ViSession another = 0x99;
    EXPECT_EQ(viOpenDefaultRM(&another), VI_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(another, VI_NULL);
    backend.status = VI_SUCCESS;
    backend.generationNumber = 2; // the instruments were replaced
    ASSERT_EQ(viOpenDefaultRM(&another), VI_SUCCESS);
    ViUInt16 word = 0;
    EXPECT_EQ(viIn16(regs, VI_A16_SPACE, 0, &word), VI_ERROR_INV_OBJECT);
}

TEST_F(VisaLayerTest, RegistersOnlyInA16)
{
    ASSERT_EQ(viOut16(regs, VI_A16_SPACE, 8, 0x1234), VI_SUCCESS);
    ViUInt16 word = 0;
    ASSERT_EQ(viIn16(regs, VI_A16_SPACE, 8, &word), VI_SUCCESS);
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(viIn16(regs, 2, 8, &word), VI_ERROR_INV_SPACE);
    EXPECT_EQ(viOut16(regs, 3, 8, 1), VI_ERROR_INV_SPACE);
    EXPECT_EQ(viIn16(box, VI_A16_SPACE, 0, &word), VI_ERROR_NSUP_OPER) << "a message-based box has no registers";
    EXPECT_EQ(backend.registers->registers.size(), 1u);
}

TEST_F(VisaLayerTest, QueryReadsToTheEndAndNeverOverrunsTheBuffer)
{
    ViChar reply[VI_FIND_BUFLEN];
    ASSERT_EQ(viQueryf(box, "*IDN?\n", "%t", reply), VI_SUCCESS);
    EXPECT_EQ(backend.messages->received, "*IDN?\n");
    EXPECT_STREQ(reply, "MAKER,MODEL,1,2");

    backend.messages->reply = std::string(1000, 'x');
    std::vector<ViChar> guarded(VI_FIND_BUFLEN + 16, '#');
    ASSERT_EQ(viQueryf(box, "*IDN?\n", "%t", guarded.data()), VI_SUCCESS);
    EXPECT_EQ(std::strlen(guarded.data()), 255u);
    for (std::size_t i = VI_FIND_BUFLEN; i < guarded.size(); ++i)
        EXPECT_EQ(guarded[i], '#');

    ASSERT_EQ(viQueryf(box, "100%% sure\n", "%t", reply), VI_SUCCESS);
    EXPECT_EQ(backend.messages->received, "100% sure\n");
    EXPECT_EQ(viQueryf(box, "%d\n", "%t", reply), VI_ERROR_NSUP_FMT);
    EXPECT_EQ(viQueryf(box, "*IDN?\n", "%s", reply), VI_ERROR_NSUP_FMT);
    EXPECT_EQ(viQueryf(regs, "*IDN?\n", "%t", reply), VI_ERROR_NSUP_OPER);
}

TEST_F(VisaLayerTest, ReadInPiecesWarnsUntilTheEnd)
{
    backend.messages->reply = "0123456789";
    ViUInt32 n = 0;
    ASSERT_EQ(viWrite(box, "Q?", 2, &n), VI_SUCCESS);
    EXPECT_EQ(n, 2u);
    char piece[4];
    EXPECT_EQ(viRead(box, piece, 4, &n), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(viRead(box, piece, 4, &n), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(viRead(box, piece, 4, &n), VI_SUCCESS);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(std::string(piece, 2), "89");
}

TEST_F(VisaLayerTest, ClearDropsWhatTheInstrumentStillHolds)
{
    backend.messages->reply = std::string(1000, 'r');
    ViUInt32 n = 0;
    ASSERT_EQ(viWrite(box, "Q?", 2, &n), VI_SUCCESS);
    char piece[4];
    ASSERT_EQ(viRead(box, piece, 4, &n), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(viClear(box), VI_SUCCESS);
    EXPECT_EQ(backend.messages->pending, "");
    EXPECT_EQ(viClear(box), VI_SUCCESS) << "nothing to drop is no failure";
    EXPECT_EQ(viClear(regs), VI_ERROR_NSUP_OPER) << "a register-based module has no messages";
    EXPECT_EQ(viClear(0x7777), VI_ERROR_INV_OBJECT);
}

TEST_F(VisaLayerTest, AnExclusiveLockKeepsOtherSessionsOut)
{
    ViSession other = VI_NULL;
    ASSERT_EQ(viOpen(rm, "VXI0::1::INSTR", VI_NO_LOCK, 0, &other), VI_SUCCESS);
    ViChar key[VI_FIND_BUFLEN];
    ASSERT_EQ(viLock(regs, VI_EXCLUSIVE_LOCK, 2000, VI_NULL, key), VI_SUCCESS);
    ASSERT_EQ(viLock(regs, VI_EXCLUSIVE_LOCK, 2000, VI_NULL, key), VI_SUCCESS) << "locks nest";

    ViUInt16 word = 0;
    EXPECT_EQ(viIn16(other, VI_A16_SPACE, 0, &word), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viOut16(other, VI_A16_SPACE, 0, 1), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viIn16(regs, VI_A16_SPACE, 0, &word), VI_SUCCESS);
    EXPECT_EQ(viLock(other, VI_EXCLUSIVE_LOCK, VI_TMO_IMMEDIATE, VI_NULL, key), VI_ERROR_RSRC_LOCKED);
    const double before = clock.now();
    EXPECT_EQ(viLock(other, VI_EXCLUSIVE_LOCK, 2000, VI_NULL, key), VI_ERROR_TMO);
    EXPECT_DOUBLE_EQ(clock.now() - before, 2.0) << "the time-out passes on the clock";
    ViSession third = VI_NULL;
    EXPECT_EQ(viOpen(rm, "VXI0::1::INSTR", VI_EXCLUSIVE_LOCK, 0, &third), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viUnlock(other), VI_ERROR_SESN_NLOCKED);

    ASSERT_EQ(viUnlock(regs), VI_SUCCESS);
    EXPECT_EQ(viIn16(other, VI_A16_SPACE, 0, &word), VI_ERROR_RSRC_LOCKED) << "one level still held";
    ASSERT_EQ(viUnlock(regs), VI_SUCCESS);
    EXPECT_EQ(viIn16(other, VI_A16_SPACE, 0, &word), VI_SUCCESS);

    ASSERT_EQ(viLock(other, VI_EXCLUSIVE_LOCK, 0, VI_NULL, VI_NULL), VI_SUCCESS);
    ASSERT_EQ(viClose(other), VI_SUCCESS);
    EXPECT_EQ(viIn16(regs, VI_A16_SPACE, 0, &word), VI_SUCCESS) << "closing releases the lock";
    EXPECT_EQ(viOpen(rm, "VXI0::1::INSTR", VI_EXCLUSIVE_LOCK, 0, &third), VI_SUCCESS);
}

} // namespace
