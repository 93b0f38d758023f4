#include "channels/SerialReader.h"

#include "channels/SerialSettings.h"
#include "pipeline/LineReceiver.h"
#include "pipeline/ProgramState.h"
#include "platform/Clock.h"
#include "platform/SerialDevice.h"
#include "platform/controls/ControlSet.h"

#include <algorithm>

namespace corvane {

namespace {

// A start time above the clock means the clock wrapped past midnight (compared as the program
// always did, at single precision).
bool wrapped(double start, double now) {
    return static_cast<float>(start) > static_cast<float>(now);
}

// Set for its scope, then back to what it was (a tick may run inside another).
struct Flag {
    explicit Flag(bool& f) : flag(f), was(f) { flag = true; }
    ~Flag() { flag = was; }
    bool& flag;
    bool was;
};

} // namespace

SerialReader::SerialReader(ControlSet& main, ProgramState& state, const Clock& clock, SerialDevice& comm)
    : m_main(main), m_state(state), m_clock(clock), m_comm(comm) {}

void SerialReader::TIM_RX_COMM_Timer() {
    Control& timer = m_main.get("TIM_RX_COMM");
    if (timer.interval() == 0)
        return;
    // Handing a piece on yields to the event loop, where this timer ticks again. The inner tick
    // reads on only while the line on its way waits in the prompt its own call opened (the
    // scanner answers the question its line asked); any other inner tick would hand on pieces
    // ahead of that line.
    const bool inner = m_inTick;
    if (inner && !m_handOvers.waitInOwnPrompt(m_receiver))
        return;
    // A line of this port whose rest waits for the target window holds the device back at the
    // port: it is read no faster than the target takes its keys.
    if (!m_inTick && m_receiver && m_receiver->keyboardHoldsBack("COM"))
        return;
    Flag busy(m_inTick);
    // Inside, only the answer goes on: once one piece has been handed on into the prompt, the
    // rest stays pending for the tick that handed on the asking line.
    const auto mayGoOn = [&] { return !inner || m_handOvers.waitInOwnPrompt(m_receiver); };

    if (!m_comm.isOpen()) {
        // The device vanished under the open port: fault mark and retry; what it had sent
        // stays in the port and is read after the reopen.
        if (m_deviceLost)
            m_deviceLost();
        return;
    }

    const SerialTimeout timeout = readSerialTimeout(m_main.text("AFF_COMM_PAUSE"));
    const double p = timeout.p;
    const int end = endCharacter(m_main.text("AFF_COMM_ETX"));
    const double now = m_clock.secondsSinceMidnight();

    if (end < 0 && p > 0 && timeout.m != 999 && m_comm.inBufferCount() > 0) {
        if (p > now - m_state.LAST_RX_TIME && !wrapped(m_state.LAST_RX_TIME, now))
            return; // the burst is still arriving
    }

    // The pending text is followed by what the port received. Each piece is taken out before it
    // is handed on, so a tick inside the hand-over finds the rest in order.
    if (std::string more = m_comm.input(); !more.empty()) {
        std::string all(pending());
        all += more;
        timer.setTag(std::move(all));
        m_taken = 0;
    }
    // A piece handed on may ask a question that the text behind it answers, read already or
    // still to come: before the first piece goes, the timer is started afresh, so that it can
    // tick inside the hand-over (the running tick's timer is never fired again); hasWork keeps
    // it going while text waits behind the piece.
    bool afresh = inner || !timer.enabled();
    const auto go = [&](std::string piece) {
        if (!afresh) {
            afresh = true;
            timer.setEnabled(false);
            timer.setEnabled(true);
        }
        handOn(std::move(piece));
    };
    if (!pending().empty()) {
        if (end >= 0) {
            const char c = static_cast<char>(end);
            if (pending().find(c) == std::string_view::npos && now - m_state.LAST_RX_TIME >= p &&
                !wrapped(m_state.LAST_RX_TIME, now) && p > 0 && p != 999)
                go(take(pending().size()));
            for (size_t k; mayGoOn() && (k = pending().find(c)) != std::string_view::npos;)
                go(take(k + 1));
            if (mayGoOn() && pending().size() > kMaxPending)
                go(take(pending().size()));
            trim();
            return;
        }
        std::string s = take(pending().size());
        trim();
        go(std::move(s));
    }
    if (timeout.m != 999)
        m_state.LAST_RX_TIME = m_clock.secondsSinceMidnight();
}

std::string_view SerialReader::pending() const {
    const std::string& tag = m_main.get("TIM_RX_COMM").tag();
    return std::string_view(tag).substr(std::min(m_taken, tag.size()));
}

std::string SerialReader::take(size_t n) {
    std::string piece(pending().substr(0, n));
    m_taken += piece.size();
    // The front handed on is dropped in batches: one copy of the rest per batch, not per piece.
    if (m_taken >= kMaxPending)
        trim();
    return piece;
}

void SerialReader::trim() {
    if (m_taken == 0)
        return;
    Control& timer = m_main.get("TIM_RX_COMM");
    std::string rest(pending());
    m_taken = 0;
    timer.setTag(std::move(rest));
}

bool SerialReader::hasWork() {
    if (!m_comm.isOpen() || m_comm.inBufferCount() > 0) {
        m_asleep = false;
        return true;
    }
    if (!pending().empty()) {
        // While a piece is on its way, the text behind it may answer the question it asks: the
        // tick inside looks each time whether that question is open.
        if (m_inTick) {
            m_asleep = false;
            return true;
        }
        // A piece without its end character is handed on whole once the timeout has passed.
        const double p = readSerialTimeout(m_main.text("AFF_COMM_PAUSE")).p;
        if (endCharacter(m_main.text("AFF_COMM_ETX")) >= 0 && p > 0 && p != 999) {
            m_asleep = false;
            return true;
        }
        m_asleep = true;
        return false;
    }
    m_asleep = true;
    return false;
}

void SerialReader::activity() {
    if (!m_asleep)
        return;
    m_asleep = false;
    // An idle tick (nothing pending) notes the time, so the timeout of a burst without end
    // character counts from its first byte.
    if (pending().empty() && readSerialTimeout(m_main.text("AFF_COMM_PAUSE")).m != 999)
        m_state.LAST_RX_TIME = m_clock.secondsSinceMidnight();
}

void SerialReader::handOn(std::string piece) {
    // A longer piece (a burst with no end character, or a long way to the next one) goes on in
    // parts of kMaxPending bytes, in order: every byte reaches the pipeline, none in a piece
    // that one line could not bear.
    if (piece.size() <= kMaxPending) {
        DISPATCH_COM_LINE(piece);
        return;
    }
    for (size_t at = 0; at < piece.size(); at += kMaxPending) {
        std::string part = piece.substr(at, kMaxPending);
        DISPATCH_COM_LINE(part);
    }
}

void SerialReader::DISPATCH_COM_LINE(std::string& LIGNE) {
    const SerialTimeout t = readSerialTimeout(m_main.text("AFF_COMM_PAUSE"));
    const double now = m_clock.secondsSinceMidnight();
    auto pass = [&] {
        if (m_receiver)
            m_handOvers.GEST_RX_DATA(*m_receiver, LIGNE, "COM");
    };
    if (t.m == 999 && t.f > 0) {
        const bool passes = wrapped(m_state.LAST_RX_TIME, now) || now - m_state.LAST_RX_TIME >= t.f ||
                            LIGNE != m_state.LAST_SERIAL_DATA;
        if (passes) {
            m_state.LAST_SERIAL_DATA = LIGNE;
            pass();
        }
        m_state.LAST_RX_TIME = now; // a quiet time: a value repeated faster than f passes once
    } else if (t.m == 999) {
        if (LIGNE == m_state.LAST_SERIAL_DATA)
            return;
        m_state.LAST_SERIAL_DATA = LIGNE;
        pass();
    } else if (t.m == 888) {
        const float fnow = static_cast<float>(now);
        if (fnow - m_state.SERIAL_INTERVAL_ACQ >= static_cast<float>(t.f) || fnow < m_state.SERIAL_INTERVAL_ACQ) {
            pass();
            m_state.SERIAL_INTERVAL_ACQ = fnow;
        }
    } else {
        pass();
    }
}

} // namespace corvane
