#include "panel/lab/state_file.h"

#include <filesystem>
#include <fstream>

#include "panel/lab/report_number.h"

namespace lab {

std::vector<std::string> stateLines(const std::string &name)
{
    std::vector<std::string> lines;
    std::ifstream in(stateFolder() + "/" + name);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void keepStateLines(const std::string &name, const std::vector<std::string> &lines)
{
    std::error_code ec;
    std::filesystem::create_directories(stateFolder(), ec);
    const std::string path = stateFolder() + "/" + name, written = path + ".new";
    {
        std::ofstream out(written, std::ios::trunc);
        for (const std::string &line : lines)
            out << line << '\n';
        if (!out.flush())
            return;
    }
    std::filesystem::rename(written, path, ec);
}

std::string oneLine(const std::string &text, std::size_t longest)
{
    std::string line = text;
    for (char &c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    const auto first = line.find_first_not_of(' ');
    const auto last = line.find_last_not_of(' ');
    line = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    if (line.size() > longest) {
        line.resize(longest);
        while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80)
            line.pop_back();
        if (!line.empty() && (static_cast<unsigned char>(line.back()) & 0x80))
            line.pop_back();
    }
    return line;
}

} // namespace lab
