// Benchmarks of the shared helpers and the debug log (run by hand: build/bench/bench_helpers).
#include "app/MainControls.h"
#include "pipeline/DebugLog.h"
#include "pipeline/ProgramState.h"
#include "pipeline/TextHelpers.h"
#include "platform/Clock.h"

#include <benchmark/benchmark.h>

using namespace corvane;

// Reads field 5 from a comma list of eight fields.
static void BM_StrFieldGet(benchmark::State& state) {
    const std::string text = "10,20,ABCDEF,40,50,60,70,80";
    for (auto _ : state)
        benchmark::DoNotOptimize(STR_FIELD(text, ",", 5));
}
BENCHMARK(BM_StrFieldGet);

// The four-argument form with "XYZ" for field 3.
static void BM_StrFieldSet(benchmark::State& state) {
    const std::string text = "10,20,ABCDEF,40,50,60,70,80";
    for (auto _ : state)
        benchmark::DoNotOptimize(STR_FIELD(text, ",", 3, "XYZ"));
}
BENCHMARK(BM_StrFieldSet);

static void BM_AddDebug(benchmark::State& state) {
    MainControls controls;
    ProgramState programState;
    SystemClock clock;
    DebugLog log(controls, programState, clock);
    const std::string line = "4006381333931\r";
    for (auto _ : state)
        log.ADD_DEBUG(line, "RX SERIAL:");
    // Reports the throughput as debug lines per iteration.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddDebug);

// BENCHMARK_MAIN supplies main and runs every registered benchmark; no Qt application is created
// here.
BENCHMARK_MAIN();
