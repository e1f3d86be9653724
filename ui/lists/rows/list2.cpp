// The list's life, its update guard and its scrolling.
#include "ui/lists/rows/list2.h"
#include "ui/lists/rows/list2_guard.h"

#include "databind/lazy_member_node.h"
#include "graphics/core/kvlayer.h"
#include "ui/screen/kvui_input.h"
#include "ui/screen/layers/scroll_model.h"
#include "ui/screen/layers/vector_layer.h"

#include <algorithm>

namespace {

// The remainder of value / divisor in [0, divisor).
int32_t Mod(int32_t value, int32_t divisor) {
    const int32_t rest = value % divisor;
    return rest < 0 ? rest + divisor : rest;
}

}  // namespace

namespace {

void OnCurrentPageHook(void* context, const void*, IMODEL*, CHANGE_HOOK*) {
    static_cast<LIST2*>(context)->OnCurrentPageChanged();
}

void OnCurrentIndexHook(void* context, const void*, IMODEL*, CHANGE_HOOK*) {
    static_cast<LIST2*>(context)->OnCurrentIndexChanged();
}

void OnFirstVisibleHook(void* context, const void*, IMODEL*, CHANGE_HOOK*) {
    static_cast<LIST2*>(context)->OnFirstVisibleIndexChanged();
}

}  // namespace

LIST2::LIST2(KVUI_LAYER* ownerLayer, ANIMATION_TIMER_HOST& timers)
    : COMMON(ownerLayer),
      cursor_(this),
      layer_(new VECTOR_LAYER(timers)),
      layout_(*this),
      paging_(*this),
      scrolling_([this] { UpdateScrollState(); }) {
    // The list sets the scroll range itself; its layer scrolls linearly.
    const uint8_t flags = layer_->GetVectorFlags();
    layer_->SetVectorFlags(uint8_t((flags & ~VECTOR_LAYER::PAGING_MASK) | VECTOR_LAYER::FIXED_EXTENT |
                                   (VECTOR_LAYER::PAGING_LINEAR << VECTOR_LAYER::PAGING_SHIFT)));
    if (ownerLayer != nullptr) {
        // The owner's list of sub-layers takes a reference of its own.
        layer_->AddRef();
        ownerLayer->AddChild(&*layer_);
        layer_->Hide();
    }
    CurrentPage().AddChangeHook(std::make_unique<FUNCTION_HOOK>(&OnCurrentPageHook, this));
    CurrentIndex().AddChangeHook(std::make_unique<FUNCTION_HOOK>(&OnCurrentIndexHook, this));
    FirstVisibleIndex().AddChangeHook(std::make_unique<FUNCTION_HOOK>(&OnFirstVisibleHook, this));
    scrolling_.Watch(&layer_->GetScrollModel());
    // After the layer's own listener, which moves the scroll position.
    layer_->GetOrMakePlayer().AddListener(std::make_unique<OWNER_LISTENER<LIST2>>(this, &LIST2::OnScrollAnimation));
    layer_->GetOrMakePlayer().AddListener(std::make_unique<OWNER_LISTENER<LIST2>>(this, &LIST2::OnScrollChanged));
    InitEmptyListCounters();
    UpdateOrientationListeners();
    AddFocusListeners();
}

LIST2::~LIST2() {
    ClearRows();
    keepFirstVisible_ = false;
    active_ = false;
    UpdateOrientationListeners();
    RemoveFocusListeners();
    // The sub-layer, and its player, may outlive the list in its owner.
    if (ANIMATION_PLAYER* player = layer_->GetPlayer()) player->RemoveListeners(this);
    // A list that goes while it scrolls gives the automatic focus back.
    if (scrolling_.IsAutoFocusSuspended()) {
        if (KVUI_INPUT* input = CurrentInput()) input->RequestRefocus();
    }
    scrolling_.StopWatching();
    cursor_.DetachGroups();
    published_.DropMemberNode();
}

SCROLL_MODEL& LIST2::GetScrollModel() const { return layer_->GetScrollModel(); }

// --- Scrolling ---

LIST_ROW_POSITION LIST2::SeekRow(int32_t offset) {
    return cursor_.SeekOffset(LIST2_SCROLLING::WrapOnce(offset, LIST2_SCROLLING::Of(GetScrollModel())));
}

int32_t LIST2::NormalizeScrollPosition(int32_t offset) {
    return LIST2_SCROLLING::Normalize(offset, LIST2_SCROLLING::Of(GetScrollModel()));
}

void LIST2::UpdateScrollState() {
    if (!visible_) return;
    GUARD_SCOPE guard(*this, GUARD_SCROLL_STATE);
    const SCROLL_MODEL& scroll = GetScrollModel();
    const int32_t value = scroll.GetValue();
    RefreshSmoothPageValidity();

    const int32_t page = PageHeight();
    int32_t last = SeekRow(value + page - 1).entry + cursor_.GetItemsPerRow() - 1;
    if (!scroll.Wraps()) last = std::min(last, CurrentIndex().GetMax());
    LastVisibleIndex().Set(last);
    if (scroll.GetMaximum() - scroll.GetMinimum() > WIDE_RANGE) MoveWindow(value, page);
    if (guard.Entry() != GUARD_FIRST_VISIBLE) FirstVisibleIndex().Set(SeekRow(value).entry);

    if (guard.Entry() != GUARD_MODEL_CONTENTS) KeepSelectionOnScreen();
    if (guard.Entry() != GUARD_CURRENT_PAGE && page != 0) CurrentPage().Set(value / page);
    if (smooth_) UpdatePageCounter();
    if (active_ && !keepRows_ && guard.Entry() != GUARD_MODEL_CONTENTS) RealiseRows(false);
}

void LIST2::KeepSelectionOnScreen() {
    if (!selection_.KeepsOnScreen() || !CurrentIndex().IsValid()) return;
    const int32_t value = GetScrollModel().GetValue();
    const int32_t page = PageHeight();
    const LIST_ROW_POSITION p = SeekRow(value);
    const int32_t firstFull = !p.IsValid() ? 0 : (p.offset < value ? p.entry + 1 : p.entry);
    const LIST_ROW_POSITION q = SeekRow(value + page);
    int32_t lastFull = 0;
    if (!q.IsValid()) {
        lastFull = cursor_.Count() - 1;
    } else {
        lastFull = q.offset + q.rowHeight > value + page ? q.entry - 1 : q.entry;
    }
    const int32_t current = CurrentIndex().Get();
    if (current < firstFull || current > lastFull) {
        ANIMATION_PLAYER* player = layer_->GetPlayer();
        const bool backward = player != nullptr && player->GetDirection() == -1;
        CurrentIndex().Set(LIST2_SELECTION::KeptOnScreen(current, firstFull, lastFull, backward));
    }
}

void LIST2::MoveWindow(int32_t value, int32_t page) {
    const SCROLL_MODEL& scroll = GetScrollModel();
    const int32_t range = scroll.GetMaximum() - scroll.GetMinimum();
    const bool circular = scroll.Wraps();
    KVLAYER* graphic = layer_->GetGraphicLayer();
    uint8_t flags = layer_->GetVectorFlags();
    int32_t target = 0;
    const int32_t lastBlock = Mod(range - 1, BLOCK);
    if (circular && lastBlock < page && lastBlock - Mod(value - 1, BLOCK) <= 1) {
        target = SeekRow(range - page).offset;
        const bool shift = value < target;
        flags = shift ? uint8_t(flags | VECTOR_LAYER::WINDOW_SHIFT) : uint8_t(flags & ~VECTOR_LAYER::WINDOW_SHIFT);
        if (!shift) {
            graphic->SetOffset(graphic->GetOffsetX(), Mod(value, BLOCK));
            target = range;
        }
    } else {
        const int32_t end = range + (circular ? 0 : page);
        const int32_t base = value <= BLOCK ? BLOCK : ((value - 1) / BLOCK) * BLOCK;
        target = base + BLOCK;
        if (end <= target) {
            target = std::min(target, end);
            flags = uint8_t(flags & ~VECTOR_LAYER::WINDOW_SHIFT);
        } else {
            flags = uint8_t(flags | VECTOR_LAYER::WINDOW_SHIFT);
            target = SeekRow(target).offset;
        }
    }
    layer_->SetVectorFlags(flags);
    layer_->SetContentExtent(Mod(target - 1, BLOCK) + BLOCK + 1);
}

bool LIST2::IsItemInView(int32_t entry) {
    const int32_t first = FirstVisibleIndex().Get();
    const int32_t last = LastVisibleIndex().Get();
    if (first <= entry && entry <= last) return true;
    return last < first && (entry >= first || entry <= last);
}

bool LIST2::IsEntryFullyVisible(int32_t entry) {
    if (!IsItemInView(entry)) return false;
    if (!smooth_) return true;
    const LIST_ROW_POSITION p = cursor_.SeekEntry(entry);
    if (!p.IsValid()) return false;
    const int32_t value = GetScrollModel().GetValue();
    const int32_t page = PageHeight();
    if (p.offset < value) return false;
    if (p.rowHeight >= page) return p.offset <= value;
    return p.offset <= value + page - p.rowHeight;
}
