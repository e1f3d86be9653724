/*
 * Draws diagnostics straight into a 16-bit picture: the idle task times, the frame rate and texts
 * that callers queued earlier. DrawOverlay is the one drawing step; it takes its rate from
 * FramesPerSecond and empties the queue that QueueOverlayText fills. The previous tick and the
 * simulation rate belong to the process, while the ring of frame intervals belongs to each overlay
 * object. CpuShareMeter stands apart and keeps its measurement in the caller's record.
 */
#include "graphics/core/performance_overlay.h"

#include <algorithm>
#include <cstring>

#include "basic/string_format.h"
#include "graphics/core/debug_font.h"
#include "graphics/core/dirty_grid.h"
#include "kvcore/implementation/idle_scheduler.h"
#include "kvcore/implementation/kernel_clock.h"
#include "platform/thread_time.h"

namespace {

constexpr uint16_t WHITE = 0xFFFF;
constexpr uint16_t BLACK = 0x0000;
constexpr int64_t SAMPLE_SPACING = 50000000;  // 5 s in 100-ns units

bool g_fpsClockSet = false;
uint32_t g_fpsPreviousTick = 0;
double g_simulationRate = 0.0;

// Draws text at (x, y) when its glyph rows lie inside the picture.
void DrawLine(const OVERLAY_PICTURE& picture, int32_t x, int32_t y, const char* text) {
    // A line is refused unless its 8 rows fit: height 240 accepts y up to 232. Only the start of x
    // is checked, since the remaining width goes along as a limit.
    if (y < 0 || y + 8 > picture.height || x < 0 || x >= picture.width) return;
    DrawDebugText(text, picture.pixels + static_cast<size_t>(y) * picture.rowLength + x, picture.rowLength,
                  picture.width - x, WHITE, BLACK, true);
}

}  // namespace

int32_t CpuShareMeter(LOAD_BAR_STATE* state, int32_t width) {
    const int64_t now = static_cast<int64_t>(KernelTickCount64()) * 10000;
    if (now - state->wallTime > SAMPLE_SPACING) {
        uint64_t userTime = 0;
        if (!platform::GetThreadUserTime(&userTime)) return 0;
        const int64_t user = static_cast<int64_t>(userTime);
        // Example: 2.5 s of user time in 10 s with width 100 gives 25. The spacing test above also
        // keeps the divisor from being zero.
        state->result = static_cast<int32_t>((user - state->userTime) * width / (now - state->wallTime));
        state->userTime = user;
        state->wallTime = now;
    }
    return state->result;
}

PERFORMANCE_OVERLAY::PERFORMANCE_OVERLAY() : switches_(ReadOverlaySwitches()) {}

PERFORMANCE_OVERLAY::~PERFORMANCE_OVERLAY() = default;

bool PERFORMANCE_OVERLAY::QueueOverlayText(int32_t x, int32_t y, const char* text) {
    if (textCount_ >= MAX_TEXTS || text == nullptr) return false;
    texts_[textCount_++] = OVERLAY_TEXT{x, y, CSTRING::ConstructCopy(text)};
    return true;
}

float PERFORMANCE_OVERLAY::FramesPerSecond() {
    const uint32_t now = static_cast<uint32_t>(KernelTickCount64());
    if (!g_fpsClockSet) {
        g_fpsClockSet = true;
        g_fpsPreviousTick = now;
    }
    // Unsigned subtraction survives the 32-bit wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const int32_t d = static_cast<int32_t>(now - g_fpsPreviousTick);
    g_fpsPreviousTick = now;
    // The first call and a second call within one tick measure 0, which is not stored.
    if (d != 0) {
        ringSum_ += d - ring_[ringIndex_];
        ring_[ringIndex_] = d;
        ringIndex_ = (ringIndex_ + 1) % RING_SIZE;
        ringFilled_ = std::min(ringFilled_ + 1, RING_SIZE);
    }
    // The newest intervals back to one second's worth.
    int64_t sum = 0;
    int32_t n = 0;
    // Walks back from the newest interval. With 40 ms frames it stops after 25 of them at 1000 ms
    // and gives 25.0; a shorter history is averaged over what it holds.
    for (int32_t slot = ringIndex_; n < ringFilled_ && sum < 1000; ++n) {
        slot = (slot + RING_SIZE - 1) % RING_SIZE;
        sum += ring_[slot];
    }
    return sum == 0 ? 0.0f : static_cast<float>(n * 1000.0 / static_cast<double>(sum));
}

void PERFORMANCE_OVERLAY::DrawOverlay(const OVERLAY_PICTURE& picture, DIRTY_GRID* grid, bool gdiLine) {
    if (picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0 || picture.rowLength < picture.width) {
        // Queued texts are dropped even when nothing can be drawn, so the queue cannot stay full.
        textCount_ = 0;
        return;
    }
    if (switches_.showPerformance && grid != nullptr) {
        // Present builds its rectangles from this grid after the overlay, so lines over unmarked
        // cells would not be copied.
        std::fill(grid->maskA, grid->maskA + DIRTY_GRID::CELLS, 0xFFFFFFFFu);
        IDLE_STATISTICS& counters = GetIdleStatistics();
        int32_t line = 0;
        for (int32_t i = 0; i < IDLE_STATISTICS::SIZE; ++i) {
            if (counters.names[i] == nullptr) continue;
            ++line;
            const CSTRING text = FormatString("%s: %d\n", counters.names[i], counters.milliseconds[i]);
            DrawLine(picture, 0, 10 * line, text.GetText());
        }
        counters.ClearNames();
        const float rate = FramesPerSecond();
        if (gdiLine) {
            const CSTRING text = FormatString("%.2f FPS %6.3f simfps", static_cast<double>(rate), g_simulationRate);
            DrawLine(picture, 2, 22, text.GetText());
        } else {
            const CSTRING text = FormatString("%.2f FPS", static_cast<double>(rate));
            DrawLine(picture, 2, 2, text.GetText());
        }
    }
    for (int32_t i = 0; i < textCount_; ++i) {
        const OVERLAY_TEXT& entry = texts_[i];
        const int32_t n = entry.text.GetLength();
        // Glyphs are 8 pixels wide: ten characters at x 200 in a 240 picture move to 160. The
        // outer max makes a text wider than the picture start at 0.
        const int32_t x = std::max(0, std::min(entry.x, picture.width - 8 * n));
        const int32_t y = std::max(0, std::min(entry.y, picture.height - 8));
        DrawLine(picture, x, y, entry.text.GetText());
        texts_[i].text.Clear();
    }
    textCount_ = 0;
}

double GetSimulationRate() { return g_simulationRate; }

void SetSimulationRate(double rate) { g_simulationRate = rate; }

void ResetFrameRateClock() {
    g_fpsClockSet = false;
    g_fpsPreviousTick = 0;
}
