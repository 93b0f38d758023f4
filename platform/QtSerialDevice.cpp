#include "platform/QtSerialDevice.h"

#include "platform/UnloadRequest.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <algorithm>
#include <grp.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace corvane {

namespace {

std::string loginName() {
    const char* user = std::getenv("USER");
    return user && *user ? user : "$USER";
}

bool readInt(std::string_view field, int& out) {
    const char* end = field.data() + field.size();
    auto [p, ec] = std::from_chars(field.data(), end, out);
    return ec == std::errc() && p == end;
}

bool isPseudoTerminal(const QString& path) {
    return QFileInfo(path).canonicalFilePath().startsWith(QLatin1String("/dev/pts/"));
}

// The refused device belongs to the dialout group, and this user is not in it.
bool deviceNeedsDialout(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    const group* dialout = ::getgrnam("dialout");
    std::vector<unsigned> userGroups{static_cast<unsigned>(::getegid())};
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(static_cast<size_t>(count));
        const int got = ::getgroups(count, groups.data());
        for (int i = 0; i < got; ++i)
            userGroups.push_back(static_cast<unsigned>(groups[static_cast<size_t>(i)]));
    }
    return QtSerialDevice::dialoutWouldHelp(
        static_cast<unsigned>(st.st_gid),
        dialout ? std::optional<unsigned>(static_cast<unsigned>(dialout->gr_gid)) : std::nullopt, userGroups);
}

} // namespace

bool QtSerialDevice::dialoutWouldHelp(unsigned deviceGroup, std::optional<unsigned> dialoutGroup,
                                      const std::vector<unsigned>& userGroups) {
    return dialoutGroup && deviceGroup == *dialoutGroup &&
           std::find(userGroups.begin(), userGroups.end(), *dialoutGroup) == userGroups.end();
}

QtSerialDevice::QtSerialDevice() = default;

QtSerialDevice::~QtSerialDevice() { close(); }

std::string QtSerialDevice::devicePath(int port) {
    if (port < 1 || port > 99)
        return {};
    const QByteArray mapped = qgetenv(("CORVANE_COM" + std::to_string(port)).c_str());
    if (!mapped.isEmpty())
        return mapped.toStdString();
    if (port <= 32)
        return "/dev/ttyS" + std::to_string(port - 1);
    if (port <= 64)
        return "/dev/ttyUSB" + std::to_string(port - 33);
    return "/dev/ttyACM" + std::to_string(port - 65);
}

bool QtSerialDevice::parseSettings(const std::string& text, Settings& out) {
    std::string_view rest = text;
    std::string_view f[4];
    for (int i = 0; i < 4; ++i) {
        const size_t comma = rest.find(',');
        if ((comma == std::string_view::npos) != (i == 3))
            return false;
        f[i] = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    Settings s;
    if (!readInt(f[0], s.baud) || s.baud <= 0)
        return false;
    if (f[1].size() != 1)
        return false;
    s.parity = static_cast<char>(std::toupper(static_cast<unsigned char>(f[1][0])));
    if (std::string_view("NEOMS").find(s.parity) == std::string_view::npos)
        return false;
    if (!readInt(f[2], s.dataBits) || s.dataBits < 5 || s.dataBits > 8)
        return false;
    if (!readInt(f[3], s.stopBits) || (s.stopBits != 1 && s.stopBits != 2))
        return false;
    out = s;
    return true;
}

bool QtSerialDevice::setSettings(const std::string& settings) {
    Settings s;
    if (!parseSettings(settings, s))
        return false;
    m_parsed = s;
    m_settings = settings;
    return true;
}

bool QtSerialDevice::open() {
    close();
    const std::string path = devicePath(m_port);
    if (path.empty()) {
        m_lastError = m_port <= 0 ? "no port number chosen"
                                  : "port " + std::to_string(m_port) + ": no such device";
        return false;
    }
    // What waits was meant for the device it was queued for, never for another one.
    if (path != m_queuedFor) {
        m_queue.clear();
        m_queuedBytes = 0;
        m_queuedFor = path;
    }
    const QString qpath = QString::fromStdString(path);
    m_serial = std::make_unique<QSerialPort>();
    m_serial->setPortName(qpath);
    m_serial->setReadBufferSize(kReadBufferSize);
    if (!m_serial->open(QIODevice::ReadWrite)) {
        m_lastError = path + ": " + m_serial->errorString().toStdString();
        // The one fault a user can mend at once: a device of the dialout group the user is not in.
        if (m_serial->error() == QSerialPort::PermissionError && deviceNeedsDialout(path))
            m_lastError += " (the user must be a member of the dialout group: sudo adduser " + loginName() +
                           " dialout, then log in again)";
        m_serial.reset();
        return false;
    }
    m_pseudoTerminal = isPseudoTerminal(qpath);
    if (!applySettings()) {
        m_lastError = path + ": the settings " + m_settings + " are refused";
        close();
        return false;
    }
    m_lastError.clear();
    applyHandshaking();
    QObject::connect(m_serial.get(), &QSerialPort::errorOccurred, m_serial.get(),
                     [this](QSerialPort::SerialPortError e) { onError(e); });
    QObject::connect(m_serial.get(), &QSerialPort::readyRead, m_serial.get(), [this] { activity(); });
    QObject::connect(m_serial.get(), &QSerialPort::bytesWritten, m_serial.get(),
                     [this](qint64 bytes) { written(bytes); });
    feed(); // what waited while the port was closed
    return true;
}

bool QtSerialDevice::applySettings() {
    QSerialPort& p = *m_serial;
    if (!p.setBaudRate(m_parsed.baud))
        return false;
    if (!p.setStopBits(m_parsed.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop))
        return false;
    // A pseudo-terminal refuses data bits and parity other than 8N; it still carries bytes.
    const bool dataOk = p.setDataBits(static_cast<QSerialPort::DataBits>(m_parsed.dataBits));
    QSerialPort::Parity parity = QSerialPort::NoParity;
    switch (m_parsed.parity) {
    case 'E': parity = QSerialPort::EvenParity; break;
    case 'O': parity = QSerialPort::OddParity; break;
    case 'M': parity = QSerialPort::MarkParity; break;
    case 'S': parity = QSerialPort::SpaceParity; break;
    default: break;
    }
    const bool parityOk = p.setParity(parity);
    return m_pseudoTerminal || (dataOk && parityOk);
}

bool QtSerialDevice::applyHandshaking() {
    if (!m_serial)
        return true;
    const auto flow = m_handshaking == 1   ? QSerialPort::SoftwareControl
                      : m_handshaking >= 2 ? QSerialPort::HardwareControl
                                           : QSerialPort::NoFlowControl;
    bool ok = m_serial->setFlowControl(flow);
    if (ok && m_handshaking == 3) {
        // Both at once: RTS/CTS from the port, XON/XOFF added on the terminal settings.
        termios t {};
        const int fd = static_cast<int>(m_serial->handle());
        ok = ::tcgetattr(fd, &t) == 0;
        if (ok) {
            t.c_iflag |= IXON | IXOFF;
            ok = ::tcsetattr(fd, TCSANOW, &t) == 0;
        }
    }
    return ok || m_pseudoTerminal;
}

void QtSerialDevice::close() {
    if (!m_serial)
        return;
    // What arrived and was not read yet is kept for the next read, so a reopen loses nothing;
    // what was not written yet is sent after the reopen.
    const QByteArray left = m_serial->readAll();
    m_rescued.append(left.constData(), static_cast<size_t>(left.size()));
    takeBackUnwritten();
    m_serial->disconnect();
    m_serial->close();
    m_serial.reset(); // also removes the port's lock file
}

// Drops the port from inside one of its own signals: it is destroyed once the signal returned.
void QtSerialDevice::dropPort() {
    if (!m_serial)
        return;
    m_serial->disconnect();
    m_serial->close();
    m_serial.release()->deleteLater();
}

void QtSerialDevice::onError(int error) {
    if (error != QSerialPort::ReadError && error != QSerialPort::WriteError && error != QSerialPort::ResourceError)
        return;
    // The device is gone: keep what already arrived, then close so the caller sees it.
    const QByteArray left = m_serial->readAll();
    m_rescued.append(left.constData(), static_cast<size_t>(left.size()));
    takeBackUnwritten();
    dropPort();
    activity();
}

bool QtSerialDevice::isOpen() const { return m_serial && m_serial->isOpen(); }

int QtSerialDevice::inBufferCount() {
    const qint64 waiting = m_serial ? m_serial->bytesAvailable() : 0;
    return static_cast<int>(m_rescued.size() + static_cast<size_t>(waiting));
}

std::string QtSerialDevice::input() {
    std::string out = std::move(m_rescued);
    m_rescued.clear();
    if (isOpen()) {
        const QByteArray data = m_serial->readAll();
        out.append(data.constData(), static_cast<size_t>(data.size()));
    }
    return out;
}

bool QtSerialDevice::output(const std::string& bytes) {
    if (!isOpen())
        return false;
    if (bytes.empty())
        return true;
    m_queue.push_back(bytes);
    m_queuedBytes += bytes.size();
    feed();
    return true;
}

void QtSerialDevice::feed() {
    if (!isOpen() || m_fedAt < m_fed.size() || m_queue.empty() || m_finishing || unloadRequested())
        return;
    m_fed.clear();
    m_fedAt = 0;
    while (!m_queue.empty() && (m_fed.empty() || m_fed.size() + m_queue.front().size() <= kFeedSize)) {
        m_fed += m_queue.front();
        m_queuedBytes -= m_queue.front().size();
        m_queue.pop_front();
    }
    if (m_serial->write(m_fed.data(), static_cast<qint64>(m_fed.size())) != static_cast<qint64>(m_fed.size())) {
        // Not taken: it waits, and the port's error closes it.
        m_queuedBytes += m_fed.size();
        m_queue.push_front(std::move(m_fed));
        m_fed.clear();
    }
}

void QtSerialDevice::finishWriting(int msecs) {
    m_finishing = true;
    QElapsedTimer clock;
    clock.start();
    while (isOpen() && m_serial->bytesToWrite() > 0 && clock.elapsed() < msecs)
        m_serial->waitForBytesWritten(static_cast<int>(std::max<qint64>(1, msecs - clock.elapsed())));
}

void QtSerialDevice::written(long long bytes) {
    m_fedAt = std::min(m_fed.size(), m_fedAt + static_cast<size_t>(std::max(0LL, bytes)));
    feed();
}

void QtSerialDevice::takeBackUnwritten() {
    // The port's own count is exact even where its last write report did not come yet.
    const size_t unwritten =
        std::min(m_fed.size() - m_fedAt, static_cast<size_t>(std::max<qint64>(0, m_serial->bytesToWrite())));
    if (unwritten > 0) {
        m_queue.push_front(m_fed.substr(m_fed.size() - unwritten));
        m_queuedBytes += unwritten;
    }
    m_fed.clear();
    m_fedAt = 0;
}

int QtSerialDevice::outBufferCount() const {
    const size_t given = isOpen() ? static_cast<size_t>(std::max<qint64>(0, m_serial->bytesToWrite())) : 0;
    return static_cast<int>(m_queuedBytes + given);
}

bool QtSerialDevice::setHandshaking(int mode) {
    if (mode < 0 || mode > 3)
        return false;
    m_handshaking = mode;
    return applyHandshaking();
}

// A line set on a closed port takes effect when the open sequence applies the switches again.
bool QtSerialDevice::setDTR(bool on) {
    if (!isOpen())
        return true;
    return m_serial->setDataTerminalReady(on) || m_pseudoTerminal;
}

bool QtSerialDevice::setRTS(bool on) {
    if (!isOpen())
        return true;
    // Under RTS/CTS handshaking the port drives RTS itself and refuses the call: no fault.
    return m_serial->setRequestToSend(on) || m_pseudoTerminal || (m_handshaking & 2) != 0;
}

// The line's state, or nothing when the port cannot tell (closed, or the query refused, as on a
// pseudo-terminal): the caller must not take a failed read for a change of the line.
std::optional<bool> QtSerialDevice::pinout(int signal) {
    if (!isOpen())
        return std::nullopt;
    m_serial->clearError();
    const QSerialPort::PinoutSignals pins = m_serial->pinoutSignals();
    if (m_serial->error() != QSerialPort::NoError) {
        m_serial->clearError();
        return std::nullopt;
    }
    return (pins & signal) != 0;
}

std::optional<bool> QtSerialDevice::CTS() {
    return pinout(QSerialPort::ClearToSendSignal);
}

std::optional<bool> QtSerialDevice::DSR() {
    return pinout(QSerialPort::DataSetReadySignal);
}

bool QtSerialDevice::portExists(int port) const {
    const std::string path = devicePath(port);
    if (path.empty() || !QFileInfo::exists(QString::fromStdString(path)))
        return false;
    // Every /dev/ttyS node exists whether or not a UART sits behind it: ask which are real.
    if (path.starts_with("/dev/ttyS") && qEnvironmentVariableIsEmpty(("CORVANE_COM" + std::to_string(port)).c_str())) {
        const QString name = QString::fromStdString(path.substr(5));
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
            if (info.portName() == name)
                return true;
        return false;
    }
    return true;
}

} // namespace corvane
