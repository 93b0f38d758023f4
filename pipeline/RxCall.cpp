#include "pipeline/RxCall.h"

#include "pipeline/DebugLog.h"
#include "pipeline/Pipeline.h"
#include "pipeline/PipelineServices.h"
#include "pipeline/RxCallState.h"
#include "platform/EventLoop.h"
#include "platform/controls/ControlSet.h"

#include <cmath>

namespace corvane {

RxCall::RxCall(Line& line, RxCallState& call, PipelineServices& services, std::string token, KeywordClass cls,
               size_t tokenStart, size_t closeStart)
    : m_line(line), m_call(call), m_services(services), m_token(std::move(token)), m_class(cls),
      m_tokenStart(tokenStart), m_closeStart(closeStart) {
    if (m_closeStart != Line::npos) {
        const size_t from = m_tokenStart + m_token.size();
        m_params = m_line.mid(from, m_closeStart - from);
    }
    m_outside = m_line.anyOutside(m_tokenStart, m_token.size()) || m_params.anyOutside();
}

Line RxCall::fieldLine(int n) const {
    // STR_FIELD's reading of field n, over cells; inside a Guarded command a separator with
    // any cell of outside origin is data, not a separator.
    static const std::string kDefault = ",";
    const Control* sepControl = m_services.main ? m_services.main->find("AFF_SEP") : nullptr;
    const std::string& sep = sepControl ? sepControl->text() : kDefault;
    const bool guarded = m_class == KeywordClass::Guarded;
    const size_t len = m_params.size();
    auto nextSeparator = [&](size_t from) -> size_t {
        if (sep.empty())
            return Line::npos;
        for (size_t at = m_params.find(sep, from); at != Line::npos; at = m_params.find(sep, at + 1))
            if (!guarded || !m_params.anyOutside(at, sep.size()))
                return at;
        return Line::npos;
    };
    size_t start = 0;
    for (int k = 2; k <= n; ++k) {
        const size_t at = nextSeparator(start);
        if (at == Line::npos)
            return Line();
        start = at + sep.size();
    }
    if (start >= len)
        return Line();
    const size_t end = nextSeparator(start);
    return m_params.mid(start, end == Line::npos ? Line::npos : end - start);
}

void RxCall::debugCmd() {
    // An escaped brace shows in the entry as its seven-character marker (253, "P_OUV" or
    // "P_FER", 253).
    std::string text;
    text.reserve(m_line.size() + 16);
    for (const Cell& c : m_line.cells()) {
        if (c.code == Pipeline::kOpenMarker)
            text.append("\xFDP_OUV\xFD");
        else if (c.code == Pipeline::kCloseMarker)
            text.append("\xFDP_FER\xFD");
        else
            text.push_back(static_cast<char>(c.code));
    }
    debugCmd(text);
}

void RxCall::debugCmd(const std::string& text) {
    if (m_services.debug)
        m_services.debug->ADD_DEBUG(text, "CMD:");
}

void RxCall::replace(const std::string& result) {
    replace(Line(result, m_outside ? Origin::Outside : Origin::Config));
}

void RxCall::replace(const Line& result) {
    const size_t end = m_closeStart == Line::npos ? m_tokenStart + m_token.size() : m_closeStart + 2;
    if (m_tokenStart > m_line.size())
        return;
    m_line.replace(m_tokenStart, end - m_tokenStart, result);
}

void RxCall::yield() {
    yieldToEventLoop();
}

} // namespace corvane
