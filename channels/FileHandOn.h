#pragma once
// Hands on the lines of a range of a file to GEST_RX_DATA (source "FIL"), a step at a time, and
// says per output where in the file its lines have arrived. Both read modes of the file channel
// use it: read-and-delete for the whole file, the incremental mode for the lines after the first
// one that differs from the previous look.
//
// A line goes on only while the outputs it goes to have room for it, so a file is read no faster
// than its slowest output takes it, and what waits in the outputs stays bounded. Nothing waits in
// place: step() hands on what may go now and says what it waits for (room, the pace, the lines'
// arrival); the caller comes back later. A line counts as arrived at an output once that
// output's account says so (OutputAccount.h); each output keeps its own place: the end of the
// lines that have all arrived there. Outputs that already have lines beyond the start (the
// places a stop or a crash recorded) are not given those lines again: a line goes only to the
// outputs that lack it, and one that every output has is passed over.
#include "channels/FileLines.h"
#include "pipeline/OutputAccount.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <sys/types.h>

namespace corvane {

class Clock;
class LineReceiver;

// Per output, a place in a file: every line before it has arrived there (or was dropped and told).
struct FilePlaces {
    std::array<off_t, kOutputCount> at{};

    static FilePlaces all(off_t place) {
        FilePlaces p;
        p.at.fill(place);
        return p;
    }
    off_t& operator[](Output output) { return at[static_cast<size_t>(indexOf(output))]; }
    off_t operator[](Output output) const { return at[static_cast<size_t>(indexOf(output))]; }
    off_t least() const;
    off_t most() const;
    bool operator==(const FilePlaces&) const = default;
};

class FileHandOn {
public:
    static constexpr const char* kSource = "FIL";
    // A line goes on whole up to this many bytes (the pipeline's bound of a line's cells); a
    // longer one goes on in parts of this size, each as a line of its own, and is told
    // (Range::longLine).
    static constexpr size_t kMaxLine = size_t{1} << 20;
    // What each output's headroom beyond the room it tells takes at once: a text up to this long
    // goes once there is room for it (roomNeeded); a longer one also waits until every earlier
    // line of the range has arrived at the outputs it goes to, so that it never passes an output's
    // bound (where a line is dropped or a peer cut off).
    static constexpr size_t kHeadroomText = 64 * 1024;
    // A line goes on once its outputs take it twice over (as much again for what the pipeline
    // may add: the prefix, the suffix, replacements), but it never waits for more room than
    // kLeastRoom: a line of 2 KiB or more goes once they take 4 KiB (an output's share may be
    // smaller than the line; each output keeps headroom of its own beyond the room it tells).
    static constexpr size_t kLeastRoom = 4096;
    static constexpr size_t roomNeeded(size_t bytes) { return std::min(2 * bytes, kLeastRoom); }

    struct Range {
        int fd = -1;
        off_t from = 0;
        off_t end = 0;
        // Outputs that have lines beyond `from` already; each place is at least `from`.
        FilePlaces ahead;
        std::string lineEnd;    // added to each whole line handed on (the incremental mode: CR)
        bool skipEmpty = false; // empty lines go nowhere (read-and-delete)
        double pace = 0;        // seconds to wait after each whole line handed on
        size_t limit = kMaxLine;
        // Told when the first part of a line longer than `limit` goes on, with where the line
        // begins in the file.
        std::function<void(off_t at)> longLine;
    };
    enum class State {
        Room,    // an output has no room for the next line: waitingFor()
        Pace,    // the pace holds the next line: paceLeft()
        Arrival, // every line was handed on; waiting until they arrive at waitingFor()
        Slice,   // the step's time is over (sliceOver): the caller comes back at once
        Done,    // every line has arrived everywhere
        Stopped, // asked to end, or the pipeline took no line any more
        Failed,  // the range cannot be read
    };

    // receiver null: lines go nowhere and arrive at once.
    FileHandOn(LineReceiver* receiver, const Clock& clock, Range range);
    FileHandOn(const FileHandOn&) = delete;
    FileHandOn& operator=(const FileHandOn&) = delete;

    // Hands on what may go now; `ended` is asked before each line, and `sliceOver` after each
    // line handed on or passed over.
    State step(const std::function<bool()>& ended, const std::function<bool()>& sliceOver = {});
    Output waitingFor() const { return m_waitingFor; }
    double paceLeft() const;
    // Whether the last step handed on a line or saw one arrive.
    bool moved() const { return m_moved; }
    // The call of the last line handed on (0: none yet).
    std::uint64_t lastCall() const { return m_lastCall; }

    // Per output, where the lines have arrived now.
    const FilePlaces& places();
    // Where the lines handed on so far end (the one still in its call too): the next one starts
    // here.
    off_t read() const { return m_read; }
    bool allArrived();

    // At the end, once the outputs have finished: the serial device took part of its first line
    // that has not arrived (its rest goes first at the next start): that line counts as arrived
    // there, unless `counted` is false (whether its rest was kept is for the next start to find:
    // the line goes again unless it does). False when that line had nothing taken; else `lineEnd`
    // (when given) is where that line ends.
    bool serialTookPartOfALine(bool counted = true, off_t* lineEnd = nullptr);
    // At the end: the lines handed to an output that have not arrived are dropped for it (it is
    // given nothing again); how many.
    size_t dropUnarrived(Output output);

private:
    struct Entry {
        off_t end = 0;
        LineHanding handing;
        OutputSet forced; // counted as arrived whatever the account says (dropUnarrived, torn)
        bool inCall = true;
    };
    bool arrivedFor(const Entry& entry, Output output) const;
    // The outputs that lack the piece read: those whose recorded place lies before its end.
    OutputSet lacking() const;
    // A piece every output has already, or that goes nowhere, is passed over (true).
    bool passedOver(OutputSet lacking);
    // Hands the piece on to the outputs that lack it; false when it cannot go now (`held` says
    // why).
    bool handOn(OutputSet lacking, State& held);
    // A text longer than kHeadroomText waits until the earlier lines have arrived at the outputs
    // it goes to (true, m_waitingFor says which).
    bool earlierLinesWait(OutputSet lacking, size_t bytes);
    // Every line was handed on: Done, or Arrival while an output still waits for its lines.
    State arrival();
    void refresh();
    double now() const;

    LineReceiver* m_receiver;
    const Clock& m_clock;
    Range m_range;
    FileLines m_lines;
    std::string m_piece;
    bool m_pieceEnded = false;
    bool m_havePiece = false;
    off_t m_pieceEnd = 0;
    bool m_midLine = false;     // the piece read continues a line longer than the limit
    bool m_longPending = false; // the piece read is the first part of such a line, not told yet
    off_t m_longAt = 0;         // where that line begins
    off_t m_read;
    std::deque<Entry> m_entries;
    std::array<size_t, kOutputCount> m_front{}; // per output: entries from the front that arrived
    FilePlaces m_base;                          // per output: the place before the first entry
    FilePlaces m_places;
    Output m_waitingFor = Output::Serial;
    double m_paceFrom = -1; // when the pace began (seconds since midnight), -1: none
    std::uint64_t m_lastCall = 0;
    bool m_moved = false;
};

} // namespace corvane
