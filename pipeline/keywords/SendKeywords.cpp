#include "pipeline/keywords/SendKeywords.h"

#include "channels/ChannelServices.h"
#include "pipeline/DebugLog.h"
#include "pipeline/Numbers.h"
#include "pipeline/PipelineServices.h"
#include "pipeline/keywords/CommandSteps.h"
#include "platform/Clock.h"
#include "platform/Drive.h"
#include "platform/EventLoop.h"
#include "platform/RegularFile.h"
#include "platform/SerialDevice.h"
#include "platform/UdpSender.h"
#include "platform/controls/ControlSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace corvane {

namespace {

// How long "{TX_SERIALX[" waits for its output buffer when no byte leaves (a port held up by
// its handshaking would otherwise hold the line for ever).
constexpr double kDrainStallSeconds = 5.0;

void txSerial(KeywordCall& k) {
    if (ChannelServices* channels = k.services().channels)
        channels->commOutput(k.params());
    logAndRemove(k);
}

// Waits, yielding, until COMMX has sent its output; ends when the port closes or nothing has
// left the buffer for a while.
void drainOutput(SerialDevice& port, const Clock* clock) {
    int last = port.outBufferCount();
    double since = clock ? clock->secondsSinceMidnight() : 0;
    while (port.isOpen() && port.outBufferCount() > 0) {
        yieldToEventLoop();
        const int now = port.outBufferCount();
        if (!clock)
            continue;
        const double t = clock->secondsSinceMidnight();
        if (now != last) {
            last = now;
            since = t;
        } else if (secondsElapsed(since, t) >= kDrainStallSeconds) {
            return;
        }
    }
}

// "{TX_SERIALX[text,port,baud,parity,data,stop]}": the second port closed, set, opened and
// written; it stays open. Only configuration text picks the port.
void txSerialX(KeywordCall& k) {
    const std::string text = k.field(1);
    const Line port = k.fieldLine(2);
    const std::string settings = k.field(3) + "," + k.field(4) + "," + k.field(5) + "," + k.field(6);
    k.debugCmd();
    ChannelServices* channels = k.services().channels;
    SerialDevice* commx = channels ? channels->commxPort() : nullptr;
    if (commx && !port.anyOutside()) {
        commx->close();
        commx->setPortNumber(toWhole(readNumber(port.text())));
        commx->setSettings(settings);
        commx->open();
        commx->output(text);
        drainOutput(*commx, k.services().clock);
    }
    k.replace(std::string());
}

// "{TX_TCP[text]}": by the TCP channel's send rule.
void txTcp(KeywordCall& k) {
    if (ChannelServices* channels = k.services().channels)
        channels->tcpSend(k.params());
    logAndRemove(k);
}

// "{TX_UDP[text,host,port,count]}": count datagrams (0 or none: one) to host and port. Only
// configuration text picks the host and the port; a port outside 1..65535 sends nothing, and so
// does a count beyond the 32-bit range.
void txUdp(KeywordCall& k) {
    const std::string text = k.field(1);
    const Line host = k.fieldLine(2);
    const Line port = k.fieldLine(3);
    double count = readNumber(k.field(4));
    if (count == 0)
        count = 1;
    logAndRemove(k);
    UdpSender* udp = k.services().UDP_TX;
    if (!udp || host.anyOutside() || port.anyOutside())
        return;
    udp->setRemoteHost(host.text());
    const double portNumber = readNumber(port.text());
    const int64_t whole = roundHalfEven(portNumber);
    if (!std::isfinite(portNumber) || whole < 1 || whole > 65535)
        return;
    udp->setRemotePort(static_cast<int>(whole));
    // The loop counts in a 32-bit integer: a count beyond it fails the loop and sends nothing
    // (counting on in a double would never end once its steps vanish in the rounding).
    if (!(count <= std::numeric_limits<int32_t>::max()))
        return;
    for (int64_t n = 1; n <= count; ++n)
        udp->send(text);
}

void txPlugin(KeywordCall& k) {
    if (ChannelServices* channels = k.services().channels)
        channels->TX_PLUGIN(k.params());
    logAndRemove(k);
}

// Outside text may name a file inside the folder the configuration gives, never another
// place: in a path its cells hold no separator, drive colon or wildcard, and a part of the path
// that holds outside cells is not "." or "..".
bool outsideStaysInName(const Line& path) {
    size_t partStart = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        const bool end = i == path.size();
        if (!end) {
            const int32_t c = path[i].code;
            if (path[i].origin == Origin::Outside && (c == '\\' || c == '/' || c == ':' || c == '*' || c == '?'))
                return false;
            if (c != '\\' && c != '/')
                continue;
        }
        if (path.anyOutside(partStart, i - partStart)) {
            const std::string part = path.text(partStart, i - partStart);
            if (part == "." || part == "..")
                return false;
        }
        partStart = i + 1;
    }
    return true;
}

// "{TX_FILE[path,text]}": the text appended, no line end added; the file is created when
// missing (its folder is not). Only a regular file is written, through a link only when it is the
// user's own, never waiting: a FIFO or a device at the path is refused, with a debugger line.
void txFile(KeywordCall& k) {
    const Line path = k.fieldLine(1);
    const std::string text = k.field(2);
    logAndRemove(k);
    const Drive* drive = k.services().drive;
    if (!drive || path.empty() || !outsideStaysInName(path))
        return;
    const OpenedFile written = appendToRegularFile(drive->toLocal(path.text()), text);
    if (written.refusal != OpenedFile::Refusal::None && k.services().debug)
        k.services().debug->ADD_DEBUG("cannot write " + path.text() + ": " + written.why().toStdString(),
                                      "FILE ERROR:");
}

// "{DEL_FILE[path]}": every file the path names, "*" and "?" allowed in its last part (names
// matched without regard to case, as the drive does).
void delFile(KeywordCall& k) {
    const Line path = k.fieldLine(1);
    logAndRemove(k);
    const Drive* drive = k.services().drive;
    if (!drive || path.empty() || !outsideStaysInName(path))
        return;
    const QFileInfo target(drive->toLocal(path.text()));
    QDir folder = target.dir();
    const QString pattern = target.fileName();
    if (pattern.isEmpty() || !folder.exists())
        return;
    // Only "*" and "?" are wildcards (QDir's filters would also take "[...]" as one).
    QString expression;
    for (const QChar c : pattern)
        expression += c == QLatin1Char('*')   ? QStringLiteral(".*")
                      : c == QLatin1Char('?') ? QStringLiteral(".")
                                              : QRegularExpression::escape(QString(c));
    const QRegularExpression match(QRegularExpression::anchoredPattern(expression),
                                   QRegularExpression::CaseInsensitiveOption);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (match.match(name).hasMatch())
            folder.remove(name);
}

// "{USB_TX[..]}": the last weight line of the USB scale channel, device data.
void usbTx(KeywordCall& k) {
    const ControlSet* main = k.services().main;
    const Control* weight = main ? main->find("AFF_USBRXHEX") : nullptr;
    k.debugCmd();
    k.replace(Line(weight ? weight->tag() : std::string(), Origin::Outside));
}

} // namespace

void registerSendKeywords(KeywordRegistry& registry) {
    registry.add("{TX_SERIAL[", KeywordClass::Guarded, txSerial);
    registry.add("{TX_SERIALX[", KeywordClass::Guarded, txSerialX);
    registry.add("{TX_TCP[", KeywordClass::Guarded, txTcp);
    registry.add("{TX_UDP[", KeywordClass::Guarded, txUdp);
    registry.add("{TX_PLUGIN[", KeywordClass::Guarded, txPlugin);
    registry.add("{TX_FILE[", KeywordClass::Guarded, txFile);
    registry.add("{DEL_FILE[", KeywordClass::Guarded, delFile);
    registry.add("{USB_TX[", KeywordClass::Open, usbTx);
}

} // namespace corvane
