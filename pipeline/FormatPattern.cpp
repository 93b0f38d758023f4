#include "pipeline/FormatPattern.h"

namespace corvane {

std::optional<Quoted> quotedAt(std::string_view p, size_t i) {
    if (p[i] == '"') {
        const size_t end = p.find('"', i + 1);
        if (end == std::string_view::npos)
            return Quoted{p.substr(i + 1), p.size()};
        return Quoted{p.substr(i + 1, end - i - 1), end + 1};
    }
    if (p[i] == '\\')
        return Quoted{i + 1 < p.size() ? p.substr(i + 1, 1) : std::string_view(), i + 2};
    return std::nullopt;
}

} // namespace corvane
