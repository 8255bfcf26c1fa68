/*
 * Keeps a module's EEPROM words and its switched-on outputs on disk. An EEPROM image is loaded
 * whole or refused, and is saved through a temporary file renamed over the old one. The outputs
 * line goes another way: OutputsFile opens its file on the first save, keeps the descriptor and
 * rewrites the line in place. Loading reports trouble by throwing, while both saves return false
 * and put the cause in reason.
 */
#include "sim/instruments/eeprom_state.h"

#include "sim/instruments/bench_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace tv::sim {

MicrowireEeprom::Contents loadEepromState(const std::string &path)
{
    MicrowireEeprom::Contents words;
    words.fill(0xFFFF);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Only a missing file counts as a blank memory. One that exists but does not open must
        // raise an error, or a later save could replace its words with blank ones.
        if (std::filesystem::exists(path))
            throw BenchError(path + ": EEPROM state file cannot be read");
        return words;
    }
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != 2 * words.size())
        throw BenchError(path + ": EEPROM state file holds " + std::to_string(bytes.size()) + " bytes, an image has " +
                         std::to_string(2 * words.size()));
    // The low byte comes first: bytes 0x34 0x12 become the word 0x1234.
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return words;
}

namespace {

// Written beside and renamed, so a crash never leaves half a file.
bool replaceFile(const std::string &path, const std::string &bytes, std::string &reason)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target(path);
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), error);
    const std::string temporary = path + ".new";
    {
        // The enclosing block closes the stream before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
            reason = std::strerror(errno);
            return false;
        }
    }
    fs::rename(temporary, target, error);
    if (error) {
        // Taken before the removal below, which reuses error and would overwrite the cause.
        reason = error.message();
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace

bool saveEepromState(const std::string &path, const MicrowireEeprom::Contents &contents, std::string &reason)
{
    std::string bytes(2 * contents.size(), '\0');
    for (std::size_t i = 0; i < contents.size(); ++i) {
        bytes[2 * i] = static_cast<char>(contents[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(contents[i] >> 8);
    }
    return replaceFile(path, bytes, reason);
}

std::string outputsStateFile(const std::string &eepromStateFile)
{
    return std::filesystem::path(eepromStateFile).replace_extension(".outputs").string();
}

OutputsFile::~OutputsFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool OutputsFile::save(std::uint16_t relays, std::string &reason)
{
    std::string line = "on:";
    // Bit 0 is channel 1, so relays 0x0804 gives "on: 3 12".
    for (int channel = 1; channel <= 16; ++channel)
        if ((relays >> (channel - 1)) & 1)
            line += " " + std::to_string(channel);
    if (relays == 0)
        line += " none";
    line += "\n";
    if (fd_ < 0) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), error);
        // Without O_TRUNC, opening keeps the old line until the new one overwrites it. After a
        // failed open fd_ stays negative, so the next save tries again.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            reason = std::strerror(errno);
            return false;
        }
    }
    // A shorter line leaves the old one's tail behind its line end for a moment.
    const auto size = static_cast<ssize_t>(line.size());
    if (::pwrite(fd_, line.data(), line.size(), 0) != size || ::ftruncate(fd_, size) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace tv::sim
