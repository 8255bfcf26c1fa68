#include "platform/visa/resource_name.h"

#include "platform/core/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace tv::visa {

namespace {

constexpr std::size_t kLongestName = VI_FIND_BUFLEN - 1;

struct Interface {
    const char *word;
    ViUInt16 type;
};

// Longest first: "GPIB-VXI" must not be read as GPIB board "-VXI".
constexpr ViUInt16 kPxi = 5;
constexpr Interface kInterfaces[] = {
    {"GPIB-VXI", VI_INTF_GPIB_VXI},
    {"GPIB", VI_INTF_GPIB},
    {"VXI", VI_INTF_VXI},
    {"USB", VI_INTF_USB},
    {"TCPIP", VI_INTF_TCPIP},
    {"ASRL", 4},
    {"PXI", kPxi},
};

// The parts between "::", where a bracketed IPv6 address is one part.
std::vector<std::string> split(const std::string &text)
{
    std::vector<std::string> parts(1);
    bool bracketed = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!bracketed && c == ':' && i + 1 < text.size() && text[i + 1] == ':') {
            parts.emplace_back();
            ++i;
            continue;
        }
        if (c == '[')
            bracketed = true;
        else if (c == ']')
            bracketed = false;
        parts.back() += c;
    }
    return parts;
}

std::string upper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool allDigits(const std::string &text)
{
    return !text.empty() && text.size() <= 9 &&
        std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// A decimal number up to most, without its leading zeros.
std::optional<unsigned> decimal(const std::string &text, unsigned most)
{
    if (!allDigits(text))
        return std::nullopt;
    const unsigned long value = std::stoul(text);
    if (value > most)
        return std::nullopt;
    return static_cast<unsigned>(value);
}

// A USB vendor or product id: hexadecimal with 0x, else decimal.
std::optional<std::string> usbId(const std::string &text)
{
    unsigned long value = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::string digits = text.substr(2);
        if (digits.size() > 4 || !std::all_of(digits.begin(), digits.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c));
            }))
            return std::nullopt;
        value = std::stoul(digits, nullptr, 16);
    } else {
        const auto number = decimal(text, 0xFFFF);
        if (!number)
            return std::nullopt;
        value = *number;
    }
    char out[8];
    std::snprintf(out, sizeof out, "0x%04lX", value);
    return std::string(out);
}

bool plainWord(const std::string &text, const char *alsoAllowed)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr(alsoAllowed, c) != nullptr;
    });
}

// An IPv6 address in brackets, a zone after '%' allowed.
bool bracketedAddress(const std::string &text)
{
    if (text.size() < 4 || text.front() != '[' || text.back() != ']')
        return false;
    const std::string inside = text.substr(1, text.size() - 2);
    const auto zone = inside.find('%');
    const std::string address = inside.substr(0, zone);
    if (address.find(':') == std::string::npos || address.find(":::") != std::string::npos)
        return false;
    return std::all_of(address.begin(), address.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; }) &&
        (zone == std::string::npos || plainWord(inside.substr(zone + 1), "._-"));
}

// A keyword with a number after it, such as CHASSIS1: the number, if it is one.
std::optional<unsigned> numbered(const std::string &text, const char *keyword, unsigned most)
{
    const std::size_t n = std::char_traits<char>::length(keyword);
    if (text.size() <= n || !equalsNoCase(text.substr(0, n), keyword))
        return std::nullopt;
    return decimal(text.substr(n), most);
}

// The PXI addresses: bus and device with an optional function, written
// either way, or a chassis and slot.
bool parsePxi(ResourceName &name, const std::vector<std::string> &a)
{
    if (name.resourceClass == "MEMACC")
        return a.empty();
    if (name.resourceClass == "BACKPLANE") {
        const auto chassis = a.size() == 1 ? decimal(a[0], 255) : std::nullopt;
        if (!chassis)
            return false;
        name.address = {std::to_string(*chassis)};
        return true;
    }
    if (!a.empty() && numbered(a[0], "CHASSIS", 255)) {
        const auto slot = a.size() >= 2 ? numbered(a[1], "SLOT", 255) : std::nullopt;
        const auto function = a.size() == 3 ? numbered(a[2], "FUNC", 7) : std::optional<unsigned>(0);
        if (a.size() > 3 || !slot || !function)
            return false;
        name.address = {"CHASSIS" + std::to_string(*numbered(a[0], "CHASSIS", 255)), "SLOT" + std::to_string(*slot)};
        if (*function != 0)
            name.address.push_back("FUNC" + std::to_string(*function));
        return true;
    }
    if (a.size() == 1 && a[0].find('-') != std::string::npos) {
        const std::string &text = a[0];
        const auto dash = text.find('-');
        const auto dot = text.find('.', dash);
        const auto bus = decimal(text.substr(0, dash), 255);
        const auto device = decimal(text.substr(dash + 1, dot == std::string::npos ? dot : dot - dash - 1), 31);
        const auto function = dot == std::string::npos ? std::optional<unsigned>(0) : decimal(text.substr(dot + 1), 7);
        if (!bus || !device || !function)
            return false;
        name.address = {std::to_string(*bus) + "-" + std::to_string(*device) +
                        (*function != 0 ? "." + std::to_string(*function) : std::string())};
        return true;
    }
    if (a.empty() || a.size() > 2)
        return false;
    const auto device = decimal(a[0], 31);
    const auto function = a.size() == 2 ? decimal(a[1], 7) : std::optional<unsigned>(0);
    if (!device || !function)
        return false;
    name.address = {std::to_string(*device)};
    if (*function != 0)
        name.address.push_back(std::to_string(*function));
    return true;
}

bool isClass(const std::string &word, const std::vector<const char *> &classes)
{
    return std::any_of(classes.begin(), classes.end(), [&](const char *c) { return equalsNoCase(word, c); });
}

// The address of each interface and class; false when it does not parse.
bool parseAddress(ResourceName &name, const std::vector<std::string> &a)
{
    const std::string &cls = name.resourceClass;
    if (cls == "SERVANT")
        return a.empty();
    switch (name.interfaceType) {
    case VI_INTF_GPIB:
        if (cls == "INTFC")
            return a.empty();
        if (a.empty() || a.size() > 2)
            return false;
        // A secondary address is one of 0..30; without one there is none.
        for (const std::string &part : a) {
            const auto address = decimal(part, 30);
            if (!address)
                return false;
            name.address.push_back(std::to_string(*address));
        }
        return true;
    case kPxi: return parsePxi(name, a);
    case VI_INTF_VXI:
    case VI_INTF_GPIB_VXI:
        if (cls == "MEMACC")
            return a.empty();
        if (cls == "BACKPLANE") {
            const auto la = a.empty() ? std::optional<unsigned>(0) : decimal(a[0], 255);
            if (a.size() > 1 || !la)
                return false;
            name.address.push_back(std::to_string(*la));
            return true;
        }
        if (a.size() != 1)
            return false;
        if (const auto la = decimal(a[0], 255)) {
            name.address.push_back(std::to_string(*la));
            return true;
        }
        return false;
    case VI_INTF_USB: {
        if (a.size() < 3 || a.size() > 4)
            return false;
        const auto maker = usbId(a[0]);
        const auto model = usbId(a[1]);
        if (!maker || !model || !plainWord(a[2], "-_.+/"))
            return false;
        name.address = {*maker, *model, a[2]};
        if (a.size() == 4) {
            const auto interface = decimal(a[3], 255);
            if (!interface)
                return false;
            if (*interface != 0)
                name.address.push_back(std::to_string(*interface));
        }
        return true;
    }
    case VI_INTF_TCPIP:
        if (a.empty() || a.size() > 2 || !(plainWord(a[0], ".-_") || bracketedAddress(a[0])))
            return false;
        name.address.push_back(a[0]);
        if (cls == "SOCKET") {
            const auto port = a.size() == 2 ? decimal(a[1], 65535) : std::nullopt;
            if (!port)
                return false;
            name.address.push_back(std::to_string(*port));
            return true;
        }
        if (a.size() == 2 && !plainWord(a[1], ",._-"))
            return false;
        name.address.push_back(a.size() == 2 ? a[1] : "inst0");
        return true;
    default: return a.empty(); // ASRL
    }
}

} // namespace

const char *interfaceWord(ViUInt16 interfaceType)
{
    for (const Interface &i : kInterfaces)
        if (i.type == interfaceType)
            return i.word;
    return "";
}

std::optional<ResourceName> ResourceName::parse(const std::string &text)
{
    if (text.empty() || text.size() > kLongestName)
        return std::nullopt;
    if (std::any_of(text.begin(), text.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return std::isspace(u) || std::iscntrl(u) || u >= 0x80;
        }))
        return std::nullopt;
    std::vector<std::string> parts = split(text);
    if (std::any_of(parts.begin(), parts.end(), [](const std::string &p) { return p.empty(); }))
        return std::nullopt;

    ResourceName name;
    const std::string head = upper(parts.front());
    const Interface *found = nullptr;
    for (const Interface &i : kInterfaces) {
        if (head.rfind(i.word, 0) == 0) {
            found = &i;
            break;
        }
    }
    if (!found)
        return std::nullopt;
    const std::string board = head.substr(std::char_traits<char>::length(found->word));
    const auto boardNumber = board.empty() ? std::optional<unsigned>(0) : decimal(board, 999);
    if (!boardNumber)
        return std::nullopt;
    name.interfaceType = found->type;
    name.board = static_cast<ViUInt16>(*boardNumber);
    parts.erase(parts.begin());

    std::vector<const char *> classes = {"INSTR"};
    switch (name.interfaceType) {
    case VI_INTF_GPIB: classes = {"INSTR", "INTFC", "SERVANT"}; break;
    case VI_INTF_VXI:
    case VI_INTF_GPIB_VXI: classes = {"INSTR", "MEMACC", "BACKPLANE", "SERVANT"}; break;
    case VI_INTF_TCPIP: classes = {"INSTR", "SOCKET", "SERVANT"}; break;
    case VI_INTF_USB: classes = {"INSTR", "RAW"}; break;
    case kPxi: classes = {"INSTR", "MEMACC", "BACKPLANE"}; break;
    default: break;
    }
    name.resourceClass = "INSTR";
    if (!parts.empty() && isClass(parts.back(), classes)) {
        name.resourceClass = upper(parts.back());
        parts.pop_back();
    } else if (!parts.empty() &&
               std::all_of(parts.back().begin(), parts.back().end(),
                           [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }) &&
               isClass(parts.back(), {"INSTR", "INTFC", "MEMACC", "BACKPLANE", "SOCKET", "SERVANT", "RAW"})) {
        return std::nullopt; // a class this interface does not have
    }
    if (!parseAddress(name, parts))
        return std::nullopt;
    return name;
}

std::string ResourceName::canonical() const
{
    std::string text = interfaceWord(interfaceType) + std::to_string(board);
    for (const std::string &part : address)
        text += "::" + part;
    return text + "::" + resourceClass;
}

std::string ResourceName::key() const { return asciiLower(canonical()); }

bool isAlias(const std::string &text)
{
    if (text.empty() || text.size() > kLongestName || text.find("::") != std::string::npos ||
        ResourceName::parse(text) || !plainWord(text, "_-."))
        return false;
    const std::string head = upper(text);
    for (const Interface &i : kInterfaces) {
        const std::size_t n = std::char_traits<char>::length(i.word);
        if (head.rfind(i.word, 0) == 0 &&
            std::all_of(head.begin() + static_cast<std::ptrdiff_t>(n), head.end(),
                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            return false;
    }
    return true;
}

} // namespace tv::visa
