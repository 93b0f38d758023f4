#pragma once
// Where a class id is registered: one small file per class, <folder>/<class id>.path, whose first
// line is the absolute path of the library that serves the class. The folder is per user:
// $PIMVELLE_CLASS_DIR when set (tests point it at a temporary folder), else
// ${XDG_CONFIG_HOME:-$HOME/.config}/pimvelle/classes. Shared by the library (which writes it) and
// the program's loader (which reads it).
#include <cstdlib>
#include <string>

namespace pimvelle {

inline std::string classRegistryFolder() {
    if (const char* dir = std::getenv("PIMVELLE_CLASS_DIR"); dir && *dir)
        return dir;
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        return {};
    return base + "/pimvelle/classes";
}

// The class id in its canonical spelling (upper case, with braces); "" for a text that is no
// class id, so that no id can name a file outside the folder.
inline std::string canonicalClassId(const char* id) {
    if (!id)
        return {};
    std::string s(id);
    if (s.size() == 38 && s.front() == '{' && s.back() == '}')
        s = s.substr(1, 36);
    if (s.size() != 36)
        return {};
    for (size_t i = 0; i < s.size(); ++i) {
        char& c = s[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash) {
            if (c != '-')
                return {};
        } else if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return {};
        }
    }
    return "{" + s + "}";
}

inline std::string classRegistrationFile(const char* classId) {
    const std::string folder = classRegistryFolder();
    const std::string id = canonicalClassId(classId);
    if (folder.empty() || id.empty())
        return {};
    return folder + "/" + id + ".path";
}

} // namespace pimvelle
