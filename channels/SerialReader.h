#pragma once
// The serial reader TIM_RX_COMM: cuts what the port received into pieces (at the end character,
// or by the timeout since the first byte), and DISPATCH_COM_LINE hands each piece to
// GEST_RX_DATA with the source "COM" after the timeout modes 888.x (throttle), 999 (only
// different) and 999.x (different, or after a quiet time). The pending text is TIM_RX_COMM's
// Tag: while a tick hands pieces on, the Tag from the read position on (the front already handed
// on is trimmed in batches, and at the end of the tick).
//
// A piece handed on may yield, and a tick may come inside: it reads on only while the reader's
// own latest line waits in the "{INPUT_BOX[" prompt its call opened (the same scanner answers
// the question its line asked, whether the answer came in the same read as the question or
// later), and then hands on that one answer; otherwise it waits for the hand-over to end. So
// that it can come, a tick that hands pieces on starts the timer afresh (Qt never fires the
// running tick's timer again), and the timer keeps going while text waits behind the piece on
// its way.
//
// The timer runs only while a tick has work (hasWork); the port's activity wakes it. While it
// sleeps, the times that idle ticks would have kept up to date are brought up to date at the
// wake, so the timeout rules measure as if it had ticked all along.
#include "pipeline/LineReceiver.h"

#include <functional>
#include <string>
#include <string_view>

namespace corvane {

class Clock;
class ControlSet;
class LineReceiver;
class SerialDevice;
struct ProgramState;

class SerialReader {
public:
    // Pending text above this size is handed on even without its end character, so a device
    // that never sends it cannot grow the buffer without end; no piece handed on is longer.
    static constexpr size_t kMaxPending = 64 * 1024;

    SerialReader(ControlSet& main, ProgramState& state, const Clock& clock, SerialDevice& comm);
    SerialReader(const SerialReader&) = delete;
    SerialReader& operator=(const SerialReader&) = delete;

    void setReceiver(LineReceiver* receiver) { m_receiver = receiver; }
    // Run when the port was found closed under the running reader (the device vanished).
    void setDeviceLost(std::function<void()> lost) { m_deviceLost = std::move(lost); }

    void TIM_RX_COMM_Timer();
    // Whether a tick has anything to do: bytes to read, a pending piece whose timeout runs, text
    // behind a piece on its way (it may answer that piece's question), or a port that closed
    // under the reader. False sends the reader to sleep until activity().
    bool hasWork();
    // Bytes arrived or the port closed itself.
    void activity();
    void DISPATCH_COM_LINE(std::string& LIGNE);

private:
    void handOn(std::string piece);
    // The pending text not yet handed on.
    std::string_view pending() const;
    // Takes the first n bytes of the pending text out, to be handed on.
    std::string take(size_t n);
    // Drops the front already handed on from the Tag.
    void trim();

    ControlSet& m_main;
    ProgramState& m_state;
    const Clock& m_clock;
    SerialDevice& m_comm;
    LineReceiver* m_receiver = nullptr;
    std::function<void()> m_deviceLost;
    bool m_inTick = false;
    // Bytes at the front of the Tag already handed on.
    size_t m_taken = 0;
    HandOvers m_handOvers;
    bool m_asleep = false;
};

} // namespace corvane
