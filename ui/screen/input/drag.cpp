// The input dispatcher's dragging: starting a drag, following it over the
// objects under the pointer, and ending it.
#include "ui/screen/kvui_input.h"

#include "ui/elements/common.h"

namespace {

// Target phase, bubbling, drag class.
constexpr uint32_t DRAG_START_FLAGS = UI_EVENT::POINTER_FLAGS | UI_EVENT::CLASS_DRAG;

}  // namespace

KVUI_INPUT::DRAG_OVER_ENTRY* KVUI_INPUT::FindDragOver(std::vector<DRAG_OVER_ENTRY>& list, const DYNAMIC_OBJECT* object) {
    for (DRAG_OVER_ENTRY& entry : list) {
        if (entry.object->Get() == object) return &entry;
    }
    return nullptr;
}

void KVUI_INPUT::SendDragEvent(uint32_t type, const POINTER_EVENT& like, DYNAMIC_OBJECT* object) {
    POINTER_EVENT event(type, UI_EVENT::POINTER_FLAGS | like.GetClass(), like.x, like.y);
    DispatchEvent(event, object);
}

void KVUI_INPUT::AddDragFollower(DYNAMIC_OBJECT* object) {
    if (object == nullptr) return;
    for (const auto& follower : followers_) {
        if (follower->Get() == object) return;
    }
    followers_.push_back(std::make_unique<WEAK_OBJECT_REF>());
    followers_.back()->Set(object);
}

bool KVUI_INPUT::StartDragAt(DYNAMIC_OBJECT* source, int32_t x, int32_t y) {
    if (x == -1 && y == -1 && source != nullptr && source->GetKind() == COMMON::KIND) {
        int32_t rect[4];
        static_cast<COMMON*>(source)->GetScreenRect(rect);
        x = rect[0];
        y = rect[1];
    }
    POINTER_EVENT start(UI_EVENT_DRAGSTART, DRAG_START_FLAGS, x, y);
    return BeginDrag(start, source);
}

bool KVUI_INPUT::BeginDrag(POINTER_EVENT& event, DYNAMIC_OBJECT* source) {
    // The long click is over once the press turns into a drag.
    CancelLongClick();
    DispatchEvent(event, source);
    if (!event.IsCanceled()) return false;
    if (pendingPress_) {
        pendingPress_ = false;
        InjectEvent(UI_EVENT_CANCEL, pendingX_, pendingY_);
    }
    pressDragged_ = true;
    InjectEvent(UI_EVENT_RELEASE, event.x, event.y);
    currentDragOver_.clear();
    dragging_ = true;
    AddDragFollower(source);
    dropTarget_.Set(nullptr);
    return true;
}

void KVUI_INPUT::TrackDropTarget(UI_EVENT& event, DYNAMIC_OBJECT* object) {
    if (POINTER_EVENT* pointer = event.AsPointer()) TrackDropTarget(*pointer, object);
}

bool KVUI_INPUT::TrackDropTarget(POINTER_EVENT& event, DYNAMIC_OBJECT* object) {
    if (!dragging_ || object == nullptr) return false;
    DYNAMIC_OBJECT_REF hold(object);
    bool accepted = false;
    bool stopped = false;
    if (const DRAG_OVER_ENTRY* known = FindDragOver(previousDragOver_, object)) {
        accepted = known->accepted;
        stopped = known->stopped;
    } else {
        // The pointer just came onto the object.
        POINTER_EVENT enter(UI_EVENT_DRAGENTER, UI_EVENT::POINTER_FLAGS | event.GetClass(), event.x, event.y);
        DispatchEvent(enter, object);
        if (enter.IsCanceled()) {
            if (dropTarget_.Get() != object) {
                if (DYNAMIC_OBJECT* old = dropTarget_.Get()) SendDragEvent(UI_EVENT_DRAGLEAVE, event, old);
                dropTarget_.Set(object);
            }
            accepted = true;
        }
        stopped = enter.IsStopped();
    }
    if (dropTarget_.Get() == object) {
        event.flags &= ~UI_EVENT::STOPPED;
        DispatchEvent(event, object);
    }
    if (DRAG_OVER_ENTRY* entry = FindDragOver(currentDragOver_, object)) {
        entry->accepted = accepted;
        entry->stopped = stopped;
    } else {
        currentDragOver_.push_back(DRAG_OVER_ENTRY{std::make_unique<WEAK_OBJECT_REF>(), accepted, stopped});
        currentDragOver_.back().object->Set(object);
    }
    if (accepted) anyAccepted_ = true;
    return stopped;
}

void KVUI_INPUT::NextDragOverRound() {
    previousDragOver_ = std::move(currentDragOver_);
    currentDragOver_.clear();
}

void KVUI_INPUT::EndDrag(POINTER_EVENT& drop, bool cancelled) {
    dragging_ = false;
    if (DYNAMIC_OBJECT* target = dropTarget_.Get()) {
        DYNAMIC_OBJECT_REF hold(target);
        SendDragEvent(UI_EVENT_DRAGLEAVE, drop, target);
        if (!cancelled) DispatchEvent(drop, target);
    }
    dropTarget_.Set(nullptr);
    std::vector<DYNAMIC_OBJECT_REF> followers;
    for (const auto& follower : followers_) {
        if (follower->Get() != nullptr) followers.emplace_back(follower->Get());
    }
    POINTER_EVENT end(UI_EVENT_DRAGEND, UI_EVENT::POINTER_FLAGS | drop.GetClass(), drop.x, drop.y);
    DispatchToList(end, followers);
    followers_.clear();
    pendingPress_ = false;
    currentDragOver_.clear();
}
