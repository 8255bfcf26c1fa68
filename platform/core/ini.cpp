#include "platform/core/ini.h"

#include <ini.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/core/number_text.h"

namespace tv {

namespace {

std::string folded(std::string_view name)
{
    std::string out(name);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Hands the parser one line at a time. Lines are given without leading
// blanks, so an indented item is never taken for the continuation of the
// previous value, and a line too long for the parser's buffer is refused
// instead of being cut into pieces that would be read as lines of their own.
struct LineSource {
    std::string_view rest;
    int lineNumber = 0;
    int longLine = 0;
    int brokenSection = 0; // first "[name" line without its "]"
};

constexpr char kNoSection[] = "[]";

char *nextLine(char *buffer, int size, void *stream)
{
    auto *source = static_cast<LineSource *>(stream);
    if (source->rest.empty() || source->longLine || size < 3)
        return nullptr;
    const auto end = source->rest.find('\n');
    std::string_view line = source->rest.substr(0, end);
    source->rest.remove_prefix(end == std::string_view::npos ? source->rest.size() : end + 1);
    ++source->lineNumber;

    line = trimmed(line);
    const auto room = static_cast<std::size_t>(size) - 2; // '\n' and the terminating zero
    if (line.size() > room) {
        if (line.front() == ';' || line.front() == '#') {
            line = line.substr(0, 1);
        } else {
            source->longLine = source->lineNumber;
            return nullptr;
        }
    }
    // The parser would leave the items below in the section before.
    if (!line.empty() && line.front() == '[' && line.find(']') == std::string_view::npos) {
        if (!source->brokenSection)
            source->brokenSection = source->lineNumber;
        line = kNoSection;
    }
    line.copy(buffer, line.size()); // a blank line's view may have no data at all
    buffer[line.size()] = '\n';
    buffer[line.size() + 1] = '\0';
    return buffer;
}

void setError(IniError *error, IniError::Kind kind, std::string text, int line = 0)
{
    if (error)
        *error = IniError{kind, line, std::move(text)};
}

int firstOf(int a, int b)
{
    if (a <= 0)
        return b > 0 ? b : 0;
    return b > 0 && b < a ? b : a;
}

} // namespace

void IniFile::add(std::string_view section, std::string_view item, std::string_view value, int line)
{
    section = trimmed(section); // "[ I ]" is section I
    auto [sectionPos, newSection] = sectionIndex_.try_emplace(folded(section), sections_.size());
    if (newSection)
        sections_.push_back(Section{std::string(section), {}, {}});
    Section &target = sections_[sectionPos->second];
    auto [itemPos, newItem] = target.index.try_emplace(folded(item), target.items.size());
    if (newItem)
        target.items.push_back(Item{std::string(item), std::string(value), line});
    else
        repeats_.push_back({target.name, std::string(item), line, target.items[itemPos->second].line});
}

int IniFile::line(std::string_view section, std::string_view item) const
{
    const Item *found = findItem(section, item);
    return found ? found->line : 0;
}

std::optional<IniFile> IniFile::parse(std::string_view text, IniError *error)
{
    if (text.find('\0') != std::string_view::npos) {
        setError(error, IniError::Kind::notText, "not a text file (holds zero bytes)");
        return std::nullopt;
    }
    if (trimmed(text).empty()) {
        setError(error, IniError::Kind::empty, "the file is empty");
        return std::nullopt;
    }
    if (text.find('\n') == std::string_view::npos && text.find('\r') != std::string_view::npos) {
        setError(error, IniError::Kind::crLineEnds, "lines end with CR alone");
        return std::nullopt;
    }
    IniFile file;
    LineSource source{text, 0, 0, 0};
    // The parser hands over each item right after reading its line.
    struct Reading {
        IniFile *file;
        const LineSource *source;
    } reading{&file, &source};
    const auto handler = [](void *user, const char *section, const char *name, const char *value) -> int {
        const auto *r = static_cast<Reading *>(user);
        if (name && *name)
            r->file->add(section ? section : "", name, value ? value : "", r->source->lineNumber);
        return 1;
    };
    const int rc = ini_parse_stream(nextLine, &source, handler, &reading);
    if (source.longLine) {
        setError(error, IniError::Kind::longLine, "line " + std::to_string(source.longLine) + " is too long",
                 source.longLine);
        return std::nullopt;
    }
    if (rc < 0) {
        setError(error, IniError::Kind::unreadable, "the ini parser failed (" + std::to_string(rc) + ")");
        return std::nullopt;
    }
    file.strayLine_ = firstOf(source.brokenSection, rc);
    return file;
}

std::optional<IniFile> IniFile::read(const std::string &path, IniError *error)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        setError(error, IniError::Kind::unreadable, "cannot open \"" + path + "\": " + std::strerror(errno));
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        setError(error, IniError::Kind::unreadable, "\"" + path + "\" is not a regular file");
        return std::nullopt;
    }
    if (static_cast<std::uintmax_t>(info.st_size) > maxFileSize) {
        setError(error, IniError::Kind::tooLarge, "\"" + path + "\" is too large for an ini file");
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // Inserting an empty file's buffer counts as a failure of the stream.
    if (!in || (in.peek() != EOF && !(text << in.rdbuf())) || in.bad()) {
        setError(error, IniError::Kind::unreadable, "cannot read \"" + path + "\"");
        return std::nullopt;
    }
    auto file = parse(text.str(), error);
    if (!file && error)
        error->text = "\"" + path + "\": " + error->text;
    return file;
}

const IniFile::Section *IniFile::findSection(std::string_view name) const
{
    const auto found = sectionIndex_.find(folded(trimmed(name)));
    return found == sectionIndex_.end() ? nullptr : &sections_[found->second];
}

const IniFile::Item *IniFile::findItem(std::string_view section, std::string_view item) const
{
    const Section *inSection = findSection(section);
    if (!inSection)
        return nullptr;
    const auto found = inSection->index.find(folded(item));
    return found == inSection->index.end() ? nullptr : &inSection->items[found->second];
}

int IniFile::getDouble(std::string_view section, std::string_view item, double *value) const
{
    const Item *found = findItem(section, item);
    if (!found)
        return 0;
    const std::optional<double> number = readNumber(found->value);
    if (!number)
        return -1;
    if (value)
        *value = *number;
    return 1;
}

std::optional<std::string> IniFile::getString(std::string_view section, std::string_view item) const
{
    const Item *found = findItem(section, item);
    if (!found)
        return std::nullopt;
    return found->value;
}

bool IniFile::hasSection(std::string_view section) const { return findSection(section) != nullptr; }

std::vector<std::string> IniFile::sections() const
{
    std::vector<std::string> names;
    for (const Section &section : sections_)
        names.push_back(section.name);
    return names;
}

std::vector<std::string> IniFile::items(std::string_view section) const
{
    std::vector<std::string> names;
    if (const Section *found = findSection(section))
        for (const Item &item : found->items)
            names.push_back(item.name);
    return names;
}

} // namespace tv
