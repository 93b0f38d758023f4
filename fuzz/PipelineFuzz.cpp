// Fuzz target of the received-line pipeline: a device line (outside text) runs through
// GEST_RX_DATA with every keyword family registered, after the rules that the input gives
// (configuration text). Every outside effect is a recording fake or absent, and the drive is a
// folder of its own, so nothing runs, starts or is written anywhere else.
//
// The oracle: when no rule's replacement holds a "{", every token of a keyword comes from the
// device line, which is outside text; then, for a line of any source but "BUT" and "ALL", no
// effect that only configuration text may cause (a keyword of the Guarded class run, a program
// started or a document opened, a file written or deleted, a datagram sent, a prompt, the
// clipboard read, a window picked) may happen: the run aborts, naming it.
//
// Input: byte 0 picks the source id; the rest is split at the byte 0x1E: the last piece is the
// device line, the pieces before it pairs of rule pattern and replacement. The line is handed
// in twice, so what one call leaves behind (LAST_TX_CMD, the answers) meets the next.
#include "app/MainControls.h"
#include "fuzz/FuzzInput.h"
#include "pipeline/DebugLog.h"
#include "pipeline/KeywordRegistry.h"
#include "pipeline/Pipeline.h"
#include "pipeline/PipelineServices.h"
#include "pipeline/ProgramState.h"
#include "pipeline/keywords/ActionKeywords.h"
#include "pipeline/keywords/ArithmeticKeywords.h"
#include "pipeline/keywords/ButtonKeywords.h"
#include "pipeline/keywords/ConversionKeywords.h"
#include "pipeline/keywords/SendKeywords.h"
#include "pipeline/keywords/SerialLineKeywords.h"
#include "pipeline/keywords/StringKeywords.h"
#include "pipeline/keywords/ValueKeywords.h"
#include "platform/Drive.h"
#include "platform/UdpSender.h"
#include "tests/support/FakeChannelServices.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/MemoryClipboard.h"
#include "tests/support/RecordingKeyboardOutput.h"
#include "tests/support/RecordingShell.h"
#include "tests/support/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QDirIterator>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace corvane;

namespace {

KeywordRegistry* g_keywords = nullptr;
// Set while the current input is one whose keyword tokens can only be outside text.
bool g_outsideOnly = false;

const char* const kSources[] = {"COM", "TCP", "TCPVSP", "USB", "FIL", "BUT", "KB", "ALL"};
const QString kProbe = QStringLiteral("PROBE.TXT"); // a file of the drive folder no line may delete

[[noreturn]] void guardedEffect(const std::string& what) {
    std::fprintf(stderr, "outside text caused a guarded effect: %s\n", what.c_str());
    std::abort();
}

class CountingClipboard : public test::MemoryClipboard {
public:
    std::string text() override {
        if (g_outsideOnly)
            guardedEffect("the clipboard read");
        return held;
    }
};

class CountingUdp : public UdpSender {
public:
    void setRemoteHost(const std::string& host) override { m_host = host; }
    std::string remoteHost() const override { return m_host; }
    void setRemotePort(int port) override { m_port = port; }
    int remotePort() const override { return m_port; }
    bool send(const std::string&) override {
        if (g_outsideOnly)
            guardedEffect("a datagram sent");
        return true;
    }

private:
    std::string m_host;
    int m_port = 0;
};

// The drive folder's files, with their sizes and times: a change is a file written or deleted.
std::vector<std::string> driveListing() {
    std::vector<std::string> out;
    QDirIterator it(fuzz::fuzzDrive().sandbox(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        out.push_back(info.filePath().toStdString() + " " + std::to_string(info.size()) + " " +
                      std::to_string(info.lastModified().toMSecsSinceEpoch()));
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    g_keywords = new KeywordRegistry();
    registerValueKeywords(*g_keywords);
    registerStringKeywords(*g_keywords);
    registerArithmeticKeywords(*g_keywords);
    registerConversionKeywords(*g_keywords);
    registerSerialLineKeywords(*g_keywords);
    registerSendKeywords(*g_keywords);
    registerActionKeywords(*g_keywords);
    registerButtonKeywords(*g_keywords);
    g_keywords->forEach([](const std::string& token, KeywordRegistry::Entry& entry) {
        if (entry.cls != KeywordClass::Guarded)
            return;
        entry.body = [token, body = std::move(entry.body)](KeywordCall& call) {
            if (g_outsideOnly)
                guardedEffect("the keyword " + token + " ran");
            body(call);
        };
    });
    fuzz::startFuzzRun();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::string source = kSources[data[0] % 8];
    const std::vector<std::string> pieces = fuzz::splitInput(data + 1, size - 1);

    fuzz::fuzzDrive().reset();
    fuzz::fuzzDrive().write(kProbe, "probe");
    MainControls controls;
    ProgramState state;
    test::FakeClock clock;
    clock.setStep(0.01);
    DebugLog debug(controls, state, clock);
    test::ScriptedDialogs dialogs;
    Drive drive(fuzz::fuzzDrive().root(), fuzz::fuzzDrive().sandbox());
    test::FakeChannelServices channels;
    test::RecordingKeyboardOutput keyboard;
    test::RecordingShell shell;
    test::FakeWindowSystem windows;
    CountingClipboard clipboard;
    CountingUdp udp;
    PipelineServices services;
    services.main = &controls;
    services.state = &state;
    services.clock = &clock;
    services.debug = &debug;
    services.dialogs = &dialogs;
    services.drive = &drive;
    services.channels = &channels;
    services.keyboard = &keyboard;
    services.shell = &shell;
    services.windows = &windows;
    services.clipboard = &clipboard;
    services.UDP_TX = &udp;
    Pipeline pipeline(services, *g_keywords);
    services.receiver = &pipeline;

    bool replacementsPlain = true;
    for (size_t k = 0; k + 1 < pieces.size(); k += 2) {
        controls.get("LST_TOUCHES", 0).addItem(pieces[k]);
        controls.get("LST_TOUCHES", 1).addItem(pieces[k + 1]);
        replacementsPlain = replacementsPlain && pieces[k + 1].find('{') == std::string::npos;
    }
    g_outsideOnly = replacementsPlain && source != "BUT" && source != "ALL";
    const std::vector<std::string> before = driveListing();
    for (int round = 0; round < 2; ++round) {
        Line line(pieces.back(), Origin::Outside);
        pipeline.GEST_RX_DATA(line, source);
    }
    if (g_outsideOnly) {
        if (!shell.starts.empty() || !shell.documents.empty())
            guardedEffect("a program started or a document opened");
        if (!dialogs.calls().empty())
            guardedEffect("a prompt (" + dialogs.calls().front().kind + ")");
        if (!windows.activations.empty() || windows.active != 0)
            guardedEffect("a window picked");
        if (driveListing() != before)
            guardedEffect("a file written or deleted");
    }
    g_outsideOnly = false;
    return 0;
}
