// The send keywords through the real pipeline: serial output (a pseudo-terminal for the second
// port), TCP and plugin sends on the channel fakes, UDP datagrams on loopback, real files.
#include "tests/pipeline/keywords/DeviceKeywordsFixture.h"

#include "platform/qt/QtSerialDevice.h"
#include "tests/support/PtyPair.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <sys/stat.h>

using namespace corvane;
using namespace corvane::test;

namespace {

struct SendKeywords : DeviceKeywordsFixture {
    // Maps a Windows-style "C:\..." path to its local path under the test's drive folder. Every
    // file helper goes through it, so the tests read and write only inside that folder.
    QString local(const char* windowsPath) { return drive.toLocal(windowsPath); }
    // Returns "<missing>" when the file cannot be opened, so an absent file never compares equal
    // to an empty one.
    std::string fileText(const char* windowsPath) {
        QFile f(local(windowsPath));
        if (!f.open(QIODevice::ReadOnly))
            return "<missing>";
        return f.readAll().toStdString();
    }
    // Creates the parent folders, then an empty file. A failed ASSERT_TRUE here leaves this helper
    // only, not the calling test.
    void makeFile(const char* windowsPath) {
        const QString path = local(windowsPath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

// A UDP receiver on loopback; datagrams() collects until the marker arrives.
struct UdpReceiver {
    // Binding to port 0 lets the system pick a free loopback port, and port() gives it as text for
    // the command.
    QUdpSocket socket;
    UdpReceiver() { socket.bind(QHostAddress::LocalHost, 0); }
    std::string port() const { return std::to_string(socket.localPort()); }
    // Collects datagrams in arrival order until one equals the marker exactly; the marker itself
    // is not kept. The tests send the marker right after the command under test, so what comes
    // before it is what that command sent.
    std::vector<std::string> datagramsUntil(const std::string& marker) {
        std::vector<std::string> got;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            // Waits at most 100 ms per round, so the 5000 ms limit is checked often even when
            // nothing arrives.
            socket.waitForReadyRead(100);
            while (socket.hasPendingDatagrams()) {
                const QByteArray data = socket.receiveDatagram().data();
                if (data.toStdString() == marker)
                    return got;
                got.push_back(data.toStdString());
            }
        }
        // Added after the limit passes so that a lost marker makes the comparison fail instead of
        // passing with a short list.
        got.push_back("<no marker>");
        return got;
    }
};

TEST_F(SendKeywords, TxSerialWritesTheWholeParameterTextToTheSerialPort) {
    // {ASCII:13}{ASCII:10} are expanded before sending. A line left empty once the keyword is
    // removed is not routed.
    EXPECT_EQ(runConfig("{TX_SERIAL[Hello{ASCII:13}{ASCII:10}]}"), "");
    EXPECT_FALSE(routed());
    // "{ENTER}" reaches the port as written and the comma does not split the text: the whole
    // parameter text is one write.
    EXPECT_EQ(runConfig("ab{TX_SERIAL[A{ENTER}B,C]}cd"), "abcd");
    EXPECT_EQ(channels.comm, (std::vector<std::string>{"Hello\r\n", "A{ENTER}B,C"}));
    channels.commOpen = false;
    EXPECT_EQ(runConfig("{TX_SERIAL[lost]}x"), "x"); // a closed port: nothing, and the line goes on
    // The debug entry holds the line as it stood when the keyword was met.
    EXPECT_EQ(debugEntries("CMD:").back(), "{TX_SERIAL[lost]}x");
}

TEST_F(SendKeywords, TxSerialXOpensTheSecondPortWithItsSettingsWritesAndLeavesItOpen) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // Names the pseudo-terminal's slave as the device for port 7, so the write can be read back
    // from the pty's other end.
    qputenv("CORVANE_COM7", QByteArray::fromStdString(pty.slavePath()));
    QtSerialDevice port;
    channels.commx = &port;
    // The fields after the text are port, baud rate, parity, data bits and stop bits.
    EXPECT_EQ(runConfig("{TX_SERIALX[Hello{ASCII:13},7,19200,N,8,1]}x"), "x");
    EXPECT_EQ(pty.read(1000), "Hello\r");
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.portNumber(), 7);
    EXPECT_EQ(port.settings(), "19200,N,8,1");
    qunsetenv("CORVANE_COM7");
}

TEST_F(SendKeywords, TxSerialXJoinsItsSettingsWithCommasAndSurvivesAPortThatWillNotOpen) {
    // With ";" as the field separator, the comma in "a,b" stays part of the text. The settings are
    // still stored joined with commas.
    controls.get("AFF_SEP").setText(";");
    // Only port 2 exists on the fake, so the first command opens it.
    commx.existing = {2};
    runConfig("{TX_SERIALX[a,b;2;9600;E;7;2]}");
    EXPECT_EQ(commx.sent, "a,b");
    EXPECT_EQ(commx.settings(), "9600,E,7,2");
    EXPECT_TRUE(commx.isOpen());
    controls.get("AFF_SEP").setText(",");
    // Asking for port 0 closes the port that was open and sends nothing, yet the keyword still
    // leaves the line.
    EXPECT_EQ(runConfig("{TX_SERIALX[c,0,9600,N,8,1]}y"), "y"); // port 0 opens nothing
    EXPECT_FALSE(commx.isOpen());
    EXPECT_EQ(commx.sent, "a,b");
    EXPECT_EQ(debugEntries("CMD:").back(), "{TX_SERIALX[c,0,9600,N,8,1]}y");
}

// "{TX_TCP[" hands its whole parameter text to the TCP channel's send rule (the same rule as the
// router's TCP output; which sockets take it is pinned in the TCP channel's tests).
TEST_F(SendKeywords, TxTcpHandsItsTextToTheTcpSendRule) {
    // Whatever the channel state (7 here, 0 below), the keyword passes its whole text, comma
    // included, to the send rule.
    channels.tcpState = 7;
    EXPECT_EQ(runConfig("abc{TX_TCP[x,y]}"), "abc");
    EXPECT_EQ(channels.tcp, std::vector<std::string>{"x,y"});
    channels.tcpState = 0;
    controls.get("SW_IP_CL_SE", 1).setValue(Control::True);
    EXPECT_EQ(runConfig("{TX_TCP[all]}d"), "d");
    EXPECT_EQ(channels.tcp, (std::vector<std::string>{"x,y", "all"}));
    EXPECT_TRUE(channels.listenSent.empty()); // the keyword reaches no socket by itself
}

// Count field: absent, 0 or not a number sends once; a negative count sends nothing; 2.5 gives
// two; values beyond 32 bits give none.
TEST_F(SendKeywords, TxUdpSendsCountDatagramsToHostAndPort) {
    UdpReceiver receiver;
    const std::string at = ",127.0.0.1," + receiver.port();
    struct Case {
        std::string count;
        size_t datagrams;
    } cases[] = {
        {"", 1},   {",0", 1},     {",1", 1},   {",3", 3},          {",2.5", 2}, {",-1", 0},
        {",x", 1}, {",1E300", 0}, {",3E9", 0}, {",2147483648", 0}, // beyond 32 bits: the loop fails, nothing sent
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runConfig("{TX_UDP[Hello" + at + c.count + "]}"), "") << c.count;
        // The END marker after each case keeps one case's datagrams apart from the next.
        runConfig("{TX_UDP[END" + at + "]}");
        EXPECT_EQ(receiver.datagramsUntil("END"), std::vector<std::string>(c.datagrams, "Hello")) << c.count;
    }
    // The UDP channel keeps the destination of the last send.
    EXPECT_EQ(udp.remoteHost(), "127.0.0.1");
    EXPECT_EQ(udp.remotePort(), receiver.socket.localPort());
    // A device's count in a rule's command: the same limit holds.
    addRule("{TCP_RX}", "{TX_UDP[Hello" + at + ",RX_DATA]}");
    for (const char* count : {"2", "1E300"}) {
        run(count, "TCP");
        runConfig("{TX_UDP[END" + at + "]}");
        EXPECT_EQ(receiver.datagramsUntil("END").size(), std::string(count) == "2" ? 2u : 0u) << count;
    }
}

TEST_F(SendKeywords, TxUdpWithABadPortOrHostSendsNothing) {
    UdpReceiver receiver;
    // Port 0, port 70000 (above 65535), a non-numeric port, an empty host and an unresolvable host
    // each send nothing. The keyword still leaves the line, so "z" is routed.
    for (const char* bad : {"{TX_UDP[x,127.0.0.1,0]}", "{TX_UDP[x,127.0.0.1,70000]}", "{TX_UDP[x,127.0.0.1,abc]}",
                            "{TX_UDP[x,,5]}", "{TX_UDP[x,no.such.host.invalid,5]}"})
        EXPECT_EQ(runConfig(std::string(bad) + "z"), "z") << bad;
    runConfig("{TX_UDP[END,127.0.0.1," + receiver.port() + "]}");
    // END arriving first proves none of the bad sends got through.
    EXPECT_TRUE(receiver.datagramsUntil("END").empty());
}

TEST_F(SendKeywords, TxPluginHandsTheWholeTextToThePluginSender) {
    // The plugin sender gets the comma and the expanded carriage return as one text.
    EXPECT_EQ(runConfig("{TX_PLUGIN[a,b{ASCII:13}]}z"), "z");
    EXPECT_EQ(channels.plugin, std::vector<std::string>{"a,b\r"});
}

TEST_F(SendKeywords, TxFileAppendsWithoutALineEnd) {
    runConfig("{TX_FILE[C:\\test.txt,Hello !!!]}");
    // The upper-case path appends to the same file, so the two texts follow each other with no
    // line end.
    runConfig("{TX_FILE[C:\\TEST.TXT,Hello !!!]}"); // the same file, as on Windows
    EXPECT_EQ(fileText("C:\\test.txt"), "Hello !!!Hello !!!");
    runConfig("{TX_FILE[C:\\tab.txt,{SER_NB_INIT}{ASCII:9}Hello]}"); // inner commands first
    EXPECT_EQ(fileText("C:\\tab.txt"), "9999\tHello");
    // A missing folder chain writes nothing, and the keyword is still removed.
    EXPECT_EQ(runConfig("{TX_FILE[C:\\no\\such\\folder\\f.txt,x]}y"), "y"); // folders are not made
    EXPECT_FALSE(QDir(local("C:\\no")).exists());
}

// A FIFO at the path is never opened (the program would wait for a reader): nothing written, a
// debugger line says why.
TEST_F(SendKeywords, TxFileWritesOnlyARegularFile) {
    // A FIFO with owner-only permissions stands at the path the command names.
    ASSERT_EQ(::mkfifo(QFile::encodeName(local("C:\\pipe.txt")).constData(), 0600), 0);
    EXPECT_EQ(runConfig("{TX_FILE[C:\\pipe.txt,x]}y"), "y");
    bool said = false;
    // Any debug entry containing the message counts, wherever it is in the list.
    for (const std::string& e : debugList())
        said = said || e.find("cannot write C:\\pipe.txt: not a regular file") != std::string::npos;
    EXPECT_TRUE(said);
}

TEST_F(SendKeywords, DelFileDeletesEveryMatchingFileOfTheFolder) {
    // The names cover the cases below: upper-case extensions, brackets, and names that differ by
    // one character.
    for (const char* f : {"C:\\temp\\a.log", "C:\\temp\\B.LOG", "C:\\temp\\c.txt", "C:\\temp\\d[1].txt",
                          "C:\\temp\\d1.txt", "C:\\temp\\e12.dat", "C:\\temp\\e1.dat"})
        makeFile(f);
    struct Case {
        const char* command;
        std::vector<std::string> left;
    } cases[] = {
        {"{DEL_FILE[C:\\temp\\*.log]}", {"c.txt", "d1.txt", "d[1].txt", "e1.dat", "e12.dat"}},
        {"{DEL_FILE[C:\\temp\\d[1].txt]}", {"c.txt", "d1.txt", "e1.dat", "e12.dat"}},
        {"{DEL_FILE[C:\\temp\\e?.dat]}", {"c.txt", "d1.txt", "e12.dat"}},
        {"{DEL_FILE[C:\\temp\\nothing*]}", {"c.txt", "d1.txt", "e12.dat"}},
        {"{DEL_FILE[C:\\nowhere\\*]}", {"c.txt", "d1.txt", "e12.dat"}},
        {"{DEL_FILE[C:\\TEMP\\C.TXT]}", {"d1.txt", "e12.dat"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runConfig(c.command), "") << c.command;
        std::vector<std::string> left;
        // Sorted by name, "d1.txt" comes before "d[1].txt" because '1' sorts before '['.
        for (const QString& name : QDir(local("C:\\temp")).entryList(QDir::Files, QDir::Name))
            left.push_back(name.toStdString());
        EXPECT_EQ(left, c.left) << c.command;
    }
}

// The fixture is a sandbox: a command of the configuration that names a file outside the
// test's temporary folder touches nothing there, and a datagram for any host but loopback
// leaves nothing on the network.
TEST_F(SendKeywords, CommandsOfATestTouchNothingOutsideItsSandbox) {
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("victim.txt");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    // From the drive folder up to the temporary folders' parent, then into the other folder.
    const std::string up = "C:\\..\\..\\" + QFileInfo(elsewhere.path()).fileName().toStdString();
    // Both temporary folders must share one parent. Otherwise the climbing path would not point at
    // the victim, and the test would prove nothing.
    ASSERT_EQ(QDir::cleanPath(QFileInfo(tempDrive.sandbox()).absolutePath()),
              QDir::cleanPath(QFileInfo(elsewhere.path()).absolutePath()));
    // The four attempts are a climbing delete, a climbing wildcard, a climbing append and an
    // absolute path. Each is dropped, and the line goes on.
    for (const std::string& command :
         {"{DEL_FILE[" + up + "\\victim.txt]}", "{DEL_FILE[" + up + "\\*]}", "{TX_FILE[" + up + "\\victim.txt,more]}",
          "{DEL_FILE[" + victim.toStdString() + "]}"})
        EXPECT_EQ(runConfig(command + "z"), "z") << command;
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep");

    // The broadcast address is refused, and the channel records the refused host.
    EXPECT_EQ(runConfig("{TX_UDP[x,255.255.255.255,9]}z"), "z");
    ASSERT_EQ(udp.refused.size(), 1u);
    EXPECT_EQ(udp.refused[0].host, "255.255.255.255");
}

TEST_F(SendKeywords, OutsideDataNamesAFileInsideTheConfiguredFolderOnly) {
    QDir().mkpath(local("C:\\logs"));
    // The received text becomes the file name inside C:\logs.
    addRule("{TCP_RX}", "{TX_FILE[C:\\logs\\RX_DATA.txt,RX_DATA]}");
    run("scan1", "TCP");
    EXPECT_EQ(fileText("C:\\logs\\scan1.txt"), "scan1");
    // Names that climb, use a forward slash, name a drive, hold a backslash or a wildcard write
    // nothing. Each call routes "" because the replacement held only the keyword.
    for (const char* escape : {"..\\evil", "../evil", "C:evil", "a\\b", "..", "*"})
        EXPECT_EQ(run(escape, "TCP"), "") << escape;
    EXPECT_EQ(QDir(local("C:\\")).entryList(QDir::Files), QStringList());
    EXPECT_EQ(QDir(local("C:\\logs")).entryList(QDir::Files), QStringList{"scan1.txt"});

    makeFile("C:\\logs\\keep.txt");
    // Swaps the rule's command for a DEL_FILE of the received name.
    controls.get("LST_TOUCHES", 1).setItem(0, "{DEL_FILE[C:\\logs\\RX_DATA]}");
    // Wildcards and a climbing name delete nothing; only the exact plain name at 240 removes the
    // file.
    for (const char* wildcard : {"*", "*.txt", "keep.tx?", "..\\logs\\keep.txt"})
        run(wildcard, "TCP");
    EXPECT_TRUE(QFile::exists(local("C:\\logs\\keep.txt")));
    run("keep.txt", "TCP");
    EXPECT_FALSE(QFile::exists(local("C:\\logs\\keep.txt")));
}

TEST_F(SendKeywords, UsbTxPutsTheLastWeightLineIntoTheLine) {
    // With no weight line the keyword is simply removed.
    EXPECT_EQ(run("a{USB_TX[]}b", "TCP"), "ab"); // no scale has reported: it just goes away
    controls.get("AFF_USBRXHEX").setTag("12.500 kg");
    // The keyword is replaced by AFF_USBRXHEX's tag, and its parameters are ignored.
    EXPECT_EQ(run("W:{USB_TX[ignored,x]}!", "TCP"), "W:12.500 kg!");
    EXPECT_EQ(debugEntries("CMD:").back(), "W:{USB_TX[ignored,x]}!");
}

TEST_F(SendKeywords, DeviceLinesCannotSendWhileRuleReplacementsCan) {
    UdpReceiver receiver;
    // This setup gives every keyword below an effect that its check can see: an open TCP state,
    // existing port 4, a folder and a file to delete.
    channels.tcpState = 7;
    commx.existing = {4};
    QDir().mkpath(local("C:\\g"));
    makeFile("C:\\g\\old.txt");
    // Each call pairs a keyword with a check of its effect. Going by the test's name, a device
    // line must leave the check false and a rule replacement make it true.
    expectGuarded("{TX_SERIAL[s]}", [&] { return !channels.comm.empty(); });
    expectGuarded("{TX_SERIALX[s,4,9600,N,8,1]}", [&] { return !commx.sent.empty(); });
    expectGuarded("{TX_TCP[t]}", [&] { return !channels.tcp.empty(); });
    expectGuarded("{TX_PLUGIN[p]}", [&] { return !channels.plugin.empty(); });
    expectGuarded("{TX_FILE[C:\\g\\new.txt,f]}", [&] { return QFile::exists(local("C:\\g\\new.txt")); });
    expectGuarded("{DEL_FILE[C:\\g\\old.txt]}", [&] { return !QFile::exists(local("C:\\g\\old.txt")); });
    bool got = false;
    expectGuarded("{TX_UDP[u,127.0.0.1," + receiver.port() + "]}", [&] {
        runConfig("{TX_UDP[END,127.0.0.1," + receiver.port() + "]}");
        // got stays true once seen, because a datagram read in one check is gone from the socket
        // before the next.
        got = got || receiver.datagramsUntil("END") == std::vector<std::string>{"u"};
        return got;
    });
}

} // namespace
