/*
 * Simulates the hardware below the calibration code: VISA register access, the source driver, the
 * multimeter and the notice panel, all working on one shared Module that also logs what was
 * called. Register writes clock serial frames into a model EEPROM, and tarvodrv_read_flash copies
 * its words back into the record. Readings follow from the channel switched on and the last
 * configuration accepted for it. Tests inject failures by call number, per function name for the
 * driver and meter, or by position in the access log for registers.
 */
#include "tests/calibration/fake_module.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "interfaces/tarvodrv.h"
#include "panel/gauge/gauge.h"
#include "panel/msgp/msgp.h"

namespace fake {

namespace {

// Owned here and created on first use. resetModule replaces the object, so a reference obtained
// from module() before a reset must not be used after it.
Module *current = nullptr;

// Reads n bits with the most significant first: 1, 0 gives 2.
int field(const std::vector<int> &bits, int from, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 1) | bits[from + i];
    return v;
}

} // namespace

Module &module()
{
    if (!current)
        current = new Module;
    return *current;
}

void resetModule()
{
    delete current;
    current = new Module;
}

ViStatus Module::count(const std::string &name)
{
    // Counts from 1 and fails on an exact match, so failAt of 2 fails the second call and lets the
    // third through. Calls turned away earlier for a bad session are not counted.
    const int n = ++callCount[name];
    auto it = failAt.find(name);
    return it != failAt.end() && it->second == n ? kFailure : VI_SUCCESS;
}

void Eeprom::control(ViUInt16 value)
{
    const bool cs = (value & 0x40) != 0;
    if (cs && !selected)
        bits.clear();
    // A frame takes effect when select (0x40) drops, and its length must fit: a start bit, 2
    // operation bits and 10 address bits make 13, and 16 data bits bring a write to 29. Frames of
    // other lengths are ignored.
    if (!cs && selected && bits.size() >= 13 && bits[0] == 1) {
        const int op = field(bits, 1, 2);
        const int address = field(bits, 3, 10);
        // For operation 0 the top two address bits choose the command: 3 enables writing, 0
        // disables it.
        if (op == 0 && bits.size() == 13 && (address >> 8) == 3)
            writeEnabled = true;
        if (op == 0 && bits.size() == 13 && (address >> 8) == 0)
            writeEnabled = false;
        // Without an earlier enable frame the word is dropped silently.
        if (op == 1 && bits.size() == 29 && writeEnabled) {
            uint16_t data = 0;
            for (int i = 0; i < 16; ++i)
                data |= static_cast<uint16_t>(bits[13 + i] << i);
            words[address] = data;
        }
    }
    // Updated last, because both edge tests above compare the new level with the previous one.
    selected = cs;
}

void Eeprom::serial(ViUInt16 value)
{
    // A malformed word is counted, yet its low bit is still shifted in if the chip is selected.
    if (value != 0xFFF0 && value != 0xFFF1 && value != 0xFFFF)
        ++malformedWords;
    if (selected)
        bits.push_back(value & 1);
}

// Includes writes that were refused or made to fail, since the log is filled before those checks.
std::vector<ViUInt16> serialStream()
{
    std::vector<ViUInt16> out;
    for (const auto &a : module().registerAccesses)
        if (a.write && a.offset == 8)
            out.push_back(a.value);
    return out;
}

} // namespace fake

using fake::module;

// ---- VISA register access ------------------------------------------------------
namespace {

ViStatus registerAccess(ViSession vi, ViUInt16 space, bool write, ViBusAddress offset, ViUInt16 value)
{
    auto &m = module();
    m.registerAccesses.push_back({write, offset, value});
    if (!m.open || vi == 0 || space != VI_A16_SPACE)
        return VI_ERROR_INV_OBJECT;
    // The position counts reads and writes together from 1, refused ones included; 0 therefore
    // never matches.
    if (m.registerFailAt == static_cast<int>(m.registerAccesses.size()))
        return fake::kFailure;
    return VI_SUCCESS;
}

} // namespace

extern "C" ViStatus viIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 *value)
{
    const ViStatus st = registerAccess(vi, space, false, offset, 0);
    if (st >= 0)
        *value = offset == 4 ? module().controlRegister : 0;
    return st;
}

extern "C" ViStatus viOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 value)
{
    const ViStatus st = registerAccess(vi, space, true, offset, value);
    // A failed write never reaches the EEPROM model. One lost serial bit leaves a 29-bit frame at
    // 28, and its word is not stored.
    if (st < 0)
        return st;
    auto &m = module();
    if (offset == 4) {
        m.controlRegister = value;
        m.eeprom.control(value);
    } else if (offset == 8) {
        m.eeprom.serial(value);
    }
    return st;
}

// ---- source driver -------------------------------------------------------------
namespace {

ViStatus session(ViSession vi) { return vi != 0 && module().open ? VI_SUCCESS : VI_ERROR_INV_OBJECT; }

} // namespace

extern "C" {

ViStatus tarvodrv_reset(ViSession vi)
{
    auto &m = module();
    m.calls.push_back("reset");
    if (ViStatus st = session(vi))
        return st;
    if (ViStatus st = m.count("reset"))
        return st;
    m.on = 0;
    // The outputs are already off here, so a test can have a reset that works and still returns a
    // status of its own.
    return m.resetStatus;
}

ViStatus tarvodrv_switch(ViSession vi, ViInt16 channel, ViInt16 state)
{
    auto &m = module();
    m.calls.push_back("switch " + std::to_string(channel) + " " + std::to_string(state));
    if (ViStatus st = session(vi))
        return st;
    if (ViStatus st = m.count("switch"))
        return st;
    // Only one channel is on at a time: switching on another replaces it. Switching off a channel
    // that is not on changes nothing and still succeeds.
    if (state)
        m.on = channel;
    else if (channel == 0 || channel == m.on)
        m.on = 0;
    return VI_SUCCESS;
}

ViStatus tarvodrv_config(ViSession vi, ViInt16 channel, ViReal64 current, ViReal64 voltage, ViInt16 mode)
{
    auto &m = module();
    m.calls.push_back("config");
    // Logged before the checks, so refused calls are listed too and advance the codes below: a
    // first call that fails makes the next one store 1002 and 30002.
    m.configs.push_back({channel, current, voltage, mode});
    if (ViStatus st = session(vi))
        return st;
    if (ViStatus st = m.count("config"))
        return st;
    if (channel < 1 || channel > 16)
        return VI_ERROR_INV_PARAMETER;
    m.lastConfig[channel] = {channel, current, voltage, mode};
    // A code that names the call, so each stored code shows where it came from.
    m.record.codeI = static_cast<uint16_t>(1000 + m.configs.size());
    m.record.codeU = static_cast<uint16_t>(30000 + m.configs.size());
    return VI_SUCCESS;
}

ViStatus tarvodrv_mACP(ViSession vi, ViInt16 channel, ViInt16, ViInt16, ViInt16 *reading)
{
    auto &m = module();
    m.calls.push_back("mACP " + std::to_string(channel));
    if (ViStatus st = session(vi))
        return st;
    if (ViStatus st = m.count("mACP"))
        return st;
    *reading = m.adcReading;
    return VI_SUCCESS;
}

ViStatus tarvodrv_read_flash(ViSession vi)
{
    auto &m = module();
    m.calls.push_back("read_flash");
    if (ViStatus st = session(vi))
        return st;
    if (ViStatus st = m.count("read_flash"))
        return st;
    // Each word goes back low byte first, so 0x1234 becomes 0x34, 0x12.
    auto *image = reinterpret_cast<uint8_t *>(&m.record) + CALC_IMAGE_OFFSET;
    for (std::size_t n = 0; n < CALC_IMAGE_WORDS; ++n) {
        image[2 * n] = static_cast<uint8_t>(m.eeprom.words[n] & 0xFF);
        image[2 * n + 1] = static_cast<uint8_t>(m.eeprom.words[n] >> 8);
    }
    return VI_SUCCESS;
}

ViStatus tarvodrv_error_message(ViSession, ViStatus status, ViChar message[TARVODRV_TEXT_LEN])
{
    std::snprintf(message, TARVODRV_TEXT_LEN, "driver status %d", static_cast<int>(status));
    return VI_SUCCESS;
}

} // extern "C"

// ---- multimeter layer ----------------------------------------------------------
namespace {

int reading(double *result, bool current)
{
    auto &m = module();
    // A closed meter returns -1 before the call is counted, so it does not use up an injected
    // failure.
    if (!m.meterOpen)
        return -1;
    if (ViStatus st = m.count(current ? "measureI" : "measureU"))
        return st;
    // With no channel on, the reading is 0.0 and still succeeds.
    double value = 0.0;
    if (m.on) {
        const fake::Config &c = m.lastConfig[m.on];
        // The current input shorts the output, the voltage input does not load it.
        value = m.output(m.on, current ? c.current : c.voltage);
    }
    *result = current ? value / 1000.0 : value;
    return 0;
}

} // namespace

int measureI(double *result) { return reading(result, true); }
int measureU(double *result) { return reading(result, false); }

ViStatus measSetURange(double u)
{
    auto &m = module();
    if (ViStatus st = m.count("measSetURange"))
        return st;
    // Only ranges that were accepted are listed, unlike the configurations above.
    m.meterRanges.push_back(u);
    return VI_SUCCESS;
}

void configMultimeter(int function) { module().meterFunctions.push_back(function); }

// ---- notice panel --------------------------------------------------------------
void msgpDisplay(const char *text) { module().notices.push_back(std::string("show ") + text); }
void msgpHide() { module().notices.push_back("hide"); }
