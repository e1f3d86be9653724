// LIST2_SCROLLING: the list's watch on its sub-layer's scroll model, the
// automatic focus it holds off while the rows move, and the arithmetic of
// the scroll range: wrapping and clamping of positions, page scrolls across
// the wrap point, and the window of 0x4000-pixel blocks through which a
// range wider than 0x8000 pixels keeps the rows' 16-bit coordinates.
//
// The part of a list (made with the list) also keeps the list's scroll
// state: the visible entries, the current page and the selection kept on
// screen follow the scroll position; it scrolls an entry into view and
// settles a scroll that comes to rest inside a row on a row boundary.
#pragma once

#include "ui/lists/rows/list_row_position.h"

#include <cstdint>
#include <functional>
#include <memory>

class IMODEL;
class LIST2;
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
    // The part of the list: UpdateScrollState runs on each change of the
    // watched model. Only this form has the operations below the watch.
    explicit LIST2_SCROLLING(LIST2& list);
    ~LIST2_SCROLLING();
    LIST2_SCROLLING(const LIST2_SCROLLING&) = delete;
    LIST2_SCROLLING& operator=(const LIST2_SCROLLING&) = delete;

    void Watch(IMODEL* scrollModel);
    void StopWatching();

    // True when the call changed the state.
    bool SuspendAutoFocus();
    bool ResumeAutoFocus();
    bool IsAutoFocusSuspended() const { return autoFocusSuspended_; }

    // --- The list's scroll state ---
    // The offset normalised against the scroll range, then SeekOffset.
    LIST_ROW_POSITION SeekRow(int32_t offset);
    // A cyclic range moves the offset by one period when it lies outside;
    // else it is clamped into the range.
    int32_t NormalizeScrollPosition(int32_t offset);
    // The scroll model's change: the visible entries, the page
    // availability, the selection kept on screen and the current page.
    // Nothing while the list is not visible.
    void UpdateScrollState();
    // With KEEPSELECTIONONSCREEN, a current index outside the rows the page
    // shows whole moves to the first of them (the last when the rows last
    // moved backward).
    void KeepSelectionOnScreen();
    bool IsItemInView(int32_t entry);
    bool IsEntryFullyVisible(int32_t entry);
    // Scrolls the entry's row into view: a row already on the page stays
    // unless forced; else it is centred (at the top with KEEP_SELECTION_POS)
    // and, with a STOP_POLICY, moved on to the start of the next row.
    void ScrollToEntry(int32_t entry, bool animate, bool force);
    // With a STOP_POLICY and the scroll position inside a row: a
    // CONSTANT_PACE_STEP at SCROLLSPEED ms per pixel to the row boundary
    // the policy picks. False when it stays.
    bool SnapToRow();
    // The row sub-layer's player state: while a scroll runs the
    // dispatcher's automatic focus is off; when it has stopped the focus
    // comes back on and, with a STOP_POLICY, the list settles on a row; at
    // rest, a list holding the focus keeps its selection on screen.
    void OnPlayerState(int32_t state);

private:
    // Moves the 16-bit coordinate window of the sub-layer.
    void MoveWindow(int32_t value, int32_t page);

    class WATCHER;
    std::function<void()> onScroll_;
    std::unique_ptr<WATCHER> watcher_;
    bool autoFocusSuspended_ = false;   // the scroll switched the automatic focus off
    LIST2* list_ = nullptr;             // the list whose part this is
};
