#include "pipeline/OutputRouter.h"

#include "channels/ChannelServices.h"
#include "pipeline/DebugLog.h"
#include "pipeline/FileOutputBuffer.h"
#include "pipeline/KeyboardQueue.h"
#include "pipeline/PipelineServices.h"
#include "pipeline/ProgramState.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/controls/ControlSet.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace corvane {

namespace {

bool on(const ControlSet& main, std::string_view name, int index = -1) {
    const Control* c = main.find(name, index);
    return c && c->value() == 1;
}

// The serial, TCP and plugin outputs count bytes: routed since the start, and of those left.
class ByteAccount : public OutputAccount {
public:
    using Room = std::size_t (ChannelServices::*)();
    using HoldUp = std::string (ChannelServices::*)();
    ByteAccount(PipelineServices& services, std::uint64_t OutputMark::*field, Room room, HoldUp holdUp = nullptr)
        : m_services(services), m_field(field), m_room(room), m_holdUp(holdUp) {}
    std::size_t room(const std::string& idFrom) const override {
        ChannelServices* channels = m_services.channels;
        if (!channels)
            return kNoBound;
        return m_room ? (channels->*m_room)() : channels->commRoom(idFrom);
    }
    std::uint64_t mark(std::uint64_t) override {
        return m_services.channels ? m_services.channels->outputsQueued().*m_field : 0;
    }
    bool arrived(std::uint64_t mark) const override {
        return mark == 0 || !m_services.channels || m_services.channels->outputsLeft().*m_field >= mark;
    }
    std::string holdUp() const override {
        return m_holdUp && m_services.channels ? (m_services.channels->*m_holdUp)() : std::string();
    }

private:
    PipelineServices& m_services;
    std::uint64_t OutputMark::*m_field;
    Room m_room; // null: the serial output's room, which depends on the source
    HoldUp m_holdUp;
};

// The file output buffer: what left it was written to the file or dropped and told.
class FileOutputAccount : public OutputAccount {
public:
    FileOutputAccount(PipelineServices& services, const std::uint64_t& routed)
        : m_services(services), m_routed(routed) {}
    std::size_t room(const std::string&) const override {
        const std::size_t kept = buffered();
        return kept >= kFileOutputBound ? 0 : kFileOutputBound - kept;
    }
    std::uint64_t mark(std::uint64_t) override { return m_routed; }
    bool arrived(std::uint64_t mark) const override {
        const std::uint64_t kept = buffered();
        return (kept >= m_routed ? 0 : m_routed - kept) >= mark;
    }

private:
    std::size_t buffered() const {
        const Control* buffer = m_services.main ? m_services.main->find("TIM_FILE_OUT") : nullptr;
        return buffer ? buffer->tag().size() : 0;
    }
    PipelineServices& m_services;
    const std::uint64_t& m_routed;
};

// The keyboard: a line has arrived once the keyboard queue reports it typed, or dropped and told;
// one the queue hands back untyped at the end has not. A channel that can wait is given room for
// a few lines ahead of the typing only, so what waits for the keyboard stays small and a stop has
// little to keep.
class KeyboardAccount : public OutputAccount {
public:
    static constexpr std::size_t kLinesAhead = 4;

    explicit KeyboardAccount(PipelineServices& services) : m_services(services) {}
    std::size_t room(const std::string& idFrom) const override {
        const KeyboardQueue* queue = m_services.keyboardQueue;
        return !queue || queue->waitingLines(idFrom) < kLinesAhead ? kNoBound : 0;
    }
    std::uint64_t mark(std::uint64_t call) override {
        if (KeyboardQueue* queue = m_services.keyboardQueue; queue && call != 0) {
            listen(*queue);
            m_lines->unreported.insert(call);
        }
        return call;
    }
    bool arrived(std::uint64_t call) const override {
        return !m_lines->unreported.count(call) && !m_lines->notTyped.count(call);
    }
    std::string holdUp() const override {
        const KeyboardQueue* queue = m_services.keyboardQueue;
        return queue && queue->waitsForClick() ? "click the target window" : std::string();
    }

private:
    // The calls handed to the keyboard not reported yet, and those handed back untyped; shared
    // with the queue's listener, which may outlive the router.
    struct Lines {
        std::set<std::uint64_t> unreported;
        std::set<std::uint64_t> notTyped;
    };
    void listen(KeyboardQueue& queue) {
        if (m_listening == &queue)
            return;
        m_listening = &queue;
        queue.addLineReport([lines = m_lines](const KeyboardQueue::LineDone& done) {
            if (lines->unreported.erase(done.line) && done.outcome == KeyboardQueue::LineDone::Outcome::NotTyped)
                lines->notTyped.insert(done.line);
        });
    }
    PipelineServices& m_services;
    std::shared_ptr<Lines> m_lines = std::make_shared<Lines>();
    const KeyboardQueue* m_listening = nullptr;
};

} // namespace

OutputRouter::OutputRouter(PipelineServices& services) : m_services(services) {
    m_accounts[static_cast<size_t>(indexOf(Output::Serial))] =
        std::make_unique<ByteAccount>(services, &OutputMark::serial, nullptr);
    m_accounts[static_cast<size_t>(indexOf(Output::File))] =
        std::make_unique<FileOutputAccount>(services, m_fileRouted);
    m_accounts[static_cast<size_t>(indexOf(Output::Tcp))] = std::make_unique<ByteAccount>(
        services, &OutputMark::tcp, &ChannelServices::tcpRoom, &ChannelServices::tcpHoldUp);
    m_accounts[static_cast<size_t>(indexOf(Output::Plugin))] = std::make_unique<ByteAccount>(
        services, &OutputMark::plugin, &ChannelServices::pluginRoom, &ChannelServices::pluginHoldUp);
    m_accounts[static_cast<size_t>(indexOf(Output::Keyboard))] = std::make_unique<KeyboardAccount>(services);
}

OutputRouter::~OutputRouter() = default;

OutputSet OutputRouter::outputsFor(const std::string& idFrom) const {
    OutputSet outputs;
    if (!m_services.main)
        return outputs;
    const ControlSet& main = *m_services.main;
    if (on(main, "SW_OUTPUT", 0) && idFrom != "COM")
        outputs.add(Output::Serial);
    if (on(main, "SW_OUTPUT", 1) && idFrom != "FIL")
        outputs.add(Output::File);
    if (on(main, "SW_OUTPUT", 2) && idFrom != "TCP")
        outputs.add(Output::Tcp);
    if (const Control* vsp = main.find("VSP_IN_STATUS"); vsp && vsp->tag() == "1" && idFrom != "TCPVSP")
        outputs.add(Output::Plugin);
    if (on(main, "SW_OUTPUT", 3) && idFrom != "KB")
        outputs.add(Output::Keyboard);
    return outputs;
}

void OutputRouter::GEST_TX_DATA(std::string& line, bool wait, const std::string& idFrom, std::uint64_t keyboardLine) {
    LineHanding* counted = std::exchange(m_next, nullptr);
    if (!m_services.main)
        return;
    ControlSet& main = *m_services.main;
    DebugLog* debug = m_services.debug;
    auto log = [&](std::string_view label) {
        if (debug)
            debug->ADD_DEBUG(line, label);
    };

    // 1. Window words.
    Control* apiKb = main.find("SW_API_KB");
    if (line.find("{WinDesk}") != std::string::npos || line.find("{StartWin}") != std::string::npos) {
        if (apiKb)
            apiKb->setTag("API");
        replaceAllText(line, "{WinDesk}", "");
        replaceAllText(line, "{StartWin}", "{CTRL}{ESC}");
    } else if (line.find("{WinCur}") != std::string::npos) {
        if (apiKb)
            apiKb->setTag("CUR");
        replaceAllText(line, "{WinCur}", "");
    }

    // The outputs this line goes to: a counted line only to those it allows, each noted with
    // its marks just before and right after it was handed the line.
    OutputSet outputs = outputsFor(idFrom);
    if (counted)
        outputs = outputs & counted->outputs;
    // A line is noted as handed before it is handed: the keyboard may yield while it types, and
    // the program's end, reached there, must know the keyboard has the line. The keyboard's mark
    // is the line itself, taken once (its report may come while it is handed, at the end).
    auto send = [&](Output output, auto&& hand) {
        const auto at = static_cast<size_t>(indexOf(output));
        if (counted) {
            counted->before[at] = m_accounts[at]->mark(counted->call);
            counted->after[at] = counted->before[at];
            counted->handed.add(output);
        }
        hand();
        if (counted && output != Output::Keyboard)
            counted->after[at] = m_accounts[at]->mark(counted->call);
    };
    ChannelServices* channels = m_services.channels;
    // 2. Serial port: a line it has no room for is dropped whole there, and told.
    if (outputs.has(Output::Serial)) {
        log("TX SERIAL:");
        send(Output::Serial, [&] {
            if (channels)
                channels->commRoute(line, idFrom);
        });
    }
    // 3. File output buffer: appended with nothing between lines, kept within a bound while the
    // file cannot be written (whole lines dropped past it, FileOutputBuffer).
    if (outputs.has(Output::File)) {
        log("TX FILE:");
        send(Output::File, [&] {
            if (Control* buffer = main.find("TIM_FILE_OUT")) {
                keepFileOutput(*buffer, line, main.find("AFF_FILE_STATUS"), debug);
                m_fileRouted += line.size();
            }
        });
    }
    // 4. TCP, by the channel's send rule.
    if (outputs.has(Output::Tcp)) {
        log("TX TCP:");
        send(Output::Tcp, [&] {
            if (channels)
                channels->tcpSend(line);
        });
    }
    // 5. Plugin link.
    if (outputs.has(Output::Plugin)) {
        log("TX PLUGIN:");
        send(Output::Plugin, [&] {
            if (channels)
                channels->TX_PLUGIN(line);
        });
    }
    // 6. Keyboard: typed now, or, while one of the program's own windows has the focus, as soon
    // as another program's window has it (KeyboardQueue). "TX KB:" is logged as it is typed.
    if (!outputs.has(Output::Keyboard))
        return;
    KeyboardQueue::Text out;
    out.text = line;
    out.line = keyboardLine;
    out.from = idFrom;
    if (on(main, "SW_API_KB") || (apiKb && apiKb->tag() == "API")) {
        out.way = KeyboardQueue::Way::Engine;
        out.label = "TX KB:";
    } else {
        out.way = on(main, "SW_UPPER") ? KeyboardQueue::Way::SenderUpper : KeyboardQueue::Way::Sender;
        out.label = "TX KB VB:";
        out.wait = wait;
    }
    send(Output::Keyboard, [&] {
        if (m_services.keyboardQueue)
            m_services.keyboardQueue->send(std::move(out));
    });
}

} // namespace corvane
