#include "platform/visa/resource_pattern.h"

#include <cctype>
#include <cstring>
#include <utility>

namespace tv::visa {

namespace {

using State = ResourcePattern::State;

// A piece of automaton under construction: its first state and the links
// still to be connected to what follows.
struct Fragment {
    int start = -1;
    std::vector<std::pair<int, bool>> open; // state, true = its alternative link
};

std::bitset<256> anyCase(unsigned char c)
{
    std::bitset<256> set;
    set.set(c);
    set.set(static_cast<unsigned char>(std::tolower(c)));
    set.set(static_cast<unsigned char>(std::toupper(c)));
    return set;
}

} // namespace

class PatternCompiler {
public:
    PatternCompiler(const std::string &text, ResourcePattern &pattern) : text_(text), states_(pattern.states_) {}

    bool compile(int &start)
    {
        Fragment whole;
        if (!alternatives(whole, 0) || at_ != text_.size())
            return false;
        const int match = add({});
        connect(whole, match);
        start = whole.start;
        return true;
    }

private:
    int add(State state)
    {
        states_.push_back(state);
        return static_cast<int>(states_.size()) - 1;
    }

    void connect(const Fragment &f, int to)
    {
        for (const auto &[state, alternative] : f.open)
            (alternative ? states_[state].alternative : states_[state].next) = to;
    }

    bool more() const { return at_ < text_.size(); }
    char peek() const { return text_[at_]; }

    // exp|exp|...
    bool alternatives(Fragment &out, int depth)
    {
        if (!sequence(out, depth))
            return false;
        while (more() && peek() == '|') {
            ++at_;
            Fragment right;
            if (!sequence(right, depth))
                return false;
            State split;
            split.kind = State::Split;
            split.next = out.start;
            split.alternative = right.start;
            Fragment joined{add(split), std::move(out.open)};
            joined.open.insert(joined.open.end(), right.open.begin(), right.open.end());
            out = std::move(joined);
        }
        return true;
    }

    // One or more repeated items in a row.
    bool sequence(Fragment &out, int depth)
    {
        bool first = true;
        while (more() && peek() != '|' && peek() != ')') {
            Fragment item;
            if (!repeated(item, depth))
                return false;
            if (first) {
                out = std::move(item);
                first = false;
            } else {
                connect(out, item.start);
                out.open = std::move(item.open);
            }
        }
        return !first;
    }

    bool repeated(Fragment &out, int depth)
    {
        if (!atom(out, depth))
            return false;
        while (more() && (peek() == '*' || peek() == '+')) {
            const bool zeroAllowed = text_[at_++] == '*';
            State split;
            split.kind = State::Split;
            split.next = out.start;
            const int loop = add(split);
            connect(out, loop);
            out = Fragment{zeroAllowed ? loop : out.start, {{loop, true}}};
        }
        return true;
    }

    bool atom(Fragment &out, int depth)
    {
        if (!more())
            return false;
        const char c = text_[at_++];
        State single;
        single.kind = State::Character;
        switch (c) {
        case '(':
            if (depth + 1 > ResourcePattern::kDeepestNesting)
                return false;
            if (!alternatives(out, depth + 1) || !more() || peek() != ')')
                return false;
            ++at_;
            return true;
        case ')':
        case '*':
        case '+':
        case '|':
        case '{':
        case '}': return false; // nothing to repeat, or attribute matching
        case '?': single.accepts.set(); break;
        case '[':
            if (!set(single.accepts))
                return false;
            break;
        case '\\':
            if (!more())
                return false;
            single.accepts = anyCase(static_cast<unsigned char>(text_[at_++]));
            break;
        default: single.accepts = anyCase(static_cast<unsigned char>(c));
        }
        const int state = add(single);
        out = Fragment{state, {{state, false}}};
        return true;
    }

    // After '[': the characters up to ']', ranges with '-', '^' first negates.
    bool set(std::bitset<256> &accepts)
    {
        const bool negated = more() && peek() == '^';
        if (negated)
            ++at_;
        bool empty = true;
        while (more() && peek() != ']') {
            unsigned char low = static_cast<unsigned char>(text_[at_++]);
            if (low == '\\') {
                if (!more())
                    return false;
                low = static_cast<unsigned char>(text_[at_++]);
            }
            unsigned char high = low;
            if (at_ + 1 < text_.size() && peek() == '-' && text_[at_ + 1] != ']') {
                high = static_cast<unsigned char>(text_[at_ + 1]);
                at_ += 2;
                if (high < low)
                    return false;
            }
            for (unsigned c = low; c <= high; ++c)
                accepts |= anyCase(static_cast<unsigned char>(c));
            empty = false;
        }
        if (!more() || empty)
            return false;
        ++at_; // ']'
        if (negated)
            accepts.flip();
        return true;
    }

    const std::string &text_;
    std::vector<State> &states_;
    std::size_t at_ = 0;
};

std::optional<ResourcePattern> ResourcePattern::compile(const std::string &expression)
{
    if (expression.empty() || expression.size() > kLongestExpression)
        return std::nullopt;
    ResourcePattern pattern;
    PatternCompiler compiler(expression, pattern);
    if (!compiler.compile(pattern.start_))
        return std::nullopt;
    return pattern;
}

bool ResourcePattern::matches(const std::string &resourceName) const
{
    // The states the automaton may be in, each taken once per step.
    std::vector<unsigned> seenAt(states_.size(), 0);
    unsigned step = 0;
    std::vector<int> current, next, pending;
    const auto enter = [&](int from, std::vector<int> &into) {
        pending.assign(1, from);
        while (!pending.empty()) {
            const int s = pending.back();
            pending.pop_back();
            if (s < 0 || seenAt[s] == step)
                continue;
            seenAt[s] = step;
            if (states_[s].kind == State::Split) {
                pending.push_back(states_[s].alternative);
                pending.push_back(states_[s].next);
            } else {
                into.push_back(s);
            }
        }
    };
    ++step;
    enter(start_, current);
    for (const char c : resourceName) {
        ++step;
        next.clear();
        for (const int s : current)
            if (states_[s].kind == State::Character && states_[s].accepts.test(static_cast<unsigned char>(c)))
                enter(states_[s].next, next);
        current.swap(next);
        if (current.empty())
            return false;
    }
    for (const int s : current)
        if (states_[s].kind == State::Match)
            return true;
    return false;
}

} // namespace tv::visa
