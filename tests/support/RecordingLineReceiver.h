#pragma once
// A GEST_RX_DATA that records every line with its source id; a hook may run at each line (to
// act as the pipeline would while it yields).
#include "pipeline/LineReceiver.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

class RecordingLineReceiver : public LineReceiver {
public:
    std::vector<std::pair<std::string, std::string>> received; // line, source id
    std::function<void(const std::string&)> onLine;

    void GEST_RX_DATA(std::string& line, const std::string& idFrom) override {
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
