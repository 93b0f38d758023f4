#pragma once
// The keywords of the command language by token. Each keyword family registers its keywords
// with a function of its own (registerStringKeywords(registry) ...); the program calls them all
// at start-up, tests register what they exercise.
#include "pipeline/Keyword.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvane {

class KeywordRegistry {
public:
    struct Entry {
        KeywordClass cls;
        KeywordBody body;
    };
    // token: "{NAME[" for a keyword with parameters, "{NAME}" without, "{CURDATE:".
    void add(std::string token, KeywordClass cls, KeywordBody body) {
        m_entries[std::move(token)] = Entry{cls, std::move(body)};
    }
    const Entry* find(std::string_view token) const {
        auto it = m_entries.find(token);
        return it == m_entries.end() ? nullptr : &it->second;
    }
    size_t size() const { return m_entries.size(); }
    // Calls f(token, entry) for every keyword; f may change the entry.
    template <class F> void forEach(F f) {
        for (auto& [token, entry] : m_entries)
            f(token, entry);
    }

private:
    // Looked up by string_view, so the token loop builds no string per pass.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, Entry, Hash, std::equal_to<>> m_entries;
};

} // namespace corvane
