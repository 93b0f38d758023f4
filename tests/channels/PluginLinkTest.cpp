// The plugin link: checksums and packets, raw mode from the address, the supervisor and its
// states, the address dialog, the receive hand-over and the output switch, against a plugin
// peer on a loopback server.
#include "channels/PluginLink.h"
#include "app/MainControls.h"
#include "channels/TaggedMessages.h"
#include "pipeline/DebugLog.h"
#include "pipeline/ProgramState.h"
#include "platform/qt/QtSocket.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingLineReceiver.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/WaitUntil.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <sys/socket.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// CHECKSUM4 sums the bytes as unsigned values and writes the sum in uppercase hex, padded to four
// digits. When the sum needs more than four digits it keeps the leading four, not the low four.
// For example "abc" is 97+98+99 = 294 = 0x126, which gives "0126". A NUL byte adds nothing, so it
// gives "0000" like the empty text.
TEST(PluginChecksum, FourDigitsOfTheSum) {
    struct Case {
        std::string text, sum;
    } cases[] = {
        {"abc", "0126"},
        {"", "0000"},
        {"\xFF", "00FF"},
        {std::string(257, '\xFF'), "FFFF"}, // 65535
        {std::string(258, '\xFF'), "100F"}, // 65790 = 100FE: the four leading digits
        {std::string(1, '\0'), "0000"},
    };
    // The text's size is streamed with each failure because the long cases can't be printed
    // usefully.
    for (const auto& c : cases)
        EXPECT_EQ(CHECKSUM4(c.text), c.sum) << c.text.size();
    // A sum beyond 32 bits still gives its leading digits (4294967550 = 1000000FE).
    EXPECT_EQ(CHECKSUM4(std::string(16843010, '\xFF')), "1000");
}

// hostOf trims the address, drops a leading FULL in any case along with the spaces after it, and
// uppercases what is left: "plugin.host" comes back as "PLUGIN.HOST". rawModeOf is true only when
// that FULL word was present.
TEST(PluginAddress, RawModeAndHostFromTheAddress) {
    struct Case {
        std::string address, host;
        bool raw;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", false},     {"FULL192.168.10.22", "192.168.10.22", true},
        {"full10.1.1.5", "10.1.1.5", true},    {" FuLl 10.1.1.5 ", "10.1.1.5", true},
        {"plugin.host", "PLUGIN.HOST", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PluginLink::hostOf(c.address), c.host) << c.address;
        EXPECT_EQ(PluginLink::rawModeOf(c.address), c.raw) << c.address;
    }
}

// The fixture wires the receiver and a recorder of every picture switch into the link. Its peer
// listens on port 0, so the system picks a free port, and that port is written to AFF_VSP_PORT for
// each connect to read. The members that the link takes by reference are declared before it, so
// they already exist when it is built.
class PluginLinkTest : public ::testing::Test {
protected:
    PluginLinkTest() {
        link.setReceiver(&receiver);
        link.setSwitchPicture([this](bool on) { pictures.push_back(on); });
        peer.listen(QHostAddress::LocalHost, 0);
        main.setText("AFF_VSP_PORT", std::to_string(peer.serverPort()));
    }

    // The tag on the address control holds the supervisor's state: INIT, CONNECT, CLOSE or ERROR.
    std::string state() { return main.get("AFF_VSP_IP").tag(); }
    std::string tip() { return main.get("VSP_CFG").toolTip(); }
    Control& warning() { return main.get("VSP_OUT_STATUS"); }

    // Connects the link to the peer; returns the peer's side.
    QTcpSocket* connectLink(const std::string& address = "127.0.0.1") {
        // One supervisor tick with the socket closed starts a connect and says so in the tooltip.
        // The wait then needs both the accepted socket on the peer's side and the CONNECT state on
        // the link's side.
        main.setText("AFF_VSP_IP", address);
        link.VSP_CONNECT_Timer();
        EXPECT_EQ(tip(), "TRY TO:Connect");
        // On timeout this returns nullptr, so every caller checks the result before it uses the
        // socket.
        if (!waitUntil([&] { return peer.hasPendingConnections() && state() == "CONNECT"; }))
            return nullptr;
        return peer.nextPendingConnection();
    }
    // This gathers whatever arrives until at least size bytes are in. If the wait times out it
    // returns the short text, and the comparison that follows fails and shows it.
    static std::string readAll(QTcpSocket* s, size_t size) {
        std::string got;
        waitUntil([&] {
            got += s->readAll().toStdString();
            return got.size() >= size;
        });
        return got;
    }

    MainControls main;
    QtSocketFactory sockets;
    ScriptedDialogs dialogs;
    RecordingLineReceiver receiver;
    PluginLink link{main, sockets, nullptr, &dialogs};
    QTcpServer peer;
    std::vector<bool> pictures;
};

TEST_F(PluginLinkTest, PacketsCarryTheChecksumAndEndAndRawModeSendsTheBareText) {
    QTcpSocket* remote = connectLink();
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(tip(), "TCP CONNECTION OK");
    EXPECT_FALSE(warning().visible());
    EXPECT_EQ(warning().tag(), "0");

    link.TX_PLUGIN("abc");
    // 28 bytes is the 3 bytes of text, the 4 checksum digits and the 21-byte end marker. The empty
    // packet below is 0 + 4 + 21 = 25 bytes.
    EXPECT_EQ(readAll(remote, 28), "abc0126{PAQ_CorvaneRedirect}");
    link.TX_PLUGIN("");
    EXPECT_EQ(readAll(remote, 25), "0000{PAQ_CorvaneRedirect}");

    // The address now asks for raw mode: the next connect takes it, the caption keeps the word.
    main.setText("AFF_VSP_IP", "full127.0.0.1");
    // Setting the tag back to INIT asks for a restart. With the socket still open, the next tick
    // only closes it, and the tick after that connects again.
    main.get("AFF_VSP_IP").setTag("INIT");
    link.VSP_CONNECT_Timer();
    EXPECT_EQ(tip(), "TRY TO:Close");
    // Dropping the peer's old side means the next accept is the new connection.
    delete remote;
    link.VSP_CONNECT_Timer();
    ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections() && state() == "CONNECT"; }));
    remote = peer.nextPendingConnection();
    EXPECT_EQ(main.text("AFF_VSP_IP"), "full127.0.0.1");
    // A FULL tag on VSP_CFG marks raw mode for this connection. It comes from the address at
    // connect time, while the caption keeps the word.
    EXPECT_EQ(main.get("VSP_CFG").tag(), "FULL");
    link.TX_PLUGIN("abc");
    EXPECT_EQ(readAll(remote, 3), "abc");

    // Without the word, raw mode ends at the next connect.
    main.setText("AFF_VSP_IP", "127.0.0.1");
    // Closing the link's socket directly puts it in Closed, so connectLink's single tick goes
    // straight to a connect.
    link.TCP_VSP().close();
    delete remote;
    remote = connectLink("127.0.0.1");
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(main.get("VSP_CFG").tag(), "");
    link.TX_PLUGIN("abc");
    EXPECT_EQ(readAll(remote, 28), "abc0126{PAQ_CorvaneRedirect}");
    delete remote;
}

// The new link below gets no dialogs and no FULL tag. Raw mode can only come from the saved
// address text, read again at connect.
TEST_F(PluginLinkTest, RawModeHoldsAcrossARestartFromTheSavedAddress) {
    QTcpSocket* remote = connectLink("FULL127.0.0.1");
    ASSERT_NE(remote, nullptr);
    const std::string saved = main.text("AFF_VSP_IP");
    EXPECT_EQ(saved, "FULL127.0.0.1");
    delete remote;

    // A new run starts from the saved address.
    MainControls again;
    again.setText("AFF_VSP_IP", saved);
    again.setText("AFF_VSP_PORT", std::to_string(peer.serverPort()));
    PluginLink next{again, sockets, nullptr, nullptr};
    next.VSP_CONNECT_Timer();
    ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections() && again.get("AFF_VSP_IP").tag() == "CONNECT"; }));
    remote = peer.nextPendingConnection();
    next.TX_PLUGIN("xyz");
    EXPECT_EQ(readAll(remote, 3), "xyz");
    delete remote;
}

// With no connection, a send is dropped. It opens no socket and does not reach the peer.
TEST_F(PluginLinkTest, NothingIsSentWhileTheLinkIsDown) {
    link.TX_PLUGIN("abc");
    EXPECT_EQ(link.TCP_VSP().state(), Socket::Closed);
    EXPECT_FALSE(peer.hasPendingConnections());
}

TEST_F(PluginLinkTest, NoAddressMeansNoAttemptButTheWarningShows) {
    for (const char* address : {"0", "", "0.0.0.0", " 0 "}) {
        main.setText("AFF_VSP_IP", address);
        main.get("AFF_VSP_IP").setTag("");
        warning().setVisible(false);
        warning().setTag("0");
        main.get("VSP_CFG").setToolTip("");
        link.VSP_CONNECT_Timer();
        EXPECT_EQ(link.TCP_VSP().state(), Socket::Closed) << address;
        EXPECT_EQ(tip(), "") << address;
        EXPECT_TRUE(warning().visible()) << address;
        EXPECT_EQ(warning().tag(), "1") << address;
    }
    // A disabled section shows no warning.
    main.setValue("SW_ENABLE_PLUGIN", 0);
    warning().setVisible(false);
    warning().setTag("0");
    link.VSP_CONNECT_Timer();
    EXPECT_FALSE(warning().visible());
}

// When the peer disconnects, the link moves to CLOSE by itself, between ticks. Recovery then takes
// two ticks: one to close, one to connect.
TEST_F(PluginLinkTest, ADroppedLinkIsClosedAtOneTickAndConnectedAtTheNext) {
    QTcpSocket* remote = connectLink();
    ASSERT_NE(remote, nullptr);
    remote->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return state() == "CLOSE"; }));
    EXPECT_EQ(tip(), "TCP CONNECTION CLOSED");
    EXPECT_TRUE(warning().visible());
    EXPECT_EQ(warning().tag(), "1");
    link.VSP_CONNECT_Timer();
    EXPECT_EQ(tip(), "TRY TO:Close");
    link.VSP_CONNECT_Timer();
    EXPECT_EQ(tip(), "TRY TO:Connect");
    ASSERT_TRUE(waitUntil([&] { return state() == "CONNECT"; }));
    delete remote;
}

// Listening and then closing gives a local port with nothing behind it, so the connect is refused.
// The tooltip then holds the socket's error text instead of the attempt text.
TEST_F(PluginLinkTest, AConnectErrorShowsItsDescription) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int unused = probe.serverPort();
    probe.close();
    main.setText("AFF_VSP_PORT", std::to_string(unused));
    main.setText("AFF_VSP_IP", "127.0.0.1");
    link.VSP_CONNECT_Timer();
    ASSERT_TRUE(waitUntil([&] { return state() == "ERROR"; }));
    EXPECT_NE(tip(), "TRY TO:Connect");
    EXPECT_FALSE(tip().empty());
    EXPECT_EQ(warning().tag(), "1");
}

// The tag of TIM_TX_TCPVSP holds the text still waiting to be handed over, and the timer is
// enabled only while some waits.
TEST_F(PluginLinkTest, TextArrivingInPartsIsHandedOverAsOneLineAfterAQuietTick) {
    QTcpSocket* remote = connectLink();
    ASSERT_NE(remote, nullptr);
    // These filler bytes don't appear in the waiting text: "ab" plus filler waits as "ab".
    const std::string filler = {'\xFE', '\xF8', '\x08', '\x02', '\x04', '\x03'};
    EXPECT_FALSE(main.get("TIM_TX_TCPVSP").enabled()); // nothing waits: the timer sleeps
    remote->write(QByteArray::fromStdString("ab" + filler));
    remote->flush();
    ASSERT_TRUE(waitUntil([&] { return main.get("TIM_TX_TCPVSP").tag() == "ab"; }));
    EXPECT_TRUE(main.get("TIM_TX_TCPVSP").enabled());
    // Each tick compares the waiting text with what it saw at the previous tick. Text that changed
    // since then is held back, and text that stayed the same for a whole tick is handed over.
    link.TIM_TX_TCPVSP_Timer(); // still arriving
    remote->write("cd");
    remote->flush();
    ASSERT_TRUE(waitUntil([&] { return main.get("TIM_TX_TCPVSP").tag() == "abcd"; }));
    // "cd" changed the text since the last tick, so nothing goes yet. The next, quiet tick sends
    // "abcd" as one line tagged TCPVSP and clears the waiting text.
    link.TIM_TX_TCPVSP_Timer();
    EXPECT_TRUE(receiver.received.empty());
    link.TIM_TX_TCPVSP_Timer();
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(receiver.received[0], (std::pair<std::string, std::string>{"abcd", "TCPVSP"}));
    EXPECT_EQ(main.get("TIM_TX_TCPVSP").tag(), "");
    // With nothing waiting, the tick sends nothing and puts the timer to sleep.
    link.TIM_TX_TCPVSP_Timer();
    EXPECT_EQ(receiver.received.size(), 1u);
    EXPECT_FALSE(main.get("TIM_TX_TCPVSP").enabled());

    // Tagged text is decoded and acknowledged to the plugin.
    remote->write(QByteArray::fromStdString(TAGGED_RX_MARKER() + "[72]i"));
    remote->flush();
    ASSERT_TRUE(waitUntil([&] { return main.get("TIM_TX_TCPVSP").tag() == "Hi"; }));
    EXPECT_EQ(readAll(remote, 10), TAGGED_RX_MARKER());
    delete remote;
}

// The scripted dialogs answer the two prompts in order, first the address and then the port. The
// address prompt offers the current address as its default.
TEST_F(PluginLinkTest, AddressDialog) {
    main.setText("AFF_VSP_IP", "1.2.3.4");
    dialogs.setNextText("FULL10.0.0.9");
    dialogs.setNextText("3000");
    link.VSP_CFG_Click();
    ASSERT_EQ(dialogs.calls().size(), 2u);
    EXPECT_EQ(dialogs.calls()[0].title, "Plugin IP address ?");
    EXPECT_EQ(dialogs.calls()[0].defaultText, "1.2.3.4");
    EXPECT_EQ(dialogs.calls()[0].text,
              "Enter the CORVANE REDIRECT PLUGIN IP address\r\n\r\n*Note: Use this IP address 127.0.0.1 if the plugin "
              "is installed on the same computer as Corvane Dozedezo software.\r\n\r\n*Note: Add the word FULL in "
              "front of the IP address if the destination application is not one of our plugin.\r\nExample: "
              "FULL192.168.10.22\r\n");
    EXPECT_EQ(dialogs.calls()[1].title, "PORT ADDRESS ?");
    EXPECT_EQ(dialogs.calls()[1].text, "Enter the CORVANE REDIRECT PLUGIN PORT address ");
    EXPECT_EQ(main.text("AFF_VSP_IP"), "FULL10.0.0.9");
    EXPECT_EQ(main.text("AFF_VSP_PORT"), "3000");
    // Accepting both answers sets the state to INIT, so the next supervisor tick reconnects with
    // the new address and port.
    EXPECT_EQ(state(), "INIT");

    // Cancel clears the address; no port question, no restart.
    dialogs.clearCalls();
    // CONNECT is set first so that an unchanged state afterwards proves that cancelling asked for
    // no restart.
    main.get("AFF_VSP_IP").setTag("CONNECT");
    link.VSP_CFG_Click();
    EXPECT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(main.text("AFF_VSP_IP"), "");
    EXPECT_EQ(main.text("AFF_VSP_PORT"), "3000");
    EXPECT_EQ(state(), "CONNECT");
}

// Each click flips the switch tag between "1" and "0" and passes the new on/off value to the
// picture callback, once per click.
TEST_F(PluginLinkTest, TheOutputSwitchTogglesWithItsPicture) {
    Control& sw = main.get("VSP_IN_STATUS");
    link.VSP_IN_STATUS_Click();
    EXPECT_EQ(sw.tag(), "1");
    link.VSP_IN_STATUS_Click();
    EXPECT_EQ(sw.tag(), "0");
    sw.setTag(""); // any other tag turns it off
    link.VSP_IN_STATUS_Click();
    EXPECT_EQ(sw.tag(), "0");
    EXPECT_EQ(pictures, (std::vector<bool>{true, false, false}));
}

// A plugin that never pauses: its text goes on in parts of at most 64 KiB while it streams,
// nothing lost, and the link is read only as far as the parts go on.
TEST_F(PluginLinkTest, AStreamThatNeverPausesGoesOnInBoundedParts) {
    // The plugin writes 32 KiB at every poll and the timer ticks at every poll, so the waiting
    // text never has a quiet tick. The link must still hand text over, in parts of at most kPart
    // bytes.
    const size_t kPart = 64 * 1024;
    std::unique_ptr<QTcpSocket> remote(connectLink());
    ASSERT_NE(remote, nullptr);
    std::string big;
    // This builds about 3 MiB of distinct numbered fields, so a lost or repeated part changes the
    // joined text.
    for (int i = 0; big.size() < 3 * 1024 * 1024; ++i)
        big += std::to_string(i) + ";";
    size_t mostPending = 0;
    // This records how much text was still waiting at each hand-over, which bounds what the link
    // keeps buffered.
    receiver.onLine = [&](const std::string&) {
        mostPending = std::max(mostPending, main.get("TIM_TX_TCPVSP").tag().size());
    };
    size_t written = 0;
    std::string got;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The plugin keeps writing: every tick sees the text change.
            if (written < big.size()) {
                const size_t n = std::min<size_t>(32 * 1024, big.size() - written);
                remote->write(big.data() + written, static_cast<qint64>(n));
                remote->flush();
                written += n;
            }
            link.TIM_TX_TCPVSP_Timer();
            // The full text is joined again at every poll from all the lines so far. The wait ends
            // when its length reaches the whole stream, and the equality check follows.
            got.clear();
            for (const auto& line : receiver.lines())
                got += line;
            return got.size() == big.size();
        },
        60000));
    EXPECT_EQ(got, big);
    for (const auto& line : receiver.lines())
        EXPECT_LE(line.size(), kPart);
    EXPECT_LE(mostPending, 5 * kPart);
}

// A plugin that does not read is disconnected once its unsent output passes the bound, with one
// debug line; the supervisor connects again later.
TEST(PluginLinkBound, APluginThatDoesNotReadIsDisconnected) {
    // This link has a debug log but no dialogs. The FULL tag makes packets bare, so each send adds
    // exactly one 1 MiB chunk.
    MainControls main;
    ProgramState state;
    FakeClock clock;
    DebugLog debug{main, state, clock};
    QtSocketFactory sockets;
    PluginLink link{main, sockets, &debug, nullptr};
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    main.setText("AFF_VSP_PORT", std::to_string(peer.serverPort()));
    main.setText("AFF_VSP_IP", "127.0.0.1");
    main.get("VSP_CFG").setTag("FULL");
    link.VSP_CONNECT_Timer();
    ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections() && main.get("AFF_VSP_IP").tag() == "CONNECT"; }));
    std::unique_ptr<QTcpSocket> remote(peer.nextPendingConnection());
    // A 1-byte read buffer on the peer's side keeps it from taking data, so unsent output builds
    // up in the link once the kernel buffers are full.
    remote->setReadBufferSize(1);
    const std::string chunk(1024 * 1024, 'x');
    int sends = 0;
    // The loop stops as soon as the link drops the connection. The cap of 64 sends keeps it finite
    // if it never does.
    while (link.TCP_VSP().state() == Socket::Connected && sends < 64) {
        link.TX_PLUGIN(chunk);
        ++sends;
    }
    // The drop comes within 32 MiB of sends, in the send call itself, and leaves the state at
    // CLOSE with exactly one matching debug line.
    EXPECT_LT(sends, 32);
    EXPECT_EQ(link.TCP_VSP().state(), Socket::Closed);
    EXPECT_EQ(main.get("AFF_VSP_IP").tag(), "CLOSE");
    const Control& list = main.get("LST_DEBUG");
    int lines = 0;
    for (int i = 0; i < list.listCount(); ++i)
        lines += list.item(i).find("waiting to be sent") != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, 1);
}

// A plugin that takes nothing while a sender waits for room is dropped by the link's own watch
// once it acknowledged nothing for kStalledPeerSeconds at its 16 MiB bound, with one debug line;
// until then it holds the sender back.
TEST(PluginLinkBound, APluginThatTakesNothingAtItsBoundIsDroppedAfterTheStallBound) {
    MainControls main;
    ProgramState state;
    FakeClock clock;
    DebugLog debug{main, state, clock};
    QtSocketFactory sockets;
    PluginLink link{main, sockets, &debug, nullptr};
    link.setClock(&clock);
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    main.setText("AFF_VSP_PORT", std::to_string(peer.serverPort()));
    main.setText("AFF_VSP_IP", "127.0.0.1");
    // With no connection, room() reports the largest size_t, so a sender is never held back.
    EXPECT_EQ(link.room(), std::numeric_limits<size_t>::max()) << "not connected";
    link.VSP_CONNECT_Timer();
    ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections() && main.get("AFF_VSP_IP").tag() == "CONNECT"; }));
    std::unique_ptr<QTcpSocket> remote(peer.nextPendingConnection());
    remote->setReadBufferSize(1);
    const std::string chunk(64 * 1024, 'x');
    // Here raw mode is off, so one packet is the chunk, 4 checksum digits and the end marker.
    const size_t packet = chunk.size() + 4 + std::string(PluginLink::kPacketEnd).size();
    int sends = 0;
    // Sending only while a whole packet fits fills the link up to its bound without passing it.
    while (sends < 1024 && link.room() >= packet) {
        link.TX_PLUGIN(chunk);
        ++sends;
    }
    ASSERT_LT(link.room(), packet);
    // sent() counts every byte handed to the link, and left() is smaller because the peer took
    // almost nothing.
    EXPECT_EQ(link.sent(), static_cast<uint64_t>(sends) * packet);
    EXPECT_LT(link.left(), link.sent());
    // The first check starts the watch on the fake clock. Half a second short of
    // kStalledPeerSeconds the link is still up, and half a second past it the link is dropped.
    link.checkStalled();
    clock.advance(PluginLink::kStalledPeerSeconds - 0.5);
    link.checkStalled();
    EXPECT_EQ(link.TCP_VSP().state(), Socket::Connected);
    clock.advance(1);
    link.checkStalled();
    EXPECT_EQ(link.TCP_VSP().state(), Socket::Closed);
    EXPECT_EQ(main.get("AFF_VSP_IP").tag(), "CLOSE");
    const Control& list = main.get("LST_DEBUG");
    int lines = 0;
    for (int i = 0; i < list.listCount(); ++i)
        lines += list.item(i).find("took nothing") != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, 1);
    // On the drop, left() is raised to sent(), so the untaken bytes no longer count as waiting,
    // and room() goes back to unbounded.
    EXPECT_EQ(link.left(), link.sent()) << "what it had not taken was told";
    EXPECT_EQ(link.room(), std::numeric_limits<size_t>::max());
}

// A plugin far below its bound that takes nothing while a packet waits for its arrival (a look at
// what has left): the link's watch drops it once it acknowledged nothing for kStalledPeerSeconds,
// with one debug line that names it, and names it as taking nothing once it is silent
// (kSilentPeerSeconds) while it holds the wait; while nobody waits, it stays
// whatever the time. Its receive buffer is small, so the kernel takes little for it.
class PluginBelowItsBound : public ::testing::Test {
protected:
    // The link reads time from the fake clock, so the silent and stalled bounds pass only through
    // advance().
    PluginBelowItsBound() {
        link.setClock(&clock);
        peer.listen(QHostAddress::LocalHost, 0);
        const int size = 4096; // the accepted socket inherits it
        ::setsockopt(static_cast<int>(peer.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        main.setText("AFF_VSP_PORT", std::to_string(peer.serverPort()));
        main.setText("AFF_VSP_IP", "127.0.0.1");
    }
    // Connects, and sends the plugin, which does not read, past what the kernel takes for it
    // (megabytes on loopback): a little waits in the program.
    bool fill() {
        link.VSP_CONNECT_Timer();
        if (!waitUntil([&] { return peer.hasPendingConnections() && main.get("AFF_VSP_IP").tag() == "CONNECT"; }))
            return false;
        remote.reset(peer.nextPendingConnection());
        remote->setReadBufferSize(1);
        const std::string chunk(64 * 1024, 'x');
        for (int sends = 0; sends < 256 && link.TCP_VSP().unsentBytes() < 4 * chunk.size(); ++sends)
            link.TX_PLUGIN(chunk);
        link.room();
        return true;
    }
    int debugLines(const std::string& holding) {
        const Control& list = main.get("LST_DEBUG");
        int lines = 0;
        for (int i = 0; i < list.listCount(); ++i)
            lines += list.item(i).find(holding) != std::string::npos ? 1 : 0;
        return lines;
    }

    MainControls main;
    ProgramState state;
    FakeClock clock;
    DebugLog debug{main, state, clock};
    QtSocketFactory sockets;
    PluginLink link{main, sockets, &debug, nullptr};
    QTcpServer peer;
    std::unique_ptr<QTcpSocket> remote;
};

// Here the calls to left() are what make a packet wait for the plugin; each one is followed by
// checkStalled so that the watch sees it.
TEST_F(PluginBelowItsBound, APluginThatTakesNothingIsDroppedWhileAPacketWaitsForIt) {
    ASSERT_TRUE(fill());
    ASSERT_GT(link.TCP_VSP().unsentBytes(), 0u) << "the kernel took everything";
    ASSERT_LT(link.TCP_VSP().unsentBytes() + 2 * PluginLink::kRoomHeadroom, PluginLink::kMaxUnsent);
    EXPECT_EQ(link.holdUp(), "");
    EXPECT_LT(link.left(), link.sent()) << "a packet waits for the plugin";
    // One second before kSilentPeerSeconds, holdUp is still empty. At the bound it starts with the
    // plugin's address and port followed by "takes nothing".
    clock.advance(PluginLink::kSilentPeerSeconds - 1);
    link.left();
    link.checkStalled();
    EXPECT_EQ(link.holdUp(), "") << "not silent yet";
    clock.advance(1);
    link.left();
    link.checkStalled();
    const std::string name = "the plugin at 127.0.0.1:" + std::to_string(peer.serverPort());
    EXPECT_EQ(link.holdUp().rfind(name + " takes nothing", 0), 0u) << link.holdUp();
    // The total wait is now kStalledPeerSeconds minus half a second. The next second passes the
    // bound, and the link is dropped with one debug line that names the plugin.
    clock.advance(PluginLink::kStalledPeerSeconds - PluginLink::kSilentPeerSeconds - 0.5);
    link.left();
    link.checkStalled();
    EXPECT_EQ(link.TCP_VSP().state(), Socket::Connected) << "just short of the bound";
    clock.advance(1);
    link.left();
    link.checkStalled();
    EXPECT_EQ(link.TCP_VSP().state(), Socket::Closed);
    EXPECT_EQ(main.get("AFF_VSP_IP").tag(), "CLOSE");
    EXPECT_EQ(debugLines("disconnected " + name + ": it took nothing"), 1);
    EXPECT_EQ(link.left(), link.sent()) << "what it had not taken was told";
    EXPECT_EQ(link.holdUp(), "");
    // A further check after the drop adds no second line.
    link.checkStalled();
    EXPECT_EQ(debugLines("took nothing"), 1) << "told once";
}

// No call to left() is made, so no packet waits. Six checks 30 seconds apart on the fake clock
// leave the link connected, with no debug line and an empty holdUp.
TEST_F(PluginBelowItsBound, APluginThatTakesNothingStaysWhileNobodyWaitsForIt) {
    ASSERT_TRUE(fill());
    ASSERT_GT(link.TCP_VSP().unsentBytes(), 0u) << "the kernel took everything";
    for (int k = 0; k < 6; ++k) {
        link.checkStalled();
        clock.advance(30);
    }
    EXPECT_EQ(link.TCP_VSP().state(), Socket::Connected);
    EXPECT_EQ(debugLines("took nothing"), 0);
    EXPECT_EQ(link.holdUp(), "");
}

} // namespace
