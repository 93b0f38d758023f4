#pragma once
// The keyword contract of the command language. The token loop of GEST_RX_DATA finds a token
// ("{TX_SERIAL[" with parameters, "{CURTIME}" without, "{CURDATE:"), looks it up in the
// KeywordRegistry and runs the keyword's body with a KeywordCall that gives the body its
// parameter text and fields, the whole line for its "CMD:" entry, the services, and the ways to
// replace the command by its result. Keywords of the Guarded class run only when every cell of
// their token is of configuration origin; otherwise the token loop refuses them (escapes the
// token, logs "Refused (outside data): " and the token) without calling the body.
#include "pipeline/Line.h"

#include <functional>
#include <string>

namespace corvane {

struct PipelineServices;
struct RxCallState;

class KeywordCall {
public:
    virtual ~KeywordCall() = default;

    // The token as found: "{TX_SERIAL[", "{CURTIME}", "{CURDATE:".
    virtual const std::string& token() const = 0;
    // Parameter text: after the token up to the first "]}" (escaped tokens inside turned back).
    virtual std::string params() const = 0;
    virtual const Line& paramsLine() const = 0;
    // Field n (from 1) of the parameter text split by the caption of AFF_SEP; a separator of
    // outside origin splits nothing inside a Guarded keyword. A missing field is empty.
    virtual std::string field(int n) const = 0;
    virtual Line fieldLine(int n) const = 0;
    // True when any cell of the token or the parameters is of outside origin.
    virtual bool outside() const = 0;

    // The whole line at this moment (LIGNE), and its cells.
    virtual std::string lineText() const = 0;
    virtual const Line& line() const = 0;
    // ADD_DEBUG(LIGNE, "CMD:"), or the given text with "CMD:".
    virtual void debugCmd() = 0;
    virtual void debugCmd(const std::string& text) = 0;

    // Replaces the command (from its "{" through its "]}", or the first occurrence of a
    // parameterless token) by the result. The result's cells take outside origin when outside()
    // is true, configuration origin otherwise.
    virtual void replace(const std::string& result) = 0;
    // The same with explicit origins (copies of outside text stay outside).
    virtual void replace(const Line& result) = 0;
    // Replaces the whole line (for the few keywords that rewrite more than their command).
    virtual void setLine(const Line& line) = 0;
    // Position (0-based) of the token's "{" and of the "]}" that closes it (npos for a token
    // without parameters).
    virtual size_t tokenStart() const = 0;
    virtual size_t closeStart() const = 0;

    // Yields to the event loop once (a nested GEST_RX_DATA may run meanwhile).
    virtual void yield() = 0;

    // Per-call values (APP_RAN, SERIALINIT_DELAY, input-box number...) and the services.
    virtual RxCallState& call() = 0;
    virtual PipelineServices& services() = 0;
};

enum class KeywordClass {
    Open,    // works on any text
    Guarded, // runs only from configuration text
};

using KeywordBody = std::function<void(KeywordCall&)>;

} // namespace corvane
