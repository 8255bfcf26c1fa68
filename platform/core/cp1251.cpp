#include "platform/core/cp1251.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <map>
#include <mutex>

#include "platform/core/whole_write.h"

namespace tv {

namespace {

// One conversion descriptor per direction and thread: opening one costs far
// more than a short conversion.
class Converter {
public:
    Converter(const char *to, const char *from) : cd_(::iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            ::iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // iconv_open's failure value is (iconv_t)-1 by its contract.
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); } // NOLINT(performance-no-int-to-ptr)

    // Converts as much as possible; returns false at a byte sequence that
    // cannot be converted (then `in` points at it).
    bool convert(std::string_view &in, std::string &out)
    {
        char *inPtr = const_cast<char *>(in.data());
        std::size_t inLeft = in.size();
        char buffer[1024];
        bool ok = true;
        while (inLeft > 0) {
            char *outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t rc = ::iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
                ok = false;
                break;
            }
        }
        in = std::string_view(inPtr, inLeft);
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return ok;
    }

private:
    iconv_t cd_;
};

bool isAscii(std::string_view text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

// Length of the UTF-8 sequence at the start of `text` if it is well formed,
// else 1, so one '?' stands for one character or one stray byte.
std::size_t sequenceLength(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
    if (lead >= 0xF5 || length > text.size())
        return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return 1;
    return length;
}

// The converter skips the Unicode tag characters (U+E0000..U+E007F, UTF-8
// F3 A0 80 80..F3 A0 81 BF) without a word, so they never reach it.
constexpr std::size_t tagLength = 4;

bool startsWithTag(std::string_view text)
{
    return text.size() >= tagLength && text[0] == '\xF3' && text[1] == '\xA0' &&
        (text[2] == '\x80' || text[2] == '\x81') && (static_cast<unsigned char>(text[3]) & 0xC0) == 0x80;
}

std::size_t nextTag(std::string_view text)
{
    for (std::size_t at = text.find('\xF3'); at != std::string_view::npos; at = text.find('\xF3', at + 1))
        if (startsWithTag(text.substr(at)))
            return at;
    return text.size();
}

std::string convertWithMarks(Converter &converter, std::string_view in, bool fromUtf8, int *marks)
{
    std::string out;
    out.reserve(in.size());
    int count = 0;
    while (!in.empty()) {
        if (!converter.valid()) {
            // Without the conversion tables only ASCII can pass unchanged.
            const auto c = static_cast<unsigned char>(in[0]);
            out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
            count += c < 0x80 ? 0 : 1;
            in.remove_prefix(fromUtf8 && c >= 0x80 ? sequenceLength(in) : 1);
            continue;
        }
        if (fromUtf8 && startsWithTag(in)) {
            out.push_back('?');
            ++count;
            in.remove_prefix(tagLength);
            continue;
        }
        std::string_view piece = fromUtf8 ? in.substr(0, nextTag(in)) : in;
        const std::size_t pieceSize = piece.size();
        const bool whole = converter.convert(piece, out);
        in.remove_prefix(pieceSize - piece.size());
        if (whole)
            continue;
        out.push_back('?');
        ++count;
        in.remove_prefix(fromUtf8 ? sequenceLength(in) : 1);
    }
    if (marks)
        *marks = count;
    return out;
}

std::string normaliseLineEnds(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

struct OpenFiles {
    std::mutex mutex;
    std::map<int, int> descriptors; // handle -> file descriptor
    int nextHandle = 1;
};

OpenFiles &openFiles()
{
    static OpenFiles files;
    return files;
}

} // namespace

std::string utf8ToCp1251(std::string_view utf8, int *unmappable)
{
    if (isAscii(utf8)) {
        if (unmappable)
            *unmappable = 0;
        return std::string(utf8);
    }
    thread_local Converter converter("CP1251", "UTF-8");
    return convertWithMarks(converter, utf8, true, unmappable);
}

std::string cp1251ToUtf8(std::string_view cp1251)
{
    if (isAscii(cp1251))
        return std::string(cp1251);
    thread_local Converter converter("UTF-8", "CP1251");
    return convertWithMarks(converter, cp1251, false, nullptr);
}

int openTextFileAppend(const std::string &path)
{
    if (path.empty())
        return -1;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    OpenFiles &files = openFiles();
    std::lock_guard lock(files.mutex);
    // Handles are not reused soon, so a stale handle does not reach a newer file.
    while (files.descriptors.count(files.nextHandle))
        files.nextHandle = files.nextHandle == INT_MAX ? 1 : files.nextHandle + 1;
    const int handle = files.nextHandle;
    files.nextHandle = handle == INT_MAX ? 1 : handle + 1;
    files.descriptors.emplace(handle, fd);
    return handle;
}

int writeTextFile(int handle, std::string_view utf8)
{
    const std::string bytes = utf8ToCp1251(normaliseLineEnds(utf8));
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        return -1;
    OpenFiles &files = openFiles();
    std::lock_guard lock(files.mutex);
    const auto found = files.descriptors.find(handle);
    if (found == files.descriptors.end()) {
        errno = EBADF;
        return -1;
    }
    if (!appendWhole(found->second, bytes))
        return -1;
    return static_cast<int>(bytes.size());
}

int closeTextFile(int handle)
{
    OpenFiles &files = openFiles();
    std::lock_guard lock(files.mutex);
    const auto found = files.descriptors.find(handle);
    if (found == files.descriptors.end())
        return -1;
    const int fd = found->second;
    files.descriptors.erase(found);
    return ::close(fd) == 0 ? 0 : -1;
}

} // namespace tv
