// VISA search expressions ("?*INSTR", "GPIB0::22::INSTR", "VXI?*::INSTR"):
// ? one character, [list] and [^list] one character of a set (ranges with
// a hyphen), \ makes the next character ordinary, * and + repeat what
// precedes, exp|exp either side whole, (exp) a group. Letter case never
// matters. Attribute expressions ({VI_ATTR_...==value}) are not offered.
//
// Matching runs the expression as an automaton over the name, one step per
// character and never backtracking, so its time is at most the expression's
// length times the name's, whatever the expression; groups nest at most
// kDeepestNesting deep and expressions are at most kLongestExpression long.
#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <vector>

namespace tv::visa {

class ResourcePattern {
public:
    static constexpr int kDeepestNesting = 32;
    static constexpr std::size_t kLongestExpression = 1024;

    // Empty when the expression is not valid, too deep or too long, or asks
    // for attribute matching.
    static std::optional<ResourcePattern> compile(const std::string &expression);
    // Resource names compare without regard to letter case.
    bool matches(const std::string &resourceName) const;

    struct State {
        enum Kind { Character, Split, Match } kind = Match;
        std::bitset<256> accepts; // Character: the characters it takes
        int next = -1;            // Character, Split
        int alternative = -1;     // Split
    };

private:
    ResourcePattern() = default;
    std::vector<State> states_;
    int start_ = -1;
    friend class PatternCompiler;
};

} // namespace tv::visa
