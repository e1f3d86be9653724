/*
 * Measures the parts of a frame and publishes times and rates through value models. The calls run
 * BeginFrame, BeginPresent, EndPresent, EndFrame, each building on time stamps left by earlier
 * ones; the stamp EndFrame leaves starts the span outside rendering that the next BeginFrame
 * measures. While disabled, none of them changes a model.
 */
#include "graphics/render_timing.h"

#include "basic/string_format.h"
#include "kvcore/implementation/kernel_clock.h"
#include "kvcore/implementation/sysmodel_group_child.h"

RENDER_TIMING::RENDER_TIMING() {
    PublishGroupChild("other", "render_time", renderTime_.get());
    PublishGroupChild("other", "out_render_time", outRenderTime_.get());
    PublishGroupChild("other", "total_fps", totalFps_.get());
    PublishGroupChild("other", "total_fps100", totalFps100_.get());
    PublishGroupChild("other", "render_fps", renderFps_.get());
    PublishGroupChild("other", "blit_fps", blitFps_.get());
    PublishGroupChild("other", "render_time_max", renderTimeMax_.get());
    PublishGroupChild("other", "out_render_time_max", outRenderTimeMax_.get());
    PublishGroupChild("other", "avg_render_fps", averageRenderFps_.get());
}

RENDER_TIMING::~RENDER_TIMING() {
    // The groups were given bare pointers, so the models are withdrawn here, before the members
    // that own them are destroyed.
    WithdrawGroupChild("other", "render_time", renderTime_.get());
    WithdrawGroupChild("other", "out_render_time", outRenderTime_.get());
    WithdrawGroupChild("other", "total_fps", totalFps_.get());
    WithdrawGroupChild("other", "total_fps100", totalFps100_.get());
    WithdrawGroupChild("other", "render_fps", renderFps_.get());
    WithdrawGroupChild("other", "blit_fps", blitFps_.get());
    WithdrawGroupChild("other", "render_time_max", renderTimeMax_.get());
    WithdrawGroupChild("other", "out_render_time_max", outRenderTimeMax_.get());
    WithdrawGroupChild("other", "avg_render_fps", averageRenderFps_.get());
}

// Cut to 32 bits, the count wraps, but unsigned differences stay right across the wrap: 5 -
// 0xFFFFFFFB is 10.
uint32_t RENDER_TIMING::Now() { return static_cast<uint32_t>(KernelTickCount64()); }

void RENDER_TIMING::BeginFrame() {
    frameStart_ = 0;
    presentStart_ = 0;
    if (!enabled_) return;
    const uint32_t now = Now();
    frameStart_ = now;
    const int32_t outside = static_cast<int32_t>(now - previousFrameEnd_);
    outRenderTime_->Set(outside);
    // A larger value raises the maximum at once. When more than 3000 ms have passed since it was
    // last set, the present value replaces it even if smaller, so one spike does not stay for
    // good.
    if (outside > outRenderTimeMax_->Get() || now - outRenderMaxReset_ > MAX_WINDOW_MS) {
        outRenderTimeMax_->Set(outside);
        outRenderMaxReset_ = now;
    }
}

void RENDER_TIMING::BeginPresent() {
    if (enabled_) presentStart_ = Now();
}

void RENDER_TIMING::EndPresent() {
    if (!enabled_) return;
    const uint32_t duration = Now() - presentStart_;
    presentStart_ = duration;
    // A present below one clock step counts as 1000 per second, which also avoids dividing by 0;
    // 16 ms give 62.
    blitFps_->Set(duration == 0 ? 1000 : static_cast<int32_t>(1000 / duration));
}

void RENDER_TIMING::EndFrame() {
    if (!enabled_) return;
    const uint32_t now = Now();
    const int32_t render = static_cast<int32_t>(now - frameStart_);
    renderTime_->Set(render);
    if (render > renderTimeMax_->Get() || frameStart_ - renderMaxReset_ > MAX_WINDOW_MS) {
        renderTimeMax_->Set(render);
        renderMaxReset_ = now;
    }
    renderFps_->Set(render == 0 ? 1000 : 1000 / render);
    const int32_t total = render + outRenderTime_->Get();
    // The rate times 100: a total of 16 ms gives 6250, shown as "62.50" and rounded to 63.
    const int32_t v = total == 0 ? 100000 : 100000 / total;
    totalFps100_->SetDirect(FormatString("%.2f", v * 0.01));
    totalFps_->Set((v + 50) / 100);
    if (render > SLOW_FRAME_MS) {
        slowSum_ += static_cast<uint32_t>(render);
        slowCount_ += 1;
        // Frames per second over the slow frames only: 50 ms and 70 ms give 2000 / 120, so 16.
        if (slowCount_ != 0 && slowSum_ != 0) averageRenderFps_->Set(static_cast<int32_t>(slowCount_ * 1000u / slowSum_));
    }
    previousFrameEnd_ = now;
}
