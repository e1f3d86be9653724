// Times the drawing cases (frame_cases.h) on an 800 x 480 RGB565 frame,
// each with the system's own code and with its peer in the same run, plus
// memcpy of a whole frame as the floor and the composed frame (fill, 64
// sprites, a screen of text, present). Before timing, every case is drawn
// once by both sides and compared; a case whose sides disagree is reported
// and makes the exit status 1. Ends with a table of own time, peer time and
// their ratio (medians of five repetitions run in random order). Google
// Benchmark's flags apply (--benchmark_filter=..., --benchmark_repetitions=1).
// Run by hand on an idle core: taskset -c 0 build/bench/frame_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/frame/frame_cases.h"

namespace {

using frame_bench::FRAME_CASE;

// Keeps the time per iteration of every benchmark by name: the median of
// its repetitions, or the time of its single run.
class RECORDING_REPORTER : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") medians_[run.run_name.str()] = run.GetAdjustedRealTime();
            } else if (run.iterations > 0) {
                times_[run.run_name.str()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Microseconds, or a negative value when the benchmark did not run.
    double Time(const std::string& name) const {
        for (const auto* times : {&medians_, &times_}) {
            const auto found = times->find(name);
            if (found != times->end()) return found->second;
        }
        return -1.0;
    }

private:
    std::map<std::string, double> medians_;
    std::map<std::string, double> times_;
};

std::map<std::string, std::unique_ptr<FRAME_CASE>>& Cases() {
    static std::map<std::string, std::unique_ptr<FRAME_CASE>> cases;
    return cases;
}

// Draws every case once on both sides and compares; false when a case
// cannot be set up or its sides disagree.
bool CheckCases() {
    bool sound = true;
    for (const std::string& name : frame_bench::CaseNames()) {
        auto made = frame_bench::MakeCase(name, frame_bench::SCREEN_WIDTH, frame_bench::SCREEN_HEIGHT);
        if (!made->Ready()) {
            std::printf("%-10s cannot be set up\n", name.c_str());
            sound = false;
            continue;
        }
        made->Reset();
        made->Own();
        made->Peer();
        made->Collect();
        if (made->Tolerance() >= 0) {
            const int64_t differing = frame_bench::Differences(made->OwnFrame(), made->PeerFrame(), made->Tolerance());
            std::printf("%-10s %s (%lld pixels differ by more than %d)\n", name.c_str(),
                        differing == 0 ? "same result" : "RESULTS DIFFER", static_cast<long long>(differing),
                        made->Tolerance());
            if (differing != 0) sound = false;
        } else {
            std::printf("%-10s timed only (no peer draws the same picture)\n", name.c_str());
        }
        made->Reset();
        Cases()[name] = std::move(made);
    }
    return sound;
}

// Whether a peer draws the case's picture (the checks compare the two).
bool HasPeer(const FRAME_CASE& c) { return c.Tolerance() >= 0; }

void RegisterCases() {
    for (auto& entry : Cases()) {
        FRAME_CASE* c = entry.second.get();
        benchmark::RegisterBenchmark(("own/" + entry.first).c_str(), [c](benchmark::State& state) {
            for (auto _ : state) {
                c->Own();
                benchmark::ClobberMemory();
            }
        })->Unit(benchmark::kMicrosecond);
        if (!HasPeer(*c)) continue;
        benchmark::RegisterBenchmark(("peer/" + entry.first).c_str(), [c](benchmark::State& state) {
            for (auto _ : state) {
                c->Peer();
                benchmark::ClobberMemory();
            }
        })->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("floor/memcpy", [](benchmark::State& state) {
        frame_bench::FRAME from(frame_bench::SCREEN_WIDTH, frame_bench::SCREEN_HEIGHT);
        frame_bench::FRAME to(frame_bench::SCREEN_WIDTH, frame_bench::SCREEN_HEIGHT);
        for (auto _ : state) {
            std::memcpy(to.Pixels(), from.Pixels(), from.Bytes());
            benchmark::ClobberMemory();
        }
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("own/composed", [](benchmark::State& state) {
        auto part = [](const char* name) {
            const auto found = Cases().find(name);
            return found == Cases().end() ? nullptr : found->second.get();
        };
        frame_bench::COMPOSED_FRAME frame(part("fill"), part("sprites"), part("text"), part("present"));
        if (!frame.Ready()) {
            state.SkipWithError("the composed frame cannot be set up");
            return;
        }
        for (auto _ : state) {
            frame.Draw();
            benchmark::ClobberMemory();
        }
    })->Unit(benchmark::kMicrosecond);
}

std::string Number(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void PrintRatios(const RECORDING_REPORTER& reporter) {
    // A case no peer draws (the rotation) has no peer time and no ratio.
    std::printf("\n%-10s %10s %10s %8s %12s\n", "case", "own us", "peer us", "ratio", "vs memcpy");
    const double floor = reporter.Time("floor/memcpy");
    for (const std::string& name : frame_bench::CaseNames()) {
        const double own = reporter.Time("own/" + name);
        const double peer = reporter.Time("peer/" + name);
        if (own < 0) continue;
        const auto made = Cases().find(name);
        const bool hasPeer = peer > 0 && name != "runlength" && made != Cases().end() && HasPeer(*made->second);
        std::printf("%-10s %10.1f %10s %8s %12.2f\n", name.c_str(), own, hasPeer ? Number("%.1f", peer).c_str() : "-",
                    hasPeer ? Number("%.2f", own / peer).c_str() : "-", floor > 0 ? own / floor : 0.0);
    }
    const double composed = reporter.Time("own/composed");
    if (composed >= 0) std::printf("composed frame (fill, sprites, text, present): %.2f ms\n", composed / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
    // Five repetitions in random order, so that a busy moment of the
    // machine falls on both sides alike; the table takes the medians. The
    // caller's flags come later and win.
    std::vector<char*> args{argv[0]};
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.end(), {repetitions, interleaving, aggregates});
    args.insert(args.end(), argv + 1, argv + argc);
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    const bool sound = CheckCases();
    RegisterCases();
    RECORDING_REPORTER reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    Cases().clear();
    benchmark::Shutdown();
    return sound ? 0 : 1;
}
