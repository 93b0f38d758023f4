#pragma once
// The shell through Qt: QProcess::startDetached with an argument list, QDesktopServices for
// documents and links.
#include "platform/Shell.h"

namespace corvane {

class QtShell : public Shell {
public:
    bool startProgram(const std::string& program, const std::vector<std::string>& arguments, int windowStyle) override;
    bool openDocument(const std::string& target) override;
};

} // namespace corvane
