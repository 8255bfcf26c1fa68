// Deciding conformity of one result with its tolerance, by the rule the lab
// states (ILAC-G8:09/2019): simple acceptance takes the result as it is and
// only notes a test uncertainty ratio below 4:1; guarded acceptance with a
// guard band w = U accepts within limit − U, rejects beyond limit + U and
// leaves the band between undecided.
#pragma once

#include <optional>

namespace uncertainty {

enum class Rule { Simple, Guarded };
enum class Decision { Conforms, DoesNotConform, NotDecided };

constexpr double lowestGoodRatio = 4.0;

struct Decided {
    Decision decision = Decision::Conforms;
    std::optional<double> ratio; // limit / U; none when U is not known
    bool lowRatio = false;       // ratio below 4:1
    bool guarded = false;        // decided with the guard band (U known, guarded rule)
};

// passes: the protocol's own verdict, |error| within the limit. Without an
// expanded uncertainty the guarded rule cannot apply and the verdict stands.
Decided decide(Rule rule, double error, double limit, bool passes, std::optional<double> expanded);

// "simple", "guarded"; "conforms", "does not conform", "not decided".
const char *ruleName(Rule rule);
const char *decisionName(Decision decision);
// "соответствует", "не соответствует", "не решено".
const char *decisionText(Decision decision);

// Results counted by their decisions, with those never measured apart: what
// a set of them states together. It conforms only when every result was
// measured and conforms; it does not when any does not; else it is not decided.
struct Tally {
    int conforms = 0, doesNotConform = 0, notDecided = 0, notVerified = 0;

    void add(Decision decision);
    int total() const { return conforms + doesNotConform + notDecided + notVerified; }
    Decision statement() const;
    Tally &operator+=(const Tally &other);
    bool operator==(const Tally &) const = default;
};
// "не поверено": a result that was to be measured and was not.
inline constexpr char notVerifiedText[] = "не поверено";

} // namespace uncertainty
