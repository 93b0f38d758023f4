#pragma once
// The one account of what has left the program. Every output of the router keeps one: how much
// of a line it takes now before it would drop it (its room), a mark for what it was handed, and
// whether what was handed up to a mark has arrived there or was dropped and told. Arrived means:
// keyboard, the line's keys all sent (every text of the line typed and its call ended) or the
// line dropped and told; serial, taken by the port's driver and no longer held by it; TCP and the
// plugin link, taken by the kernel for every peer connected when it was sent; the file output,
// written to its file or dropped and told. A channel that must not lose a line (the watched file)
// hands each line on with a LineHanding, which the router fills with each output's mark, and
// counts the line gone for an output only once that output's account says it arrived.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace corvane {

// The router's outputs, in the order it feeds them.
enum class Output { Serial, File, Tcp, Plugin, Keyboard };
inline constexpr int kOutputCount = 5;
inline constexpr std::array<Output, kOutputCount> kOutputs{Output::Serial, Output::File, Output::Tcp, Output::Plugin,
                                                           Output::Keyboard};

inline int indexOf(Output output) {
    return static_cast<int>(output);
}

// How the debugger list and the file section's tooltip name an output.
inline const char* outputName(Output output) {
    switch (output) {
    case Output::Serial:
        return "the serial device";
    case Output::File:
        return "the file output";
    case Output::Tcp:
        return "the TCP peers";
    case Output::Plugin:
        return "the plugin link";
    case Output::Keyboard:
        return "the keyboard";
    }
    return "";
}

class OutputSet {
public:
    constexpr OutputSet() = default;
    static constexpr OutputSet all() { return OutputSet((1u << kOutputCount) - 1); }
    bool has(Output output) const { return (m_bits >> indexOf(output)) & 1u; }
    void add(Output output) { m_bits |= 1u << indexOf(output); }
    void remove(Output output) { m_bits &= ~(1u << indexOf(output)); }
    bool empty() const { return m_bits == 0; }
    OutputSet operator&(OutputSet other) const { return OutputSet(m_bits & other.m_bits); }
    bool operator==(const OutputSet&) const = default;

private:
    constexpr explicit OutputSet(unsigned bits) : m_bits(bits) {}
    unsigned m_bits = 0;
};

class OutputAccount {
public:
    static constexpr std::size_t kNoBound = std::numeric_limits<std::size_t>::max();

    virtual ~OutputAccount() = default;
    // Bytes of a line of this source the output takes now without dropping it (kNoBound: no
    // bound; 0: nothing now, a channel that can wait holds its next line back).
    virtual std::size_t room(const std::string& idFrom) const = 0;
    // A mark for everything handed to the output so far, taken by the router right after it
    // handed the output the line of call `call`.
    virtual std::uint64_t mark(std::uint64_t call) = 0;
    // Whether everything handed up to the mark has arrived, or was dropped and told.
    virtual bool arrived(std::uint64_t mark) const = 0;
    // What the user can do while what it was handed waits (empty: nothing to do but wait).
    virtual std::string holdUp() const { return {}; }
};

// One line handed on by a channel that counts where its lines arrive. The channel says which
// outputs the line may go to (a line some outputs already had before a restart goes only to the
// others); the pipeline gives it its call number as the call begins, and the router notes each
// output it hands the line to with that output's marks just before and right after.
struct LineHanding {
    OutputSet outputs = OutputSet::all();
    std::uint64_t call = 0;
    // The pipeline took no line any more (the program is ending): the line went nowhere.
    bool refused = false;
    OutputSet handed;
    std::array<std::uint64_t, kOutputCount> before{};
    std::array<std::uint64_t, kOutputCount> after{};
};

} // namespace corvane
