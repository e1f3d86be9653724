#include "ui/lists/rows/list2_scrolling.h"

#include "basic/viewer.h"
#include "ui/screen/layers/scroll_model.h"

#include <algorithm>
#include <utility>

namespace {

// The remainder of value / divisor in [0, divisor).
int32_t Mod(int32_t value, int32_t divisor) {
    const int32_t rest = value % divisor;
    return rest < 0 ? rest + divisor : rest;
}

}  // namespace

// Watches the sub-layer's scroll model for the list.
class LIST2_SCROLLING::WATCHER : public VIEWER {
public:
    explicit WATCHER(const std::function<void()>& onScroll) : onScroll_(onScroll) {}
    ~WATCHER() override { ReleaseBoundModel(); }
    void SetModel(IMODEL* model) override { ReplaceBoundModel(model); }
    IMODEL* GetModel() override { return ModelInWord(); }
    int32_t GetModelKind() override { return MODEL_KIND_INT; }
    void Update() override { onScroll_(); }

private:
    const std::function<void()>& onScroll_;
};

LIST2_SCROLLING::RANGE LIST2_SCROLLING::Of(const SCROLL_MODEL& scroll) {
    return RANGE{scroll.GetMinimum(), scroll.GetMaximum(), scroll.Wraps()};
}

int32_t LIST2_SCROLLING::WrapOnce(int32_t offset, const RANGE& range) {
    if (range.wraps) {
        if (offset < range.minimum) return offset + range.Period();
        if (offset >= range.maximum) return offset - range.Period();
    }
    return offset;
}

int32_t LIST2_SCROLLING::Normalize(int32_t offset, const RANGE& range) {
    if (range.wraps) return WrapOnce(offset, range);
    return std::max(range.minimum, std::min(offset, range.maximum));
}

int32_t LIST2_SCROLLING::ForwardAcrossWrap(int32_t target, int32_t value, int32_t direction, const RANGE& range) {
    if (!range.wraps) return target;
    if (direction > 0 && target < value) return target + range.Period();
    if (direction < 0 && target > value) return target - range.Period();
    return target;
}

int32_t LIST2_SCROLLING::WindowOffset(const RANGE& range, int32_t page, int32_t value) {
    const int32_t period = range.Period();
    if (range.wraps && period > WIDE_RANGE && Mod(period - 1, BLOCK) < page && value > period - BLOCK) {
        return BLOCK - Mod(period - page, BLOCK);
    }
    return 0;
}

int32_t LIST2_SCROLLING::WindowedY(int32_t y, int32_t windowOffset, int32_t rowHeight) {
    const int32_t bottom = windowOffset + rowHeight + y - 1;
    return bottom >= WIDE_RANGE ? y - (bottom / BLOCK) * BLOCK + BLOCK : y;
}

LIST2_SCROLLING::LIST2_SCROLLING(std::function<void()> onScroll) : onScroll_(std::move(onScroll)) {}

LIST2_SCROLLING::~LIST2_SCROLLING() = default;

void LIST2_SCROLLING::Watch(IMODEL* scrollModel) {
    watcher_ = std::make_unique<WATCHER>(onScroll_);
    watcher_->BindAndAttach(scrollModel);
}

void LIST2_SCROLLING::StopWatching() { watcher_.reset(); }

bool LIST2_SCROLLING::SuspendAutoFocus() {
    if (autoFocusSuspended_) return false;
    autoFocusSuspended_ = true;
    return true;
}

bool LIST2_SCROLLING::ResumeAutoFocus() {
    if (!autoFocusSuspended_) return false;
    autoFocusSuspended_ = false;
    return true;
}
