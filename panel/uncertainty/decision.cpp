#include "panel/uncertainty/decision.h"

#include <cmath>

namespace uncertainty {

Decided decide(Rule rule, double error, double limit, bool passes, std::optional<double> expanded)
{
    Decided d;
    d.decision = passes ? Decision::Conforms : Decision::DoesNotConform;
    if (!expanded)
        return d;
    // An uncertainty that is worked but not a finite size says nothing of
    // where the value lies: no statement under any rule.
    if (!std::isfinite(*expanded) || *expanded < 0.0) {
        d.decision = Decision::NotDecided;
        return d;
    }
    const double u = *expanded;
    if (u > 0.0) {
        d.ratio = limit / u;
        d.lowRatio = *d.ratio < lowestGoodRatio;
    }
    if (rule != Rule::Guarded)
        return d;
    d.guarded = true;
    const double magnitude = std::fabs(error);
    if (magnitude <= limit - u)
        d.decision = Decision::Conforms;
    else if (magnitude > limit + u)
        d.decision = Decision::DoesNotConform;
    else
        d.decision = Decision::NotDecided;
    return d;
}

const char *ruleName(Rule rule) { return rule == Rule::Guarded ? "guarded" : "simple"; }

const char *decisionName(Decision decision)
{
    switch (decision) {
    case Decision::Conforms: return "conforms";
    case Decision::DoesNotConform: return "does not conform";
    case Decision::NotDecided: return "not decided";
    }
    return "";
}

const char *decisionText(Decision decision)
{
    switch (decision) {
    case Decision::Conforms: return "соответствует";
    case Decision::DoesNotConform: return "не соответствует";
    case Decision::NotDecided: return "не решено";
    }
    return "";
}

void Tally::add(Decision decision)
{
    switch (decision) {
    case Decision::Conforms: ++conforms; break;
    case Decision::DoesNotConform: ++doesNotConform; break;
    case Decision::NotDecided: ++notDecided; break;
    }
}

Decision Tally::statement() const
{
    if (doesNotConform > 0)
        return Decision::DoesNotConform;
    // Nothing measured states nothing.
    if (conforms > 0 && conforms == total())
        return Decision::Conforms;
    return Decision::NotDecided;
}

Tally &Tally::operator+=(const Tally &other)
{
    conforms += other.conforms;
    doesNotConform += other.doesNotConform;
    notDecided += other.notDecided;
    notVerified += other.notVerified;
    return *this;
}

} // namespace uncertainty
