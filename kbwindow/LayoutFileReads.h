#pragma once
// A layout's files as every configuration file is read: a regular file only, never waited for,
// within the bounds.
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// A layout's text file. No lines when it is missing or cannot be read; `why` says why the lines
// are not the whole file (it cannot be read, or is past a bound).
struct LayoutText {
    std::optional<std::vector<std::string>> lines;
    std::string why;
};
LayoutText readLayoutText(const QString& path);

// The background picture, read whole within the same byte bound.
struct LayoutPicture {
    std::optional<std::string> bytes;
    std::string why;
};
LayoutPicture readLayoutPicture(const QString& path);

} // namespace corvane
