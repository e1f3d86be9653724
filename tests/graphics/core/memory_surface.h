// A surface over a picture in memory, for the tests of the surface base:
// it records the calls of the base's hooks and answers what it is told.
#pragma once

#include <string>
#include <vector>

#include "graphics/core/surface_base.h"

namespace graphics_test {

class MEMORY_SURFACE : public SURFACE_BASE {
public:
    // The log may be null; if given, it belongs to the caller and must outlive the surface. The
    // picture starts zeroed.
    MEMORY_SURFACE(int32_t width, int32_t height, std::vector<std::string>* log = nullptr)
        : log_(log), size_{width, height}, pixels_(static_cast<size_t>(width) * height) {}

    // The result of OnResume; false lets a test play a refused resume.
    bool resumeAnswer = true;

    void Configure(int32_t, int32_t width, int32_t height, int32_t, int32_t, bool, platform::HWND,
                   uintptr_t) override {
        size_ = {width, height};
        pixels_.assign(static_cast<size_t>(width) * height, 0);
        // Comes last, so the surface has its new size and a cleared picture before it becomes
        // current.
        MakeCurrent();
    }
    void Reconfigure(int32_t, int32_t width, int32_t height, int32_t, int32_t) override { size_ = {width, height}; }
    void SetStretchSize(int32_t, int32_t) override {}
    const SURFACE_SIZE* GetStretchSize() override { return &size_; }
    bool BeginFrame(platform::HDC, uint32_t) override { return true; }
    void Present(DIRTY_GRID*) override {}
    int32_t GetBitsPerPixel() override { return 16; }
    const SURFACE_SIZE* GetSize() override { return &size_; }
    int32_t GetWidth() override { return size_.width; }
    int32_t GetHeight() override { return size_.height; }
    const SURFACE_PITCH* GetPitch() override {
        // Worked out on each call from the present width at 2 bytes per pixel: 480 wide gives 960.
        // The pointer leads to a member that the next call overwrites.
        pitch_ = {2, 2 * size_.width};
        return &pitch_;
    }
    // Points into the vector, so a pointer taken before Configure may be stale after it.
    uint16_t* GetBuffer() override { return pixels_.data(); }
    bool IsUsable() override { return true; }
    int32_t AdjustRotation(int32_t angle) override { return angle; }
    int32_t GetRotation() override { return 0; }
    bool SupportsDynamicRotation() override { return false; }
    void OnSuspend() override { Log("OnSuspend"); }
    bool OnResume() override {
        // Logged before the answer is returned, so a refused resume appears in the log too.
        Log("OnResume");
        return resumeAnswer;
    }

private:
    void Log(const char* what) {
        if (log_) log_->push_back(what);
    }

    std::vector<std::string>* log_;
    SURFACE_SIZE size_;
    SURFACE_PITCH pitch_{2, 0};
    std::vector<uint16_t> pixels_;
};

}  // namespace graphics_test
