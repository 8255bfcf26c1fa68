// Resource names in canonical form: every spelling of one address is one name.
#include "platform/visa/backend.h"
#include "platform/visa/resource_name.h"
#include "platform/visa/visa_extras.h"

#include <gtest/gtest.h>

namespace {

using tv::visa::ResourceName;

std::string canonical(const char *text)
{
    const auto parsed = ResourceName::parse(text);
    return parsed ? parsed->canonical() : "(refused)";
}

TEST(ResourceName, SpellingsOfOneAddressHaveOneCanonicalForm)
{
    const std::pair<const char *, const char *> cases[] = {
        {"GPIB0::22::INSTR", "GPIB0::22::INSTR"},
        {"GPIB::22", "GPIB0::22::INSTR"},
        {"gpib0::22::instr", "GPIB0::22::INSTR"},
        {"GPIB0::22::0::INSTR", "GPIB0::22::0::INSTR"}, // secondary address 0 is one
        {"GPIB0::022::INSTR", "GPIB0::22::INSTR"},
        {"GPIB1::5::7::INSTR", "GPIB1::5::7::INSTR"},
        {"GPIB0::INTFC", "GPIB0::INTFC"},
        {"VXI::8::INSTR", "VXI0::8::INSTR"},
        {"VXI0::8", "VXI0::8::INSTR"},
        {"vxi0::8::instr", "VXI0::8::INSTR"},
        {"VXI0::MEMACC", "VXI0::MEMACC"},
        {"VXI::BACKPLANE", "VXI0::0::BACKPLANE"},
        {"GPIB-VXI::8::INSTR", "GPIB-VXI0::8::INSTR"},
        {"USB0::0x0C5A::0x1004::KB2001::INSTR", "USB0::0x0C5A::0x1004::KB2001::INSTR"},
        {"USB0::0x0C5A::0x1004::KB2001::0::INSTR", "USB0::0x0C5A::0x1004::KB2001::INSTR"},
        {"usb::0xc5a::4100::KB2001", "USB0::0x0C5A::0x1004::KB2001::INSTR"},
        {"USB0::0x0C5A::0x1004::KB2001::2::INSTR", "USB0::0x0C5A::0x1004::KB2001::2::INSTR"},
        {"TCPIP::192.0.2.15::INSTR", "TCPIP0::192.0.2.15::inst0::INSTR"},
        {"TCPIP0::192.0.2.15::inst0::INSTR", "TCPIP0::192.0.2.15::inst0::INSTR"},
        {"TCPIP0::box.lab::5025::SOCKET", "TCPIP0::box.lab::5025::SOCKET"},
        {"ASRL1::INSTR", "ASRL1::INSTR"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(canonical(text), expected) << text;
}

TEST(ResourceName, CaseNeverMattersButAddressesDo)
{
    const auto key = [](const char *text) { return ResourceName::parse(text)->key(); };
    EXPECT_EQ(key("GPIB0::22::INSTR"), key("gpib::22::instr"));
    EXPECT_NE(key("GPIB0::22::INSTR"), key("GPIB0::22::0::INSTR"));
    EXPECT_EQ(key("USB0::0x0C5A::0x1004::kb2001::INSTR"), key("USB0::0x0c5a::0x1004::KB2001::0::INSTR"));
    EXPECT_NE(key("GPIB0::22::INSTR"), key("GPIB0::22::1::INSTR"));
    EXPECT_NE(key("GPIB0::22::INSTR"), key("GPIB1::22::INSTR"));
    EXPECT_NE(key("VXI0::8::INSTR"), key("GPIB-VXI0::8::INSTR"));
    EXPECT_NE(key("USB0::0x0C5A::0x1004::KB2001::INSTR"), key("USB0::0x0C5A::0x1004::KB2001::1::INSTR"));

    const auto gpib = ResourceName::parse("GPIB3::22::INSTR");
    ASSERT_TRUE(gpib);
    EXPECT_EQ(gpib->interfaceType, VI_INTF_GPIB);
    EXPECT_EQ(gpib->board, 3);
    EXPECT_EQ(gpib->resourceClass, "INSTR");
}

TEST(ResourceName, WhatIsNoResourceNameIsRefused)
{
    const std::string tooLong = "VXI0::" + std::string(300, '1') + "::INSTR";
    for (const char *bad :
         {"", "garbage", "::INSTR", "VXI0 ::1::INSTR", "FOO0::1::INSTR", "GPIB0::INSTR", "GPIB0::31::INSTR",
          "GPIB0::22::31::INSTR", "GPIB0::22::5::6::INSTR", "VXI0::256::INSTR", "VXI0::8::SOCKET", "GPIB0::::22::INSTR",
          "USB0::0x0C5A::0x1004::INSTR", "USB0::0x10000::1::S::INSTR", "TCPIP0::192.0.2.15::5025::SOCKET::INSTR",
          "TCPIP0::host::SOCKET", "GPIBX::22::INSTR", "VXI0::8::INSTR\n", tooLong.c_str()})
        EXPECT_FALSE(ResourceName::parse(bad)) << bad;
}

// Every name of VISA's grammar is looked up; a name the grammar has but the
// bench lacks is not found, and only text that is no name is malformed.
class OneMeterBench final : public tv::visa::Backend {
    class Meter final : public tv::visa::Instrument {
        std::string resourceName() const override { return "GPIB0::22::INSTR"; }
        ViStatus getAttribute(ViAttr, void *) override { return VI_ERROR_NSUP_ATTR; }
    };

public:
    ViStatus prepare() override { return VI_SUCCESS; }
    unsigned long generation() const override { return 1; }
    std::vector<std::string> resources() const override { return {"GPIB0::22::INSTR"}; }
    ViStatus open(const std::string &name, std::shared_ptr<tv::visa::Instrument> &instrument) override
    {
        if (name != "GPIB0::22::INSTR")
            return VI_ERROR_RSRC_NFOUND;
        instrument = std::make_shared<Meter>();
        return VI_SUCCESS;
    }
};

TEST(ResourceName, OpeningTellsFoundNotFoundAndMalformedApart)
{
    OneMeterBench bench;
    tv::visa::setBackend(&bench);
    ViSession rm = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    const std::pair<const char *, ViStatus> cases[] = {
        {"GPIB0::22::INSTR", VI_SUCCESS},
        {"gpib::22", VI_SUCCESS},
        {"GPIB0::22::0::INSTR", VI_ERROR_RSRC_NFOUND}, // secondary address 0: another device
        {"PXI0::1::INSTR", VI_ERROR_RSRC_NFOUND},
        {"PXI0::2::3::INSTR", VI_ERROR_RSRC_NFOUND},
        {"PXI1::0-2.3::INSTR", VI_ERROR_RSRC_NFOUND},
        {"PXI0::CHASSIS1::SLOT4::INSTR", VI_ERROR_RSRC_NFOUND},
        {"PXI0::MEMACC", VI_ERROR_RSRC_NFOUND},
        {"VXI0::SERVANT", VI_ERROR_RSRC_NFOUND},
        {"VXI0::1::BACKPLANE", VI_ERROR_RSRC_NFOUND},
        {"GPIB0::INTFC", VI_ERROR_RSRC_NFOUND},
        {"GPIB0::SERVANT", VI_ERROR_RSRC_NFOUND},
        {"TCPIP0::[fe80::1]::INSTR", VI_ERROR_RSRC_NFOUND},
        {"TCPIP0::[fe80::1%eth0]::hislip0::INSTR", VI_ERROR_RSRC_NFOUND},
        {"TCPIP0::host::5025::SOCKET", VI_ERROR_RSRC_NFOUND},
        {"TCPIP::SERVANT", VI_ERROR_RSRC_NFOUND},
        {"USB0::0x1234::0x5678::SN::RAW", VI_ERROR_RSRC_NFOUND},
        {"ASRL1::INSTR", VI_ERROR_RSRC_NFOUND},
        {"asrl1", VI_ERROR_RSRC_NFOUND},
        {"myMeter", VI_ERROR_RSRC_NFOUND}, // an alias, which nobody gave here
        {"GPIB0::31::INSTR", VI_ERROR_INV_RSRC_NAME},
        {"GPIB0", VI_ERROR_INV_RSRC_NAME},
        {"PXI0::32::INSTR", VI_ERROR_INV_RSRC_NAME},
        {"PXI0::1::8::INSTR", VI_ERROR_INV_RSRC_NAME},
        {"TCPIP0::[fe80::1::INSTR", VI_ERROR_INV_RSRC_NAME},
        {"TCPIP0::[xyz]::INSTR", VI_ERROR_INV_RSRC_NAME},
        {"USB0::0x1234::0x5678::RAW", VI_ERROR_INV_RSRC_NAME},
        {"ASRL1::RAW", VI_ERROR_INV_RSRC_NAME},
        {"VXI0::1::SERVANT", VI_ERROR_INV_RSRC_NAME},
        {"my meter", VI_ERROR_INV_RSRC_NAME},
    };
    for (const auto &[name, expected] : cases) {
        ViSession vi = VI_NULL;
        EXPECT_EQ(viOpen(rm, name, VI_NO_LOCK, 0, &vi), expected) << name;
        if (vi != VI_NULL)
            viClose(vi);
    }
    tv::visa::setBackend(nullptr);
}

} // namespace
