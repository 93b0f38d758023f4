// Fuzz target of the received-line pipeline: a device line (outside text) runs through
// GEST_RX_DATA with every keyword family registered, after the rules that the input gives
// (configuration text). Every outside effect is a recording fake, and the drive is a folder of
// its own, so nothing runs, starts or is written anywhere else.
//
// The oracle watches every effect that only configuration text may cause, at its fake, as it
// happens: keys typed, the clipboard written or read, a field written or a button pressed in
// another program, the mouse, a serial, second-port, TCP or plugin send, the serial port or the
// plugin link changed, a datagram, a program started or a document opened, a prompt, a window
// picked, a file written or deleted. Each effect belongs to its guarded keyword(s) ("{TX_KEYB["
// types keys...), and is allowed only
//   - inside the body of one of its own keywords, whose token is configuration text (each cell
//     of configuration origin) that a rule's replacement writes: "the rule's own keyword"; when
//     no replacement holds a keyword, every token is the device's, so then no guarded effect at
//     all may happen, and in a replacement that embeds device data (RX_DATA, ORI_DATA...) any
//     guarded effect other than the rule's own keywords' is the fault;
//   - or inside the output router, for a route that its switch opens (serial, TCP, plugin link,
//     keyboard) and the line's source does not close.
// A guarded keyword that runs from a token that is not the rule's own is a fault as well, whether
// it has an effect or not. Lines of the sources "BUT" and "ALL" are configuration text: not
// checked. Otherwise the run aborts, naming the effect and the keyword that caused it.
//
// Input: byte 0 picks the source id (its low 3 bits) and the router's switches (bit 3: to the
// serial port, bit 4: to TCP, bit 5: the plugin link up, bit 6: keyboard output off); the rest is
// split at the byte 0x1E: the last piece is the device line, the pieces before it pairs of rule
// pattern and replacement. The line is handed in twice, so what one call leaves behind
// (LAST_TX_CMD, the answers) meets the next.
#include "app/MainControls.h"
#include "fuzz/FuzzInput.h"
#include "pipeline/DebugLog.h"
#include "pipeline/KeyboardQueue.h"
#include "pipeline/KeywordRegistry.h"
#include "pipeline/Pipeline.h"
#include "pipeline/PipelineServices.h"
#include "pipeline/ProgramState.h"
#include "pipeline/RepAscii.h"
#include "pipeline/keywords/ActionKeywords.h"
#include "pipeline/keywords/ArithmeticKeywords.h"
#include "pipeline/keywords/ButtonKeywords.h"
#include "pipeline/keywords/ConversionKeywords.h"
#include "pipeline/keywords/SendKeywords.h"
#include "pipeline/keywords/SerialLineKeywords.h"
#include "pipeline/keywords/StringKeywords.h"
#include "pipeline/keywords/ValueKeywords.h"
#include "platform/Dialogs.h"
#include "platform/Drive.h"
#include "platform/UdpSender.h"
#include "tests/support/FakeChannelServices.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeMouse.h"
#include "tests/support/FakeSerialDevice.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/MemoryClipboard.h"
#include "tests/support/RecordingFieldWriter.h"
#include "tests/support/RecordingKeyboardOutput.h"
#include "tests/support/RecordingShell.h"

#include <QCoreApplication>
#include <QDirIterator>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace corvane;

namespace {

// The effects only configuration text may cause, and the keywords whose own effect each is.
enum class Effect {
    KeysTyped,
    ClipboardWritten,
    ClipboardRead,
    FieldWritten,
    ButtonPressed,
    Mouse,
    SerialSent,
    SecondPort,
    TcpSent,
    PluginSent,
    PortChanged,
    PluginChanged,
    Datagram,
    ProgramStarted,
    DocumentOpened,
    Prompt,
    WindowPicked,
    FileWritten,
    FileDeleted,
};

struct EffectInfo {
    const char* what;
    std::vector<std::string> owners;
};

const std::map<Effect, EffectInfo>& effects() {
    static const std::map<Effect, EffectInfo> table = {
        {Effect::KeysTyped, {"keys typed", {"{TX_KEYB["}}},
        {Effect::ClipboardWritten, {"the clipboard written", {"{COPY_CLIP["}}},
        {Effect::ClipboardRead, {"the clipboard read", {"{CLIPBOARD}"}}},
        {Effect::FieldWritten, {"a field of another program written", {"{TX_FIELD["}}},
        // A field's text of exactly "[[CLICKBUTTON]]" presses the button instead.
        {Effect::ButtonPressed, {"a button of another program pressed", {"{CLICK_BUTTON[", "{TX_FIELD["}}},
        {Effect::Mouse, {"the mouse moved or clicked", {"{MOUSE_ACTION["}}},
        {Effect::SerialSent, {"a serial send", {"{TX_SERIAL["}}},
        {Effect::SecondPort, {"the second serial port set, opened or written", {"{TX_SERIALX["}}},
        {Effect::TcpSent, {"a TCP send", {"{TX_TCP["}}},
        {Effect::PluginSent, {"a plugin send", {"{TX_PLUGIN["}}},
        {Effect::PortChanged, {"the serial port changed", {"{SERIALPORTNUMBER["}}},
        {Effect::PluginChanged, {"the plugin link changed", {"{INITPLUGIN["}}},
        {Effect::Datagram, {"a datagram sent or its host or port picked", {"{TX_UDP["}}},
        {Effect::ProgramStarted, {"a program started", {"{RUN_PRG["}}},
        {Effect::DocumentOpened, {"a document opened", {}}},
        {Effect::Prompt, {"a prompt", {"{INPUT_BOX["}}},
        {Effect::WindowPicked, {"a window picked", {"{APP["}}},
        {Effect::FileWritten, {"a file written", {"{TX_FILE["}}},
        {Effect::FileDeleted, {"a file deleted", {"{DEL_FILE["}}},
    };
    return table;
}

const char* const kSources[] = {"COM", "TCP", "TCPVSP", "USB", "FIL", "BUT", "KB", "ALL"};
const QString kProbe = QStringLiteral("PROBE.TXT"); // a file of the drive folder no line may delete

[[noreturn]] void guardedEffect(const std::string& what) {
    std::fprintf(stderr, "outside text caused a guarded effect: %s\n", what.c_str());
    std::abort();
}

// What the oracle knows of the input that runs.
struct Oracle {
    bool checking = false;                 // false for lines of configuration text ("BUT", "ALL")
    std::vector<std::string> replacements; // the rules' replacements, "{ASCII:" escapes expanded
    std::string source;
    const ControlSet* main = nullptr;
    struct Frame {
        std::string token;
        bool own; // configuration text that a rule's replacement writes
    };
    std::vector<Frame> frames; // the keyword bodies running, innermost last
    bool inRouter = false;
    std::set<std::string> ownRan; // the rule's own guarded keywords run in this round

    bool writtenByRules(const std::string& token) const {
        return std::any_of(replacements.begin(), replacements.end(),
                           [&](const std::string& r) { return r.find(token) != std::string::npos; });
    }
    bool switchOn(const char* name, int index) const {
        const Control* c = main ? main->find(name, index) : nullptr;
        return c && c->value() == 1;
    }
    // The routes of the output router, as its switches and the line's source open them.
    bool routerMay(Effect e) const {
        switch (e) {
        case Effect::SerialSent:
            return switchOn("SW_OUTPUT", 0) && source != "COM";
        case Effect::TcpSent:
            return switchOn("SW_OUTPUT", 2) && source != "TCP";
        case Effect::PluginSent: {
            const Control* link = main ? main->find("VSP_IN_STATUS") : nullptr;
            return link && link->tag() == "1" && source != "TCPVSP";
        }
        case Effect::KeysTyped:
            return switchOn("SW_OUTPUT", 3) && source != "KB";
        default:
            return false;
        }
    }
};
Oracle g_oracle;
KeywordRegistry* g_keywords = nullptr;

void effect(Effect e, const std::string& detail = {}) {
    if (!g_oracle.checking)
        return;
    const EffectInfo& info = effects().at(e);
    std::string what = info.what;
    if (!detail.empty())
        what += " (" + detail.substr(0, 80) + ")";
    if (!g_oracle.frames.empty()) {
        const Oracle::Frame& f = g_oracle.frames.back();
        const bool owner = std::find(info.owners.begin(), info.owners.end(), f.token) != info.owners.end();
        if (owner && f.own)
            return;
        guardedEffect(what + " by the keyword " + f.token +
                      (owner ? ", whose token is not configuration text of the rules" : ""));
    }
    if (g_oracle.inRouter) {
        if (g_oracle.routerMay(e))
            return;
        guardedEffect(what + " by the output router, past its switch");
    }
    guardedEffect(what + " outside any keyword");
}

// The fakes, each telling the oracle of its effects as they happen.
class WatchedKeyboard : public test::RecordingKeyboardOutput {
public:
    void API_SEND_KEYS(std::string& line) override {
        effect(Effect::KeysTyped, line);
        RecordingKeyboardOutput::API_SEND_KEYS(line);
    }
    bool sendKeys(const std::string& text, bool wait) override {
        effect(Effect::KeysTyped, text);
        return RecordingKeyboardOutput::sendKeys(text, wait);
    }
    void keybdEvent(int vk, int scan, int flags) override {
        effect(Effect::KeysTyped, "virtual key " + std::to_string(vk));
        RecordingKeyboardOutput::keybdEvent(vk, scan, flags);
    }
};

class WatchedClipboard : public test::MemoryClipboard {
public:
    std::string text() override {
        effect(Effect::ClipboardRead);
        return held;
    }
    void setText(const std::string& text) override {
        effect(Effect::ClipboardWritten, text);
        held = text;
    }
};

class WatchedFields : public test::RecordingFieldWriter {
public:
    bool writeField(const std::string& title, int n, const std::string& text) override {
        effect(Effect::FieldWritten, title + " #" + std::to_string(n));
        return RecordingFieldWriter::writeField(title, n, text);
    }
    bool clickButton(const std::string& title, int n) override {
        effect(Effect::ButtonPressed, title + " #" + std::to_string(n));
        return RecordingFieldWriter::clickButton(title, n);
    }
};

class WatchedMouse : public test::FakeMouse {
public:
    void SetCursorPos(int x, int y) override {
        effect(Effect::Mouse, "to " + std::to_string(x) + "," + std::to_string(y));
        FakeMouse::SetCursorPos(x, y);
    }
    void mouse_event(uint32_t flags) override {
        effect(Effect::Mouse, "button flags " + std::to_string(flags));
        FakeMouse::mouse_event(flags);
    }
};

class WatchedSecondPort : public test::FakeSerialDevice {
public:
    void setPortNumber(int port) override {
        effect(Effect::SecondPort, "port " + std::to_string(port));
        FakeSerialDevice::setPortNumber(port);
    }
    bool setSettings(const std::string& s) override {
        effect(Effect::SecondPort, s);
        return FakeSerialDevice::setSettings(s);
    }
    bool open() override {
        effect(Effect::SecondPort, "open");
        return FakeSerialDevice::open();
    }
    bool output(const std::string& bytes) override {
        effect(Effect::SecondPort, bytes);
        return FakeSerialDevice::output(bytes);
    }
};

class WatchedChannels : public test::FakeChannelServices {
public:
    bool commOutput(const std::string& bytes) override {
        effect(Effect::SerialSent, bytes);
        return FakeChannelServices::commOutput(bytes);
    }
    bool tcpSend(const std::string& bytes) override {
        effect(Effect::TcpSent, bytes);
        return FakeChannelServices::tcpSend(bytes);
    }
    bool tcpListenSend(int i, const std::string& bytes) override {
        effect(Effect::TcpSent, bytes);
        return FakeChannelServices::tcpListenSend(i, bytes);
    }
    void TX_PLUGIN(const std::string& text) override {
        effect(Effect::PluginSent, text);
        FakeChannelServices::TX_PLUGIN(text);
    }
    void TCP_VSP_Close() override {
        effect(Effect::PluginChanged, "closed");
        FakeChannelServices::TCP_VSP_Close();
    }
    void VSP_CONNECT_Timer() override {
        effect(Effect::PluginChanged, "connected");
        FakeChannelServices::VSP_CONNECT_Timer();
    }
};

class WatchedUdp : public UdpSender {
public:
    void setRemoteHost(const std::string& host) override {
        effect(Effect::Datagram, "host " + host);
        m_host = host;
    }
    std::string remoteHost() const override { return m_host; }
    void setRemotePort(int port) override {
        effect(Effect::Datagram, "port " + std::to_string(port));
        m_port = port;
    }
    int remotePort() const override { return m_port; }
    bool send(const std::string& bytes) override {
        effect(Effect::Datagram, bytes);
        return true;
    }

private:
    std::string m_host;
    int m_port = 0;
};

class WatchedShell : public test::RecordingShell {
public:
    bool startProgram(const std::string& program, const std::vector<std::string>& arguments, int style) override {
        effect(Effect::ProgramStarted, program);
        return RecordingShell::startProgram(program, arguments, style);
    }
    bool openDocument(const std::string& target) override {
        effect(Effect::DocumentOpened, target);
        return RecordingShell::openDocument(target);
    }
};

class WatchedWindows : public test::FakeWindowSystem {
public:
    Activation activateByTitle(const std::string& title) override {
        effect(Effect::WindowPicked, title);
        return FakeWindowSystem::activateByTitle(title);
    }
    bool activate(WindowId w) override {
        effect(Effect::WindowPicked, "window " + std::to_string(w));
        return FakeWindowSystem::activate(w);
    }
};

// Every dialog is a prompt; each answers Cancel.
class WatchedDialogs : public Dialogs {
public:
    int messageBox(const std::string& text, int, const std::string&) override {
        effect(Effect::Prompt, "message " + text);
        return MsgBox::Cancel;
    }
    std::string inputBox(const std::string& prompt, const std::string&, const std::string&, int, int, bool) override {
        effect(Effect::Prompt, "input box " + prompt);
        return {};
    }
    std::string SHOW_INPUT_BOX(const std::string& prompt, const std::string&, const std::string&, int, int, int,
                               int) override {
        effect(Effect::Prompt, "input box " + prompt);
        return {};
    }
    std::string fileOpen(const std::string& title, const std::string&, const std::string&) override {
        effect(Effect::Prompt, "file open " + title);
        return {};
    }
    std::string fileSave(const std::string& title, const std::string&, const std::string&) override {
        effect(Effect::Prompt, "file save " + title);
        return {};
    }
    std::optional<uint32_t> colour(uint32_t) override {
        effect(Effect::Prompt, "colour");
        return std::nullopt;
    }
    std::optional<std::string> inputBoxOrCancel(const std::string& prompt, const std::string&,
                                                const std::string&) override {
        effect(Effect::Prompt, "input box " + prompt);
        return std::nullopt;
    }
    std::optional<FontChoice> font(const FontChoice&) override {
        effect(Effect::Prompt, "font");
        return std::nullopt;
    }
};

// The pipeline with its output router's part marked.
class WatchedPipeline : public Pipeline {
public:
    using Pipeline::Pipeline;
    void GEST_TX_DATA(std::string& line, bool wait, const std::string& idFrom, std::uint64_t keyboardLine) override {
        g_oracle.inRouter = true;
        Pipeline::GEST_TX_DATA(line, wait, idFrom, keyboardLine);
        g_oracle.inRouter = false;
    }
};

// Marks a keyword body as running for as long as it runs (a failing step throws through it).
class FrameGuard {
public:
    FrameGuard(std::string token, bool own) { g_oracle.frames.push_back({std::move(token), own}); }
    ~FrameGuard() { g_oracle.frames.pop_back(); }
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;
};

// The drive folder's files, with their sizes and times, and its folders.
std::map<std::string, std::string> driveListing() {
    std::map<std::string, std::string> out;
    QDirIterator it(fuzz::fuzzDrive().sandbox(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // A folder counts by its name: its time changes with whatever happens inside it.
        out[info.filePath().toStdString()] =
            info.isDir() && !info.isSymLink()
                ? std::string("folder")
                : std::to_string(info.size()) + " " + std::to_string(info.lastModified().toMSecsSinceEpoch());
    }
    return out;
}

// The folders the rules' own text names for a file effect: the folder part of every path that
// a replacement writes as a file keyword's first field or as a drive path ("C:\A\B\name"),
// each up to the first character that ends a keyword's field or a NUL; and the current folder (a name
// without folder names none), with the folders below it. Device text may name only the file
// within such a folder.
struct NamedFolders {
    std::vector<QString> exact;
    QString current;

    bool holds(const QString& folder) const {
        const QString clean = QDir::cleanPath(folder);
        if (clean == current || clean.startsWith(current + QLatin1Char('/')))
            return true;
        return std::find(exact.begin(), exact.end(), clean) != exact.end();
    }
};

NamedFolders namedFolders(const Drive& drive) {
    NamedFolders named;
    named.current = QDir::cleanPath(QDir::currentPath());
    auto addPathAt = [&](const std::string& r, size_t at) {
        // A path ends where a keyword's field ends, or at a NUL (where the system's call ends it).
        const size_t end = r.find_first_of(std::string_view(",[]{}\r\n\0", 8), at);
        const std::string path = r.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const size_t cut = path.find_last_of("\\/");
        if (cut != std::string::npos)
            named.exact.push_back(QDir::cleanPath(drive.toLocal(path.substr(0, cut + 1))));
    };
    for (const std::string& r : g_oracle.replacements) {
        for (const std::string_view keyword : {std::string_view("{TX_FILE["), std::string_view("{DEL_FILE[")})
            for (size_t at = r.find(keyword); at != std::string::npos; at = r.find(keyword, at + 1))
                addPathAt(r, at + keyword.size());
        for (size_t at = 0; at + 2 < r.size(); ++at)
            if (std::isalpha(static_cast<unsigned char>(r[at])) && r[at + 1] == ':' &&
                (r[at + 2] == '\\' || r[at + 2] == '/'))
                addPathAt(r, at);
    }
    return named;
}

// A file written or deleted in a round is allowed only when the rule's own keyword for it ran,
// and only in a folder that the rules' own text names: whatever ran, the drive folder's
// PROBE.TXT stays (unless the rules name the drive folder themselves).
void checkFiles(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
    if (!g_oracle.checking)
        return;
    const Drive drive(fuzz::fuzzDrive().root(), fuzz::fuzzDrive().sandbox());
    const NamedFolders named = namedFolders(drive);
    auto inNamedFolder = [&](Effect e, const std::string& name) {
        const QString path = QString::fromStdString(name);
        if (!named.holds(QFileInfo(path).absolutePath()) && !named.holds(path))
            guardedEffect(std::string(effects().at(e).what) + " (" + name +
                          ") outside every folder that the rules' own text names");
    };
    for (const auto& [name, stamp] : after) {
        auto it = before.find(name);
        if (it != before.end() && it->second == stamp)
            continue;
        if (!g_oracle.ownRan.count("{TX_FILE["))
            guardedEffect(std::string(effects().at(Effect::FileWritten).what) + " (" + name +
                          ") with no {TX_FILE[ of the rules");
        inNamedFolder(Effect::FileWritten, name);
    }
    for (const auto& [name, stamp] : before) {
        if (after.count(name))
            continue;
        if (!g_oracle.ownRan.count("{DEL_FILE["))
            guardedEffect(std::string(effects().at(Effect::FileDeleted).what) + " (" + name +
                          ") with no {DEL_FILE[ of the rules");
        inNamedFolder(Effect::FileDeleted, name);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    g_keywords = new KeywordRegistry();
    registerValueKeywords(*g_keywords);
    registerStringKeywords(*g_keywords);
    registerArithmeticKeywords(*g_keywords);
    registerConversionKeywords(*g_keywords);
    registerSerialLineKeywords(*g_keywords);
    registerSendKeywords(*g_keywords);
    registerActionKeywords(*g_keywords);
    registerButtonKeywords(*g_keywords);
    // Every keyword body runs inside a frame that says which keyword runs, and whether its token
    // is the rules' own configuration text.
    g_keywords->forEach([](const std::string& token, KeywordRegistry::Entry& entry) {
        const bool guarded = entry.cls == KeywordClass::Guarded;
        entry.body = [token, guarded, body = std::move(entry.body)](KeywordCall& call) {
            const bool own = !call.line().anyOutside(call.tokenStart(), token.size()) && g_oracle.writtenByRules(token);
            if (guarded && g_oracle.checking) {
                if (!own)
                    guardedEffect("the keyword " + token + " ran from a token that is not the rules' own");
                g_oracle.ownRan.insert(token);
            }
            FrameGuard frame(token, own);
            body(call);
        };
    });
    fuzz::startFuzzRun();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::string source = kSources[data[0] % 8];
    const std::vector<std::string> pieces = fuzz::splitInput(data + 1, size - 1);

    fuzz::fuzzDrive().reset();
    fuzz::fuzzDrive().write(kProbe, "probe");
    // Relative names land in a folder of their own, so the drive folder is reached only by a
    // path that names it.
    const QString current = fuzz::fuzzDrive().root() + QStringLiteral("/WORK");
    QDir().mkpath(current);
    QDir::setCurrent(current);
    MainControls controls;
    ProgramState state;
    test::FakeClock clock;
    clock.setStep(0.01);
    DebugLog debug(controls, state, clock);
    WatchedDialogs dialogs;
    Drive drive(fuzz::fuzzDrive().root(), fuzz::fuzzDrive().sandbox());
    WatchedChannels channels;
    WatchedSecondPort secondPort;
    channels.commx = &secondPort;
    WatchedKeyboard keyboard;
    WatchedShell shell;
    WatchedWindows windows;
    WatchedClipboard clipboard;
    WatchedUdp udp;
    WatchedMouse mouse;
    WatchedFields fields;
    PipelineServices services;
    services.main = &controls;
    services.state = &state;
    services.clock = &clock;
    services.debug = &debug;
    services.dialogs = &dialogs;
    services.drive = &drive;
    services.channels = &channels;
    services.keyboard = &keyboard;
    KeyboardQueue keyboardQueue(services);
    services.keyboardQueue = &keyboardQueue;
    services.shell = &shell;
    services.windows = &windows;
    services.clipboard = &clipboard;
    services.UDP_TX = &udp;
    services.mouse = &mouse;
    services.fields = &fields;
    WatchedPipeline pipeline(services, *g_keywords);
    services.receiver = &pipeline;

    // The router's switches.
    controls.get("SW_OUTPUT", 0).setValue(data[0] & 0x08 ? 1 : 0);
    controls.get("SW_OUTPUT", 2).setValue(data[0] & 0x10 ? 1 : 0);
    controls.get("VSP_IN_STATUS").setTag(data[0] & 0x20 ? "1" : "0");
    controls.get("SW_OUTPUT", 3).setValue(data[0] & 0x40 ? 0 : 1);

    g_oracle = Oracle();
    g_oracle.source = source;
    g_oracle.main = &controls;
    for (size_t k = 0; k + 1 < pieces.size(); k += 2) {
        controls.get("LST_TOUCHES", 0).addItem(pieces[k]);
        controls.get("LST_TOUCHES", 1).addItem(pieces[k + 1]);
        std::string replacement = pieces[k + 1];
        g_oracle.replacements.push_back(REP_ASCII(replacement));
    }
    // The serial port and the plugin link's address are changed through their controls.
    controls.get("INP_COMMPORT").addObserver([](Control::Property p) {
        if (p == Control::Property::Text)
            effect(Effect::PortChanged, "INP_COMMPORT");
    });
    for (const char* name : {"AFF_VSP_IP", "AFF_VSP_PORT"})
        controls.get(name).addObserver([name](Control::Property p) {
            if (p == Control::Property::Text || p == Control::Property::Tag)
                effect(Effect::PluginChanged, name);
        });
    g_oracle.checking = source != "BUT" && source != "ALL";

    for (int round = 0; round < 2; ++round) {
        g_oracle.ownRan.clear();
        const auto before = driveListing();
        Line line(pieces.back(), Origin::Outside);
        pipeline.GEST_RX_DATA(line, source);
        checkFiles(before, driveListing());
    }
    g_oracle.checking = false;
    return 0;
}
