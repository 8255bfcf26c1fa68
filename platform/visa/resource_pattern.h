// VISA search expressions ("?*INSTR", "GPIB0::22::INSTR", "VXI?*::INSTR"):
// ? one character, * and + repeat what precedes, [..] a set, | and (..).
#pragma once

#include <optional>
#include <regex>
#include <string>

namespace tv::visa {

class ResourcePattern {
public:
    // Empty when the expression is not valid or asks for attribute matching.
    static std::optional<ResourcePattern> compile(const std::string &expression);
    // Resource names compare without regard to letter case.
    bool matches(const std::string &resourceName) const;

private:
    explicit ResourcePattern(std::regex regex) : regex_(std::move(regex)) {}
    std::regex regex_;
};

} // namespace tv::visa
