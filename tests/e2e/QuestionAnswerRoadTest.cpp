// A question asked by a device's line ({INPUT_BOX[), answered by the same device's next scan while
// the device sends on: the line that asked is typed with its answer, then what came after the
// answer as lines of their own, each once and in order, over the serial port and over TCP.
#include "tests/support/ConfigFiles.h"
#include "tests/support/RowName.h"
#include "tests/support/SerialRoad.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace {

int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The device: the serial port's far end, or a TCP peer of the program as a server.
class Device {
public:
    virtual ~Device() = default;
    virtual bool connect() = 0;
    virtual bool write(const std::string& bytes) = 0;
};

class SerialDevice : public Device {
public:
    explicit SerialDevice(SerialRoad& road) : m_road(road) {}
    bool connect() override { return true; }
    bool write(const std::string& bytes) override { return m_road.device().write(bytes); }

private:
    SerialRoad& m_road;
};

class TcpDevice : public Device {
public:
    explicit TcpDevice(int port) : m_port(port) {}
    bool connect() override {
        // Once the program listens (after its configuration is loaded).
        return waitUntil(
            [&] {
                if (m_socket.state() == QAbstractSocket::ConnectedState)
                    return true;
                if (m_socket.state() == QAbstractSocket::UnconnectedState)
                    m_socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
                return false;
            },
            30000);
    }
    // Written now, in one write: the test's event loop does not run while it waits for windows.
    bool write(const std::string& bytes) override {
        return m_socket.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
               m_socket.waitForBytesWritten(2000);
    }

private:
    int m_port;
    QTcpSocket m_socket;
};

struct Road {
    const char* name;
    bool tcp;
};

void PrintTo(const Road& r, std::ostream* os) {
    *os << r.name;
}

// How the device sends: the writes made before the question shows (the asking line, perhaps with
// its answer and the next scan), and those made once it has the focus, one right after the other.
struct Sending {
    const char* name;
    std::vector<std::string> beforeQuestion;
    std::vector<std::string> onceAsked;
    const char* expected;
};

const Sending kSendings[] = {
    {"answer and next scan in one write", {"LOT\r"}, {"L4711\rNEXT\r"}, "LOT:L4711\nNEXT\n"},
    {"answer and next scan apart", {"LOT\r"}, {"L4711\r", "NEXT\r"}, "LOT:L4711\nNEXT\n"},
    // The answer is there before the question shows: the asking line's own device answers it.
    {"question and answer in one write", {"LOT\rL4711\r"}, {}, "LOT:L4711\n"},
    {"question, answer and next scan in one write", {"LOT\rL4711\rNEXT\r"}, {}, "LOT:L4711\nNEXT\n"},
    {"question and answer in one write, next scan apart", {"LOT\rL4711\r", "NEXT\r"}, {}, "LOT:L4711\nNEXT\n"},
};

class QuestionAnswerRoad : public testing::TestWithParam<Road> {};

// "LOT" asks for the lot number and the same device answers it with its next scan, sent after the
// question shows or together with the asking line, with the next scan in the same write or in one
// of its own: the target gets "LOT:L4711", then "NEXT", each once. Nothing of the next scan goes
// into the question or ahead of the line that asked, and the question closes by its answer.
TEST_P(QuestionAnswerRoad, TheAnswerAndTheNextScanArriveInOrderEachOnce) {
    for (const Sending& sending : kSendings) {
        SCOPED_TRACE(sending.name);
        const int port = freePort();
        SerialRoad road(QStringLiteral(CORVANE_BUILD_DIR), "9600", [&](ConfigFiles& files) {
            if (GetParam().tcp) {
                files.controls.setText("INP_IP_TCP", "127.0.0.1");
                files.controls.setText("INP_IP_PORT", std::to_string(port));
                files.controls.setValue("SW_IP_CL_SE", Control::True, 1);
                files.controls.setText("INP_TCP_ETX", "13");
            }
            files.rules = {{"LOT", "LOT:{INPUT_BOX[Scan the lot number,Lot]}"}};
        });
        ASSERT_TRUE(road.start());
        std::unique_ptr<Device> device;
        if (GetParam().tcp)
            device = std::make_unique<TcpDevice>(port);
        else
            device = std::make_unique<SerialDevice>(road);
        ASSERT_TRUE(device->connect());

        for (const std::string& bytes : sending.beforeQuestion)
            ASSERT_TRUE(device->write(bytes));
        if (!sending.onceAsked.empty()) {
            const unsigned long prompt = waitForViewableWindow("Lot", 30000);
            ASSERT_NE(prompt, 0u) << "no question was asked";
            ASSERT_TRUE(waitUntil([&] { return activeWindow() == prompt; }, 10000)) << "the question has no focus";
            for (const std::string& bytes : sending.onceAsked)
                ASSERT_TRUE(device->write(bytes));
        }
        const QString expected = QString::fromLatin1(sending.expected);
        EXPECT_EQ(road.target().waitForText(expected, 30000).toStdString(), expected.toStdString());
        // Nothing more comes (a scan typed twice would show now).
        road.target().poll(1500);
        EXPECT_EQ(road.target().text().toStdString(), expected.toStdString());
        EXPECT_EQ(waitForViewableWindow("Lot", 0), 0u) << "the question is still open";
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, QuestionAnswerRoad, testing::Values(Road{"Serial", false}, Road{"Tcp", true}),
                         RowName());

} // namespace
