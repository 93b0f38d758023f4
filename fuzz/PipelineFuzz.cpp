// Fuzz target of the received-line pipeline: a device line (outside text) runs through
// GEST_RX_DATA with every keyword family registered, after the rules that the input gives
// (configuration text). Every outside effect is a recording fake or absent, and the drive is a
// folder of its own, so nothing runs, starts or is written anywhere else.
//
// Input: byte 0 picks the source id; the rest is split at the byte 0x1E: the last piece is the
// device line, the pieces before it pairs of rule pattern and replacement. The line is handed
// in twice, so what one call leaves behind (LAST_TX_CMD, the answers) meets the next.
#include "app/MainControls.h"
#include "pipeline/ProgramState.h"
#include "pipeline/DebugLog.h"
#include "pipeline/KeywordRegistry.h"
#include "pipeline/Pipeline.h"
#include "pipeline/PipelineServices.h"
#include "pipeline/keywords/ArithmeticKeywords.h"
#include "pipeline/keywords/ButtonKeywords.h"
#include "pipeline/keywords/ConversionKeywords.h"
#include "pipeline/keywords/SendKeywords.h"
#include "pipeline/keywords/SerialLineKeywords.h"
#include "pipeline/keywords/StringKeywords.h"
#include "pipeline/keywords/ValueKeywords.h"
#include "pipeline/keywords/ActionKeywords.h"
#include "platform/Drive.h"
#include "platform/EventLoop.h"
#include "tests/support/FakeChannelServices.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingKeyboardOutput.h"
#include "tests/support/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace corvane;

namespace {

QTemporaryDir* g_driveDir = nullptr;
KeywordRegistry* g_keywords = nullptr;

const char* const kSources[] = {"COM", "TCP", "TCPVSP", "USB", "FIL", "BUT", "KB", "ALL"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    g_driveDir = new QTemporaryDir();
    qputenv("CORVANE_DRIVE_C", g_driveDir->path().toLocal8Bit());
    g_keywords = new KeywordRegistry();
    registerValueKeywords(*g_keywords);
    registerStringKeywords(*g_keywords);
    registerArithmeticKeywords(*g_keywords);
    registerConversionKeywords(*g_keywords);
    registerSerialLineKeywords(*g_keywords);
    registerSendKeywords(*g_keywords);
    registerActionKeywords(*g_keywords);
    registerButtonKeywords(*g_keywords);
    // No Qt event is processed inside a call: a yield does nothing.
    setYieldHook([] {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::string source = kSources[data[0] % 8];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> pieces;
    size_t from = 0;
    for (size_t at = rest.find('\x1e'); at != std::string::npos; at = rest.find('\x1e', from)) {
        pieces.push_back(rest.substr(from, at - from));
        from = at + 1;
    }
    pieces.push_back(rest.substr(from));

    MainControls controls;
    ProgramState state;
    test::FakeClock clock;
    clock.setStep(0.01);
    DebugLog debug(controls, state, clock);
    test::ScriptedDialogs dialogs;
    Drive drive(g_driveDir->path());
    test::FakeChannelServices channels;
    test::RecordingKeyboardOutput keyboard;
    PipelineServices services;
    services.main = &controls;
    services.state = &state;
    services.clock = &clock;
    services.debug = &debug;
    services.dialogs = &dialogs;
    services.drive = &drive;
    services.channels = &channels;
    services.keyboard = &keyboard;
    Pipeline pipeline(services, *g_keywords);
    services.receiver = &pipeline;

    for (size_t k = 0; k + 1 < pieces.size(); k += 2) {
        controls.get("LST_TOUCHES", 0).addItem(pieces[k]);
        controls.get("LST_TOUCHES", 1).addItem(pieces[k + 1]);
    }
    for (int round = 0; round < 2; ++round) {
        Line line(pieces.back(), Origin::Outside);
        pipeline.GEST_RX_DATA(line, source);
    }
    return 0;
}
