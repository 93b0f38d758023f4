#pragma once
// A field writer that records what it is asked to write and press, and answers `result`.
#include "keys/FieldWriter.h"

#include <string>
#include <vector>

namespace corvane::test {

class RecordingFieldWriter : public FieldWriter {
public:
    struct Call {
        std::string what; // "write" or "click"
        std::string title;
        int n = 0;
        std::string text; // written text; empty for a click
    };
    std::vector<Call> calls;
    bool result = true;

    bool writeField(const std::string& title, int n, const std::string& text) override {
        calls.push_back({"write", title, n, text});
        return result;
    }
    bool clickButton(const std::string& title, int n) override {
        calls.push_back({"click", title, n, {}});
        return result;
    }
};

} // namespace corvane::test
