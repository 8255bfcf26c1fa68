// Read-only ini files: [section] lines, name = value items, ';' comments.
// Section and item names match without regard to ASCII letter case; of two
// items with the same name in a section the first counts, and a section that
// appears twice is one section. A line that is none of these is passed over
// and the first such line is kept; items under a broken section line belong
// to no section, never to the one before it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

// Why a file was refused as a whole.
struct IniError {
    enum class Kind { none, unreadable, tooLarge, notText, longLine, empty, crLineEnds };
    Kind kind = Kind::none;
    int line = 0;     // the line at fault, for longLine
    std::string text; // the same in English, for logs and tests
};

class IniFile {
public:
    // nullopt for a missing or unreadable file and for one that is not an
    // ini text at all: an empty one, or one whose lines end with CR alone
    // (which would read as one line); *error then says why.
    static std::optional<IniFile> read(const std::string &path, IniError *error = nullptr);
    // The same for text already in memory.
    static std::optional<IniFile> parse(std::string_view text, IniError *error = nullptr);

    // The first line passed over as neither a section, an item nor a
    // comment; 0 when there was none.
    int strayLine() const { return strayLine_; }

    // > 0: found and read; 0: not present; < 0: present but not a finite
    // real number (the whole value must be one). *value changes only on > 0.
    int getDouble(std::string_view section, std::string_view item, double *value) const;
    // nullopt when the item is not present.
    std::optional<std::string> getString(std::string_view section, std::string_view item) const;

    // The line an item was read from; 0 when it is not present.
    int line(std::string_view section, std::string_view item) const;
    // An item given again in its section: the first counts, the later one is
    // passed over, and whoever reads the file may say so.
    struct Repeat {
        std::string section, item;
        int line = 0, firstLine = 0;
    };
    const std::vector<Repeat> &repeats() const { return repeats_; }

    bool hasSection(std::string_view section) const;
    // Names as first written in the file, in file order.
    std::vector<std::string> sections() const;
    std::vector<std::string> items(std::string_view section) const;

    // Larger files are refused unread. A line longer than the parser's line
    // buffer (a few hundred characters) makes the file malformed, unless it is
    // a comment.
    static constexpr std::size_t maxFileSize = 16u << 20;

private:
    struct Item {
        std::string name;
        std::string value;
        int line = 0;
    };
    struct Section {
        std::string name;
        std::vector<Item> items;
        std::map<std::string, std::size_t> index; // folded name -> position in items
    };

    const Section *findSection(std::string_view name) const;
    const Item *findItem(std::string_view section, std::string_view item) const;
    void add(std::string_view section, std::string_view item, std::string_view value, int line);

    std::vector<Section> sections_;
    std::vector<Repeat> repeats_;
    int strayLine_ = 0;
    std::map<std::string, std::size_t> sectionIndex_; // folded name -> position in sections_
};

} // namespace tv
