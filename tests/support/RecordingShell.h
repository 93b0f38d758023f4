#pragma once
// Records the programs the shell was asked to start and the documents to open.
#include "platform/Shell.h"

#include <string>
#include <vector>

namespace corvane::test {

class RecordingShell : public Shell {
public:
    struct Start {
        std::string program;
        std::vector<std::string> arguments;
        int windowStyle;
    };
    std::vector<Start> starts;
    std::vector<std::string> documents;
    bool succeeds = true;

    bool startProgram(const std::string& program, const std::vector<std::string>& arguments, int windowStyle) override {
        starts.push_back({program, arguments, windowStyle});
        return succeeds;
    }
    bool openDocument(const std::string& target) override {
        documents.push_back(target);
        return succeeds;
    }
};

} // namespace corvane::test
