/*
 * Reads a file range piece by piece and keeps, per output, how far its lines have arrived. step()
 * pulls a piece from FileLines, works out which outputs lack it, and either passes it over or
 * hands it to the receiver, queuing an Entry with its end offset. refresh() moves each output's
 * front over the entries its account reports arrived, pops entries that arrived everywhere into
 * m_base, and derives m_places from what is left. At the end, serialTookPartOfALine and
 * dropUnarrived mark entries forced so that the places move past them.
 */
#include "channels/FileHandOn.h"

#include "pipeline/LineReceiver.h"
#include "platform/Clock.h"

#include <algorithm>

namespace corvane {

off_t FilePlaces::least() const {
    return *std::min_element(at.begin(), at.end());
}
off_t FilePlaces::most() const {
    return *std::max_element(at.begin(), at.end());
}

FileHandOn::FileHandOn(LineReceiver* receiver, const Clock& clock, Range range)
    : m_receiver(receiver), m_clock(clock), m_range(std::move(range)),
      m_lines(m_range.fd, m_range.from, m_range.end, m_range.limit), m_read(m_range.from) {
    // Raising each ahead place to `from` keeps every place at or after the range start: ahead 0
    // with from 500 becomes 500.
    for (const Output output : kOutputs)
        m_range.ahead[output] = std::max(m_range.ahead[output], m_range.from);
    m_base = FilePlaces::all(m_range.from);
    m_places = m_range.ahead;
}

double FileHandOn::now() const {
    return m_clock.secondsSinceMidnight();
}

// With a pace of 0.5 s begun at 100.0, a clock of 100.2 leaves 0.3 and a clock of 100.6 leaves 0.
double FileHandOn::paceLeft() const {
    if (m_paceFrom < 0)
        return 0;
    const double t = now();
    // A clock below the start (past midnight) ends the wait.
    return t < m_paceFrom ? 0 : std::max(0.0, m_range.pace - (t - m_paceFrom));
}

// Forced always counts as arrived. An entry not handed to this output counts as arrived unless it
// is still in its call and may yet go there. A handed entry arrives once the account passes the
// position recorded after it, or at once when there is no account.
bool FileHandOn::arrivedFor(const Entry& entry, Output output) const {
    if (entry.forced.has(output))
        return true;
    // A line still in its call may yet be handed to the outputs it is for that are on.
    if (!entry.handing.handed.has(output))
        return !(entry.inCall && entry.handing.outputs.has(output) && m_receiver &&
                 m_receiver->outputsFor(kSource).has(output));
    const OutputAccount* account = m_receiver ? m_receiver->outputAccount(output) : nullptr;
    return !account || account->arrived(entry.handing.after[static_cast<size_t>(indexOf(output))]);
}

void FileHandOn::refresh() {
    for (const Output output : kOutputs) {
        size_t& front = m_front[static_cast<size_t>(indexOf(output))];
        const size_t before = front;
        // Fronts move only in order: the first entry that has not arrived stops the scan, so later
        // entries that did arrive wait behind it.
        while (front < m_entries.size() && arrivedFor(m_entries[front], output))
            ++front;
        m_moved = m_moved || front != before;
    }
    // Entries that arrived everywhere go (never the line still in its call: its caller holds it).
    while (!m_entries.empty() && !m_entries.front().inCall &&
           std::all_of(m_front.begin(), m_front.end(), [](size_t front) { return front > 0; })) {
        // Popping the front entry moves its end into m_base and shifts every front back by one, so
        // the places computed below do not change.
        for (const Output output : kOutputs) {
            m_base[output] = m_entries.front().end;
            --m_front[static_cast<size_t>(indexOf(output))];
        }
        m_entries.pop_front();
    }
    for (const Output output : kOutputs) {
        const size_t front = m_front[static_cast<size_t>(indexOf(output))];
        // For entries ending at 10, 25 and 40 with a front of 2, the place is 25; with a front of
        // 0 it is the base.
        const off_t place = front > 0 ? m_entries[front - 1].end : m_base[output];
        m_places[output] = std::max(place, m_range.ahead[output]);
    }
}

const FilePlaces& FileHandOn::places() {
    refresh();
    return m_places;
}

bool FileHandOn::allArrived() {
    refresh();
    return m_entries.empty();
}

FileHandOn::State FileHandOn::step(const std::function<bool()>& ended, const std::function<bool()>& sliceOver) {
    // m_moved is cleared here and set only by refresh, passedOver or handOn, so moved() speaks of
    // this step alone.
    m_moved = false;
    refresh();
    for (;;) {
        if (m_lines.failed())
            return State::Failed;
        if (ended && ended())
            return State::Stopped;
        if (paceLeft() > 0)
            return State::Pace;
        m_paceFrom = -1;
        if (!m_havePiece) {
            const off_t start = m_lines.offset();
            if (!m_lines.next(m_piece, m_pieceEnded))
                break;
            m_havePiece = true;
            m_pieceEnd = m_lines.offset();
            // A piece that neither ends its line nor continues one is the first part of a long
            // line. m_midLine carries over to the next read, so the later parts of that line are
            // not told again.
            m_longPending = !m_midLine && !m_pieceEnded;
            if (m_longPending)
                m_longAt = start;
            m_midLine = !m_pieceEnded;
        }
        const OutputSet lackingIt = lacking();
        if (!passedOver(lackingIt)) {
            State held = State::Room;
            if (!handOn(lackingIt, held))
                return held;
        }
        // The slice ends only when the pace is not holding the next line; otherwise the loop's top
        // returns Pace instead.
        if (sliceOver && sliceOver() && !(m_range.pace > 0 && paceLeft() > 0))
            return State::Slice;
    }
    if (m_lines.failed())
        return State::Failed;
    return arrival();
}

OutputSet FileHandOn::lacking() const {
    OutputSet lacking;
    for (const Output output : kOutputs)
        if (m_range.ahead[output] < m_pieceEnd)
            lacking.add(output);
    return lacking;
}

bool FileHandOn::passedOver(OutputSet lacking) {
    // An empty piece is passed over only with skipEmpty set (read-and-delete).
    const bool empty = m_piece.empty() && m_range.skipEmpty;
    // A line some outputs have already goes again only when one that lacks it is on now (its
    // keywords run again): one whose other outputs were switched off meanwhile is passed over.
    const bool restricted = !(lacking == OutputSet::all());
    const bool goesNowhere = restricted && m_receiver && (m_receiver->outputsFor(kSource) & lacking).empty();
    if (!lacking.empty() && !empty && !goesNowhere)
        return false;
    // Every output has it already, or it goes nowhere: it arrives behind the lines before it.
    if (!lacking.empty() && !goesNowhere) {
        // Only a skipped empty line that some output lacks is queued. It has no handing, so
        // arrivedFor counts it as arrived, and the places move past it behind the earlier lines.
        Entry entry;
        entry.end = m_pieceEnd;
        entry.inCall = false;
        m_entries.push_back(std::move(entry));
    }
    m_read = m_pieceEnd;
    m_havePiece = false;
    m_longPending = false; // every output has it: told before, if at all
    m_moved = true;
    return true;
}

bool FileHandOn::earlierLinesWait(OutputSet lacking, size_t bytes) {
    // A text up to kHeadroomText never waits here; a 100 KiB line waits while any output it goes
    // to still has entries that have not arrived.
    if (bytes <= kHeadroomText)
        return false;
    for (const Output output : kOutputs) {
        if (lacking.has(output) && m_front[static_cast<size_t>(indexOf(output))] < m_entries.size()) {
            m_waitingFor = output;
            return true;
        }
    }
    return false;
}

bool FileHandOn::handOn(OutputSet lacking, State& held) {
    std::string text = m_pieceEnded ? m_piece + m_range.lineEnd : m_piece;
    if (m_receiver) {
        Output least = Output::Serial;
        // roomNeeded asks 200 bytes of room for a 100-byte text and 4096 for a 3000-byte one.
        if (m_receiver->outputRoom(kSource, lacking, &least) < roomNeeded(text.size())) {
            m_waitingFor = least;
            held = State::Room;
            return false;
        }
        // Refreshing first lets arrivals since the last refresh count before the earlier lines are
        // checked.
        refresh();
        if (earlierLinesWait(m_receiver->outputsFor(kSource) & lacking, text.size())) {
            held = State::Room;
            return false;
        }
    }
    if (m_longPending) {
        m_longPending = false;
        if (m_range.longLine)
            m_range.longLine(m_longAt);
    }
    Entry& entry = m_entries.emplace_back();
    entry.end = m_pieceEnd;
    entry.handing.outputs = lacking;
    // Read up to its end while it is in its call: an end reached meanwhile records it.
    const off_t readBefore = m_read;
    m_read = m_pieceEnd;
    if (m_receiver)
        m_receiver->handOnCounted(text, kSource, entry.handing);
    m_lastCall = m_entries.back().handing.call;
    // The deque may have lost entries at its front meanwhile (an end looked at the places), never
    // at its back.
    Entry& handed = m_entries.back();
    // A refused line leaves the deque and m_read goes back, while m_havePiece stays set, so the
    // same piece is offered again at the next step.
    if (handed.handing.refused) {
        m_entries.pop_back();
        m_read = readBefore;
        held = State::Stopped;
        return false;
    }
    handed.inCall = false;
    m_havePiece = false;
    m_moved = true;
    // The pace starts only after a whole line, so the parts of a long line go on without waiting
    // between them.
    if (m_range.pace > 0 && m_pieceEnded)
        m_paceFrom = now();
    refresh();
    return true;
}

FileHandOn::State FileHandOn::arrival() {
    refresh();
    for (const Output output : kOutputs) {
        if (m_front[static_cast<size_t>(indexOf(output))] < m_entries.size()) {
            m_waitingFor = output;
            return State::Arrival;
        }
    }
    return State::Done;
}

bool FileHandOn::serialTookPartOfALine(bool counted, off_t* lineEnd) {
    refresh();
    const size_t at = static_cast<size_t>(indexOf(Output::Serial));
    if (m_front[at] >= m_entries.size())
        return false;
    Entry& entry = m_entries[m_front[at]];
    const OutputAccount* account = m_receiver ? m_receiver->outputAccount(Output::Serial) : nullptr;
    // Serial took part of this line once its account has arrived one byte past the position
    // recorded before the line.
    if (!entry.handing.handed.has(Output::Serial) || !account || !account->arrived(entry.handing.before[at] + 1))
        return false;
    if (lineEnd)
        *lineEnd = entry.end;
    // With counted false the line is reported but not forced, so it stays unarrived and the serial
    // place stays before it.
    if (!counted)
        return true;
    entry.forced.add(Output::Serial);
    refresh();
    return true;
}

size_t FileHandOn::dropUnarrived(Output output) {
    refresh();
    size_t dropped = 0;
    for (Entry& entry : m_entries) {
        if (arrivedFor(entry, output))
            continue;
        // Forcing instead of removing keeps the entry for the other outputs, while the refresh
        // below moves this output's front past it.
        entry.forced.add(output);
        ++dropped;
    }
    refresh();
    return dropped;
}

} // namespace corvane
