// Discovery and our viQueryf through a VISA library of another make (a fake
// one, tests/si/long_reply_visa.cpp): an identification reply far longer than
// the 256-character buffer, and an open that succeeds with a warning.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "interfaces/visa.h"
#include "panel/si/si.h"
#include "platform/visa/status_codes.h"
#include "platform/visa/visa_choice.h"

namespace {

// The library is chosen once for the whole suite, while each test gets a journal file of its own,
// so the lines a test reads come from its own calls.
class SystemVisaDiscovery : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string message;
        ASSERT_TRUE(tv::visa::useSystemVisa(TARVO_LONG_REPLY_VISA, message)) << message;
        EXPECT_EQ(message, "");
    }

    void SetUp() override
    {
        // mkstemp creates the file and fills in the name. The descriptor is closed at once because
        // the fake library opens the file by name, found through the environment, and appends each
        // line separately.
        char pattern[] = "/tmp/tarvo-fake-visa-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        journal = pattern;
        setenv("TARVO_FAKE_VISA_JOURNAL", journal.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("TARVO_FAKE_VISA_JOURNAL");
        std::remove(journal.c_str());
    }

    std::vector<std::string> lines() const
    {
        std::ifstream in(journal);
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);)
            all.push_back(line);
        return all;
    }

    std::string journal;
};

// A library whose search promises more than it can hand out: what was found
// before viFindNext failed is kept.
TEST_F(SystemVisaDiscovery, AFailingFindNextKeepsWhatWasFound)
{
    std::memset(Instruments, 0, sizeof Instruments);
    setenv("TARVO_FAKE_VISA_COUNT", "5", 1);
    const int found = FindVISAinstruments();
    // The variable is removed before the assertion, since a failing ASSERT returns at once and
    // would leave the false count to later tests.
    unsetenv("TARVO_FAKE_VISA_COUNT");
    ASSERT_EQ(found, 2);
    EXPECT_STREQ(Instruments[0].Address, "USB0::0x0C5A::0x1004::LONG-7::INSTR");
    EXPECT_STREQ(Instruments[1].Address, "TCPIP0::192.0.2.7::inst0::INSTR");
}

TEST_F(SystemVisaDiscovery, LongReplyIsCutAndEverySessionIsClosed)
{
    std::memset(Instruments, 0, sizeof Instruments);
    ASSERT_EQ(FindVISAinstruments(), 2);
    // The open that warned is used like any other.
    EXPECT_STREQ(Instruments[0].Address, "USB0::0x0C5A::0x1004::LONG-7::INSTR");
    EXPECT_STREQ(Instruments[0].Serial, "LONG-7");
    EXPECT_STREQ(Instruments[0].Firmware, "FW2");
    EXPECT_STREQ(Instruments[0].Description, "Kvadron, USB (№:LONG-7)");
    EXPECT_STREQ(Instruments[1].Description, "Kvadron, LXI (192.0.2.7, №:NET-1)");

    // The journal is replayed: an open adds its session number to the set and a close removes it,
    // so the set must be empty at the end.
    std::set<std::string> open;
    bool usbCleared = false;
    std::string usbSession;
    for (const std::string &line : lines()) {
        std::istringstream words(line);
        std::string verb, session, rest;
        // Lines look like "open 100 USB0::...", while close and clear lines have no third word and
        // leave rest empty.
        words >> verb >> session >> rest;
        EXPECT_NE(verb, "queryf") << "the library's own viQueryf fills any buffer";
        if (verb == "open") {
            open.insert(session);
            if (rest.find("LONG-7") != std::string::npos && usbSession.empty())
                usbSession = session;
        }
        if (verb == "close") {
            // erase returns 0 for a session that is not open, so closing one twice fails here.
            EXPECT_EQ(open.erase(session), 1u) << line;
        }
        // The clear counts only for the first session opened on the USB box, the one with the
        // overlong reply.
        if (verb == "clear" && session == usbSession)
            usbCleared = true;
    }
    EXPECT_TRUE(open.empty()) << "sessions left open: " << open.size();
    EXPECT_TRUE(usbCleared) << "what did not fit must not wait for the next reader";
}

TEST_F(SystemVisaDiscovery, OurQueryfKeepsToItsBufferAndItsFormats)
{
    ViSession rm = VI_NULL, box = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, "USB0::0x0C5A::0x1004::LONG-7::INSTR", VI_NO_LOCK, 0, &box), VI_SUCCESS_DEV_NPRESENT);
    // The 64 extra characters stand behind the space that viQueryf may use; any '#' changed there
    // shows an overrun.
    std::vector<ViChar> guarded(VI_FIND_BUFLEN + 64, '#');
    ASSERT_EQ(viQueryf(box, "*IDN?\n", "%t", guarded.data()), VI_SUCCESS);
    // The reply has more than 2,000 characters, so the text fills the buffer up to the last place,
    // which holds the terminator.
    EXPECT_EQ(std::strlen(guarded.data()), VI_FIND_BUFLEN - 1u);
    EXPECT_EQ(std::string(guarded.data(), 30), "KASTELINOR,KORBUS,LONG-7,FW2,A");
    for (std::size_t i = VI_FIND_BUFLEN; i < guarded.size(); ++i)
        ASSERT_EQ(guarded[i], '#') << i;
    // The fake times out only when no reply is pending, so this error shows that the tail was
    // consumed.
    ViUInt32 count = 0;
    char after[8];
    EXPECT_EQ(viRead(box, after, sizeof after, &count), VI_ERROR_TMO) << "the rest of the reply was dropped";

    // Each pair breaks the one accepted form in its own way: another conversion, a width, an
    // argument in the command, or a second conversion.
    for (const auto &[write, read] : std::vector<std::pair<const char *, const char *>>{
             {"*IDN?\n", "%s"}, {"*IDN?\n", "%256t"}, {"%s\n", "%t"}, {"*IDN?\n", "%t%d"}})
        EXPECT_EQ(viQueryf(box, write, read, guarded.data()), VI_ERROR_NSUP_FMT) << write << " " << read;
    for (const std::string &line : lines())
        EXPECT_EQ(line.rfind("queryf", 0), std::string::npos) << line;
    // The two lines are the open and the single write. Reads are not journaled, but a clear would
    // be, so the tail must have been dropped by reading it.
    EXPECT_EQ(lines().size(), 2u) << "one write and nothing for the refused formats";
    viClose(box);
    viClose(rm);
}

} // namespace
