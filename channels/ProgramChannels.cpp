#include "channels/ProgramChannels.h"

#include "channels/FileChannel.h"
#include "channels/FileRecord.h"
#include "channels/PluginLink.h"
#include "channels/SerialInit.h"
#include "channels/SerialLineControl.h"
#include "channels/SerialPort.h"
#include "channels/SerialReader.h"
#include "channels/TcpChannel.h"
#include "channels/UsbLog.h"
#include "channels/UsbScaleDecoder.h"
#include "channels/UsbScaleReader.h"
#include "channels/UsbScaleThread.h"
#include "config/ConfigStore.h"
#include "pipeline/DebugLog.h"
#include "pipeline/ProgramState.h"
#include "platform/Ansi.h"
#include "platform/Drive.h"
#include "platform/SerialDevice.h"
#include "platform/Socket.h"
#include "platform/UnloadRequest.h"
#include "platform/controls/ControlSet.h"
#include "platform/controls/ControlTimer.h"
#include "scalelib/hid/HidTransport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>

namespace corvane {

ProgramChannels::ProgramChannels(ControlSet& main, ProgramState& state, const Clock& clock,
                                 std::unique_ptr<SerialDevice> comm, std::unique_ptr<SerialDevice> commx)
    : m_comm(std::move(comm)), m_commx(std::move(commx)),
      m_serialPort(std::make_unique<SerialPort>(main, state, clock, *m_comm, *m_commx)),
      m_serialReader(std::make_unique<SerialReader>(main, state, clock, *m_comm)),
      m_lineControl(std::make_unique<SerialLineControl>(main, state, *m_comm)),
      m_serialInit(std::make_unique<SerialInit>(main, state, *m_serialPort)),
      m_file(std::make_unique<FileChannel>(main, clock)), m_usbDecoder(std::make_unique<UsbScaleDecoder>(main, state)),
      m_main(main), m_state(state), m_clock(clock) {
    m_serialReader->setDeviceLost([this] { m_serialPort->markFault(); });
    m_serialPort->install();
    m_serialPort->setInitSerial([this] { m_serialInit->B_INIT_SERIAL_Click(); });
    m_lineControl->install();
    m_serialInit->install();
    m_file->install();
    // A pass ends at any end of the program (SIGTERM, or the exit word through the unload), not
    // only at a signal: it may be waiting for a slow device.
    m_file->setEndRequested([this] { return unloadRequested() || m_state.programEnding; });
    // A start found that the device holds a broken piece of the line that goes again: told in
    // the port's tooltip, the separator sent to that device first.
    m_file->setBrokenPiece([this](const std::string& told, const std::string& device, const std::string& separator) {
        keepSeparator(told, device, separator);
    });
    m_usbDecoder->install();
    auto add = [&](const char* name, std::function<void()> tick) -> ControlTimer& {
        m_timers.push_back(std::make_unique<ControlTimer>(main.get(name), std::move(tick)));
        return *m_timers.back();
    };
    // The reader ticks only while it has work; what the port receives wakes it, and so does a
    // change of what decides its work (the pending text, the timeout, the end character).
    ControlTimer& rx = add("TIM_RX_COMM", [this] { m_serialReader->TIM_RX_COMM_Timer(); });
    rx.setWorkTest([this] { return m_serialReader->hasWork(); });
    m_comm->setActivityHandler([this, &rx] {
        m_serialReader->activity();
        rx.wake();
    });
    auto wakeOn = [&](const char* name, Control::Property property) {
        Control* control = main.find(name);
        if (!control)
            return;
        m_observers.emplace_back(control, control->addObserver([&rx, property](Control::Property p) {
            if (p == property)
                rx.wake();
        }));
    };
    wakeOn("TIM_RX_COMM", Control::Property::Tag);
    wakeOn("AFF_COMM_PAUSE", Control::Property::Text);
    wakeOn("AFF_COMM_ETX", Control::Property::Text);
    add("TIM_WARNING", [this] { m_serialPort->TIM_WARNING_Timer(); });
    add("TIM_DETECT", [this] { m_serialPort->TIM_DETECT_Timer(); });
    add("TIM_INIT_SERIAL", [this] { m_serialPort->TIM_INIT_SERIAL_Timer(); });
    add("TIM_CTS_DSR", [this] { m_lineControl->TIM_CTS_DSR_Timer(); });
    add("TIM_INIT", [this] { m_serialInit->TIM_INIT_Timer(); });
    add("TIM_VIEW_INIT_SER", [this] { m_serialInit->TIM_VIEW_INIT_SER_Timer(); });
    add("TIM_FILE", [this] { m_file->TIM_FILE_Timer(); });
    add("TIM_FILE_OUT", [this] { m_file->TIM_FILE_OUT_Timer(); });
    add("TIM_USB_STABLE", [this] { m_usbDecoder->TIM_USB_STABLE_Timer(); });
}

ProgramChannels::~ProgramChannels() {
    for (auto [control, id] : m_observers)
        control->removeObserver(id);
    m_comm->setActivityHandler({});
    m_timers.clear();
    if (m_usbReader)
        m_usbReader->setInput(false);
    if (m_tcp)
        m_tcp->closeAll();
    if (m_plugin)
        m_plugin->TCP_VSP().close();
    m_comm->close();
    m_commx->close();
}

void ProgramChannels::setReceiver(LineReceiver* receiver) {
    m_receiver = receiver;
    m_serialReader->setReceiver(receiver);
    m_lineControl->setReceiver(receiver);
    m_serialInit->setReceiver(receiver);
    m_file->setReceiver(receiver);
    m_usbDecoder->setReceiver(receiver);
    if (m_tcp)
        m_tcp->setReceiver(receiver);
    if (m_plugin)
        m_plugin->setReceiver(receiver);
}

void ProgramChannels::setDialogs(Dialogs* dialogs) {
    m_lineControl->setDialogs(dialogs);
    m_serialInit->setDialogs(dialogs);
    m_file->setDialogs(dialogs);
}

void ProgramChannels::setDrive(const Drive* drive) {
    m_drive = drive;
    m_serialInit->setDrive(drive);
    m_file->setDrive(drive);
}

void ProgramChannels::setDebugLog(DebugLog* debug) {
    m_debug = debug;
    m_file->setDebugLog(debug);
    m_serialInit->setDebugLog(debug);
    m_serialPort->setDebugLog(debug);
    if (m_scaleHost)
        m_scaleHost->setDebugLog(debug);
    if (m_usbLog)
        m_usbLog->setDebugLog(debug);
}

// The rest of a torn line lies in the instance folder (the program's own), whatever channel the
// line came from.
namespace {
QString serialTailPath(const ControlSet& main, const Drive* drive) {
    const std::string folder = ConfigStore::instanceFolderOf(main);
    if (folder.empty())
        return {};
    const std::string path = folder + "\\" + FileChannel::kSerialTailFile;
    return drive ? drive->toLocal(path) : Drive().toLocal(path);
}
} // namespace

namespace {
// A kept tail names the device it is for (its path, in hex) on a first line of its own; the
// bytes follow as they were.
constexpr const char* kTailHeader = "TAIL ";
constexpr long long kMaxKeptTail = static_cast<long long>(SerialPort::kMaxUnsent) + 4096;

// After the device, the token of the end that kept it (the file channel's record names it too).
std::string tailText(const std::string& device, const std::string& token, const std::string& tail) {
    return kTailHeader + QByteArray::fromStdString(device).toHex().toStdString() + ' ' + token + '\n' + tail;
}

// A new token for the rest kept at this end.
std::string newTailToken() {
    return QByteArray::number(static_cast<qulonglong>(QRandomGenerator::global()->generate64()), 16).toStdString();
}

// The device, the token (empty in a tail kept before tokens) and the bytes of a kept tail; false
// when it names no device.
bool readTail(const std::string& text, std::string& device, std::string& token, std::string& bytes) {
    const size_t end = text.find('\n');
    if (end == std::string::npos || text.rfind(kTailHeader, 0) != 0)
        return false;
    const size_t from = std::string_view(kTailHeader).size();
    const size_t blank = std::min(text.find(' ', from), end);
    device = QByteArray::fromHex(QByteArray::fromStdString(text.substr(from, blank - from))).toStdString();
    token = blank < end ? text.substr(blank + 1, end - blank - 1) : std::string();
    bytes = text.substr(end + 1);
    return !device.empty();
}
} // namespace

// The port's lines have one fixed end when the suffix put after every line is plain text (no
// keyword, which may give each line another end) and the torn line ends with it: sent first, it
// closes the broken piece the device holds as a line of its own, so the line sent again is read
// whole after it. Any other end would be a guess, and a wrong one glued to the piece breaks what
// the device reads as much as nothing does: then nothing is sent before the line.
std::string ProgramChannels::separatorFor(const std::string& tail) const {
    const std::string suffix = m_main.text("INP_SUFFIX");
    if (suffix.empty() || suffix.find('{') != std::string::npos || tail.size() < suffix.size() ||
        tail.compare(tail.size() - suffix.size(), suffix.size(), suffix) != 0)
        return {};
    return suffix;
}

void ProgramChannels::keepRecords() {
    m_recordsKept = true;
    FileChannel::SerialEnd serial;
    const std::string tail = commUnwrittenTail();
    serial.torn = !tail.empty();
    serial.device = m_serialPort->devicePath();
    const QString path = serialTailPath(m_main, m_drive);
    // The records are waited for until half the stop's reserve after the outputs' deadline (the
    // rest is the teardown's); past it, what is left is told as not on the disk yet.
    const auto until = (m_finished ? m_outputsDeadline : std::chrono::steady_clock::now()) +
                       std::chrono::milliseconds(ProgramState::kEndReserve) / 2;
    // The tail goes to the disk first, under a token the file channel's record names too: the next
    // start counts the torn line as on the device only when it finds that rest there (it goes
    // first); else the line goes again whole, after the separator, told.
    std::optional<RecordWriter::Outcome> written;
    if (serial.torn) {
        serial.separator = separatorFor(tail);
        if (!path.isEmpty()) {
            serial.token = newTailToken();
            m_file->records().write(path, QByteArray::fromStdString(tailText(serial.device, serial.token, tail)),
                                    [&written](const RecordWriter::Outcome& outcome) { written = outcome; });
        }
    }
    const bool fileLine = m_file->programEnds(serial, until);
    m_file->records().finish(until);
    if (!serial.torn || (written && written->ok))
        return;
    tellTailAtEnd(tail.size(), serial.device, path,
                  written.value_or(RecordWriter::Outcome{false, "no instance folder"}), fileLine);
}

// What the stop knows of a rest it could not see on the disk: refused, or still on its way.
void ProgramChannels::tellTailAtEnd(size_t size, const std::string& device, const QString& path,
                                    const RecordWriter::Outcome& outcome, bool fileLine) {
    const std::string rest =
        "the rest of a line the serial device " + device + " took only part of (" + std::to_string(size) + " byte(s)) ";
    const std::string where = qStringToAnsi(QDir::toNativeSeparators(path));
    const std::string otherwise = fileLine
                                      ? "the next start sends that line again whole and tells the broken piece the "
                                        "device holds"
                                      : "it is lost; the device holds the line's beginning without its end";
    const std::string said =
        outcome.late ? rest + "was not on the disk within the stop's bound (" + where +
                           "): the next start sends it first if it lands there; if it does not, " + otherwise
                     : rest + "cannot be kept in " + where + " (" + qStringToAnsi(outcome.error) + "): " + otherwise;
    if (m_debug)
        m_debug->ADD_DEBUG(said, "SERIAL ERROR:");
    std::fprintf(stderr, "selvarin: %s\n", said.c_str());
}

void ProgramChannels::sendKeptTail() {
    const QString path = serialTailPath(m_main, m_drive);
    if (path.isEmpty() || m_tailRead || !FileRecord::present(path))
        return;
    m_tailRead = true;
    const std::string where = qStringToAnsi(QDir::toNativeSeparators(path));
    const auto tell = [this](const std::string& said) {
        if (m_debug)
            m_debug->ADD_DEBUG(said, "SERIAL ERROR:");
        m_serialPort->tellStaying(said);
    };
    // Through the one bounded reader: a FIFO, a device, a link or an oversized file there is
    // refused and told, never waited on; it stays for the user to look at.
    const FileRead read = readRegularFile(path, kMaxKeptTail, false);
    if (read.status != FileRead::Status::Read) {
        tell("the kept rest of a torn line " + where + " cannot be read (" +
             (read.status == FileRead::Status::TooLarge   ? std::string("too large")
              : read.status == FileRead::Status::NotAFile ? std::string("not a file")
                                                          : qStringToAnsi(read.error)) +
             "): not sent");
        return;
    }
    std::string device;
    std::string token;
    std::string bytes;
    if (!readTail(read.bytes, device, token, bytes)) {
        tell("the kept rest of a torn line " + where + " names no serial device: dropped, not sent");
        FileRecord::remove(path);
        return;
    }
    // The file channel's record of that end counts the torn line as on the device: its rest landed.
    if (!token.empty())
        m_file->keptTailFound(QByteArray::fromStdString(token));
    if (bytes.empty()) {
        FileRecord::remove(path);
        return;
    }
    // Removed once the device has taken it, or once it was dropped for another device (told);
    // until then a stop keeps it (or what the device did not take of it).
    m_serialPort->sendFirstTo(bytes, device, "the rest of a line torn at the last end", [this, path](bool) {
        if (!m_recordsKept)
            FileRecord::remove(path);
    });
}

void ProgramChannels::keepSeparator(const std::string& told, const std::string& device, const std::string& separator) {
    if (!separator.empty())
        m_serialPort->sendFirstTo(separator, device, "the lines' end that closes a broken piece");
    m_serialPort->tellStaying(told);
}

void ProgramChannels::startLinePulse(ModemLine line, double seconds) {
    m_lineControl->startPulse(line, seconds);
}

void ProgramChannels::attachTcp(std::unique_ptr<SocketFactory> sockets, UdpSender* udp, DebugLog* debug,
                                Dialogs* dialogs) {
    m_sockets = std::move(sockets);
    m_tcp = std::make_unique<TcpChannel>(m_main, *m_sockets, udp, debug, dialogs);
    m_tcp->setReceiver(m_receiver);
    m_tcp->setClock(&m_clock);
    m_tcp->install();
    m_timers.push_back(std::make_unique<ControlTimer>(m_main.get("TIM_IP"), [this] { m_tcp->TIM_IP_Timer(); }));
    m_timers.push_back(std::make_unique<ControlTimer>(m_main.get("TIM_TX_TCP"), [this] { m_tcp->TIM_TX_TCP_Timer(); }));

    m_plugin = std::make_unique<PluginLink>(m_main, *m_sockets, debug, dialogs);
    m_plugin->setReceiver(m_receiver);
    m_plugin->setClock(&m_clock);
    m_timers.push_back(
        std::make_unique<ControlTimer>(m_main.get("VSP_CONNECT"), [this] { m_plugin->VSP_CONNECT_Timer(); }));
    m_timers.push_back(
        std::make_unique<ControlTimer>(m_main.get("TIM_TX_TCPVSP"), [this] { m_plugin->TIM_TX_TCPVSP_Timer(); }));
}

void ProgramChannels::attachUsb(std::shared_ptr<hid::HidTransport> devices, const Drive* drive, Dialogs* dialogs,
                                ScaleLibraryHost::Factory factory) {
    m_hid = std::move(devices);
    m_usbLog = std::make_unique<UsbLog>(drive, m_clock);
    m_usbLog->setDebugLog(m_debug);
    m_usbThread = std::make_unique<UsbScaleThread>();
    m_usbReader = std::make_unique<UsbScaleReader>(m_main, m_state, m_clock, *m_hid, *m_usbLog, *m_usbThread);
    m_scaleHost = std::make_unique<ScaleLibraryHost>(m_main, m_state, *m_usbLog, std::move(factory), *m_usbThread);
    m_scaleHost->setDebugLog(m_debug);
    m_usbReader->install();
    m_usbReader->setDialogs(dialogs);
    m_usbReader->setHandOver([this] { m_scaleHost->arm(); });
    m_usbReader->setHostStop([this] { m_scaleHost->stop(); });
    m_serialPort->setUsbScaleInput([this](bool on) { m_usbReader->setInput(on); });
    m_timers.push_back(std::make_unique<ControlTimer>(m_usbReader->window().get("tmrContinuousDataCollect"),
                                                      [this] { m_usbReader->tmrContinuousDataCollect_Timer(); }));
    m_timers.push_back(std::make_unique<ControlTimer>(m_scaleHost->window().get("TIM_START_ORBEK"),
                                                      [this] { m_scaleHost->TIM_START_ORBEK_Timer(); }));
    m_timers.push_back(
        std::make_unique<ControlTimer>(m_scaleHost->window().get("Timer1"), [this] { m_scaleHost->Timer1_Timer(); }));
}

bool ProgramChannels::commOutput(const std::string& bytes) {
    return m_serialPort->output(bytes);
}

bool ProgramChannels::commRoute(const std::string& bytes, const std::string& idFrom) {
    return m_serialPort->route(bytes, idFrom);
}

std::size_t ProgramChannels::commRoom(const std::string& idFrom) {
    return m_serialPort->room(idFrom);
}
std::size_t ProgramChannels::tcpRoom() {
    return m_tcp ? m_tcp->room() : ChannelServices::tcpRoom();
}
std::size_t ProgramChannels::pluginRoom() {
    return m_plugin ? m_plugin->room() : ChannelServices::pluginRoom();
}
std::string ProgramChannels::tcpHoldUp() {
    return m_tcp ? m_tcp->holdUp() : std::string();
}
std::string ProgramChannels::pluginHoldUp() {
    return m_plugin ? m_plugin->holdUp() : std::string();
}

OutputMark ProgramChannels::outputsQueued() {
    return {m_serialPort->queued(), m_tcp ? m_tcp->sent() : 0, m_plugin ? m_plugin->sent() : 0};
}

OutputMark ProgramChannels::outputsLeft() {
    return {m_serialPort->left(), m_tcp ? m_tcp->left() : 0, m_plugin ? m_plugin->left() : 0};
}

void ProgramChannels::finishOutputs(Deadline deadline) {
    if (m_finished)
        return;
    m_finished = true;
    m_outputsDeadline = deadline;
    // The device and the links finish side by side, each looked at in short turns, so that one
    // that holds does not take the others' time; nothing runs the event loop meanwhile.
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        const bool serialDone = m_serialPort->finishWriting(std::min(deadline, now + std::chrono::milliseconds(10)));
        const bool tcpDone = !m_tcp || m_tcp->flushed();
        const bool pluginDone = !m_plugin || m_plugin->flushed();
        if ((serialDone && tcpDone && pluginDone) || std::chrono::steady_clock::now() >= deadline)
            break;
        if (serialDone)
            QThread::msleep(5);
    }
    // Nothing more goes out to the device: what it had not taken is known for good.
    m_serialPort->endWriting();
}

std::string ProgramChannels::commUnwrittenTail() {
    return m_serialPort->unwrittenTail();
}

void ProgramChannels::commSendFirst(const std::string& bytes) {
    m_serialPort->sendFirst(bytes);
}

// --- TCP: nothing is connected until the channel is attached. ---

int ProgramChannels::tcpipState() const {
    return m_tcp ? m_tcp->TCPIP().state() : 0;
}
bool ProgramChannels::tcpSend(const std::string& bytes) {
    return m_tcp && m_tcp->send(bytes);
}
int ProgramChannels::tcpListenCount() const {
    return m_tcp ? m_tcp->listenCount() : 0;
}
int ProgramChannels::tcpListenState(int index) const {
    const Socket* socket = m_tcp ? m_tcp->TCPIPLISTEN(index) : nullptr;
    return socket ? socket->state() : 0;
}
bool ProgramChannels::tcpListenSend(int index, const std::string& bytes) {
    return m_tcp && m_tcp->sendTo(index, bytes);
}

// --- Plugin link: nothing is connected until the sockets are attached. ---

void ProgramChannels::TX_PLUGIN(const std::string& text) {
    if (m_plugin)
        m_plugin->TX_PLUGIN(text);
}
void ProgramChannels::TCP_VSP_Close() {
    if (m_plugin)
        m_plugin->TCP_VSP().close();
}
void ProgramChannels::VSP_CONNECT_Timer() {
    if (m_plugin)
        m_plugin->VSP_CONNECT_Timer();
}

} // namespace corvane
