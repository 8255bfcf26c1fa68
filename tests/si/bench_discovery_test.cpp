// Discovery on simulated benches: carriers with their mezzanines, and the
// instruments that are not listed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "panel/si/si.h"
#include "platform/visa/visa_choice.h"

namespace {

// bench as the program chooses it, with state in a fresh folder.
void useBench(const std::string &bench)
{
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tarvo-si-XXXXXX";
    const char *made = mkdtemp(pattern);
    tv::visa::useSimulatedBench(bench, made ? made : "");
}

int discoverOn(const std::string &bench)
{
    useBench(bench);
    return FindVISAinstruments();
}

std::string simBench(const char *name) { return std::string(TARVO_SIM_BENCHES) + "/" + name; }
std::string ownBench(const char *name) { return std::string(TARVO_SI_TEST_DIR) + "/benches/" + name; }

TEST(BenchDiscovery, CrateCarrierIsFollowedByItsMezzanines)
{
    // The count covers the carrier and its two mezzanines. ASSERT ends the test here on a
    // mismatch, before records that were not filled are compared.
    ASSERT_EQ(discoverOn(simBench("crate-carrier.yaml")), 3);
    const InstrRecord &carrier = Instruments[0];
    const std::string carrierText = std::string("Н.М.  Л.А.крейта:0x01, слот:3\n(") + carrier.Address + ")";
    EXPECT_EQ(carrier.Model, 0x10D);
    EXPECT_EQ(carrier.Description, carrierText);
    EXPECT_EQ(carrier.CrateLA, 1);
    EXPECT_EQ(carrier.Slot, 3);
    EXPECT_EQ(carrier.Meznum, 0);

    const struct {
        int position;
        int type;
        const char *text;
    } mezzanines[] = {
        {1, 0x20, " мезонин N 1 модель 0x20"},
        {3, 0x31, " мезонин N 3 модель 0x31"},
    };
    // Table index and mezzanine position are separate: records 1 and 2 follow the carrier
    // directly, yet the second holds position 3, because an empty position takes no record.
    for (int i = 0; i < 2; ++i) {
        const InstrRecord &m = Instruments[1 + i];
        EXPECT_EQ(m.Meznum, mezzanines[i].position);
        EXPECT_EQ(m.Model, mezzanines[i].type);
        EXPECT_EQ(m.Description, carrierText + mezzanines[i].text);
        EXPECT_STREQ(m.Address, carrier.Address);
        EXPECT_EQ(m.CrateLA, carrier.CrateLA);
        EXPECT_EQ(m.Slot, carrier.Slot);
        EXPECT_EQ(m.Session, 0u);
    }
    // With three records found, index 3 is the first one past the list and must read as Model 0.
    EXPECT_EQ(Instruments[3].Model, 0);
}

TEST(BenchDiscovery, ForeignMakerAndSlotZeroAreNotListed)
{
    ASSERT_EQ(discoverOn(simBench("foreign-and-slot0.yaml")), 1);
    EXPECT_EQ(Instruments[0].Model, 0x141);
    EXPECT_EQ(Instruments[0].Slot, 2);
}

TEST(BenchDiscovery, UsbBoxWithoutFirmware)
{
    ASSERT_EQ(discoverOn(simBench("usb-no-firmware.yaml")), 1);
    EXPECT_STREQ(Instruments[0].Serial, "KB77");
    EXPECT_STREQ(Instruments[0].Firmware, "n/a");
    EXPECT_STREQ(Instruments[0].Description, "Kvadron, USB (№:KB77)");
    EXPECT_EQ(Instruments[0].Model, 0x1004);
}

TEST(BenchDiscovery, LongSerialIsCut)
{
    // The expected serial is 31 characters long, which leaves one byte for the terminator in a
    // 32-byte field.
    ASSERT_EQ(discoverOn(ownBench("usb-long-serial.yaml")), 1);
    EXPECT_STREQ(Instruments[0].Serial, "1234567890123456789012345678901");
    EXPECT_STREQ(Instruments[0].Firmware, "n/a");
}

TEST(BenchDiscovery, ForeignNetworkBoxIsNotListed)
{
    // The search itself succeeds; the box is only skipped.
    EXPECT_EQ(discoverOn(simBench("network-foreign.yaml")), 0);
}

TEST(BenchDiscovery, EmptyBenchIsASearchFailure)
{
    // A search that finds no resource at all gives a negative result, unlike the foreign network
    // box above, where the search finds something and the count is 0.
    EXPECT_LT(discoverOn("none"), 0);
    EXPECT_LT(discoverOn(simBench("empty.yaml")), 0);
}

TEST(BenchDiscovery, DefaultBenchListsEveryKind)
{
    useBench("");
    const int found = FindVISAinstruments();
    ASSERT_GT(found, 0);
    int sources = 0, boxes = 0, mezzanines = 0;
    // Each comparison adds 0 or 1. Mezzanines are told apart by a nonzero Meznum, since their
    // Model holds the mezzanine type and not that of the carrier.
    for (int i = 0; i < found; ++i) {
        sources += Instruments[i].Model == 0x141;
        boxes += Instruments[i].Model == 0x1004;
        mezzanines += Instruments[i].Meznum != 0;
    }
    EXPECT_EQ(sources, 1);
    EXPECT_EQ(boxes, 2);
    EXPECT_EQ(mezzanines, 4);
}

} // namespace
