// The printf engine against the C library's snprintf on a typical format.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "basic/format_engine.h"

namespace {

void BM_FormatEngineNarrow(benchmark::State& state) {
    char buf[256];
    int i = 0;
    for (auto _ : state) {
        // The counter gives %d a new value on each pass, and ClobberMemory makes the compiler
        // treat buf as read, so the stores stay.
        benchmark::DoNotOptimize(FormatToBuffer(buf, sizeof(buf), "%d %s %.2f", i++, "text", 3.14159));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FormatEngineNarrow);

void BM_FormatEngineWide(benchmark::State& state) {
    char16_t buf[256];
    int i = 0;
    for (auto _ : state) {
        // The size is 256, the number of char16_t units in buf; sizeof(buf) would give 512.
        benchmark::DoNotOptimize(FormatToBuffer(buf, 256, u"%d %s %.2f", i++, u"text", 3.14159));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FormatEngineWide);

void BM_Snprintf(benchmark::State& state) {
    char buf[256];
    int i = 0;
    for (auto _ : state) {
        // Same format and arguments as the narrow case, so the two times compare directly.
        benchmark::DoNotOptimize(std::snprintf(buf, sizeof(buf), "%d %s %.2f", i++, "text", 3.14159));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Snprintf);

}  // namespace
