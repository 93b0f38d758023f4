// The TCP channel's account of its peers: the bound on what waits for a peer, room and what has
// left, the stall watch that drops a peer that takes nothing and keeps one that reads, and the
// questionnaire terminals' bound and reading.
#include "tests/channels/TcpChannelFixture.h"

#include <cstdlib>
#include <filesystem>
#include <linux/tcp.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// A peer that does not read is disconnected once its unsent output passes the bound, with one
// debug line, and the send rule then reports nothing sent to it.
TEST_F(TcpChannelTest, APeerThatDoesNotReadIsDisconnectedPastTheBound) {
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    clientOf(peer);
    channel.TIM_IP_Timer();
    ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections() && status() == "CONNECT"; }));
    std::unique_ptr<QTcpSocket> remote(peer.nextPendingConnection());
    remote->setReadBufferSize(1); // reads nothing: its window closes
    const std::string chunk(1024 * 1024, 'x');
    int sends = 0;
    while (channel.send(chunk) && sends < 64)
        ++sends;
    EXPECT_LT(sends, 32);
    EXPECT_EQ(channel.TCPIP().state(), Socket::Closed);
    EXPECT_EQ(debugLines("waiting to be sent"), 1);
    EXPECT_TRUE(closedByTheProgram(*remote));
}

// A sender that can wait sends only while the send rule's sockets have room: a peer that does not
// read then holds it back instead of being dropped, and what left counts only what its link took.
TEST_F(TcpChannelTest, RoomAndLeftFollowAPeerThatDoesNotRead) {
    EXPECT_EQ(channel.room(), std::numeric_limits<size_t>::max()) << "no socket connected";
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    clientOf(peer);
    channel.TIM_IP_Timer();
    ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections() && status() == "CONNECT"; }));
    std::unique_ptr<QTcpSocket> remote(peer.nextPendingConnection());
    remote->setReadBufferSize(1); // reads nothing: its window closes
    const std::string chunk(64 * 1024, 'x');
    int sends = 0;
    // The link takes a lot at first; then the room shrinks and the sender stops short of the bound.
    while (sends < 4096 && channel.room() >= chunk.size()) {
        ASSERT_TRUE(channel.send(chunk));
        ++sends;
    }
    EXPECT_LT(sends, 4096);
    EXPECT_EQ(channel.TCPIP().state(), Socket::Connected) << "never dropped";
    EXPECT_EQ(debugLines("waiting to be sent"), 0);
    EXPECT_EQ(channel.sent(), static_cast<uint64_t>(sends) * chunk.size());
    EXPECT_LT(channel.left(), channel.sent());
    // The peer reads everything: all of it has left.
    remote->setReadBufferSize(0);
    qint64 got = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            got += remote->readAll().size();
            return channel.left() == channel.sent() && got == static_cast<qint64>(channel.sent());
        },
        30000));
    EXPECT_EQ(channel.room(), TcpChannel::kMaxUnsent - TcpChannel::kRoomHeadroom);
}

// A peer that takes nothing while a sender waits for room (so no send reaches it and checks it):
// the channel's own watch drops it once it acknowledged nothing for kStalledPeerSeconds at its
// bound, with one debug line; a peer that took some meanwhile is counted afresh and stays.
TEST_F(TcpChannelTest, APeerThatTakesNothingAtItsBoundIsDroppedAfterTheStallBound) {
    channel.setClock(&clock);
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    clientOf(peer);
    channel.TIM_IP_Timer();
    ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections() && status() == "CONNECT"; }));
    std::unique_ptr<QTcpSocket> remote(peer.nextPendingConnection());
    remote->setReadBufferSize(1); // reads nothing: its window closes
    const std::string chunk(64 * 1024, 'x');
    // The sender waits for room, as the watched file does.
    for (int sends = 0; sends < 4096 && channel.room() >= chunk.size(); ++sends)
        ASSERT_TRUE(channel.send(chunk));
    ASSERT_LT(channel.room(), chunk.size());
    channel.checkStalledPeers();
    clock.advance(TcpChannel::kStalledPeerSeconds - 1);
    channel.checkStalledPeers();
    EXPECT_EQ(channel.TCPIP().state(), Socket::Connected) << "short of the bound";
    // It takes a little: counted afresh from here.
    const size_t before = channel.room();
    remote->setReadBufferSize(0);
    ASSERT_TRUE(waitUntil(
        [&] {
            remote->read(16 * 1024);
            return channel.room() > before;
        },
        10000));
    remote->setReadBufferSize(1);
    channel.checkStalledPeers();
    // The sender fills it up to its bound again; the link takes what the read made room for.
    for (int sends = 0; sends < 4096 && channel.room() >= chunk.size(); ++sends)
        ASSERT_TRUE(channel.send(chunk));
    channel.checkStalledPeers();
    clock.advance(TcpChannel::kStalledPeerSeconds - 1);
    channel.checkStalledPeers();
    EXPECT_EQ(channel.TCPIP().state(), Socket::Connected) << "it moved a little less than the bound ago";
    EXPECT_EQ(debugLines("took nothing"), 0);
    clock.advance(2);
    channel.checkStalledPeers();
    EXPECT_EQ(channel.TCPIP().state(), Socket::Closed);
    EXPECT_EQ(debugLines("took nothing"), 1);
    EXPECT_EQ(status(), "CLOSE");
    // What it had not taken counts as gone (told): nothing holds a sender back any more.
    EXPECT_EQ(channel.left(), channel.sent());
    EXPECT_EQ(channel.room(), std::numeric_limits<size_t>::max());
    channel.checkStalledPeers();
    EXPECT_EQ(debugLines("took nothing"), 1) << "told once";
    EXPECT_TRUE(closedByTheProgram(*remote));
}

// A peer well within its bound is never dropped while nobody waits for what it holds, whatever
// the time: only one that holds someone back can be dropped for taking nothing.
TEST_F(TcpChannelTest, APeerWithinItsBoundIsNotDroppedForBeingSlow) {
    channel.setClock(&clock);
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    clientOf(peer);
    channel.TIM_IP_Timer();
    ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections() && status() == "CONNECT"; }));
    std::unique_ptr<QTcpSocket> remote(peer.nextPendingConnection());
    remote->setReadBufferSize(1);
    ASSERT_TRUE(channel.send(std::string(64 * 1024, 'x')));
    for (int k = 0; k < 3; ++k) {
        channel.checkStalledPeers();
        clock.advance(60);
    }
    channel.checkStalledPeers();
    EXPECT_EQ(channel.TCPIP().state(), Socket::Connected);
    EXPECT_EQ(debugLines("took nothing"), 0);
}

// A peer of the program's server on a plain socket: from an address of its own, with a receive
// buffer as small as asked (so that the kernel takes little for it when it does not read), reading
// only when told.
class RawPeer {
public:
    RawPeer(int port, const char* from, int receiveBuffer) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    }
    ~RawPeer() { ::close(m_fd); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;
    bool connected() const { return m_connected; }
    // Whether the program's side of this connection has nothing in flight and this peer's window
    // is closed: nothing more reaches it then, and what it acknowledged stays as it is.
    bool windowClosed() const {
        sockaddr_in me{};
        socklen_t size = sizeof me;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&me), &size);
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            const int fd = std::atoi(entry.path().filename().c_str());
            sockaddr_in6 far{};
            socklen_t length = sizeof far;
            if (fd == m_fd || ::getpeername(fd, reinterpret_cast<sockaddr*>(&far), &length) != 0 ||
                far.sin6_family != AF_INET6 || far.sin6_port != me.sin_port ||
                std::memcmp(&far.sin6_addr.s6_addr[12], &me.sin_addr.s_addr, 4) != 0)
                continue;
            tcp_info info{};
            socklen_t infoSize = sizeof info;
            return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoSize) == 0 && info.tcpi_snd_wnd == 0 &&
                   info.tcpi_unacked == 0;
        }
        return false;
    }
    // Reads what the kernel holds for it now, up to `most` bytes; the bytes read so far.
    size_t read(size_t most = std::numeric_limits<size_t>::max()) {
        char buffer[65536];
        for (ssize_t n; most > 0 && (n = ::recv(m_fd, buffer, std::min(most, sizeof buffer), MSG_DONTWAIT)) > 0;) {
            m_got += static_cast<size_t>(n);
            most -= static_cast<size_t>(n);
        }
        return m_got;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    size_t m_got = 0;
};

// The accepted socket of the peer from that address; null when there is none.
Socket* slotFrom(TcpChannel& channel, const std::string& address) {
    for (int i = 0; i < channel.listenCount(); ++i)
        if (Socket* socket = channel.TCPIPLISTEN(i);
            socket->state() == Socket::Connected && socket->remoteHostIP() == address)
            return socket;
    return nullptr;
}

// Far below its bound, a peer that takes nothing of what it holds while a line waits for its
// arrival (a look at what has left) is dropped once it acknowledged nothing for
// kStalledPeerSeconds, with one debug line that names it; once it is silent (kSilentPeerSeconds)
// the file section can name it as what holds the wait. The
// peer beside it that reads everything stays, and what the dropped one had not taken no longer
// holds anyone back.
TEST_F(TcpChannelTest, APeerThatTakesNothingBelowItsBoundIsDroppedWhileALineWaitsForIt) {
    channel.setClock(&clock);
    const int port = freePort();
    serverMode(port);
    RawPeer reader(port, "127.0.0.1", 0);
    RawPeer silent(port, "127.0.0.2", 4096);
    ASSERT_TRUE(reader.connected() && silent.connected());
    ASSERT_TRUE(waitUntil([&] { return status() == "02 CONNECTED"; }));
    Socket* held = slotFrom(channel, "127.0.0.2");
    ASSERT_NE(held, nullptr);
    // Past what the kernel takes for it (megabytes on loopback), a little waits in the program.
    const std::string chunk(64 * 1024, 'x');
    for (int sends = 0; sends < 256 && held->unsentBytes() < 4 * chunk.size(); ++sends)
        ASSERT_TRUE(channel.send(chunk));
    ASSERT_TRUE(waitUntil([&] {
        channel.room(); // hands the links what they take
        return reader.read() == channel.sent();
    }));
    ASSERT_TRUE(waitUntil([&] { return silent.windowClosed(); })) << "the silent peer still takes bytes";
    ASSERT_GT(held->unsentBytes(), 0u) << "the kernel took everything: the peer holds nothing";
    ASSERT_LT(held->unsentBytes() + 2 * TcpChannel::kRoomHeadroom, TcpChannel::kMaxUnsent) << "below its bound";
    EXPECT_EQ(channel.holdUp(), "");

    EXPECT_LT(channel.left(), channel.sent()) << "a line waits for the silent peer";
    clock.advance(TcpChannel::kSilentPeerSeconds - 1);
    EXPECT_LT(channel.left(), channel.sent());
    channel.checkStalledPeers();
    EXPECT_EQ(channel.holdUp(), "") << "not silent yet";
    clock.advance(1);
    channel.left();
    channel.checkStalledPeers();
    EXPECT_NE(channel.holdUp().find("127.0.0.2 takes nothing"), std::string::npos) << channel.holdUp();
    EXPECT_EQ(channel.holdUp().find("127.0.0.1"), std::string::npos) << "the reader holds nobody back";
    clock.advance(TcpChannel::kStalledPeerSeconds - TcpChannel::kSilentPeerSeconds - 0.5);
    channel.left();
    channel.checkStalledPeers();
    EXPECT_EQ(slotFrom(channel, "127.0.0.2"), held) << "just short of the bound";
    EXPECT_EQ(debugLines("took nothing"), 0);
    clock.advance(1);
    channel.left();
    channel.checkStalledPeers();
    EXPECT_EQ(slotFrom(channel, "127.0.0.2"), nullptr);
    EXPECT_EQ(debugLines("disconnected 127.0.0.2: it took nothing"), 1);
    EXPECT_EQ(status(), "01 CONNECTED");
    EXPECT_NE(slotFrom(channel, "127.0.0.1"), nullptr);
    EXPECT_EQ(channel.left(), channel.sent());
    EXPECT_EQ(channel.holdUp(), "");
    channel.checkStalledPeers();
    EXPECT_EQ(debugLines("took nothing"), 1) << "told once";
}

// What counts is what the peer takes, not what waits for it: a slow peer that takes a little at
// each look stays while a line waits for it, though more is sent to it than it takes and what it
// holds grows; and a peer that takes nothing stays while nobody waits for it.
TEST_F(TcpChannelTest, ASlowPeerStaysThoughWhatWaitsForItGrowsAndASilentOneWhileNobodyWaits) {
    channel.setClock(&clock);
    const int port = freePort();
    serverMode(port);
    RawPeer slow(port, "127.0.0.1", 4096);
    ASSERT_TRUE(slow.connected());
    ASSERT_TRUE(waitUntil([&] { return status() == "01 CONNECTED"; }));
    Socket* slot = slotFrom(channel, "127.0.0.1");
    ASSERT_NE(slot, nullptr);
    const std::string chunk(64 * 1024, 'x');
    // Past what the kernel takes for it, a little waits in the program.
    for (int sends = 0; sends < 256 && slot->unsentBytes() < 4 * chunk.size(); ++sends)
        ASSERT_TRUE(channel.send(chunk));
    size_t held = slot->unsentBytes();
    ASSERT_GT(held, 0u);
    for (int round = 0; round < 6; ++round) {
        const uint64_t taken = channel.sent() - slot->unsentBytes();
        // It reads a little; its link then takes a little more of what the program holds.
        const size_t before = slow.read(0);
        ASSERT_TRUE(waitUntil([&] {
            slow.read(8 * 1024 - (slow.read(0) - before));
            return channel.sent() - slot->unsentBytes() > taken;
        })) << "round "
            << round;
        // More is sent to it than it took: what it holds grows from look to look.
        while (slot->unsentBytes() <= held)
            ASSERT_TRUE(channel.send(chunk));
        held = slot->unsentBytes();
        ASSERT_LT(held + 2 * TcpChannel::kRoomHeadroom, TcpChannel::kMaxUnsent) << "round " << round;
        EXPECT_LT(channel.left(), channel.sent());
        channel.checkStalledPeers();
        clock.advance(9);
    }
    EXPECT_EQ(slotFrom(channel, "127.0.0.1"), slot);
    EXPECT_EQ(debugLines("took nothing"), 0);

    // It stops reading; nobody waits for what it holds: it stays, whatever the time.
    for (int k = 0; k < 6; ++k) {
        channel.checkStalledPeers();
        clock.advance(30);
    }
    EXPECT_EQ(slotFrom(channel, "127.0.0.1"), slot);
    EXPECT_EQ(debugLines("took nothing"), 0);
    EXPECT_EQ(channel.holdUp(), "");
}

// A peer is judged by what it acknowledged, not by what the system took from the program. Both
// peers' systems take everything sent (nothing waits in the program). One reads nothing: what it
// has not acknowledged has not arrived, it is named as taking nothing once silent and dropped at
// the bound. The other reads 1 KiB every 2 s: its window opens only now and then, after several
// reads, but it acknowledges something well within the bounds each time, so it is never named and
// stays.
TEST_F(TcpChannelTest, APeerIsJudgedByWhatItAcknowledgedNotByWhatTheSystemTook) {
    channel.setClock(&clock);
    const int port = freePort();
    serverMode(port);
    RawPeer slow(port, "127.0.0.1", 4096);
    RawPeer silent(port, "127.0.0.2", 4096);
    ASSERT_TRUE(slow.connected() && silent.connected());
    ASSERT_TRUE(waitUntil([&] { return status() == "02 CONNECTED"; }));
    Socket* held = slotFrom(channel, "127.0.0.2");
    Socket* reading = slotFrom(channel, "127.0.0.1");
    ASSERT_TRUE(held && reading);
    ASSERT_TRUE(channel.send(std::string(256 * 1024, 'x')));
    ASSERT_TRUE(waitUntil([&] { return held->unsentBytes() == 0 && reading->unsentBytes() == 0; }))
        << "the system took it all from the program";
    ASSERT_TRUE(waitUntil([&] { return silent.windowClosed(); })) << "the silent peer still takes bytes";
    EXPECT_LT(channel.left(), channel.sent()) << "nothing was acknowledged yet";
    bool named = false;
    for (double seconds = 2; seconds <= TcpChannel::kStalledPeerSeconds + 2; seconds += 2) {
        // The slow one reads 1 KiB, which its system holds for it (the rest of what it holds is
        // given as its window opens again).
        const size_t target = slow.read(0) + 1024;
        ASSERT_TRUE(waitUntil([&] { return slow.read(target - slow.read(0)) >= target; })) << seconds << " s";
        clock.advance(2);
        channel.left();
        channel.checkStalledPeers();
        const std::string holdUp = channel.holdUp();
        EXPECT_EQ(holdUp.find("127.0.0.1"), std::string::npos) << seconds << " s: " << holdUp;
        named = named || holdUp.find("127.0.0.2 takes nothing") != std::string::npos;
        if (seconds < TcpChannel::kSilentPeerSeconds) {
            EXPECT_EQ(holdUp, "") << seconds << " s";
        }
    }
    EXPECT_TRUE(named) << "the silent one was never named";
    EXPECT_EQ(slotFrom(channel, "127.0.0.2"), nullptr) << "the silent one stays";
    EXPECT_EQ(debugLines("disconnected 127.0.0.2: it took nothing"), 1);
    EXPECT_EQ(slotFrom(channel, "127.0.0.1"), reading) << "the slow one was dropped";
    EXPECT_EQ(debugLines("127.0.0.1"), 0);
}

// The same for an accepted peer: a questionnaire terminal past 1 MiB, its slot freed.
TEST_F(TcpChannelTest, AQuestionnaireTerminalThatDoesNotReadIsDisconnectedPastOneMebibyte) {
    TcpQuestionnaireHooks hooks;
    hooks.QST_RX_ANSWER = [](int, const std::string&) {};
    channel.setQuestionnaire(hooks);
    main.setValue("SW_Telnet_Qst", 1);
    const int port = freePort();
    serverMode(port);
    QTcpSocket terminal;
    terminal.setReadBufferSize(1);
    terminal.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(waitUntil([&] { return status() == "01 CONNECTED"; }));
    const std::string screen(64 * 1024, 's');
    int sends = 0;
    while (channel.send(screen) && sends < 1024)
        ++sends;
    EXPECT_LT(sends, 512);
    EXPECT_NE(channel.TCPIPLISTEN(0)->state(), Socket::Connected);
    EXPECT_EQ(status(), "00 CONNECTED");
    EXPECT_EQ(debugLines("waiting to be sent"), 1);
}

// A questionnaire terminal is read one small piece at a time, and not at all while its previous
// piece is being answered (a record handed over yields): its further keys wait in the link.
TEST_F(TcpChannelTest, AQuestionnaireTerminalIsReadOnePieceAtATime) {
    int depth = 0, deepest = 0;
    size_t largest = 0;
    std::string got;
    TcpQuestionnaireHooks hooks;
    hooks.answering = [&](int) { return depth > 0; }; // the questionnaire's guard
    hooks.QST_RX_ANSWER = [&](int, const std::string& text) {
        ++depth;
        deepest = std::max(deepest, depth);
        largest = std::max(largest, text.size());
        got += text;
        waitUntil([] { return false; }, 20); // the record's hand-over yields
        --depth;
    };
    channel.setQuestionnaire(hooks);
    main.setValue("SW_Telnet_Qst", 1);
    const int port = freePort();
    serverMode(port);
    QTcpSocket terminal;
    terminal.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(waitUntil([&] { return status() == "01 CONNECTED"; }));
    std::string keys;
    while (keys.size() < 64 * 1024)
        keys += "5\r6\r";
    terminal.write(keys.data(), static_cast<qint64>(keys.size()));
    ASSERT_TRUE(waitUntil(
        [&] {
            terminal.flush();
            channel.TIM_TX_TCP_Timer();
            return got.size() >= keys.size();
        },
        30000));
    EXPECT_EQ(got, keys);
    EXPECT_EQ(deepest, 1);
    EXPECT_LE(largest, tcp::kQuestionnaireRead);
}

// Peers that do not read are each dropped once their unsent output passes a bound of a few
// mebibytes, so 31 of them stay far from the memory 31 times a large bound would take; a peer
// that reads gets everything and stays.
TEST_F(TcpChannelTest, SilentPeersAreDroppedPastASmallBoundAndAReadingPeerStays) {
    const int port = freePort();
    serverMode(port);
    constexpr int kSilent = TcpChannel::kMaxClients - 1;
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < kSilent; ++i) {
        silent.push_back(std::make_unique<QTcpSocket>());
        silent.back()->setReadBufferSize(1);
        silent.back()->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    }
    ASSERT_TRUE(waitUntil([&] { return status() == "31 CONNECTED"; }));
    QTcpSocket reader;
    reader.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    reader.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(waitUntil([&] { return status() == "32 CONNECTED"; }));
    const size_t kPerPeer = 4 * 1024 * 1024; // the most a peer that does not read may hold
    const std::string chunk(256 * 1024, 'o');
    size_t sent = 0, got = 0, most = 0;
    auto silentConnected = [&] {
        int n = 0;
        for (int i = 0; i < channel.listenCount(); ++i)
            if (channel.TCPIPLISTEN(i)->state() == Socket::Connected &&
                channel.TCPIPLISTEN(i)->remoteHostIP() == "127.0.0.1")
                ++n;
        return n;
    };
    for (int round = 0; round < 400 && silentConnected() > 0; ++round) {
        ASSERT_TRUE(channel.send(chunk));
        sent += chunk.size();
        size_t queued = 0;
        for (int i = 0; i < channel.listenCount(); ++i)
            queued += channel.TCPIPLISTEN(i)->unsentBytes();
        most = std::max(most, queued);
        if (most > kSilent * kPerPeer)
            break;
        ASSERT_TRUE(waitUntil([&] {
            got += static_cast<size_t>(reader.readAll().size());
            return got >= sent;
        }));
    }
    EXPECT_LE(most, kSilent * kPerPeer);
    EXPECT_EQ(got, sent);
    EXPECT_EQ(reader.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(debugLines("waiting to be sent"), kSilent);
    EXPECT_EQ(status(), "01 CONNECTED");
}

} // namespace
