// GEST_RX_DATA lines per second on a realistic configuration (run by hand:
// build/bench/bench_pipeline): 20 rules, a prefix and a suffix, text and arithmetic keywords,
// 20-character serial lines, every router output on with sinks that drop what they get, and
// ADD_DEBUG into its real list model. No target window (its 0.05-s wait is by design).
#include "app/MainControls.h"
#include "channels/ChannelServices.h"
#include "keys/KeyboardOutput.h"
#include "pipeline/DebugLog.h"
#include "pipeline/KeyboardQueue.h"
#include "pipeline/KeywordRegistry.h"
#include "pipeline/Pipeline.h"
#include "pipeline/PipelineServices.h"
#include "pipeline/ProgramState.h"
#include "pipeline/keywords/ArithmeticKeywords.h"
#include "pipeline/keywords/StringKeywords.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace corvane;

namespace {

class NullChannels : public ChannelServices {
public:
    size_t bytes = 0;
    bool commOutput(const std::string& b) override { return (bytes += b.size()) > 0; }
    int tcpipState() const override { return 7; }
    bool tcpSend(const std::string& b) override { return (bytes += b.size()) > 0; }
    int tcpListenCount() const override { return 0; }
    int tcpListenState(int) const override { return 0; }
    bool tcpListenSend(int, const std::string&) override { return false; }
    void TX_PLUGIN(const std::string& t) override { bytes += t.size(); }
};

class NullKeyboard : public KeyboardOutput {
public:
    size_t bytes = 0;
    void API_SEND_KEYS(std::string& line) override { bytes += line.size(); }
    bool sendKeys(const std::string& text, bool) override { return (bytes += text.size()) > 0; }
    void keybdEvent(int, int, int) override {}
    bool ownWindowInFront() override { return false; }
};

struct Setup {
    MainControls controls;
    ProgramState state;
    SystemClock clock;
    DebugLog debug{controls, state, clock};
    NullChannels channels;
    NullKeyboard keyboard;
    PipelineServices services;
    KeyboardQueue keyboardQueue{services};
    KeywordRegistry keywords;
    Pipeline pipeline{services, keywords};

    // The file writer empties the file output buffer (every 300 ms in the program).
    void fileWriter() { controls.get("TIM_FILE_OUT").setTag({}); }

    Setup() {
        services.main = &controls;
        services.state = &state;
        services.clock = &clock;
        services.debug = &debug;
        services.channels = &channels;
        services.keyboard = &keyboard;
        services.keyboardQueue = &keyboardQueue;
        services.receiver = &pipeline;
        registerStringKeywords(keywords);
        registerArithmeticKeywords(keywords);

        Control& patterns = controls.get("LST_TOUCHES", 0);
        Control& replacements = controls.get("LST_TOUCHES", 1);
        auto rule = [&](const char* p, const char* r) {
            patterns.addItem(p);
            replacements.addItem(r);
        };
        // Rules that look at every line and do not fire, as most of a real table does.
        for (const char* p : {"{TCP_RX}", "{USB_RX}", "{FILE_RX}", "{KB_RX}", "{START_WITH}ERR", "{IN_STRING}NAK",
                              "{LEN,99}", "\"RESET\"", "{BUTTON_RX}", "{PLUGIN_RX}"})
            rule(p, "X");
        for (const char* p : {"kg", "lb", "oz", "{ASCII:9}", "US,", "OL,", "??", "--"})
            rule(p, "");
        // The two that shape the weight of "ST +0012.345 kg" lines.
        rule("{START_WITH}ST ", "{DIVIDE[{STRING_MID[RX_DATA,4,9]},1,0.00]}");
        rule("{SERIAL_RX_ELSE}", "RX_DATA");
        controls.get("LST_REMOVE_CAR").addItem("13");
        controls.get("LST_REMOVE_CAR").addItem("10");
        controls.setText("INP_PREFIX", "W=");
        controls.setText("INP_SUFFIX", "{ENTER}");
        for (int i = 0; i < 4; ++i)
            controls.setValue("SW_OUTPUT", 1, i);
        controls.get("VSP_IN_STATUS").setTag("1");
    }
};

void BM_GestRxData(benchmark::State& st) {
    Setup s;
    const std::string received = "ST +0012.345 kg GS\r\n"; // 18 characters and the line end
    {
        std::string line = received;
        s.pipeline.GEST_RX_DATA(line, "COM");
        st.SetLabel("routed \"" + line + "\" in " + std::to_string(s.pipeline.lastPassCount()) + " passes");
        s.fileWriter();
    }
    for (auto _ : st) {
        std::string line = received;
        s.pipeline.GEST_RX_DATA(line, "COM");
        benchmark::DoNotOptimize(line);
        s.fileWriter();
    }
    st.SetItemsProcessed(st.iterations());
    st.counters["lines/s"] = benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GestRxData);

void BM_GestRxDataPlain(benchmark::State& st) {
    Setup s;
    const std::string received = "4006381333931ABCDEFG"; // 20 characters no rule changes
    for (auto _ : st) {
        std::string line = received;
        s.pipeline.GEST_RX_DATA(line, "COM");
        benchmark::DoNotOptimize(line);
        s.fileWriter();
    }
    st.counters["lines/s"] = benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GestRxDataPlain);

} // namespace

int main(int argc, char** argv) {
    // The keywords and the end of each call yield to a real (empty) event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
