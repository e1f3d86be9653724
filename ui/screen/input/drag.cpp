// The input dispatcher's dragging: starting a drag, following it over the
// objects under the pointer, and ending it.
#include "ui/screen/input/input_drag.h"

#include "ui/screen/kvui_input.h"

#include "graphics/core/kvlayer.h"
#include "ui/elements/common.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/screen/kvui_screen.h"

namespace {

// Target phase, bubbling, drag class.
constexpr uint32_t DRAG_START_FLAGS = UI_EVENT::POINTER_FLAGS | UI_EVENT::CLASS_DRAG;

}  // namespace

bool KVUI_INPUT_DRAG::IsVisibleObject(DYNAMIC_OBJECT* object) {
    auto* ui = dynamic_cast<KVUI_OBJECT*>(object);
    return ui != nullptr && ui->IsVisible();
}

// The object must not be null, since an entry whose object has died also reads as null. The result
// points into the list and is invalid once the list grows.
KVUI_INPUT_DRAG::DRAG_OVER_ENTRY* KVUI_INPUT_DRAG::FindDragOver(std::vector<DRAG_OVER_ENTRY>& list,
                                                               const DYNAMIC_OBJECT* object) {
    for (DRAG_OVER_ENTRY& entry : list) {
        if (entry.object->Get() == object) return &entry;
    }
    return nullptr;
}

// Takes position and class from the given event but sends one of its own, so a handler's stop or
// cancel does not reach the caller.
void KVUI_INPUT_DRAG::SendDragEvent(uint32_t type, const POINTER_EVENT& like, DYNAMIC_OBJECT* object) {
    POINTER_EVENT event(type, UI_EVENT::POINTER_FLAGS | like.GetClass(), like.x, like.y);
    input_.DispatchEvent(event, object);
}

// Followers are held weakly and listed once, so a drag does not keep them alive and none hears an
// event twice.
void KVUI_INPUT_DRAG::AddDragFollower(DYNAMIC_OBJECT* object) {
    if (object == nullptr) return;
    for (const auto& follower : followers_) {
        if (follower->Get() == object) return;
    }
    followers_.push_back(std::make_unique<WEAK_OBJECT_REF>());
    followers_.back()->Set(object);
}

bool KVUI_INPUT_DRAG::StartDragAt(DYNAMIC_OBJECT* source, int32_t x, int32_t y) {
    // The position -1, -1 stands for the source's top left corner: an element at 40, 60 starts the
    // drag there. For a source that is no element the values stay as they are.
    if (x == -1 && y == -1 && source != nullptr && source->GetKind() == COMMON::KIND) {
        int32_t rect[4];
        static_cast<COMMON*>(source)->GetScreenRect(rect);
        x = rect[0];
        y = rect[1];
    }
    POINTER_EVENT start(UI_EVENT_DRAGSTART, DRAG_START_FLAGS, x, y);
    return BeginDrag(start, source);
}

bool KVUI_INPUT_DRAG::BeginDrag(POINTER_EVENT& event, DYNAMIC_OBJECT* source) {
    // The long click is over once the press turns into a drag.
    input_.CancelLongClick();
    input_.DispatchEvent(event, source);
    // Cancelling the start event is how a handler accepts the drag; if nobody cancels it, no drag
    // begins.
    if (!event.IsCanceled()) return false;
    input_.Pointer().EndPendingPress();
    // Set before the release is injected, whereas dragging_ is raised only after it.
    pressDragged_ = true;
    input_.InjectEvent(UI_EVENT_RELEASE, event.x, event.y);
    currentDragOver_.clear();
    dragging_ = true;
    AddDragFollower(source);
    dropTarget_.Set(nullptr);
    return true;
}

// Called for an object under the pointer during a round. An object known from the previous round
// keeps its earlier answer; a new one is asked with an enter event, and cancelling that makes it
// the drop target. The result tells whether the enter event was stopped, also in later rounds.
bool KVUI_INPUT_DRAG::TrackDropTarget(POINTER_EVENT& event, DYNAMIC_OBJECT* object) {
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
        input_.DispatchEvent(enter, object);
        if (enter.IsCanceled()) {
            if (dropTarget_.Get() != object) {
                // The old target hears its leave before the new one takes its place.
                if (DYNAMIC_OBJECT* old = dropTarget_.Get()) SendDragEvent(UI_EVENT_DRAGLEAVE, event, old);
                dropTarget_.Set(object);
            }
            accepted = true;
        }
        stopped = enter.IsStopped();
    }
    // Only the current drop target receives the event itself; other objects under the pointer get
    // no more than the enter.
    if (dropTarget_.Get() == object) {
        event.flags &= ~UI_EVENT::STOPPED;
        input_.DispatchEvent(event, object);
    }
    // An object reached twice in one round keeps a single entry, with the later answer.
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

void KVUI_INPUT_DRAG::NextDragOverRound() {
    // What was under the pointer in the last round becomes the list to compare with, and the new
    // round starts empty.
    previousDragOver_ = std::move(currentDragOver_);
    currentDragOver_.clear();
}

void KVUI_INPUT_DRAG::EndDrag(POINTER_EVENT& drop, bool cancelled) {
    // Lowered first, so TrackDropTarget refuses anything that handlers below might cause.
    dragging_ = false;
    if (DYNAMIC_OBJECT* target = dropTarget_.Get()) {
        DYNAMIC_OBJECT_REF hold(target);
        // The target hears the leave in either case, and after it the drop unless the drag was
        // cancelled.
        SendDragEvent(UI_EVENT_DRAGLEAVE, drop, target);
        if (!cancelled) input_.DispatchEvent(drop, target);
    }
    dropTarget_.Set(nullptr);
    // Strong references keep the living followers through the end event, whatever its handlers
    // release.
    std::vector<DYNAMIC_OBJECT_REF> followers;
    for (const auto& follower : followers_) {
        if (follower->Get() != nullptr) followers.emplace_back(follower->Get());
    }
    POINTER_EVENT end(UI_EVENT_DRAGEND, UI_EVENT::POINTER_FLAGS | drop.GetClass(), drop.x, drop.y);
    input_.DispatchToList(end, followers);
    followers_.clear();
    input_.ForgetPendingPress();
    currentDragOver_.clear();
}

// Handles one pointer record during a drag: followers hear the drag, the layers under the pointer
// are searched for a target, a target no longer under it is left, and a release or cancel ends the
// drag.
void KVUI_INPUT_DRAG::FollowDrag(const TOUCH_INPUT& record) {
    const uint32_t type = record.kind;
    // The participants hear the drag.
    std::vector<DYNAMIC_OBJECT_REF> participants;
    for (const auto& follower : followers_) {
        if (follower->Get() != nullptr) participants.emplace_back(follower->Get());
    }
    POINTER_EVENT drag(UI_EVENT_DRAG, UI_EVENT::POINTER_FLAGS | UI_EVENT::CLASS_DRAG, record.x, record.y);
    if (!participants.empty()) drag.target = participants.front().Get();
    input_.DispatchToList(drag, participants);

    NextDragOverRound();
    POINTER_EVENT over(UI_EVENT_DRAGOVER, UI_EVENT::POINTER_FLAGS | UI_EVENT::CLASS_DRAG, record.x, record.y);
    const std::vector<KVUI_LAYER*> layers = input_.GetScreen()->GetShownLayers();
    // Handlers may hide or drop layers during the walk, so each is held until it is over.
    std::vector<DYNAMIC_OBJECT_REF> held(layers.begin(), layers.end());
    bool anyUnder = false;
    for (const DYNAMIC_OBJECT_REF& hold : held) {
        auto* layer = static_cast<KVUI_LAYER*>(hold.Get());
        const KVLAYER* graphic = layer->GetGraphicLayer();
        if (graphic == nullptr || !graphic->IsVisible()) continue;
        const NODE_POSITION place = graphic->GetPosition();
        const NODE_SIZE size = graphic->GetSize();
        // The right and bottom edges are outside: a layer at x 10 with width 100 covers 10 to 109.
        const bool contains = place.x <= record.x && record.x < place.x + size.width && place.y <= record.y &&
                              record.y < place.y + size.height;
        if (contains) {
            anyUnder = true;
            // Resets the flags for each layer, so a stop or cancel in one does not carry over to
            // the next.
            over.flags = UI_EVENT::POINTER_FLAGS | UI_EVENT::CLASS_DRAG;
            over.target = layer;
            layer->HandleEvent(over);
        } else if (layer->GetModalState() != 0) {
            // A modal layer that is not under the pointer shuts off the layers after it in the
            // list.
            break;
        }
    }
    DYNAMIC_OBJECT* target = dropTarget_.Get();
    bool reached = false;
    if (target != nullptr) {
        for (const DRAG_OVER_ENTRY& entry : currentDragOver_) reached = reached || entry.object->Get() == target;
        if (!reached && !IsVisibleObject(target)) TrackDropTarget(over, target);
    }
    // Runs when no layer was under the pointer or the target did not turn up in this round. The
    // target is read again because the step above may have changed it. Once it is cleared, a
    // release in the same round drops on nothing.
    if ((!anyUnder || !reached) && (target = dropTarget_.Get()) != nullptr) {
        DYNAMIC_OBJECT_REF hold(target);
        SendDragEvent(UI_EVENT_DRAGLEAVE, over, target);
        dropTarget_.Set(nullptr);
    }
    previousDragOver_.clear();
    // Checked after the search, so the drop goes to the target at the place of release.
    if (type == UI_EVENT_RELEASE || type == UI_EVENT_CANCEL) {
        POINTER_EVENT drop(UI_EVENT_DROP, UI_EVENT::POINTER_FLAGS | UI_EVENT::CLASS_DRAG, record.x, record.y);
        EndDrag(drop, type == UI_EVENT_CANCEL);
    }
}
