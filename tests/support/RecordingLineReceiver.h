#pragma once
// A GEST_RX_DATA that records every line with its source id; a hook may run at each line (to
// act as the pipeline would while it yields). Calls are numbered as the pipeline numbers them; a
// test opens a prompt for a call by listing its number in `prompts` (the front one last).
#include "pipeline/LineReceiver.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

class RecordingLineReceiver : public LineReceiver {
public:
    std::vector<std::pair<std::string, std::string>> received; // line, source id
    std::function<void(const std::string&)> onLine;
    std::uint64_t calls = 0; // calls started
    std::vector<std::uint64_t> prompts;

    std::uint64_t nextCallNumber() const override { return calls + 1; }
    bool waitsInItsOwnPrompt(std::uint64_t call) const override { return !prompts.empty() && prompts.back() == call; }
    void GEST_RX_DATA(std::string& line, const std::string& idFrom) override {
        ++calls;
        received.emplace_back(line, idFrom);
        if (onLine)
            onLine(line);
    }
    void GEST_RX_DATA(Line& line, const std::string& idFrom) override {
        std::string text = line.text();
        GEST_RX_DATA(text, idFrom);
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& r : received)
            out.push_back(r.first);
        return out;
    }
};

} // namespace corvane::test
