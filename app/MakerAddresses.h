#pragma once
// The maker's addresses the program shows and opens: the web site, the documentation and
// guides, and the support mailbox. Placeholders of this project, kept in this one place.
#include <string>

namespace corvane::MakerAddresses {

inline constexpr const char* WebSite = "www.corvane-dozedezo.example";
inline constexpr const char* WebSiteUrl = "https://www.corvane-dozedezo.example/";
inline constexpr const char* Documentation = "https://www.corvane-dozedezo.example/documentation/";
inline constexpr const char* SupportMail = "help@corvane-dozedezo.example";

// A guide or download of the documentation pages, by its file name.
inline std::string documentationFile(const char* file) {
    return std::string(Documentation) + file;
}

} // namespace corvane::MakerAddresses
