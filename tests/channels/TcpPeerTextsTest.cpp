// What the peers send: each connection's own text and address, rests at a connection's end, the
// order of several peers' lines, peer markers sent in pieces, long texts in bounded parts and the
// socket's read-ahead.
#include "tests/channels/TcpChannelFixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Two peers whose lines arrive in two sends each, interleaved: every line stays whole and goes
// on after {TCP_ADR} names its own peer.
TEST_F(TcpChannelTest, InterleavedPeersKeepTheirOwnLinesAndAddresses) {
    main.setText("INP_TCP_ETX", "13");
    const int port = freePort();
    serverMode(port);
    QTcpSocket a, b;
    b.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    a.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    b.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(waitUntil([&] { return status() == "02 CONNECTED"; }));
    std::vector<std::pair<std::string, std::string>> got; // line, AFF_LST_IP
    receiver.onLine = [&](const std::string& line) { got.emplace_back(line, main.text("AFF_LST_IP")); };
    for (int i = 0; i < 10; ++i) {
        for (auto [socket, text] : {std::pair{&a, "A"}, std::pair{&b, "B"}}) {
            socket->write((std::string(text) + std::to_string(i)).c_str());
            socket->waitForBytesWritten(2000);
            settle();
        }
        for (QTcpSocket* socket : {&a, &b}) {
            socket->write("00\r");
            socket->waitForBytesWritten(2000);
            settle();
        }
        channel.TIM_TX_TCP_Timer();
    }
    ASSERT_TRUE(ticksUntil(20));
    ASSERT_EQ(got.size(), 20u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(got[2 * i].first, "A" + std::to_string(i) + "00\r");
        EXPECT_EQ(got[2 * i].second, "127.0.0.1");
        EXPECT_EQ(got[2 * i + 1].first, "B" + std::to_string(i) + "00\r");
        EXPECT_EQ(got[2 * i + 1].second, "127.0.0.2");
    }
}

// In end-character mode a connection's rest without its end character can never be completed:
// when the peer closes, it is dropped with one debug line naming the peer and the byte count,
// and the next connection's line goes on alone. A text of which whole parts already went on
// goes on to its end. In quiet-time mode the rest goes on once, as it stands.
TEST_F(TcpChannelTest, ARestWithoutItsEndCharacterIsDroppedWhenThePeerCloses) {
    main.setText("INP_TCP_ETX", "13");
    // Client: the server sends an unended text and closes; the next connection sends a line.
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    clientOf(peer);
    for (const char* text : {"PARTIAL", "NEXT01\r"}) {
        if (channel.TCPIP().state() != Socket::Closed)
            channel.TIM_IP_Timer(); // closes the link the peer left
        channel.TIM_IP_Timer();
        ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections() && status() == "CONNECT"; }));
        std::unique_ptr<QTcpSocket> remote(peer.nextPendingConnection());
        remote->write(text);
        remote->waitForBytesWritten(2000);
        settle();
        remote->close();
        ASSERT_TRUE(waitUntil([&] { return status() == "CLOSE"; }));
    }
    ASSERT_TRUE(ticksUntil(1));
    for (int i = 0; i < 3; ++i)
        channel.TIM_TX_TCP_Timer();
    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"NEXT01\r"}));
    EXPECT_EQ(debugLines("connection of 127.0.0.1 ended: 7 byte(s) received without the end character were dropped"),
              1);

    // Server: five peers each leave a rest and close; the next peer sends a line.
    receiver.received.clear();
    main.setText("AFF_TCP_STATUS", "");
    const int port = freePort();
    serverMode(port);
    for (const char* text : {"PART", "PART", "PART", "PART", "PART", "NEW\r"}) {
        QTcpSocket remote;
        remote.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        ASSERT_TRUE(remote.waitForConnected(2000));
        remote.write(text);
        remote.waitForBytesWritten(2000);
        remote.disconnectFromHost();
        settle();
    }
    ASSERT_TRUE(ticksUntil(1));
    for (int i = 0; i < 3; ++i)
        channel.TIM_TX_TCP_Timer();
    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"NEW\r"}));
    EXPECT_EQ(debugLines("ended: 4 byte(s) received without the end character were dropped"), 5);
    EXPECT_EQ(channel.listenCount(), 1);

    // A text longer than one part without its end character: its parts go on, and so does its
    // last part when the peer closes.
    receiver.received.clear();
    const std::string big(tcp::kMaxPart + 5, 'b');
    {
        QTcpSocket remote;
        remote.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        ASSERT_TRUE(remote.waitForConnected(2000));
        remote.write(big.data(), static_cast<qint64>(big.size()));
        remote.waitForBytesWritten(2000);
        remote.disconnectFromHost();
        settle();
    }
    ASSERT_TRUE(ticksUntil(2));
    std::string got;
    for (const auto& line : receiver.lines())
        got += line;
    EXPECT_EQ(got, big);

    // Quiet-time mode: the rest goes on once, as it stands.
    receiver.received.clear();
    main.setText("INP_TCP_ETX", "");
    {
        QTcpSocket remote;
        remote.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        ASSERT_TRUE(remote.waitForConnected(2000));
        remote.write("REST");
        remote.waitForBytesWritten(2000);
        remote.disconnectFromHost();
        settle();
    }
    ASSERT_TRUE(ticksUntil(1));
    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"REST"}));
}

// Complete lines of several peers go on in the order their last byte arrived, also when one tick
// finds several lines of one peer.
TEST_F(TcpChannelTest, CompleteLinesOfSeveralPeersGoInTheOrderTheyArrived) {
    main.setText("INP_TCP_ETX", "13");
    const int port = freePort();
    serverMode(port);
    QTcpSocket a, b;
    b.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    a.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(waitUntil([&] { return status() == "01 CONNECTED"; }));
    b.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(waitUntil([&] { return status() == "02 CONNECTED"; }));
    std::vector<std::pair<std::string, std::string>> got; // line, AFF_LST_IP
    receiver.onLine = [&](const std::string& line) { got.emplace_back(line, main.text("AFF_LST_IP")); };
    // Each text is sent once the one before is in the channel, so their order of arrival is known.
    auto send = [&](QTcpSocket& socket, const char* text) {
        const size_t before = channel.pendingBytes();
        socket.write(text);
        socket.waitForBytesWritten(2000);
        ASSERT_TRUE(waitUntil([&] { return channel.pendingBytes() >= before + std::strlen(text); }));
    };
    send(a, "a1\r");
    send(b, "b1\r");
    channel.TIM_TX_TCP_Timer();
    send(b, "b2\r");
    send(a, "a2\r");
    channel.TIM_TX_TCP_Timer();
    send(a, "a3\r");
    send(b, "b3\r");
    send(a, "a4\r");
    channel.TIM_TX_TCP_Timer();
    const std::string A = "127.0.0.1", B = "127.0.0.2";
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"a1\r", A}, {"b1\r", B}, {"b2\r", B}, {"a2\r", A}, {"a3\r", A}, {"b3\r", B}, {"a4\r", A}}));
}

// A peer marker that a peer sends in several reads is removed without effect: {TCP_ADR} names
// the server's own peer that sent the line, and nothing a peer sends changes it on the client.
TEST_F(TcpChannelTest, APeerMarkerSentInPiecesNamesNoAddress) {
    main.setText("INP_TCP_ETX", "13");
    std::vector<std::pair<std::string, std::string>> got; // line, AFF_LST_IP
    receiver.onLine = [&](const std::string& line) { got.emplace_back(line, main.text("AFF_LST_IP")); };
    auto forge = [&](QTcpSocket& socket) {
        for (const char* part : {"[[**RX", "IP:6.6.6.6**]]two\r"}) {
            socket.write(part);
            socket.waitForBytesWritten(2000);
            settle();
        }
    };
    // Client: AFF_LST_IP keeps its value.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    clientOf(server);
    channel.TIM_IP_Timer();
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections() && status() == "CONNECT"; }));
    std::unique_ptr<QTcpSocket> remote(server.nextPendingConnection());
    forge(*remote);
    ASSERT_TRUE(ticksUntil(1));
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"two\r", "10.10.10.10"}}));

    // Server: the address of the peer that sent the line.
    got.clear();
    main.setText("AFF_LST_IP", "10.10.10.10");
    const int port = freePort();
    serverMode(port);
    QTcpSocket peer;
    peer.bind(QHostAddress(QStringLiteral("127.0.0.3")), 0);
    peer.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(waitUntil([&] { return status() == "01 CONNECTED"; }));
    receiver.received.clear();
    forge(peer);
    ASSERT_TRUE(ticksUntil(1));
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"two\r", "127.0.0.3"}}));
}

// A text without its end character, or a quiet-time text, goes on in parts of at most 64 KiB,
// nothing lost, and the channel reads the peer only as far as the parts go on.
TEST_F(TcpChannelTest, LongTextsGoOnInBoundedParts) {
    const size_t kPart = 64 * 1024;
    for (const char* etx : {"13", "", "T50"}) {
        receiver.received.clear();
        main.setText("INP_TCP_ETX", etx);
        QTcpServer peer;
        ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
        channel.TCPIP().close();
        clientOf(peer);
        channel.TIM_IP_Timer();
        ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections() && status() == "CONNECT"; }));
        std::unique_ptr<QTcpSocket> remote(peer.nextPendingConnection());
        std::string big;
        for (int i = 0; big.size() < 3 * 1024 * 1024; ++i)
            big += std::to_string(i) + ",";
        size_t mostPending = 0;
        receiver.onLine = [&](const std::string&) { mostPending = std::max(mostPending, buffer().tag().size()); };
        remote->write(big.data(), static_cast<qint64>(big.size()));
        std::string got;
        ASSERT_TRUE(waitUntil(
            [&] {
                remote->flush();
                channel.TIM_TX_TCP_Timer();
                got.clear();
                for (const auto& line : receiver.lines())
                    got += line;
                return got.size() + buffer().tag().size() >= big.size() &&
                       (std::string(etx) == "13" || buffer().tag().empty());
            },
            60000))
            << etx;
        got += buffer().tag();
        EXPECT_EQ(got, big) << etx;
        for (const auto& line : receiver.lines())
            EXPECT_LE(line.size(), kPart) << etx;
        EXPECT_LE(mostPending, 5 * kPart) << etx;
        buffer().setTag("");
        receiver.onLine = nullptr;
    }
}

// A connection whose read-ahead filled up and was then read dry goes on reading the peer, whether
// the program takes all it holds at once or a part at a time: a peer that sent everything and
// waits gets the rest of its text read, the kernel's buffers included.
TEST(QtSocketReadAhead, AFullReadAheadReadDryKeepsReadingThePeer) {
    for (const size_t most : {size_t(QtSocket::kReadAhead), size_t(1000), size_t(QtSocket::kReadAhead) + 1}) {
        QTcpServer peer;
        ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
        QtSocketFactory sockets;
        std::unique_ptr<Socket> socket = sockets.create();
        int arrivals = 0;
        Socket::Events events;
        events.dataArrival = [&](int) { ++arrivals; };
        socket->setEvents(events);
        socket->connectTo("127.0.0.1", peer.serverPort());
        ASSERT_TRUE(waitUntil([&] { return peer.hasPendingConnections() && socket->state() == Socket::Connected; }));
        std::unique_ptr<QTcpSocket> remote(peer.nextPendingConnection());
        std::string sent;
        for (int i = 0; sent.size() < 4 * 1024 * 1024; ++i)
            sent += std::to_string(i) + ",";
        remote->write(sent.data(), static_cast<qint64>(sent.size()));
        // The read-ahead fills; the socket's next look at the link finds no room.
        ASSERT_TRUE(waitUntil([&] {
            remote->flush();
            return socket->bytesAvailable() >= static_cast<size_t>(QtSocket::kReadAhead);
        }));
        waitUntil(
            [&] {
                remote->flush();
                return false;
            },
            300);
        // Like the channel: read when told of an arrival, and on while anything is held.
        std::string got;
        ASSERT_TRUE(waitUntil(
            [&] {
                remote->flush();
                while (socket->bytesAvailable() > 0)
                    got += socket->getData(most);
                return got.size() >= sent.size();
            },
            20000))
            << most << ": " << got.size() << " of " << sent.size() << " bytes read";
        EXPECT_EQ(got, sent) << most;
        EXPECT_GT(arrivals, 0);
    }
}

// Tagged text decodes in one pass per escape: megabytes of escapes take no time to speak of.
TEST(TaggedMessages, LargeTextsDecodeInLinearPasses) {
    std::string text = TAGGED_RX_MARKER();
    std::string expected;
    while (expected.size() < 12 * 1024 * 1024) {
        text += "abcdefghijk[65]";
        expected += "abcdefghijkA";
    }
    text += "[91]100]";
    expected += "d";
    DECODE_TAGGED_RX(text, nullptr);
    EXPECT_EQ(text, expected);
}

} // namespace
