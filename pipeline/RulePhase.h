#pragma once
// The rule table (search-and-replace pairs of LST_TOUCHES(0)/(1)) and the character removal
// (LST_REMOVE_CAR), applied to each received line before the command language. Patterns and
// replacements are configuration text; the line keeps its cells' origins, so "RX_DATA" in a
// replacement stands for the line's own (possibly outside) cells.
#include "pipeline/Line.h"

#include <string>
#include <string_view>

namespace corvane {

class Control;
struct PipelineServices;

class RulePhase {
public:
    explicit RulePhase(PipelineServices& services) : m_services(services) {}

    // Applies every rule in list order to the line. idFrom is the source id exactly as passed;
    // oriLine the line as received. A rule whose result would pass Line::kMaxCells leaves the
    // line as it was (what fits is replaced); true when that happened.
    bool apply(Line& line, const std::string& idFrom, const Line& oriLine);
    // Drops every character whose code is listed in LST_REMOVE_CAR.
    void removeCharacters(Line& line);

    // REP_TOUCHE: the search text ("{ASCII:" expanded) replaced everywhere by the replacement;
    // an empty search text changes nothing.
    static Line& REP_TOUCHE(Line& text, std::string find, const Line& repl, bool* overLimit = nullptr);

private:
    void applyRule(Line& line, const std::string& pattern, const std::string& replacement, const std::string& idFrom,
                   const Line& oriLine, bool& overLimit);
    PipelineServices& m_services;
};

} // namespace corvane
