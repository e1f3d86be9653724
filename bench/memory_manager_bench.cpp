// The program's own heap against the C runtime's malloc and free, on the
// same mixed stream of small requests: a window of live blocks in which each
// step frees a random block and allocates a new one of a random size. The
// MixedSmall4Threads cases run the stream on four threads at once, each with
// its own window (wall-clock time).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "basic/memory.h"

namespace {

constexpr size_t WINDOW = 4096;
constexpr size_t STEPS = 1 << 16;

struct STREAM {
    std::vector<uint32_t> sizes;   // mostly small, some up to 4 KB
    std::vector<uint32_t> slots;   // which live block each step replaces
    STREAM() {
        uint32_t state = 12345;
        auto next = [&state]() {
            state = state * 1664525u + 1013904223u;
            return state >> 8;
        };
        for (size_t i = 0; i < STEPS; ++i) {
            const uint32_t r = next() % 100;
            sizes.push_back(r < 80 ? 1 + next() % 128 : r < 97 ? 1 + next() % 1024 : 1 + next() % 4095);
            slots.push_back(next() % WINDOW);
        }
    }
};

const STREAM& Stream() {
    static const STREAM stream;
    return stream;
}

template <void* (*ALLOC)(size_t), void (*FREE)(void*)>
void RunStream(benchmark::State& state) {
    const STREAM& stream = Stream();
    std::vector<void*> live(WINDOW, nullptr);
    for (size_t i = 0; i < WINDOW; ++i) live[i] = ALLOC(stream.sizes[i]);
    for (auto _ : state) {
        for (size_t i = 0; i < STEPS; ++i) {
            void*& slot = live[stream.slots[i]];
            FREE(slot);
            slot = ALLOC(stream.sizes[i]);
            benchmark::DoNotOptimize(slot);
        }
    }
    for (void* block : live) FREE(block);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(STEPS));
}

void* Malloc(size_t n) { return std::malloc(n); }
void Free(void* p) { std::free(p); }

void BM_MixedSmall_AllocMemory(benchmark::State& state) { RunStream<AllocMemory, FreeMemory>(state); }
BENCHMARK(BM_MixedSmall_AllocMemory);

void BM_MixedSmall_Malloc(benchmark::State& state) { RunStream<Malloc, Free>(state); }
BENCHMARK(BM_MixedSmall_Malloc);

void BM_MixedSmall4Threads_AllocMemory(benchmark::State& state) { RunStream<AllocMemory, FreeMemory>(state); }
BENCHMARK(BM_MixedSmall4Threads_AllocMemory)->Threads(4)->UseRealTime();

void BM_MixedSmall4Threads_Malloc(benchmark::State& state) { RunStream<Malloc, Free>(state); }
BENCHMARK(BM_MixedSmall4Threads_Malloc)->Threads(4)->UseRealTime();

}  // namespace
