#include "platform/qt/QtSerialDevice.h"

#include "platform/UnloadRequest.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QThread>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <grp.h>
#include <sys/ioctl.h>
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

QtSerialDevice::~QtSerialDevice() {
    close();
}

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
        m_lastError = m_port <= 0 ? "no port number chosen" : "port " + std::to_string(m_port) + ": no such device";
        return false;
    }
    // The device is one program's under any name: another program's lock refuses it here, before
    // the port's open touches its settings.
    if (std::string busy; !m_lock.take(path, busy)) {
        m_lastError = path + ": " + busy;
        return false;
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
        m_lock.release();
        return false;
    }
    m_pseudoTerminal = isPseudoTerminal(qpath);
    // The port opens in the kernel's exclusive mode. A pseudo-terminal lives on while its master
    // side is open, so a program killed while it had the port would leave it exclusive, and the
    // next start, without the superuser's rights, could never open it: there the mode is given
    // back at once. The device's own lock (and the port's lock file) still keeps other programs
    // away, and the lock of a program that is gone goes with it.
    if (m_pseudoTerminal)
        ::ioctl(static_cast<int>(m_serial->handle()), TIOCNXCL);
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
    // What waits was meant for the device it was queued for, never for another one: dropped,
    // and told. What was queued before the first open (a start's first text) waits for any.
    if (path != m_queuedFor) {
        if (!m_queuedFor.empty())
            dropped(dropFrom(m_given));
        m_queuedFor = path;
    }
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
    case 'E':
        parity = QSerialPort::EvenParity;
        break;
    case 'O':
        parity = QSerialPort::OddParity;
        break;
    case 'M':
        parity = QSerialPort::MarkParity;
        break;
    case 'S':
        parity = QSerialPort::SpaceParity;
        break;
    default:
        break;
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
        termios t{};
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
    if (!m_serial) {
        m_lock.release();
        return;
    }
    // What arrived and was not read yet is kept for the next read, so a reopen loses nothing;
    // what was not written yet is sent after the reopen.
    const QByteArray left = m_serial->readAll();
    m_rescued.append(left.constData(), static_cast<size_t>(left.size()));
    takeBackUnwritten();
    m_serial->disconnect();
    m_serial->close();
    m_serial.reset(); // also removes the port's lock file
    m_lock.release();
}

// Drops the port from inside one of its own signals: it is destroyed once the signal returned.
void QtSerialDevice::dropPort() {
    if (!m_serial)
        return;
    m_serial->disconnect();
    m_serial->close();
    m_serial.release()->deleteLater();
    m_lock.release();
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

bool QtSerialDevice::isOpen() const {
    return m_serial && m_serial->isOpen();
}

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
    m_texts.push_back({m_end, m_end + bytes.size(), false});
    m_stream += bytes;
    m_end += bytes.size();
    feed();
    return true;
}

void QtSerialDevice::sendFirst(const std::string& bytes) {
    if (bytes.empty())
        return;
    // After what the port was given: at the first text it has not been given any of.
    size_t index = 0;
    while (index < m_texts.size() && m_texts[index].start < m_given)
        ++index;
    const std::uint64_t at = index < m_texts.size() ? m_texts[index].start : m_end;
    for (size_t i = index; i < m_texts.size(); ++i) {
        m_texts[i].start += bytes.size();
        m_texts[i].end += bytes.size();
    }
    m_texts.insert(m_texts.begin() + static_cast<std::ptrdiff_t>(index), Text{at, at + bytes.size(), true});
    m_stream.insert(static_cast<size_t>(at - m_base), bytes);
    m_end += bytes.size();
    feed();
}

void QtSerialDevice::feed() {
    if (!isOpen() || m_finishing || unloadRequested())
        return;
    m_taken = taken();
    if (m_taken < m_given || m_given >= m_end)
        return;
    trim();
    // Whole texts up to the feed size; the first one (or its rest) whatever its size.
    std::uint64_t upto = m_given;
    for (const Text& text : m_texts) {
        if (text.end <= m_given)
            continue;
        if (upto > m_given && text.end - m_given > kFeedSize)
            break;
        upto = text.end;
    }
    const qint64 length = static_cast<qint64>(upto - m_given);
    const qint64 given = m_serial->write(m_stream.data() + (m_given - m_base), length);
    // Not taken: it waits, and the port's error closes it.
    if (given > 0)
        m_given += static_cast<std::uint64_t>(given);
}

bool QtSerialDevice::finishWriting(std::chrono::steady_clock::time_point until) {
    using namespace std::chrono;
    m_finishing = true;
    for (;;) {
        // A port that closed meanwhile took back what it had not written.
        if (!isOpen())
            return true;
        const qint64 inPort = m_serial->bytesToWrite();
        if (inPort == 0 && driverHeld() == 0)
            return true;
        const auto now = steady_clock::now();
        if (now >= until)
            return false;
        const auto ms =
            static_cast<int>(std::clamp<long long>(duration_cast<milliseconds>(until - now).count(), 1, 20));
        // Waits on the port itself, never on the event loop.
        if (inPort > 0)
            m_serial->waitForBytesWritten(ms);
        else
            QThread::msleep(static_cast<unsigned long>(std::min(ms, 5)));
    }
}

void QtSerialDevice::written(long long bytes) {
    m_taken = std::min(m_given, m_taken + static_cast<std::uint64_t>(std::max(0LL, bytes)));
    feed();
}

std::uint64_t QtSerialDevice::taken() const {
    if (!isOpen())
        return m_taken;
    const auto inPort = static_cast<std::uint64_t>(std::max<qint64>(0, m_serial->bytesToWrite()));
    return std::max(m_taken, inPort >= m_given ? 0 : m_given - inPort);
}

std::size_t QtSerialDevice::driverHeld() const {
    if (!isOpen())
        return 0;
    int held = 0;
    if (::ioctl(static_cast<int>(m_serial->handle()), TIOCOUTQ, &held) != 0 || held <= 0)
        return 0;
    return static_cast<std::size_t>(held);
}

std::uint64_t QtSerialDevice::delivered() const {
    const std::uint64_t took = taken();
    const std::uint64_t held = std::min<std::uint64_t>(driverHeld(), took);
    m_delivered = std::max(m_delivered, took - held);
    return m_delivered;
}

void QtSerialDevice::takeBackUnwritten() {
    // What the driver holds is discarded, so it cannot go out later besides being sent again (a
    // pseudo-terminal tells none: what it holds is the device's already).
    const std::uint64_t done = delivered();
    if (taken() > done)
        ::tcflush(static_cast<int>(m_serial->handle()), TCOFLUSH);
    m_given = m_taken = done;
}

void QtSerialDevice::trim() {
    const std::uint64_t done = delivered();
    while (!m_texts.empty() && m_texts.front().end <= done)
        m_texts.pop_front();
    // Delivered bytes go in batches; what was given and not delivered stays, to be given again.
    const std::uint64_t keepFrom = std::min(done, m_given);
    if (keepFrom - m_base >= 64 * 1024 || keepFrom == m_end) {
        m_stream.erase(0, static_cast<size_t>(keepFrom - m_base));
        m_base = keepFrom;
    }
}

std::size_t QtSerialDevice::dropFrom(std::uint64_t from) {
    from = std::max(from, m_base);
    if (from >= m_end)
        return 0;
    const auto count = static_cast<std::size_t>(m_end - from);
    while (!m_texts.empty() && m_texts.back().start >= from)
        m_texts.pop_back();
    if (!m_texts.empty() && m_texts.back().end > from)
        m_texts.back().end = from;
    m_stream.resize(static_cast<size_t>(from - m_base));
    m_end = from;
    m_dropped += count;
    return count;
}

void QtSerialDevice::dropUnsent() {
    dropFrom(m_given);
}

int QtSerialDevice::outBufferCount() const {
    return static_cast<int>(m_end - delivered());
}

std::string QtSerialDevice::unwrittenTail() const {
    const std::uint64_t done = delivered();
    for (const Text& text : m_texts) {
        if (text.end <= done)
            continue;
        if (text.start >= done && !text.begun)
            return {};
        const std::uint64_t from = std::max(text.start, done);
        return m_stream.substr(static_cast<size_t>(from - m_base), static_cast<size_t>(text.end - from));
    }
    return {};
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
