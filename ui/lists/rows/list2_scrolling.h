// LIST2_SCROLLING: the list's watch on its sub-layer's scroll model, the
// automatic focus it holds off while the rows move, and the arithmetic of
// the scroll range: wrapping and clamping of positions, page scrolls across
// the wrap point, and the window of 0x4000-pixel blocks through which a
// range wider than 0x8000 pixels keeps the rows' 16-bit coordinates.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class IMODEL;
class SCROLL_MODEL;

class LIST2_SCROLLING {
public:
    static constexpr int32_t WIDE_RANGE = 0x8000;
    static constexpr int32_t BLOCK = 0x4000;

    // A scroll model's range.
    struct RANGE {
        int32_t minimum;
        int32_t maximum;
        bool wraps;
        int32_t Period() const { return maximum - minimum; }
    };
    static RANGE Of(const SCROLL_MODEL& scroll);
    // An offset outside a wrapping range moved by one period; any other as
    // it is.
    static int32_t WrapOnce(int32_t offset, const RANGE& range);
    // Wrapped once in a wrapping range, else clamped into the range.
    static int32_t Normalize(int32_t offset, const RANGE& range);
    // A page scroll's target in a wrapping range, one period on when it
    // lies behind the current value in the scroll's direction (1 forward,
    // -1 back): the animation then crosses the wrap point instead of
    // running the long way round.
    static int32_t ForwardAcrossWrap(int32_t target, int32_t value, int32_t direction, const RANGE& range);
    // Where the rows of a wrapping wide range start inside the window while
    // the page shows the range's last block; 0 otherwise.
    static int32_t WindowOffset(const RANGE& range, int32_t page, int32_t value);
    // A row's y in the sub-layer brought back into the window when its
    // bottom would pass the 16-bit limit.
    static int32_t WindowedY(int32_t y, int32_t windowOffset, int32_t rowHeight);

    // `onScroll` runs on each change of the watched model.
    explicit LIST2_SCROLLING(std::function<void()> onScroll);
    ~LIST2_SCROLLING();
    LIST2_SCROLLING(const LIST2_SCROLLING&) = delete;
    LIST2_SCROLLING& operator=(const LIST2_SCROLLING&) = delete;

    void Watch(IMODEL* scrollModel);
    void StopWatching();

    // True when the call changed the state.
    bool SuspendAutoFocus();
    bool ResumeAutoFocus();
    bool IsAutoFocusSuspended() const { return autoFocusSuspended_; }

private:
    class WATCHER;
    std::function<void()> onScroll_;
    std::unique_ptr<WATCHER> watcher_;
    bool autoFocusSuspended_ = false;   // the scroll switched the automatic focus off
};
