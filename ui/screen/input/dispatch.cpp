// The input dispatcher's making and end, its delivery of events
// (listeners, the capture, target and bubbling walk), the release of the
// UI and the tooltips.
#include "ui/screen/kvui_input.h"

#include "basic/variant.h"
#include "graphics/core/kvlayer.h"
#include "ui/description/slots.h"
#include "ui/elements/common.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/kvui_object.h"
#include "kvcore/implementation/connection_list.h"
#include "databind/call_model.h"

namespace {

void ReleaseEventObject(UI_EVENT_OBJECT* object) { object->Release(); }

// The object's parents, the nearest first, each held while the event
// travels.
std::vector<DYNAMIC_OBJECT_REF> ParentChain(DYNAMIC_OBJECT* target) {
    std::vector<DYNAMIC_OBJECT_REF> chain;
    auto* object = dynamic_cast<KVUI_OBJECT*>(target);
    for (DYNAMIC_OBJECT* parent = object != nullptr ? object->GetParent() : nullptr; parent != nullptr;) {
        chain.emplace_back(parent);
        auto* ui = dynamic_cast<KVUI_OBJECT*>(parent);
        // A parent that is no UI object is still part of the chain, but ends it, as it has no
        // parent to ask for.
        parent = ui != nullptr ? ui->GetParent() : nullptr;
    }
    return chain;
}

// Slot 16 of a UI object: its own event handling.
void HandleAt(DYNAMIC_OBJECT* object, UI_EVENT& event) {
    if (auto* ui = dynamic_cast<KVUI_OBJECT*>(object)) ui->HandleEvent(event);
}

}  // namespace

KVUI_INPUT::KVUI_INPUT()
    : loop_(&MainThreadInputLoop()), eventObject_(new UI_EVENT_OBJECT(), &ReleaseEventObject) {
    eventObject_->SetStaticName("event");
    pointer_.PressPointer(-1, -1);
    creationTime_ = previousFrameTime_ = loop_->Now();
    pointer_.RegisterProgress();
}

KVUI_INPUT::~KVUI_INPUT() {
    if (connections_ != nullptr) connections_->Clear(0);
    pointer_.Leave();
    // Scripts that keep the object see no event from now on.
    eventObject_->Exchange(nullptr);
    gestures_.Leave();
    listeners_.Clear();
}

// Works on the event currently placed in the event object, so it does nothing outside a dispatch.
void KVUI_INPUT::RunEventListeners(DYNAMIC_OBJECT* object, bool capture) {
    UI_EVENT* event = GetCurrentEvent();
    if (event == nullptr || object == nullptr) return;
    listeners_.Run(object, capture, *event, eventObject_.get());
}

// Sends the event down from the outermost parent, to the target, then back up. At each stop the
// object's own handling comes before its listeners, and stopping the event there keeps the
// listeners from running.
void KVUI_INPUT::DispatchEvent(UI_EVENT& event, DYNAMIC_OBJECT* target) {
    if (target == nullptr) return;
    DYNAMIC_OBJECT_REF holdTarget(target);
    event.target = target;
    // The event in progress is remembered because a handler may dispatch another one; the last
    // line puts it back for the outer dispatch.
    UI_EVENT* const previous = eventObject_->Exchange(&event);
    // Lets the same event be sent again after an earlier target stopped it. The cancelled state is
    // not cleared.
    event.flags &= ~UI_EVENT::STOPPED;
    const std::vector<DYNAMIC_OBJECT_REF> parents = ParentChain(target);

    if (!parents.empty()) {
        event.SetPhase(UI_EVENT::PHASE_CAPTURE);
        // The chain is nearest first, so capture walks it backwards: with two parents it visits
        // index 1, then 0.
        for (size_t index = parents.size(); index-- > 0 && !event.IsStopped();) {
            DYNAMIC_OBJECT* parent = parents[index].Get();
            HandleAt(parent, event);
            if (!event.IsStopped()) RunEventListeners(parent, true);
        }
    }
    // An event stopped during capture skips the target only if it was cancelled too. When merely
    // stopped, it still reaches the target's own handling, but not its listeners.
    if (!(event.IsStopped() && event.IsCanceled())) {
        event.SetPhase(UI_EVENT::PHASE_TARGET);
        HandleAt(target, event);
        if (!event.IsStopped()) RunEventListeners(target, false);
    }
    // Stopping the event is what keeps the bubbling loop from running, so an event that does not
    // bubble comes back to the sender marked as stopped.
    if (target->HasFlags(KVUI_OBJECT::EVENT_BUBBLING_PREVENTED) || !event.Bubbles()) event.StopPropagation();
    if (!parents.empty()) {
        event.SetPhase(UI_EVENT::PHASE_BUBBLING);
        for (size_t index = 0; index < parents.size() && !event.IsStopped(); ++index) {
            DYNAMIC_OBJECT* parent = parents[index].Get();
            HandleAt(parent, event);
            if (!event.IsStopped()) RunEventListeners(parent, false);
        }
    }
    eventObject_->Exchange(previous);
}

// All objects get the same event, so a cancel by one is still set when the next receives it.
void KVUI_INPUT::DispatchToList(UI_EVENT& event, const std::vector<DYNAMIC_OBJECT_REF>& objects) {
    for (const DYNAMIC_OBJECT_REF& object : objects) DispatchEvent(event, object.Get());
}


void KVUI_INPUT::Shutdown() {
    // The focus is cleared while the listeners are still registered; its members are released only
    // after they are gone.
    focus_.ClearFocus();
    listeners_.Clear();
    focus_.ReleaseFocusMembers();
    keys_.Release();
}

void KVUI_INPUT::ShowTooltip(const WSTRING& text, int32_t type) {
    // Passing through "none" makes the type change even when the same type is shown again. The
    // text is set before the type, so whoever reacts to the type finds the new text.
    if (tooltipType_.Get() != int32_t(TOOLTIP_NONE)) tooltipType_.Set(int32_t(TOOLTIP_NONE));
    tooltipText_.Set(text);
    tooltipType_.Set(type);
}
