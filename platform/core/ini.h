// Read-only ini files: [section] lines, name = value items, ';' comments.
// Section and item names match without regard to ASCII letter case; of two
// items with the same name in a section the first counts, and a section that
// appears twice is one section.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

class IniFile {
public:
    // nullopt for a missing or unreadable file and for one that is not a
    // well-formed ini text; *error then says why.
    static std::optional<IniFile> read(const std::string &path, std::string *error = nullptr);
    // The same for text already in memory.
    static std::optional<IniFile> parse(std::string_view text, std::string *error = nullptr);

    // > 0: found and read; 0: not present; < 0: present but not a finite
    // real number (the whole value must be one). *value changes only on > 0.
    int getDouble(std::string_view section, std::string_view item, double *value) const;
    // nullopt when the item is not present.
    std::optional<std::string> getString(std::string_view section, std::string_view item) const;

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
    };
    struct Section {
        std::string name;
        std::vector<Item> items;
        std::map<std::string, std::size_t> index; // folded name -> position in items
    };

    const Section *findSection(std::string_view name) const;
    const Item *findItem(std::string_view section, std::string_view item) const;
    void add(std::string_view section, std::string_view item, std::string_view value);

    std::vector<Section> sections_;
    std::map<std::string, std::size_t> sectionIndex_; // folded name -> position in sections_
};

} // namespace tv
