#include "pipeline/Pipeline.h"

#include "pipeline/DebugLog.h"
#include "pipeline/KeyboardQueue.h"
#include "pipeline/PipelineServices.h"
#include "pipeline/ProgramState.h"
#include "pipeline/RepAscii.h"
#include "pipeline/RxCall.h"
#include "pipeline/RxCallState.h"
#include "pipeline/TextHelpers.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/UnloadRequest.h"
#include "platform/WindowSystem.h"
#include "platform/controls/ControlSet.h"

#include <algorithm>

namespace corvane {

namespace {

constexpr std::string_view kPrefix = "{PREFIX[";
constexpr std::string_view kSuffix = "{SUFIX[";
constexpr std::string_view kRefused = "Refused (outside data): ";
constexpr std::string_view kOverLimit = "Line longer than 1048576 characters: not expanded further";

// The hex form of a line (reversed: from the last character to the first); each pair of
// digits keeps the origin of its character.
Line hexForm(const Line& line, bool reversed) {
    static const char kHex[] = "0123456789ABCDEF";
    Line out;
    auto& cells = out.cells();
    cells.reserve(line.size() * 2);
    for (size_t k = 0; k < line.size(); ++k) {
        const Cell& c = line[reversed ? line.size() - 1 - k : k];
        const int code = c.code & 255;
        cells.push_back({kHex[code >> 4], c.origin});
        cells.push_back({kHex[code & 15], c.origin});
    }
    return out;
}

bool isTrimmedEmpty(const std::string& s) {
    return s.find_first_not_of(' ') == std::string::npos;
}

// "{PREFIX[x]}" / "{SUFIX[x]}" commands moved in front of / behind the line; without one the
// setting's text is added to a non-empty line. A command without "]}" stays as written.
void applyAffix(Line& line, std::string_view token, const std::string& setting, bool front) {
    if (line.find(token) == Line::npos) {
        if (!line.empty()) {
            const Line text(setting, Origin::Config);
            if (front)
                line.replace(0, 0, text);
            else
                line.append(text);
        }
        return;
    }
    const size_t repetitions = line.size() + 1;
    for (size_t r = 0; r < repetitions; ++r) {
        const size_t p = line.find(token);
        if (p == Line::npos)
            break;
        const size_t f = line.find("]}", p + 1);
        if (f == Line::npos || f < p + token.size())
            break;
        const Line x = line.mid(p + token.size(), f - p - token.size());
        line.erase(p, f + 2 - p);
        if (front)
            line.replace(0, 0, x);
        else
            line.append(x);
    }
}

} // namespace

Pipeline::Pipeline(PipelineServices& services, KeywordRegistry& registry)
    : m_services(services), m_registry(registry), m_rules(services), m_router(services) {}

void Pipeline::addLineCallObserver(LineCallObserver* observer) {
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

std::vector<LineCallObserver*> Pipeline::observersOfCalls() const {
    std::vector<LineCallObserver*> all;
    if (m_services.keyboardQueue)
        all.push_back(m_services.keyboardQueue);
    for (LineCallObserver* o : m_observers)
        if (o != m_services.keyboardQueue)
            all.push_back(o);
    return all;
}

class Pipeline::CallNotice {
public:
    CallNotice(Pipeline& pipeline, std::uint64_t call, const std::string& idFrom) : m_pipeline(pipeline), m_call(call) {
        m_pipeline.m_running.insert(call);
        for (LineCallObserver* o : m_pipeline.observersOfCalls())
            o->lineCallBegins(call, idFrom);
    }
    ~CallNotice() {
        m_pipeline.m_running.erase(m_call);
        for (LineCallObserver* o : m_pipeline.observersOfCalls())
            o->lineCallEnds(m_call);
    }
    CallNotice(const CallNotice&) = delete;
    CallNotice& operator=(const CallNotice&) = delete;

private:
    Pipeline& m_pipeline;
    std::uint64_t m_call;
};

std::string Pipeline::sourceLabel(const std::string& idFrom) {
    if (idFrom == "COM")
        return "RX SERIAL:";
    if (idFrom == "TCP")
        return "RX TCP:";
    if (idFrom == "ALL")
        return "RX ALL:";
    std::string id = idFrom;
    replaceAllText(id, "BUT", "BUTTON");
    replaceAllText(id, "FIL", "FILE");
    replaceAllText(id, "COM", "SERIAL");
    replaceAllText(id, "TCPVSP", "PLUGIN");
    return "RX " + id + ":";
}

void Pipeline::GEST_RX_DATA(std::string& line, const std::string& idFrom) {
    Line cells(line, originOf(idFrom));
    GEST_RX_DATA(cells, idFrom);
    line = cells.text();
}

void Pipeline::GEST_RX_DATA(Line& line, const std::string& idFrom) {
    receive(line, idFrom, nullptr);
}

void Pipeline::handOnCounted(std::string& line, const std::string& idFrom, LineHanding& handing) {
    Line cells(line, originOf(idFrom));
    receive(cells, idFrom, &handing);
    line = cells.text();
}

void Pipeline::receive(Line& line, const std::string& idFrom, LineHanding* handing) {
    const std::uint64_t number = m_nextCall++;
    if (handing) {
        handing->call = number;
        handing->refused = false;
        handing->handed = {};
    }
    // Every numbered call is told, the ones refused at the end too: each line has one account.
    const CallNotice notice(*this, number, idFrom);
    // Once the program is ending (or asked to end, before the unload could run), lines still
    // arriving (or read before the ports closed) are dropped: the unload does not wait for them.
    if ((m_services.state && m_services.state->programEnding) || unloadRequested()) {
        line = Line();
        if (handing)
            handing->refused = true;
        return;
    }
    RxCallState call;
    call.number = number;
    call.idFrom = idFrom;
    call.handing = handing;
    // The keyboard queue knows the line by its call's number.
    call.keyboardLine = number;

    // 1-2. Received-line entry; the line as received.
    if (m_services.debug)
        m_services.debug->ADD_DEBUG(line.text(), sourceLabel(idFrom));
    call.oriLineCells = line;
    call.oriLine = line.text();

    // 3. Rules, then the character removal.
    if (m_rules.apply(line, idFrom, call.oriLineCells))
        logOverLimit(call);
    m_rules.removeCharacters(line);

    // 4-6. Character escapes, the serial initialisation's end marker, placeholders.
    REP_ASCII(line);
    line.replaceAll("{SER_NB_END}", Line());
    replacePlaceholders(line, call);

    // 7-9.
    call.lastTxCmdCandidate = line;
    tokenLoop(line, call);
    epilogue(line, call);
}

bool Pipeline::waitsInItsOwnPrompt(std::uint64_t call) const {
    const ProgramState* state = m_services.state;
    return state && call != 0 && !state->INPUT_BOX_CALLS.empty() && state->INPUT_BOX_CALLS.back() == call;
}

bool Pipeline::keyboardHoldsBack(const std::string& idFrom) const {
    return m_services.keyboardQueue && m_services.keyboardQueue->holdsBack(idFrom);
}

void Pipeline::logOverLimit(RxCallState& call) {
    if (call.overLimitLogged)
        return;
    call.overLimitLogged = true;
    if (m_services.debug)
        m_services.debug->ADD_DEBUG(kOverLimit, "CMD:");
}

void Pipeline::replacePlaceholders(Line& line, RxCallState& call) {
    if (line.find("_DATA") == Line::npos && line.find("LST_TXCMD") == Line::npos)
        return;
    // Each placeholder stands for text of its own origin, unless it was written by outside
    // text: what a device names is the device's.
    bool stopped = false;
    const size_t limit = Line::kMaxCells;
    line.replacePlaceholder("ORI_DATA", call.oriLineCells, limit, &stopped);
    if (line.find("HEX_DATA") != Line::npos)
        line.replacePlaceholder("HEX_DATA", hexForm(call.oriLineCells, false), limit, &stopped);
    if (line.find("HEXR_DATA") != Line::npos)
        line.replacePlaceholder("HEXR_DATA", hexForm(call.oriLineCells, true), limit, &stopped);
    if (m_services.state)
        line.replacePlaceholder("LST_TXCMD", m_services.state->LAST_TX_CMD, limit, &stopped);
    if (stopped)
        logOverLimit(call);
}

void Pipeline::escapeToken(Line& line, size_t start, size_t length, bool onlyOutside) {
    const Line token = line.mid(start, length);
    auto& cells = line.cells();
    for (size_t at = line.findCells(token, 0); at != Line::npos; at = line.findCells(token, at + length)) {
        if (onlyOutside && !line.anyOutside(at, length))
            continue;
        for (size_t k = at; k < at + length; ++k) {
            if (cells[k].code == '{')
                cells[k].code = kOpenMarker;
            else if (cells[k].code == '}')
                cells[k].code = kCloseMarker;
        }
    }
}

size_t Pipeline::closingOf(const Line& line, size_t tokenStart, bool guarded) {
    // Inside a command that outside text may not form, outside cells close nothing, as its
    // outside separators split nothing.
    for (size_t at = line.find("]}", tokenStart + 1); at != Line::npos; at = line.find("]}", at + 1))
        if (!guarded || !line.anyOutside(at, 2))
            return at;
    return Line::npos;
}

void Pipeline::restoreMarkers(Line& line, size_t from) {
    auto& cells = line.cells();
    for (size_t k = from; k < cells.size(); ++k) {
        if (cells[k].code == kOpenMarker)
            cells[k].code = '{';
        else if (cells[k].code == kCloseMarker)
            cells[k].code = '}';
    }
}

void Pipeline::tokenLoop(Line& line, RxCallState& call) {
    // Positions below are 0-based; `len` stands where the loop takes "the length of the line"
    // for a missing "{" or "[" (the last position, 1-based).
    size_t searchStart = 0;
    bool wrapped = false;
    int passes = 0;
    while (passes < kMaxPasses && line.findCode('{') != Line::npos) {
        ++passes;
        const size_t s = line.findCode('{', searchStart);
        if (s == Line::npos) {
            if (wrapped)
                break;
            wrapped = true;
            searchStart = 0;
            continue;
        }
        const size_t last = line.size() - 1;
        const size_t e = line.findCode('}', s + 1); // npos: none
        size_t n = line.findCode('{', s + 1);
        if (n == Line::npos)
            n = last;
        size_t b = line.findCode('[', s);
        if (b == Line::npos)
            b = last;

        size_t tokenEnd; // one past the token
        bool withParams = false;
        if (e != Line::npos && b < e && n >= e) {
            tokenEnd = b + 1;
            withParams = true;
            restoreMarkers(line, tokenEnd);
        } else if (e != Line::npos && n >= e) {
            tokenEnd = e + 1;
        } else {
            searchStart = n;
            continue;
        }
        searchStart = 0;
        size_t tokenLength = tokenEnd - s;
        std::string token = line.text(s, tokenLength);
        if (!withParams && token.starts_with("{CURDATE:")) {
            tokenLength = 9;
            token.resize(9);
        }
        if (token == "{NOT_FOUND}")
            continue;

        const KeywordRegistry::Entry* entry = m_registry.find(token);
        if (!entry) {
            if (token != kPrefix)
                escapeToken(line, s, tokenLength, false);
            continue;
        }
        if (entry->cls == KeywordClass::Guarded && line.anyOutside(s, tokenLength)) {
            if (m_services.debug)
                m_services.debug->ADD_DEBUG(std::string(kRefused) + token, "CMD:");
            escapeToken(line, s, tokenLength, true);
            continue;
        }
        size_t close = Line::npos;
        if (withParams) {
            close = closingOf(line, s, entry->cls == KeywordClass::Guarded);
            if (close == Line::npos || close < tokenEnd) {
                // No "]}" after the token: its parameters cannot be delimited, so the command
                // stays as written and does not hold up the commands behind it.
                escapeToken(line, s, tokenLength, false);
                continue;
            }
        }
        if (withParams || token == "{CLIPBOARD}" || token == "{CURDATE:")
            call.skipOnFailure = true;
        RxCall kw(line, call, m_services, std::move(token), entry->cls, s, close);
        try {
            entry->body(kw);
        } catch (...) {
            // A failing step of a keyword is skipped; the call goes on.
        }
        if (line.size() > Line::kMaxCells) {
            // The commands left in the line stay as written.
            logOverLimit(call);
            break;
        }
    }
    m_lastPassCount = passes;
}

void Pipeline::epilogue(Line& line, RxCallState& call) {
    // 1-2.
    restoreMarkers(line, 0);
    if (m_services.state) {
        if (call.lastTxCmdCandidate.size() > Line::kMaxCells) {
            logOverLimit(call);
            call.lastTxCmdCandidate.cells().resize(Line::kMaxCells);
        }
        m_services.state->LAST_TX_CMD = std::move(call.lastTxCmdCandidate);
    }

    // 3-5. Prefix, suffix, character escapes.
    ControlSet* main = m_services.main;
    static const std::string kNone;
    const Control* prefix = main ? main->find("INP_PREFIX") : nullptr;
    applyAffix(line, kPrefix, prefix ? prefix->text() : kNone, true);
    const Control* suffix = main ? main->find("INP_SUFFIX") : nullptr;
    applyAffix(line, kSuffix, suffix ? suffix->text() : kNone, false);
    REP_ASCII(line);

    // 6-8. Target window, router, one yield.
    targetWindowStep(line, call);
    if (!line.empty()) {
        std::string text = line.text();
        m_router.countNext(call.handing);
        GEST_TX_DATA(text, true, call.idFrom, call.keyboardLine);
    }
    yieldToEventLoop();

    // 9. What "{SERIALINIT[" decided, also for a line emptied by the target-window step.
    if (call.SERIALINIT_DELAY != "-----" && main)
        if (Control* delay = main->find("INP_INIT_DELAY"))
            delay->setTag(call.SERIALINIT_DELAY);
    if (call.SERIALINIT_COUNT != -1 && m_services.state)
        m_services.state->INIT_COUNT = static_cast<int16_t>(call.SERIALINIT_COUNT);
}

void Pipeline::targetWindowStep(Line& line, const RxCallState& call) {
    ControlSet* main = m_services.main;
    if (!main || call.APP_RAN || call.idFrom == "KB")
        return;
    const Control* target = main->find("INP_TARGET_WIN");
    if (!target || isTrimmedEmpty(target->text()))
        return;
    const Control* keyboard = main->find("SW_OUTPUT", 3);
    if (keyboard && keyboard->value() == 1) {
        const Activation activated =
            m_services.windows ? m_services.windows->activateByTitle(target->text()) : Activation{};
        // Its keys go only into the window found, even where another program took the focus since
        // or it did not come to the front in time (the keyboard queue brings it back or waits for
        // it); with no window found, wherever the focus is, and nowhere with "Sent data only in this
        // window" on.
        const Control* only = main->find("SW_TARGET_ONLY");
        if (activated.window == 0 && only && only->value() == 1)
            line = Line();
        else if (m_services.keyboardQueue)
            m_services.keyboardQueue->lineIsFor(call.keyboardLine, activated.window);
    }
    // The 0.05-s wait, yielding; a wrap past midnight ends it.
    if (!m_services.clock)
        return;
    const double start = m_services.clock->secondsSinceMidnight();
    for (;;) {
        const double now = m_services.clock->secondsSinceMidnight();
        if (!(now - start < 0.05 && now >= start))
            break;
        yieldToEventLoop();
    }
}

void Pipeline::GEST_TX_DATA(std::string& line, bool wait, const std::string& idFrom, std::uint64_t keyboardLine) {
    m_router.GEST_TX_DATA(line, wait, idFrom, keyboardLine);
}

} // namespace corvane
