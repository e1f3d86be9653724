// PERFORMANCE_OVERLAY: diagnostics the surfaces draw into their picture
// before showing it: the idle tasks the scheduler ran with their times, the
// frame rate, queued texts, and (through the surface's DrawLoadBar) the
// main thread's share of processor time. Switched by "debug" settings read
// when the surface is made. Main thread only.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "graphics/core/display_settings.h"

struct DIRTY_GRID;

// A text queued for the next overlay drawing.
struct OVERLAY_TEXT {
    int32_t x;
    int32_t y;
    CSTRING text;
};

// The load bar's measurement: wall time and the thread's user time of the
// last sample (100-ns units) and its result.
struct LOAD_BAR_STATE {
    int64_t wallTime = 0;
    int64_t userTime = 0;
    int32_t result = 0;
};

// The share of one processor the calling thread spent in user mode since
// the last sample, scaled to width; a new sample at most every 5 seconds
// (the kernel clock), else the stored result. 0 and no change when the
// thread's time cannot be read.
int32_t CpuShareMeter(LOAD_BAR_STATE* state, int32_t width);

// What the overlay draws on: a 16-bit picture of width x height pixels
// whose rows lie rowLength pixels apart.
struct OVERLAY_PICTURE {
    uint16_t* pixels;
    int32_t width;
    int32_t height;
    int32_t rowLength;
};

class PERFORMANCE_OVERLAY {
public:
    static constexpr int32_t MAX_TEXTS = 128;
    static constexpr int32_t RING_SIZE = 100;

    PERFORMANCE_OVERLAY();
    virtual ~PERFORMANCE_OVERLAY();

    const OVERLAY_SWITCHES& GetOverlaySwitches() const { return switches_; }

    // Queues a text for the next drawing; false when the queue is full.
    bool QueueOverlayText(int32_t x, int32_t y, const char* text);
    int32_t GetOverlayTextCount() const { return textCount_; }

    // The frame rate over the last second of frames (kernel clock); 0 on
    // the first call of the process and while no interval was measured.
    float FramesPerSecond();

    // The overlay step of Present. With "show_performance" and a grid:
    // marks the whole grid, draws the idle task lines ("%s: %d" at rows
    // 10, 20, ...) and clears their names, then the frame rate ("%.2f FPS"
    // at row 2, or with the simulation rate at row 22 for GDI). Then, in any
    // case, draws and empties the text queue. Lines that do not fit the
    // picture's height are left out.
    void DrawOverlay(const OVERLAY_PICTURE& picture, DIRTY_GRID* grid, bool gdiLine);

private:
    OVERLAY_TEXT texts_[MAX_TEXTS];
    int32_t textCount_ = 0;
    OVERLAY_SWITCHES switches_;
    int32_t ring_[RING_SIZE] = {};
    int32_t ringSum_ = 0;
    int32_t ringIndex_ = 0;
    int32_t ringFilled_ = 0;
};

// The simulation rate the GDI overlay line shows; 0 while nothing maintains
// it.
double GetSimulationRate();
void SetSimulationRate(double rate);

// Forgets the frame-rate clock's previous tick, as at process start.
void ResetFrameRateClock();
