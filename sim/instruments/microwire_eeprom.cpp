/*
 * Simulates the chip bit by bit: chipSelect frames a command, clock shifts its bits through the
 * phases, and dataOut shows the result. addressComplete decides what a command does once its
 * address is in. Programming commands are only noted in pending_ and carried out by commit when
 * chip select falls.
 */
#include "sim/instruments/microwire_eeprom.h"

namespace tv::sim {

MicrowireEeprom::MicrowireEeprom(const Contents &contents, Persist persist)
    : words_(contents), persist_(std::move(persist))
{
}

void MicrowireEeprom::chipSelect(bool selected, double now)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    if (!selected) {
        // Programming starts on the falling edge of chip select.
        if (phase_ == Phase::Complete && pending_ != Pending::None)
            commit(now);
        pending_ = Pending::None;
    }
    // Both edges restart the frame, so a command cut short, such as a write with 15 data bits,
    // leaves the words unchanged.
    phase_ = Phase::Idle;
    bits_ = 0;
}

void MicrowireEeprom::clock(bool dataIn, double now)
{
    if (!selected_)
        return;
    switch (phase_) {
    case Phase::Idle:
        // A busy chip ignores commands; leading zeros before the start bit are dropped.
        if (dataIn && !busy(now)) {
            phase_ = Phase::Opcode;
            opcode_ = 0;
            bits_ = 0;
        }
        break;
    case Phase::Opcode:
        opcode_ = (opcode_ << 1) | (dataIn ? 1u : 0u);
        if (++bits_ == 2) {
            phase_ = Phase::Address;
            address_ = 0;
            bits_ = 0;
        }
        break;
    case Phase::Address:
        address_ = (address_ << 1) | (dataIn ? 1u : 0u);
        // Ten bits give 0 to 1023, so the address stays within words_.
        if (++bits_ == 10)
            addressComplete();
        break;
    case Phase::Data:
        // The first bit lands in bit 0: 1, 0, 1 followed by thirteen zeros stores 5.
        if (dataIn)
            data_ |= 1u << bits_;
        if (++bits_ == 16)
            phase_ = Phase::Complete;
        break;
    case Phase::Reading:
        // The bit is put out by this clock, so the dummy zero stands until the first clock after
        // the address. After word 1023 reading goes on at word 0.
        out_ = (words_[readAddress_] >> readBit_) & 1u;
        if (++readBit_ == 16) {
            readBit_ = 0;
            readAddress_ = (readAddress_ + 1) % kWords;
        }
        break;
    case Phase::Complete: break;
    }
}

void MicrowireEeprom::addressComplete()
{
    bits_ = 0;
    data_ = 0;
    switch (opcode_) {
    case 0b10: // read: a dummy zero, then the data bits, word after word
        phase_ = Phase::Reading;
        out_ = false;
        readAddress_ = address_;
        readBit_ = 0;
        return;
    case 0b01:
        phase_ = Phase::Data;
        pending_ = Pending::Write;
        return;
    case 0b11:
        phase_ = Phase::Complete;
        pending_ = Pending::Erase;
        return;
    default:
        // Opcode 00 has no address of its own; the top two address bits select the command.
        // 1100000000 shifted by 8 is 11, which enables programming.
        switch (address_ >> 8) {
        case 0b11:
            enabled_ = true;
            phase_ = Phase::Complete;
            return;
        case 0b00:
            enabled_ = false;
            phase_ = Phase::Complete;
            return;
        case 0b10:
            phase_ = Phase::Complete;
            pending_ = Pending::EraseAll;
            return;
        default:
            phase_ = Phase::Data;
            pending_ = Pending::WriteAll;
            return;
        }
    }
}

void MicrowireEeprom::commit(double now)
{
    // While programming is disabled the command is dropped without a busy time or a call of
    // persist_.
    if (!enabled_)
        return;
    switch (pending_) {
    case Pending::Write: words_[address_] = static_cast<std::uint16_t>(data_); break;
    case Pending::WriteAll: words_.fill(static_cast<std::uint16_t>(data_)); break;
    case Pending::Erase: words_[address_] = 0xFFFF; break;
    case Pending::EraseAll: words_.fill(0xFFFF); break;
    case Pending::None: return;
    }
    busySince_ = now;
    busyUntil_ = now + kWriteTime;
    if (persist_)
        persist_(words_);
}

bool MicrowireEeprom::dataOut(double now) const
{
    if (!selected_)
        return true;
    if (phase_ == Phase::Reading)
        return out_;
    // Selecting the chip again after a write therefore shows 0 until kWriteTime has passed, then
    // 1.
    if (phase_ == Phase::Idle)
        return !busy(now);
    return true;
}

} // namespace tv::sim
