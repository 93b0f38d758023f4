#pragma once
// The pipeline with the serial-line, send, action and button keyword families registered, and
// their services: fakes for the desktop, the shell, the buttons, the keyboard window and the
// configuration store; the real UDP socket held to loopback and a temporary drive.
#include "pipeline/keywords/ActionKeywords.h"
#include "pipeline/keywords/ButtonKeywords.h"
#include "pipeline/keywords/SendKeywords.h"
#include "pipeline/keywords/SerialLineKeywords.h"
#include "tests/support/FakeButtonServices.h"
#include "tests/support/FakeConfigServices.h"
#include "tests/support/FakeKeyboardWindowServices.h"
#include "tests/support/FakeMouse.h"
#include "tests/support/FakeSerialDevice.h"
#include "tests/support/LoopbackUdpSender.h"
#include "tests/support/PipelineFixture.h"
#include "tests/support/RecordingFieldWriter.h"
#include "tests/support/RecordingShell.h"

#include <functional>

namespace corvane::test {

class DeviceKeywordsFixture : public PipelineFixture {
protected:
    DeviceKeywordsFixture() {
        registerSerialLineKeywords(keywords);
        registerSendKeywords(keywords);
        registerActionKeywords(keywords);
        registerButtonKeywords(keywords);
        services.mouse = &mouse;
        services.shell = &shell;
        services.UDP_TX = &udp;
        services.config = &config;
        services.buttons = &buttons;
        services.keyboardWindow = &keyboardWindow;
        services.fields = &fields;
        services.TIM_LST_WIN_Timer = [this] { ++trackerTicks; };
        channels.commx = &commx;
        config.folder = "C:\\CorvaneProduction.CFG";
    }

    // The command does not run from a device's line (it reaches the outputs as written, one
    // refusal is logged) and runs from a rule's replacement. ran() tells whether it ran.
    void expectGuarded(const std::string& command, const std::function<bool()>& ran) {
        SCOPED_TRACE(command);
        const size_t refusalsBefore = debugEntries("CMD:Refused (outside data): ").size();
        EXPECT_EQ(run(command, "TCP"), command);
        EXPECT_FALSE(ran());
        EXPECT_EQ(debugEntries("CMD:Refused (outside data): ").size(), refusalsBefore + 1);
        controls.get("LST_TOUCHES", 0).clear();
        controls.get("LST_TOUCHES", 1).clear();
        addRule("{TCP_RX}", command);
        run("x", "TCP");
        EXPECT_TRUE(ran());
        controls.get("LST_TOUCHES", 0).clear();
        controls.get("LST_TOUCHES", 1).clear();
    }

    FakeMouse mouse;
    RecordingShell shell;
    LoopbackUdpSender udp;
    FakeConfigServices config;
    FakeButtonServices buttons;
    FakeKeyboardWindowServices keyboardWindow{6};
    RecordingFieldWriter fields;
    FakeSerialDevice commx;
    int trackerTicks = 0;
};

} // namespace corvane::test
