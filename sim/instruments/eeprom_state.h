// The files a simulated module keeps in its state folder: its EEPROM's words
// between runs (1024 words, little-endian, 2048 bytes), and beside them which
// outputs are switched on, so that a test can see what the module was left
// driving after the program has gone.
#pragma once

#include "sim/instruments/microwire_eeprom.h"

#include <cstdint>
#include <string>
#include <utility>

namespace tv::sim {

// A blank (erased) memory when the file does not exist; BenchError when it
// exists but is not an EEPROM image.
MicrowireEeprom::Contents loadEepromState(const std::string &path);
// Replaces the file as a whole; false (with reason) when it cannot be written.
bool saveEepromState(const std::string &path, const MicrowireEeprom::Contents &contents, std::string &reason);

// The outputs file beside an EEPROM state file: "tarvo.eeprom" -> "tarvo.outputs".
std::string outputsStateFile(const std::string &eepromStateFile);

// One line: "on: none", or "on:" and the channels switched on, e.g. "on: 3 12".
// The relays change a few times a step of a run: the file is opened once and
// overwritten in place, its first line whole at every moment.
class OutputsFile {
public:
    explicit OutputsFile(std::string path) : path_(std::move(path)) {}
    ~OutputsFile();
    OutputsFile(const OutputsFile &) = delete;
    OutputsFile &operator=(const OutputsFile &) = delete;

    const std::string &path() const { return path_; }
    // False (with reason) when it cannot be written.
    bool save(std::uint16_t relays, std::string &reason);

private:
    std::string path_;
    int fd_ = -1;
};

} // namespace tv::sim
