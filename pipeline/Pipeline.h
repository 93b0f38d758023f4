#pragma once
// GEST_RX_DATA: the single entry of every received line. In one call it logs the line, applies
// the rules and the character removal, expands "{ASCII:n}" and the placeholders, runs the
// command language token by token, adds the prefix and the suffix, activates the target window
// and hands the result to the output router GEST_TX_DATA.
//
// Re-entrant: a call may yield to the event loop (keywords, the target-window wait, after the
// router), and a channel may then run a whole nested call. Every per-call value lives in the
// call's own RxCallState and line; what calls share is ProgramState and the controls.
#include "pipeline/KeywordRegistry.h"
#include "pipeline/LineReceiver.h"
#include "pipeline/OutputRouter.h"
#include "pipeline/RulePhase.h"

#include <set>
#include <string>
#include <vector>

namespace corvane {

struct PipelineServices;
struct RxCallState;

class Pipeline : public LineReceiver {
public:
    static constexpr int kMaxPasses = 500;
    // The escapes of tokens that are no keyword (or were refused): cells outside the byte range,
    // so no data byte is ever taken for one. They keep the origin of the brace they stand for.
    static constexpr int32_t kOpenMarker = 256;
    static constexpr int32_t kCloseMarker = 257;

    Pipeline(PipelineServices& services, KeywordRegistry& registry);
    ~Pipeline() override = default;

    // Plain text takes its origin from the source id (LineReceiver::originOf).
    void GEST_RX_DATA(std::string& line, const std::string& idFrom) override;
    void GEST_RX_DATA(Line& line, const std::string& idFrom) override;
    std::uint64_t nextCallNumber() const override { return m_nextCall; }
    // The keyboard queue (PipelineServices) is told of every call without being added.
    void addLineCallObserver(LineCallObserver* observer) override;
    bool lineCallRunning(std::uint64_t call) const override { return m_running.count(call) > 0; }
    bool waitsInItsOwnPrompt(std::uint64_t call) const override;
    std::size_t outputRoom(const std::string& idFrom) const override { return m_router.room(idFrom); }
    OutputMark outputMark(const std::string& idFrom) const override { return m_router.mark(idFrom); }
    bool outputsLeft(const OutputMark& mark) const override { return m_router.left(mark); }
    void finishOutputs() override { m_router.finishOutputs(); }
    bool keyboardHoldsBack(const std::string& idFrom) const override;

    // The output router; GEST_RX_DATA calls it with (line, true, idFrom) for a non-empty line,
    // and with the call's number in the keyboard queue (0: a line of its own).
    virtual void GEST_TX_DATA(std::string& line, bool wait, const std::string& idFrom, std::uint64_t keyboardLine = 0);

    // "RX " and the source id with "BUT" -> "BUTTON", "FIL" -> "FILE", "COM" -> "SERIAL",
    // "TCPVSP" -> "PLUGIN", then ":".
    static std::string sourceLabel(const std::string& idFrom);

    // Passes made by the token loop that finished last (a nested call's loop included).
    int lastPassCount() const { return m_lastPassCount; }

    PipelineServices& services() { return m_services; }
    KeywordRegistry& keywords() { return m_registry; }

private:
    void replacePlaceholders(Line& line, RxCallState& call);
    // One debug entry per call when the line reached Line::kMaxCells.
    void logOverLimit(RxCallState& call);
    // The "]}" that ends the parameters of the token at tokenStart; npos when none.
    static size_t closingOf(const Line& line, size_t tokenStart, bool guarded);
    void tokenLoop(Line& line, RxCallState& call);
    // Escapes every occurrence of the token's cells (only those with an outside cell when
    // onlyOutside is set).
    static void escapeToken(Line& line, size_t start, size_t length, bool onlyOutside);
    static void restoreMarkers(Line& line, size_t from);
    void epilogue(Line& line, RxCallState& call);
    void targetWindowStep(Line& line, const RxCallState& call);

    PipelineServices& m_services;
    KeywordRegistry& m_registry;
    RulePhase m_rules;
    OutputRouter m_router;
    // Tells the observers that a call begins, and that it ends when the guard goes.
    class CallNotice;
    std::vector<LineCallObserver*> observersOfCalls() const;

    int m_lastPassCount = 0;
    std::uint64_t m_nextCall = 1;
    std::vector<LineCallObserver*> m_observers;
    std::set<std::uint64_t> m_running;
};

} // namespace corvane
