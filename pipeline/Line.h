#pragma once
// The line the pipeline rewrites: a sequence of cells, each an 8-bit code plus its origin.
// Configuration text (rules' replacements, prefix, suffix, button and key commands...) may run
// every keyword; outside text (what channels deliver, the clipboard, answers...) never forms
// the token of a keyword that starts programs, touches files, picks a destination, reads the
// clipboard or prompts the user. Codes above 255 are the pipeline's private markers, so no
// data byte can ever be taken for one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum class Origin : uint8_t { Config = 0, Outside = 1 };

struct Cell {
    int32_t code;
    Origin origin;
    bool operator==(const Cell&) const = default;
};

class Line {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);
    // The most cells a line grows to by the placeholders, the rules and the commands: one device
    // line must not be able to take the program's memory.
    static constexpr size_t kMaxCells = size_t{1} << 20;

    Line() = default;
    Line(std::string_view text, Origin origin);

    size_t size() const { return m_cells.size(); }
    bool empty() const { return m_cells.empty(); }
    const Cell& operator[](size_t i) const { return m_cells[i]; }
    std::vector<Cell>& cells() { return m_cells; }
    const std::vector<Cell>& cells() const { return m_cells; }

    // The data bytes; a marker cell (code above 255) is written as '?'.
    std::string text() const;
    std::string text(size_t pos, size_t len) const;
    // Whether any cell of [pos, pos+len) is of outside origin.
    bool anyOutside(size_t pos = 0, size_t len = npos) const;

    Line mid(size_t pos, size_t len = npos) const;
    void append(const Line& other);
    void append(std::string_view text, Origin origin);
    // Position of the first run of cells whose codes equal the bytes, from `from`; npos if none.
    size_t find(std::string_view needle, size_t from = 0) const;
    size_t findCode(int32_t code, size_t from = 0) const;
    // Position of the first run of cells whose codes equal those of `needle`, from `from`.
    size_t findCells(const Line& needle, size_t from = 0) const;
    // Every occurrence of the bytes (codes only, left to right, not overlapping) replaced by
    // `with`; an empty needle changes nothing. Returns the number of replacements. Occurrences
    // whose replacement would take the line past `limit` cells stay as they are (*stopped is
    // then set).
    size_t replaceAll(std::string_view needle, const Line& with, size_t limit = npos, bool* stopped = nullptr);
    // The same for a placeholder standing for other text: where any cell of an occurrence is of
    // outside origin, every cell put in its place is of outside origin too, so outside text
    // never brings in configuration text by naming it.
    size_t replacePlaceholder(std::string_view needle, const Line& with, size_t limit = npos, bool* stopped = nullptr);
    // Whether the codes equal the bytes / another line's codes (origins not compared).
    bool sameText(std::string_view text) const;
    bool sameText(const Line& other) const;
    void replace(size_t pos, size_t len, const Line& with);
    void erase(size_t pos, size_t len);
    bool startsWith(std::string_view text) const;
    // Every cell takes the origin.
    void setOrigin(Origin origin);
    // Blanks (code 32) removed at both ends.
    void trim();

private:
    size_t replaceEvery(std::string_view needle, const Line& with, bool taint, size_t limit, bool* stopped);

    std::vector<Cell> m_cells;
};

} // namespace corvane
