// RENDER_TIMING: the GUI service's frame statistics. With "debug"
// "show_fps" every frame is measured on the kernel clock and the timings
// and frame rates are published as models under "other": "render_time",
// "out_render_time", "render_time_max", "out_render_time_max" (each the
// largest value of a 3-second window), "render_fps", "blit_fps",
// "total_fps", "total_fps100" (text "%.2f") and "avg_render_fps" (over the
// frames slower than 40 ms). Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "databind/value_models.h"

class RENDER_TIMING {
public:
    static constexpr uint32_t MAX_WINDOW_MS = 3000;
    static constexpr int32_t SLOW_FRAME_MS = 40;

    // Publishes the models under "other".
    RENDER_TIMING();
    // Withdraws them.
    ~RENDER_TIMING();
    RENDER_TIMING(const RENDER_TIMING&) = delete;
    RENDER_TIMING& operator=(const RENDER_TIMING&) = delete;

    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool IsEnabled() const { return enabled_; }

    void BeginFrame();
    // The present starts now.
    void BeginPresent();
    void EndPresent();
    void EndFrame();

    INT_VALUE_MODEL& RenderTime() { return *renderTime_; }
    INT_VALUE_MODEL& OutRenderTime() { return *outRenderTime_; }
    INT_VALUE_MODEL& RenderTimeMax() { return *renderTimeMax_; }
    INT_VALUE_MODEL& OutRenderTimeMax() { return *outRenderTimeMax_; }
    INT_VALUE_MODEL& RenderFps() { return *renderFps_; }
    INT_VALUE_MODEL& BlitFps() { return *blitFps_; }
    INT_VALUE_MODEL& TotalFps() { return *totalFps_; }
    CSTRING_VALUE_MODEL& TotalFps100() { return *totalFps100_; }
    INT_VALUE_MODEL& AverageRenderFps() { return *averageRenderFps_; }

private:
    static uint32_t Now();

    uint32_t frameStart_ = 0;
    uint32_t presentStart_ = 0;  // after the present: its duration
    bool enabled_ = false;
    uint32_t previousFrameEnd_ = 0;
    std::unique_ptr<INT_VALUE_MODEL> renderTime_{new INT_VALUE_MODEL};
    std::unique_ptr<INT_VALUE_MODEL> outRenderTime_{new INT_VALUE_MODEL};
    std::unique_ptr<INT_VALUE_MODEL> totalFps_{new INT_VALUE_MODEL};
    std::unique_ptr<CSTRING_VALUE_MODEL> totalFps100_{new CSTRING_VALUE_MODEL};
    std::unique_ptr<INT_VALUE_MODEL> renderFps_{new INT_VALUE_MODEL};
    std::unique_ptr<INT_VALUE_MODEL> blitFps_{new INT_VALUE_MODEL};
    uint32_t renderMaxReset_ = 0;
    uint32_t outRenderMaxReset_ = 0;
    std::unique_ptr<INT_VALUE_MODEL> renderTimeMax_{new INT_VALUE_MODEL};
    std::unique_ptr<INT_VALUE_MODEL> outRenderTimeMax_{new INT_VALUE_MODEL};
    std::unique_ptr<INT_VALUE_MODEL> averageRenderFps_{new INT_VALUE_MODEL};
    uint32_t slowSum_ = 0;
    uint32_t slowCount_ = 0;
};
