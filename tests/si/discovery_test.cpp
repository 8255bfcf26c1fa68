// Discovery against a listed set of resources (mezzanines: see the bench tests): which are kept, how they are
// described, and that nothing ever runs past a field or the table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "panel/si/bounded_text.h"
#include "panel/si/si.h"
#include "tests/si/fake_visa.h"

namespace {

using fakevisa::crateModule;
using fakevisa::lxiBox;
using fakevisa::usbBox;

// The backend is installed only while this function runs: the return value is computed first, then
// the destructor removes it. The tests can still read the results afterwards because they sit in
// the global Instruments table.
int discover(std::vector<fakevisa::Resource> resources)
{
    std::memset(Instruments, 0, sizeof Instruments); // discovery starts on an empty table
    fakevisa::Backend backend(std::move(resources));
    return FindVISAinstruments();
}

// Checks the byte structure only: a lead byte announces 0 to 3 continuation bytes, and each of
// those must have the form 10xxxxxx. A string cut inside a character fails at its terminator,
// because 0 is no continuation byte, so the scan does not run past the end.
bool validUtf8(const char *s)
{
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    while (*p) {
        // For the letter Н (D0 9D), 0xD0 >> 5 is 6, so one more byte must follow; for № (E2 84
        // 96), 0xE2 >> 4 is 14, so two must. A stray continuation byte matches no case and gives
        // -1.
        int extra = *p < 0x80 ? 0 : (*p >> 5) == 6 ? 1 : (*p >> 4) == 14 ? 2 : (*p >> 3) == 30 ? 3 : -1;
        if (extra < 0)
            return false;
        ++p;
        for (; extra > 0; --extra, ++p)
            if ((*p & 0xC0) != 0x80)
                return false;
    }
    return true;
}

TEST(Discovery, CrateModulesAreDescribedByTheirModel)
{
    // The first three models have short names of their own in the description; the fourth falls
    // back to the general form with the number. Its code 0xF141 keeps only 0x141 after masking.
    ASSERT_EQ(discover({crateModule("VXI0::24::INSTR", 0x10D, 3, 1), crateModule("VXI0::25::INSTR", 0x155, 4, 2),
                        crateModule("VXI0::26::INSTR", 0x177, 5, 0x1F), crateModule("VXI0::27::INSTR", 0xF141, 12, 1)}),
              4);
    EXPECT_STREQ(Instruments[0].Description, "Н.М.  Л.А.крейта:0x01, слот:3\n(VXI0::24::INSTR)");
    EXPECT_STREQ(Instruments[1].Description, "Н.М.У.  Л.А.крейта:0x02, слот:4\n(VXI0::25::INSTR)");
    EXPECT_STREQ(Instruments[2].Description, "Н.М.М.  Л.А.крейта:0x1F, слот:5\n(VXI0::26::INSTR)");
    // Only the low 12 bits of the model code count.
    EXPECT_EQ(Instruments[3].Model, 0x141);
    EXPECT_STREQ(Instruments[3].Description, "Модель 0x141 Л.А.крейта:0x01, слот:12\n(VXI0::27::INSTR)");
    EXPECT_STREQ(Instruments[3].Address, "VXI0::27::INSTR");
    EXPECT_EQ(Instruments[3].Slot, 12);
    EXPECT_EQ(Instruments[3].CrateLA, 1);
    EXPECT_EQ(Instruments[3].IntfType, VI_INTF_VXI);
    EXPECT_EQ(Instruments[3].Session, 0u);
    EXPECT_EQ(Instruments[3].Meznum, 0);
    EXPECT_STREQ(Instruments[3].Serial, "");
    // discover() zeroed the table, so a nonzero Model here would mean that a fifth record was
    // written.
    EXPECT_EQ(Instruments[4].Model, 0);
}

TEST(Discovery, ModulesThatDoNotQualifyAreNotListed)
{
    // This module and the next differ from an acceptable one in a single property, maker or
    // interface type, so each shows that this property alone is enough for rejection.
    auto foreign = crateModule("VXI0::30::INSTR", 0x141, 2);
    foreign.manufacturer = 0xFFF;
    auto gpib = crateModule("GPIB0::22::INSTR", 0x141, 2);
    gpib.intfType = VI_INTF_GPIB;
    // Seven unsuitable resources come before the only good one, which must still land at index 0:
    // a skipped resource leaves no gap. KASTELINO lacks the last letter of the accepted maker, so
    // a near match is refused as well.
    ASSERT_EQ(discover({crateModule("VXI0::31::INSTR", 0x141, 0),  // slot 0
                        crateModule("VXI0::32::INSTR", 0x141, -1), // slot unknown
                        crateModule("VXI0::33::INSTR", 0x141, 13), // no such slot
                        foreign, gpib, usbBox("USB0::1::2::A::INSTR", "OTHER,KORBUS,123,1.0\n"),
                        lxiBox("TCPIP0::10.0.0.9::inst0::INSTR", "10.0.0.9", "KASTELINO\n"),
                        crateModule("VXI0::34::INSTR", 0x141, 7)}),
              1);
    EXPECT_STREQ(Instruments[0].Address, "VXI0::34::INSTR");
}

TEST(Discovery, CarrierBoxesCarrySerialAndFirmware)
{
    // These two lengths lie on either side of the limit: 31 characters fill the serial field
    // exactly, and 40 must be cut to the same 31.
    const std::string serial40(40, '7');
    const std::string serial31(31, '7');
    ASSERT_EQ(discover({usbBox("USB0::1::1::A::INSTR", "KASTELINOR,KORBUS,SN123\n"),
                        usbBox("USB0::1::1::B::INSTR", "KASTELINOR,KORBUS,SN124,1.2,extra\n"),
                        usbBox("USB0::1::1::C::INSTR", "KASTELINOR,KORBUS," + serial40 + ",2.0\n"),
                        usbBox("USB0::1::1::D::INSTR", "KASTELINOR,KORBUS," + serial31 + ",3.0\n"),
                        lxiBox("TCPIP0::10.0.0.7::inst0::INSTR", "10.0.0.7", "KASTELINOR,KORBUS,SN9,4.1\n")}),
              5);
    // This reply has only three parts, so the firmware reads n/a. A box sits in no crate, and its
    // LA and Slot are therefore 255.
    const InstrRecord &plain = Instruments[0];
    EXPECT_STREQ(plain.Serial, "SN123");
    EXPECT_STREQ(plain.Firmware, "n/a");
    EXPECT_STREQ(plain.Description, "Kvadron, USB (№:SN123)");
    EXPECT_EQ(plain.Model, 0x1004);
    EXPECT_EQ(plain.LA, 255);
    EXPECT_EQ(plain.Slot, 255);
    EXPECT_EQ(plain.CrateLA, 0);
    EXPECT_EQ(plain.IntfType, VI_INTF_USB);

    EXPECT_STREQ(Instruments[1].Serial, "SN124");
    EXPECT_STREQ(Instruments[1].Firmware, "1.2");

    EXPECT_EQ(std::string(Instruments[2].Serial), serial31);
    // When the serial had to be cut, the 2.0 after it is not taken as firmware. The next box,
    // whose serial just fits, keeps its 3.0.
    EXPECT_STREQ(Instruments[2].Firmware, "n/a");

    EXPECT_EQ(std::string(Instruments[3].Serial), serial31);
    EXPECT_STREQ(Instruments[3].Firmware, "3.0");

    EXPECT_STREQ(Instruments[4].Description, "Kvadron, LXI (10.0.0.7, №:SN9)");
    EXPECT_EQ(Instruments[4].IntfType, VI_INTF_TCPIP);
    EXPECT_STREQ(Instruments[4].Firmware, "4.1");
}

TEST(Discovery, LongNamesAreCutWholeCharactersWithinTheirFields)
{
    // The name has 6 + 120 + 7 = 133 characters, more than the 127 that the address field can hold
    // beside its terminator.
    const std::string name = "VXI0::" + std::string(120, '9') + "::INSTR";
    ASSERT_EQ(discover({crateModule(name, 0x10D, 3)}), 1);
    EXPECT_EQ(std::strlen(Instruments[0].Address), 127u);
    // This is an upper bound and not an equality, because dropping a whole multi-byte character
    // may leave the text a byte or more short of the limit.
    EXPECT_LE(std::strlen(Instruments[0].Description), 127u);
    EXPECT_TRUE(validUtf8(Instruments[0].Description));
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(Instruments[0].Description).rfind("Н.М.  Л.А.крейта:0x01, слот:3\n(", 0), 0u);
}

TEST(Discovery, KeepsAtMostTheTableFull)
{
    std::vector<fakevisa::Resource> boxes;
    boxes.reserve(300);
    // Numbered serials show which boxes survive: the search keeps the order of the list, so the
    // first and last records reveal that the surplus is dropped from the end.
    for (int i = 0; i < 300; ++i)
        boxes.push_back(
            usbBox("USB0::1::1::" + std::to_string(i) + "::INSTR", "KASTELINOR,KORBUS,S" + std::to_string(i) + ",1\n"));
    ASSERT_EQ(discover(boxes), MAX_INSTRUMENTS);
    EXPECT_STREQ(Instruments[0].Serial, "S0");
    EXPECT_STREQ(Instruments[MAX_INSTRUMENTS - 1].Serial, "S255");
}

TEST(Discovery, NothingToFindIsAnError)
{
    EXPECT_LT(discover({}), 0);
    EXPECT_EQ(Instruments[0].Model, 0);
    EXPECT_STREQ(Instruments[0].Address, "");
}

TEST(BoundedText, NeverSplitsAMultiByteCharacter)
{
    // size is the whole field including the terminator, so at most size - 1 bytes of text fit.
    struct Case {
        const char *text;
        std::size_t size;
        const char *expected;
    };
    // Each Cyrillic letter takes two bytes. A field of 6 has room for 5 bytes, which is two
    // letters and half of the third, so only "аб" remains. In a field of 3, the sign № would need
    // bytes 2 to 4, so only "a" is kept.
    const Case cases[] = {
        {"abc", 8, "abc"}, {"abcdef", 4, "abc"}, {"абв", 7, "абв"}, // 6 bytes fit exactly
        {"абв", 6, "аб"},                                           // the third letter would be split
        {"абв", 5, "аб"},  {"a№b", 3, "a"},                         // three-byte sign
        {"", 1, ""},
    };
    for (const Case &c : cases) {
        char field[16];
        // The array is larger than the largest size under test, and the X fill makes a write
        // beyond c.size visible.
        std::memset(field, 'X', sizeof field);
        si::copyField(field, c.size, c.text);
        EXPECT_STREQ(field, c.expected) << c.text << " into " << c.size;
        for (std::size_t i = c.size; i < sizeof field; ++i)
            EXPECT_EQ(field[i], 'X') << "written past the field";
    }
}

} // namespace
