// The serial channel as the program runs it: real timers, a real port on a pseudo-terminal
// reached through a port mapping, lines handed to GEST_RX_DATA, and recovery when the device
// goes away and comes back.
#include "channels/ProgramChannels.h"
#include "app/MainControls.h"
#include "channels/FileChannel.h"
#include "channels/ScaleLibraryHost.h"
#include "channels/SerialInit.h"
#include "channels/SerialPort.h"
#include "channels/UsbScaleReader.h"
#include "channels/UsbScaleThread.h"
#include "pipeline/DebugLog.h"
#include "pipeline/ProgramState.h"
#include "platform/Clock.h"
#include "platform/qt/QtSerialDevice.h"
#include "platform/qt/QtSocket.h"
#include "scalelib/hid/FakeHidTransport.h"
#include "tests/channels/SerialWaiting.h"
#include "tests/support/PtyPair.h"
#include "tests/support/RecordingLineReceiver.h"
#include "tests/support/ScriptedScale.h"
#include "tests/support/TempDrive.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

class ProgramChannelsTest : public ::testing::Test {
protected:
    ProgramChannelsTest() {
        pty = std::make_unique<PtyPair>();
        QFile::link(QString::fromStdString(pty->slavePath()), link);
        channels.setReceiver(&receiver);
        state.LAST_RX_TIME = clock.secondsSinceMidnight();
        state.LAST_DETECT_TIME = clock.secondsSinceMidnight();
        channels.serialPort().INIT_SERIAL_LISTS();
        main.get("INP_COM_CFG_ETX").setText("13");
        main.get("INP_COMMPORT").setText("1");
    }
    // The device is unplugged and plugged in again as another pseudo-terminal.
    void replug() {
        pty->close();
        pty = std::make_unique<PtyPair>();
        QFile::remove(link);
        QFile::link(QString::fromStdString(pty->slavePath()), link);
    }
    bool marked() { return main.get("FLECHE_SERIAL").tag() == "1"; }

    QTemporaryDir dir;
    QString link = dir.filePath(QStringLiteral("com1"));
    PortMapping mapping{1, link.toStdString()};
    std::unique_ptr<PtyPair> pty;
    MainControls main;
    ProgramState state;
    SystemClock clock;
    RecordingLineReceiver receiver;
    ProgramChannels channels{main, state, clock, std::make_unique<QtSerialDevice>(),
                             std::make_unique<QtSerialDevice>()};
};

TEST_F(ProgramChannelsTest, ALineFromTheDeviceReachesTheReceiver) {
    ASSERT_FALSE(marked());
    ASSERT_TRUE(pty->write("4006381333931\r"));
    ASSERT_TRUE(runEventsUntil([&] { return !receiver.received.empty(); }));
    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"4006381333931\r"}));
    EXPECT_EQ(receiver.received[0].second, "COM");
}

TEST_F(ProgramChannelsTest, OutputIsWrittenToThePort) {
    ASSERT_TRUE(channels.commOutput("OK\r\n"));
    std::string got;
    runEventsUntil([&] {
        got += pty->read(1);
        return got.size() >= 4;
    });
    EXPECT_EQ(got, "OK\r\n");
    EXPECT_EQ(channels.tcpipState(), 0);
    EXPECT_FALSE(channels.tcpSend("x"));
}

TEST_F(ProgramChannelsTest, TheChannelComesBackByItselfWhenTheDeviceReturns) {
    ASSERT_TRUE(pty->write("A\r"));
    ASSERT_TRUE(runEventsUntil([&] { return receiver.received.size() == 1; }));

    pty->close();
    ASSERT_TRUE(runEventsUntil([&] { return marked(); }));
    EXPECT_EQ(main.get("TIM_RX_COMM").interval(), 0);
    EXPECT_EQ(main.get("INP_COMMPORT").backColor(), main.get("ROUGE").backColor());

    replug();
    ASSERT_TRUE(runEventsUntil([&] { return !marked(); }));
    ASSERT_TRUE(pty->write("B\r"));
    ASSERT_TRUE(runEventsUntil([&] { return receiver.received.size() == 2; }));
    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"A\r", "B\r"}));
}

TEST_F(ProgramChannelsTest, ManyLinesArriveWholeAndInOrder) {
    std::vector<std::string> sent;
    for (int i = 0; i < 200; ++i) {
        sent.push_back(std::to_string(4006381333000 + i) + "\r");
        ASSERT_TRUE(pty->write(sent.back()));
        if (i % 20 == 0)
            runEventsUntil([] { return false; }, 2);
    }
    ASSERT_TRUE(runEventsUntil([&] { return receiver.received.size() >= sent.size(); }));
    EXPECT_EQ(receiver.lines(), sent);
}

// INIT_SERIAL.TXT reaches the device end at each open, on the button and at the interval.
TEST_F(ProgramChannelsTest, TheInitialisationFileReachesTheDevice) {
    TempDrive temp;
    const Drive drive = temp.drive();
    main.get("AFF_INSTANCE").setText("");
    temp.write(QStringLiteral("CorvaneProduction.CFG/INIT_SERIAL.TXT"), "MODE 2{ASCII:13}\nUNIT KG\n");
    channels.setDrive(&drive);
    std::string got;
    auto arrives = [&](const std::string& expected) {
        runEventsUntil([&] {
            got += pty->read(1);
            return got.size() >= expected.size();
        });
        const bool ok = got == expected;
        got.clear();
        return ok;
    };
    channels.serialPort().INP_COMMPORT_Change(); // opened again
    EXPECT_TRUE(arrives("MODE 2\rUNIT KG"));
    EXPECT_TRUE(channels.serialInit().B_INIT_SERIAL_Click());
    EXPECT_TRUE(arrives("MODE 2\rUNIT KG"));
    main.get("INP_INIT_DELAY").setText("0.2");
    EXPECT_TRUE(arrives("MODE 2\rUNIT KG")); // TIM_INIT's own tick
    main.get("INP_INIT_DELAY").setText("0");
    channels.setDrive(nullptr);
}

// The pipeline's TCP sends reach the TCP channel's send rule once the sockets are attached: in
// server mode every connected peer takes the bytes.
// The user changes the port number while lines wait for the device: they were meant for it and
// are not sent to the new one, and the debugger list says how much was dropped; what left counts
// them (dropped and told).
TEST_F(ProgramChannelsTest, APortNumberChangedWhileLinesWaitTellsWhatItDropped) {
    DebugLog debug{main, state, clock};
    channels.setDebugLog(&debug);
    PtyPair second;
    QTemporaryDir dir2;
    const QString link2 = dir2.filePath(QStringLiteral("com2"));
    ASSERT_TRUE(QFile::link(QString::fromStdString(second.slavePath()), link2));
    PortMapping mapping2{2, link2.toStdString()};
    // The device reads nothing: what the pseudo-terminal does not hold waits in the program.
    for (int k = 0; k < 100; ++k)
        ASSERT_TRUE(channels.commRoute(std::string(999, static_cast<char>('a' + k % 26)) + "\r", "TCP"));
    int before = -1;
    ASSERT_TRUE(runEventsUntil([&] {
        const int now = channels.COMM().outBufferCount();
        const bool steady = now > 0 && now == before;
        before = now;
        QThread::msleep(20);
        return steady;
    }));
    const Control& list = main.get("LST_DEBUG");
    main.get("INP_COMMPORT").setText("2");
    ASSERT_TRUE(channels.COMM().isOpen());
    const auto told = [&] {
        for (int i = 0; i < list.listCount(); ++i)
            if (list.item(i).find(std::to_string(before) + " byte(s) that waited for the previous serial device") !=
                std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(runEventsUntil(told));
    EXPECT_EQ(channels.outputsLeft().serial, channels.outputsQueued().serial);
    ASSERT_TRUE(channels.commRoute("NEW\r", "TCP"));
    std::string got;
    runEventsUntil([&] {
        got += second.read(1);
        return got.size() >= 4;
    });
    EXPECT_EQ(got, "NEW\r") << "nothing meant for the first device";
}

TEST_F(ProgramChannelsTest, TheTcpSendReachesTheChannelsPeers) {
    EXPECT_FALSE(channels.tcpSend("x")); // nothing attached yet
    channels.attachTcp(std::make_unique<QtSocketFactory>(), nullptr, nullptr, nullptr);
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    main.setText("INP_IP_PORT", std::to_string(port));
    main.setValue("SW_IP_CL_SE", Control::True, 1);
    QTcpSocket a, b;
    a.connectToHost(QHostAddress::LocalHost, port);
    b.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return main.text("AFF_TCP_STATUS") == "02 CONNECTED"; }));
    EXPECT_TRUE(channels.tcpSend("to all"));
    ASSERT_TRUE(waitUntil([&] { return a.bytesAvailable() >= 6 && b.bytesAvailable() >= 6; }));
    EXPECT_EQ(a.readAll().toStdString(), "to all");
    EXPECT_EQ(b.readAll().toStdString(), "to all");
}

// The plugin link as the program runs it: the command's restart (close, MANUAL_INIT, one
// supervisor run) connects at once, routed output goes out as packets, and the receive timer
// hands the plugin's text over as "TCPVSP".
TEST_F(ProgramChannelsTest, ThePluginLinkConnectsOnRequestSendsPacketsAndHandsItsTextOver) {
    channels.attachTcp(std::make_unique<QtSocketFactory>(), nullptr, nullptr, nullptr);
    QTcpServer plugin;
    ASSERT_TRUE(plugin.listen(QHostAddress::LocalHost, 0));
    main.setText("AFF_VSP_IP", "127.0.0.1");
    main.setText("AFF_VSP_PORT", std::to_string(plugin.serverPort()));
    channels.TCP_VSP_Close();
    main.get("AFF_VSP_IP").setTag("MANUAL_INIT");
    channels.VSP_CONNECT_Timer();
    ASSERT_TRUE(waitUntil([&] { return plugin.hasPendingConnections() && main.get("AFF_VSP_IP").tag() == "CONNECT"; }));
    std::unique_ptr<QTcpSocket> peer(plugin.nextPendingConnection());

    channels.TX_PLUGIN("abc");
    std::string got;
    ASSERT_TRUE(waitUntil([&] {
        got += peer->readAll().toStdString();
        return got.size() >= 28;
    }));
    EXPECT_EQ(got, "abc0126{PAQ_CorvaneRedirect}");

    peer->write("xy\r");
    peer->flush();
    ASSERT_TRUE(waitUntil([&] { return !receiver.received.empty(); }));
    EXPECT_EQ(receiver.received[0], (std::pair<std::string, std::string>{"xy\r", "TCPVSP"}));
}

// A device's line asks a question ("{INPUT_BOX[": the prompt waits in an event loop of its own)
// and its answer came with it, in the same write, perhaps with the next scan or with the next
// scan right behind: the channel ticks inside the question by itself, with no new byte to wake
// it, and hands on the answer there, and only the answer; the next scan follows the asking line.
// Over the serial port (a pseudo-terminal) and TCP (a loopback peer of the server).
TEST_F(ProgramChannelsTest, AnAnswerReadWithItsQuestionAnswersItAndTheNextScanFollows) {
    struct Case {
        const char* name;
        std::vector<std::string> writes;
        std::vector<std::string> lines; // handed on, in order
    };
    const Case cases[] = {
        {"question and answer", {"LOT\rL4711\r"}, {"LOT\r", "L4711\r"}},
        {"question, answer and next scan", {"LOT\rL4711\rNEXT\r"}, {"LOT\r", "L4711\r", "NEXT\r"}},
        {"next scan apart", {"LOT\rL4711\r", "NEXT\r"}, {"LOT\r", "L4711\r", "NEXT\r"}},
    };
    channels.attachTcp(std::make_unique<QtSocketFactory>(), nullptr, nullptr, nullptr);
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    main.setText("INP_IP_PORT", std::to_string(port));
    main.setText("INP_TCP_ETX", "13");
    main.setValue("SW_IP_CL_SE", Control::True, 1);
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return main.text("AFF_TCP_STATUS") == "01 CONNECTED"; }));

    for (const bool tcp : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(tcp ? "TCP, " : "serial, ") + c.name);
            receiver.received.clear();
            std::vector<std::string> whileAsked;
            bool answered = false;
            receiver.onLine = [&](const std::string& line) {
                if (line != "LOT\r")
                    return;
                // The prompt is open until a line answers it (or a person would, much later).
                const size_t before = receiver.received.size();
                receiver.prompts.push_back(receiver.calls);
                answered = waitUntil([&] { return receiver.received.size() > before; }, 10000);
                // A second piece would show now.
                runEventsUntil([] { return false; }, 300);
                for (size_t k = before; k < receiver.received.size(); ++k)
                    whileAsked.push_back(receiver.received[k].first);
                receiver.prompts.pop_back();
            };
            for (const std::string& bytes : c.writes) {
                if (tcp) {
                    peer.write(bytes.data(), static_cast<qint64>(bytes.size()));
                    ASSERT_TRUE(peer.waitForBytesWritten(2000));
                } else {
                    ASSERT_TRUE(pty->write(bytes));
                }
            }
            ASSERT_TRUE(waitUntil([&] { return receiver.received.size() >= c.lines.size(); }, 15000));
            runEventsUntil([] { return false; }, 300);
            receiver.onLine = nullptr;
            EXPECT_TRUE(answered) << "the question got no answer while it was open";
            EXPECT_EQ(whileAsked, (std::vector<std::string>{"L4711\r"}));
            EXPECT_EQ(receiver.lines(), c.lines);
            EXPECT_EQ(receiver.received.back().second, tcp ? "TCP" : "COM");
        }
    }
}

} // namespace

namespace {

// The USB scale input as the program wires it: the port text selects the reader, whose timer
// reads a scripted scale and hands the weight line on; the Bluetooth adapter arms the host; the
// switch turned off unloads the reader and stops the host.
class ProgramChannelsUsbTest : public ProgramChannelsTest {
protected:
    ProgramChannelsUsbTest() {
        devices = std::make_shared<hid::FakeHidTransport>();
        // Runs on the USB scale thread.
        channels.attachUsb(devices, nullptr, nullptr, [this] {
            ++scaleObjects;
            pimvelle::CreateResult made;
            if (withScale) {
                btScale->AddRef();
                made.object = pimvelle::PvPtr<pimvelle::_OrbekUSBScale>(btScale, nullptr);
            }
            return made;
        });
        main.get("LST_USB_OUTPUT").setText("{g}");
        main.get("LST_USB_OUTPUT_FORMAT").setText("#");
        main.get("LST_USB_MODE").setText("When it is stable");
    }
    // The calls still on the thread end before the scale and the counters go.
    ~ProgramChannelsUsbTest() override {
        waitUntil([&] { return channels.usbThread()->pending() == 0; });
    }
    std::shared_ptr<hid::FakeHidTransport> devices;
    std::atomic<int> scaleObjects{0};
    bool withScale = false;
    ScriptedScale* btScale = new ScriptedScale; // the Bluetooth scale behind the library
    pimvelle::PvPtr<pimvelle::_OrbekUSBScale> keep{btScale, nullptr};
};

TEST_F(ProgramChannelsUsbTest, SwitchSelectsTheReaderWhichTypesTheScale) {
    auto scale = devices->add(0x0922, 0x8003, u"", u"M10", 0x100, 6, 0);
    scale->info.manufacturer = u"DYMO";
    scale->whenIdle = [] { return std::vector<hid::FakeRead>{hid::FakeRead::bytes({3, 4, 2, 0, 0xF4, 1})}; };
    main.get("SW_USB_SCALE").setValue(1);
    EXPECT_EQ(main.text("INP_COMMPORT"), "USBSCALE");
    EXPECT_TRUE(main.get("FR_USB_IN").visible());
    ASSERT_TRUE(channels.usbReader()->loaded());
    EXPECT_TRUE(waitUntil([&] { return !receiver.received.empty(); }, 3000));
    EXPECT_EQ(receiver.lines(), std::vector<std::string>{"500"});
    EXPECT_EQ(receiver.received.at(0).second, "USB");

    main.get("SW_USB_SCALE").setValue(0);
    EXPECT_FALSE(channels.usbReader()->loaded());
    // A read on its way when the input went off is not waited for; its handle closes as it ends.
    EXPECT_TRUE(waitUntil([&] { return scale->openHandles == 0; }, 3000));
    EXPECT_EQ(main.text("INP_COMMPORT"), "1");
}

TEST_F(ProgramChannelsUsbTest, AdapterArmsTheHostAndSwitchingOffStopsIt) {
    auto adapter = devices->add(0x7B7C, 0x701, u"", u"ZELM BT USB", 0x100, 8, 8);
    adapter->info.manufacturer = u"Orbek";
    main.get("SW_USB_SCALE").setValue(1);
    ASSERT_TRUE(waitUntil([&] { return state.ORBEK_BT_FOUND == -1; }, 3000));
    Control& connect = channels.scaleHost()->window().get("TIM_START_ORBEK");
    EXPECT_EQ(connect.interval(), 500);
    // No library here: every search counts as not found, and the sequence goes on.
    EXPECT_TRUE(waitUntil([&] { return scaleObjects > 0; }, 3000));
    main.get("SW_USB_SCALE").setValue(0);
    EXPECT_EQ(state.ORBEK_BT_FOUND, 0);
    EXPECT_EQ(connect.interval(), 0);
}

// The Bluetooth scale stops typing whatever switches the USB input off, not only its check box:
// the serial section's Enable box (which empties the port text), {SERIALPORTNUMBER[n]} or a new
// port text. Weights that come afterwards (an answer on its way, a late tick) reach neither the
// lines nor the serial port's fault mark.
TEST_F(ProgramChannelsUsbTest, EveryWayOfSwitchingTheInputOffStopsTheBluetoothScale) {
    auto adapter = devices->add(0x7B7C, 0x701, u"", u"ZELM BT USB", 0x100, 8, 8);
    adapter->info.manufacturer = u"Orbek";
    withScale = true;
    btScale->repeatLast = true;
    struct Case {
        const char* how;
        const char* portText;
        const char* weight;
    } cases[] = {
        {"the serial section's Enable box unticked", "", "6614"},
        {"{SERIALPORTNUMBER[3]}", "3", "6615"},
        {"another port chosen", "1", "6616"},
    };
    ScaleLibraryHost& host = *channels.scaleHost();
    for (const Case& c : cases) {
        btScale->weights = {c.weight};
        main.get("INP_COMMPORT").setText("USBSCALE");
        ASSERT_TRUE(waitUntil([&] { return state.ORBEK_BT_FOUND == -1; }, 3000)) << c.how;
        ASSERT_TRUE(waitUntil([&] { return !receiver.lines().empty() && receiver.lines().back() == c.weight; }, 10000))
            << c.how;

        main.get("INP_COMMPORT").setText(c.portText);
        const size_t typed = receiver.received.size();
        const Control& mark = main.get("FLECHE_SERIAL");
        const std::string markTag = mark.tag();
        const bool markShown = mark.visible();
        const uint32_t portColour = main.get("INP_COMMPORT").backColor();
        EXPECT_FALSE(channels.usbReader()->loaded()) << c.how;
        EXPECT_EQ(state.ORBEK_BT_FOUND, 0) << c.how;
        EXPECT_EQ(main.text("INP_COMMPORT"), c.portText) << c.how;
        EXPECT_EQ(host.window().get("TIM_START_ORBEK").interval(), 0) << c.how;
        EXPECT_FALSE(host.window().get("Timer1").enabled()) << c.how;

        // An answer on its way when the input went off is dropped; then a new weight and late ticks.
        ASSERT_TRUE(waitUntil([&] { return channels.usbThread()->pending() == 0; }));
        btScale->weights = {"9999"};
        host.Timer1_Timer();
        host.TIM_START_ORBEK_Timer();
        ASSERT_TRUE(waitUntil([&] { return channels.usbThread()->pending() == 0; }));
        EXPECT_EQ(receiver.received.size(), typed) << c.how;
        EXPECT_EQ(mark.tag(), markTag) << c.how;
        EXPECT_EQ(mark.visible(), markShown) << c.how;
        EXPECT_EQ(main.get("INP_COMMPORT").backColor(), portColour) << c.how;
    }
}

} // namespace
