#pragma once
// One keyword run inside the token loop: what the keyword body sees of its command (token,
// parameters, fields), of the line and of the call, and how it puts its result in the line.
#include "pipeline/Keyword.h"

namespace corvane {

class RxCall : public KeywordCall {
public:
    // tokenStart/tokenLength: the token in the line; closeStart: the "]}" that ends its
    // parameters (npos for a token without parameters).
    RxCall(Line& line, RxCallState& call, PipelineServices& services, std::string token, KeywordClass cls,
           size_t tokenStart, size_t closeStart);

    const std::string& token() const override { return m_token; }
    std::string params() const override { return m_params.text(); }
    const Line& paramsLine() const override { return m_params; }
    std::string field(int n) const override { return fieldLine(n).text(); }
    Line fieldLine(int n) const override;
    bool outside() const override { return m_outside; }

    std::string lineText() const override { return m_line.text(); }
    const Line& line() const override { return m_line; }
    void debugCmd() override;
    void debugCmd(const std::string& text) override;

    void replace(const std::string& result) override;
    void replace(const Line& result) override;
    void setLine(const Line& line) override { m_line = line; }
    size_t tokenStart() const override { return m_tokenStart; }
    size_t closeStart() const override { return m_closeStart; }

    void yield() override;

    RxCallState& call() override { return m_call; }
    PipelineServices& services() override { return m_services; }

private:
    Line& m_line;
    RxCallState& m_call;
    PipelineServices& m_services;
    std::string m_token;
    KeywordClass m_class;
    size_t m_tokenStart;
    size_t m_closeStart;
    Line m_params;
    bool m_outside;
};

} // namespace corvane
