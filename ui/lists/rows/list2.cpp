// The list's life: its parts, hooks and listeners made and let go.
#include "ui/lists/rows/list2.h"

#include "ui/screen/kvui_input.h"
#include "ui/screen/layers/scroll_model.h"
#include "ui/screen/layers/vector_layer.h"

#include <memory>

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
      focus_(*this),
      scrolling_(*this),
      rows_(*this) {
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
    focus_.UpdateOrientationListeners();
    focus_.AddFocusListeners();
}

LIST2::~LIST2() {
    ClearRows();
    focus_.SetKeepFirstVisible(false);
    active_ = false;
    focus_.UpdateOrientationListeners();
    focus_.RemoveFocusListeners();
    // The sub-layer, and its player, may outlive the list in its owner.
    if (ANIMATION_PLAYER* player = layer_->GetPlayer()) player->RemoveListeners(this);
    // A list that goes while it scrolls gives the automatic focus back.
    if (scrolling_.IsAutoFocusSuspended()) {
        if (KVUI_INPUT* input = LIST2_FOCUS::CurrentInput()) input->RequestRefocus();
    }
    scrolling_.StopWatching();
    cursor_.DetachGroups();
    published_.DropMemberNode();
}

SCROLL_MODEL& LIST2::GetScrollModel() const { return layer_->GetScrollModel(); }
