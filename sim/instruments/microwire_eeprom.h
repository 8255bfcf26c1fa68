// A 93C86-type serial EEPROM in 16-bit organisation (1024 words, 10 address
// bits) on a Microwire bus: start bit, two opcode bits, address, data.
// Data bits are kept in the order they arrive: the first bit of a word on the
// wire is bit 0 of the stored value, and a read returns them in that order.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace tv::sim {

class MicrowireEeprom {
public:
    static constexpr unsigned kWords = 1024;
    static constexpr double kWriteTime = 0.005; // self-timed programming, seconds
    using Contents = std::array<std::uint16_t, kWords>;
    // Called after every completed programming cycle.
    using Persist = std::function<void(const Contents &)>;

    explicit MicrowireEeprom(const Contents &contents, Persist persist = {});

    // now: the bench clock, which times the self-timed programming cycle.
    void chipSelect(bool selected, double now);
    // One clock with data-in; ignored while the chip is not selected.
    void clock(bool dataIn, double now);
    // Data-out: the read data, or while selected and idle the ready (1) / busy (0) state.
    bool dataOut(double now) const;

    const Contents &contents() const { return words_; }
    bool writeEnabled() const { return enabled_; }

private:
    enum class Phase { Idle, Opcode, Address, Data, Reading, Complete };
    enum class Pending { None, Write, WriteAll, Erase, EraseAll };

    void addressComplete();
    void commit(double now);
    // A clock swapped for one whose time lies before the cycle ends it too.
    bool busy(double now) const { return now >= busySince_ && now < busyUntil_; }

    Contents words_;
    Persist persist_;
    bool selected_ = false;
    bool enabled_ = false;
    double busySince_ = 0.0;
    double busyUntil_ = -1.0;
    Phase phase_ = Phase::Idle;
    unsigned opcode_ = 0;
    unsigned address_ = 0;
    unsigned data_ = 0;
    int bits_ = 0;
    Pending pending_ = Pending::None;
    bool out_ = true;
    unsigned readAddress_ = 0;
    int readBit_ = 0;
};

} // namespace tv::sim
