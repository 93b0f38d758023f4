#pragma once
// Test names for the rows of a parameterised table: INSTANTIATE_TEST_SUITE_P(..., RowName()) names
// each test after its row's `name` field, so a test list, a ctest line and a failure say which row
// in words rather than its index. GoogleTest takes only [A-Za-z0-9_] and each name once: a name
// holding other characters has them made '_' and gets the row's index after it, so two names that
// differ only in those characters stay apart; an empty name becomes "Row" and the index.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace corvane::test {

inline std::string rowName(std::string_view name, size_t index) {
    if (name.empty())
        return "Row" + std::to_string(index);
    std::string out(name);
    bool changed = false;
    for (char& c : out) {
        const bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!valid) {
            c = '_';
            changed = true;
        }
    }
    if (changed)
        out += "_" + std::to_string(index);
    return out;
}

struct RowName {
    template <class Row> std::string operator()(const testing::TestParamInfo<Row>& info) const {
        return rowName(info.param.name, info.index);
    }
};

} // namespace corvane::test
