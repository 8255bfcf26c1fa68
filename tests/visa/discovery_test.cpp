// What instrument discovery asks of VISA, answered by the bench files:
// attributes of crate modules, identification of carrier boxes, exact-name
// search for the GPIB multimeter, and empty benches.
#include "interfaces/visa.h"
#include "tests/sim/sim_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace simtest {
namespace {

std::vector<std::string> everyResource()
{
    std::vector<std::string> names;
    ViSession rm = VI_NULL;
    EXPECT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    ViChar name[VI_FIND_BUFLEN];
    if (viFindRsrc(rm, "?*INSTR", &list, &count, name) < VI_SUCCESS)
        return names;
    names.push_back(name);
    while (viFindNext(list, name) == VI_SUCCESS)
        names.push_back(name);
    EXPECT_EQ(names.size(), count);
    viClose(rm);
    return names;
}

struct CrateModule {
    const char *resource;
    ViUInt16 interfaceType;
    ViInt16 slot;
    ViUInt16 manufacturer;
    ViUInt16 model;
    ViInt16 mainframeLa;
    ViInt16 la;
};

void expectAttributes(ViSession rm, const CrateModule &m)
{
    ViSession vi = VI_NULL;
    ASSERT_EQ(viOpen(rm, m.resource, VI_NO_LOCK, 0, &vi), VI_SUCCESS) << m.resource;
    ViUInt16 type = 0, manufacturer = 0, model = 0;
    ViInt16 slot = 0, mainframe = 0, la = 0;
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_INTF_TYPE, &type), VI_SUCCESS);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_SLOT, &slot), VI_SUCCESS);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_MANF_ID, &manufacturer), VI_SUCCESS);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_MODEL_CODE, &model), VI_SUCCESS);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_MAINFRAME_LA, &mainframe), VI_SUCCESS);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_VXI_LA, &la), VI_SUCCESS);
    EXPECT_EQ(type, m.interfaceType) << m.resource;
    EXPECT_EQ(slot, m.slot) << m.resource;
    EXPECT_EQ(manufacturer, m.manufacturer) << m.resource;
    EXPECT_EQ(model, m.model) << m.resource;
    EXPECT_EQ(mainframe, m.mainframeLa) << m.resource;
    EXPECT_EQ(la, m.la) << m.resource;
    ViChar address[256];
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TCPIP_ADDR, address), VI_ERROR_NSUP_ATTR);
    viClose(vi);
}

// The *IDN? query as discovery makes it: lock, query, unlock.
std::string identify(ViSession rm, const char *resource, const char *query = "*IDN?\n")
{
    ViSession vi = VI_NULL;
    EXPECT_EQ(viOpen(rm, resource, VI_NO_LOCK, 0, &vi), VI_SUCCESS) << resource;
    EXPECT_EQ(viLock(vi, VI_EXCLUSIVE_LOCK, 2000, VI_NULL, VI_NULL), VI_SUCCESS);
    ViChar reply[256] = "";
    EXPECT_EQ(viQueryf(vi, query, "%t", reply), VI_SUCCESS);
    EXPECT_EQ(viUnlock(vi), VI_SUCCESS);
    viClose(vi);
    return reply;
}

TEST_F(BenchTest, DefaultBenchListsEveryInstrumentInOrder)
{
    EXPECT_EQ(everyResource(),
              (std::vector<std::string>{"VXI0::8::INSTR", "VXI0::16::INSTR", "VXI0::24::INSTR", "VXI0::32::INSTR",
                                        "VXI0::40::INSTR", "GPIB0::22::INSTR", "USB0::0x0C5A::0x1004::KB2001::INSTR",
                                        "TCPIP0::192.0.2.15::inst0::INSTR"}));
}

TEST_F(BenchTest, CrateModulesAnswerTheDiscoveryAttributes)
{
    ViSession rm = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    const CrateModule modules[] = {
        {"VXI0::8::INSTR", VI_INTF_VXI, 2, 0xC5A, 0x141, 0, 8},
        {"VXI0::16::INSTR", VI_INTF_VXI, 3, 0xC5A, 0x144, 0, 16},
        {"VXI0::24::INSTR", VI_INTF_VXI, 4, 0xC5A, 0x164, 0, 24},
        {"VXI0::32::INSTR", VI_INTF_VXI, 5, 0xC5A, 0x243, 0, 32},
        {"VXI0::40::INSTR", VI_INTF_VXI, 6, 0xC5A, 0x10D, 0, 40},
    };
    for (const CrateModule &m : modules)
        expectAttributes(rm, m);
}

TEST_F(BenchTest, BoxesIdentifyThemselvesAndTheNetworkBoxGivesItsAddress)
{
    ViSession rm = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    EXPECT_EQ(identify(rm, "USB0::0x0C5A::0x1004::KB2001::INSTR"), "KASTELINOR,KORBUS,KB2001,2.3");
    EXPECT_EQ(identify(rm, "TCPIP0::192.0.2.15::inst0::INSTR"), "KASTELINOR,KORBUS,KN3107,1.9");

    ViSession vi = VI_NULL;
    ASSERT_EQ(viOpen(rm, "TCPIP0::192.0.2.15::inst0::INSTR", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    ViUInt16 type = 0;
    ViChar address[256] = "";
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_INTF_TYPE, &type), VI_SUCCESS);
    EXPECT_EQ(type, VI_INTF_TCPIP);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TCPIP_ADDR, address), VI_SUCCESS);
    EXPECT_STREQ(address, "192.0.2.15");
    ViInt16 slot = 0;
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_SLOT, &slot), VI_ERROR_NSUP_ATTR);
    ViUInt16 word = 0;
    EXPECT_EQ(viIn16(vi, VI_A16_SPACE, 0, &word), VI_ERROR_NSUP_OPER);

    ASSERT_EQ(viOpen(rm, "VXI0::8::INSTR", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    ViChar reply[256] = "";
    EXPECT_LT(viQueryf(vi, "*IDN?\n", "%t", reply), 0) << "the TARVO module is register-based";
}

TEST_F(BenchTest, ClearDropsTheReplyASimulatedMeterHolds)
{
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, "GPIB0::22::INSTR", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    ViUInt32 count = 0;
    // Held, the meter takes no reading of its own when read, so a read finds
    // only what the meter still holds.
    ASSERT_EQ(viWrite(vi, "TRIG HOLD", 9, &count), VI_SUCCESS);
    ASSERT_EQ(viWrite(vi, "ID?", 3, &count), VI_SUCCESS);
    char first[2];
    ASSERT_EQ(viRead(vi, first, sizeof first, &count), VI_SUCCESS_MAX_CNT);
    const double before = tv::currentClock().now();
    EXPECT_EQ(viClear(vi), VI_SUCCESS);
    EXPECT_EQ(tv::currentClock().now(), before) << "a clear waits for nothing";
    char rest[16];
    EXPECT_EQ(viRead(vi, rest, sizeof rest, &count), VI_ERROR_TMO);
    EXPECT_EQ(viClear(vi), VI_SUCCESS);
    ViSession module = VI_NULL;
    ASSERT_EQ(viOpen(rm, "VXI0::8::INSTR", VI_NO_LOCK, 0, &module), VI_SUCCESS);
    EXPECT_EQ(viClear(module), VI_ERROR_NSUP_OPER) << "the TARVO module is register-based";
    viClose(rm);
}

TEST_F(BenchTest, AnExactNameFindsTheGpibMultimeterAlone)
{
    ViSession rm = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ViChar name[VI_FIND_BUFLEN] = "";
    ViUInt32 count = 0;
    ASSERT_EQ(viFindRsrc(rm, "GPIB0::22::INSTR", VI_NULL, &count, name), VI_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(name, "GPIB0::22::INSTR");
    ViSession vi = VI_NULL;
    ASSERT_EQ(viOpen(rm, name, VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    ViUInt16 type = 0;
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_INTF_TYPE, &type), VI_SUCCESS);
    EXPECT_EQ(type, VI_INTF_GPIB);
    EXPECT_EQ(identify(rm, "GPIB0::22::INSTR", "ID?\n"), "HP3458A\r\n");

    useBench(shippedBench("meter-voltra.yaml"));
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    EXPECT_EQ(viFindRsrc(rm, "GPIB0::22::INSTR", VI_NULL, &count, name), VI_ERROR_RSRC_NFOUND);
}

TEST_F(BenchTest, AnEmptyBenchHasNothingToFind)
{
    for (const std::string &bench : {std::string("none"), shippedBench("empty.yaml")}) {
        useBench(bench);
        ViSession rm = VI_NULL;
        ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS) << bench;
        ViFindList list = 0x1;
        ViUInt32 count = 7;
        EXPECT_EQ(viFindRsrc(rm, "?*INSTR", &list, &count, VI_NULL), VI_ERROR_RSRC_NFOUND);
        EXPECT_EQ(count, 0u);
    }
}

TEST_F(BenchTest, ForeignAndSlotZeroModulesShowWhatDiscoverySkips)
{
    useBench(shippedBench("foreign-and-slot0.yaml"));
    ViSession rm = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    expectAttributes(rm, {"VXI0::0::INSTR", VI_INTF_VXI, 0, 0xC5A, 0x155, 0, 0});
    expectAttributes(rm, {"VXI0::8::INSTR", VI_INTF_VXI, 2, 0xC5A, 0x141, 0, 8});
    expectAttributes(rm, {"VXI0::24::INSTR", VI_INTF_VXI, 4, 0xFFB, 0x144, 0, 24});
}

TEST_F(BenchTest, CrateCarrierInSlotThreeOfCrateOne)
{
    useBench(shippedBench("crate-carrier.yaml"));
    ViSession rm = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    expectAttributes(rm, {"VXI0::24::INSTR", VI_INTF_VXI, 3, 0xC5A, 0x10D, 1, 24});
}

TEST_F(BenchTest, BoxRepliesWithoutFirmwareOrFromAnotherMaker)
{
    ViSession rm = VI_NULL;
    useBench(shippedBench("usb-no-firmware.yaml"));
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    EXPECT_EQ(identify(rm, "USB0::0x0C5A::0x1004::KB77::INSTR"), "KASTELINOR,KORBUS,KB77");
    useBench(shippedBench("network-foreign.yaml"));
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    EXPECT_EQ(identify(rm, "TCPIP0::192.0.2.40::inst0::INSTR"), "OTHERCO,SCOPE,123,1.0");
}

TEST_F(BenchTest, CrateModuleRegistersShowTheirIdentity)
{
    ViSession rm = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ViSession vi = VI_NULL;
    ASSERT_EQ(viOpen(rm, "VXI0::8::INSTR", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    ViUInt16 id = 0, type = 0;
    ASSERT_EQ(viIn16(vi, VI_A16_SPACE, 0, &id), VI_SUCCESS);
    ASSERT_EQ(viIn16(vi, VI_A16_SPACE, 2, &type), VI_SUCCESS);
    EXPECT_EQ(id & 0x0FFF, 0xC5A);
    EXPECT_EQ(type, 0x141);
    EXPECT_EQ(viIn16(vi, VI_A16_SPACE, 0x40, &id), VI_ERROR_INV_OFFSET);
    EXPECT_EQ(viIn16(vi, VI_A16_SPACE, 3, &id), VI_ERROR_INV_OFFSET);
    EXPECT_EQ(viOut16(vi, VI_A16_SPACE, 0x1000, 0), VI_ERROR_INV_OFFSET);
}

} // namespace
} // namespace simtest
