// The input dispatcher's delivery of events: listeners, the capture,
// target and bubbling walk, the pressed-object check, the pending press,
// tooltips and focus links.
#include "ui/screen/kvui_input.h"

#include "basic/variant.h"
#include "graphics/core/kvlayer.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/slots.h"
#include "ui/elements/common.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/kvui_object.h"
#include "kvcore/implementation/connection_list.h"
#include "databind/call_model.h"

namespace {

void ReleaseEventObject(UI_EVENT_OBJECT* object) { object->Release(); }
void ReleaseGestures(GESTURE_MANAGER* gestures) {
    gestures->Stop();
    gestures->Release();
}

// The object's parents, the nearest first, each held while the event
// travels.
std::vector<DYNAMIC_OBJECT_REF> ParentChain(DYNAMIC_OBJECT* target) {
    std::vector<DYNAMIC_OBJECT_REF> chain;
    auto* object = dynamic_cast<KVUI_OBJECT*>(target);
    for (DYNAMIC_OBJECT* parent = object != nullptr ? object->GetParent() : nullptr; parent != nullptr;) {
        chain.emplace_back(parent);
        auto* ui = dynamic_cast<KVUI_OBJECT*>(parent);
        parent = ui != nullptr ? ui->GetParent() : nullptr;
    }
    return chain;
}

// Slot 16 of a UI object: its own event handling.
void HandleAt(DYNAMIC_OBJECT* object, UI_EVENT& event) {
    if (auto* ui = dynamic_cast<KVUI_OBJECT*>(object)) ui->HandleEvent(event);
}

uint32_t FocusLinkAtom(int32_t direction) {
    switch (direction) {
    case KVUI_INPUT::FOCUS_LEFT: return ATOM_EL_FOCUSLEFT;
    case KVUI_INPUT::FOCUS_RIGHT: return ATOM_EL_FOCUSRIGHT;
    case KVUI_INPUT::FOCUS_UP: return ATOM_EL_FOCUSUP;
    case KVUI_INPUT::FOCUS_DOWN: return ATOM_EL_FOCUSDOWN;
    default: return 0;
    }
}

}  // namespace

KVUI_INPUT::KVUI_INPUT()
    : loop_(&MainThreadInputLoop()),
      eventObject_(new UI_EVENT_OBJECT(), &ReleaseEventObject),
      gestures_(new GESTURE_MANAGER(*this), &ReleaseGestures) {
    eventObject_->SetStaticName("event");
    pointer_ = UI_POINTER{-1, -1, -1, -1};
    creationTime_ = previousFrameTime_ = loop_->Now();
    RegisterProgress();
}

KVUI_INPUT::~KVUI_INPUT() {
    *alive_ = false;
    if (connections_ != nullptr) connections_->Clear(0);
    if (!longClickTimer_.IsEmpty()) longClickTimer_.Reset(0);
    UnregisterProgress();
    // Scripts that keep the object see no event from now on.
    eventObject_->Exchange(nullptr);
    gestures_.reset();
    strokes_.reset();
    strokeHandlers_.Clear();
    listeners_.Clear();
}

void KVUI_INPUT::RunEventListeners(DYNAMIC_OBJECT* object, bool capture) {
    UI_EVENT* event = GetCurrentEvent();
    if (event == nullptr || object == nullptr) return;
    listeners_.Run(object, capture, *event, eventObject_.get());
}

void KVUI_INPUT::DispatchEvent(UI_EVENT& event, DYNAMIC_OBJECT* target) {
    if (target == nullptr) return;
    DYNAMIC_OBJECT_REF holdTarget(target);
    event.target = target;
    UI_EVENT* const previous = eventObject_->Exchange(&event);
    event.flags &= ~UI_EVENT::STOPPED;
    const std::vector<DYNAMIC_OBJECT_REF> parents = ParentChain(target);

    if (!parents.empty()) {
        event.SetPhase(UI_EVENT::PHASE_CAPTURE);
        for (size_t index = parents.size(); index-- > 0 && !event.IsStopped();) {
            DYNAMIC_OBJECT* parent = parents[index].Get();
            HandleAt(parent, event);
            if (!event.IsStopped()) RunEventListeners(parent, true);
        }
    }
    if (!(event.IsStopped() && event.IsCanceled())) {
        event.SetPhase(UI_EVENT::PHASE_TARGET);
        HandleAt(target, event);
        if (!event.IsStopped()) RunEventListeners(target, false);
    }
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

void KVUI_INPUT::DispatchToList(UI_EVENT& event, const std::vector<DYNAMIC_OBJECT_REF>& objects) {
    for (const DYNAMIC_OBJECT_REF& object : objects) DispatchEvent(event, object.Get());
}

void KVUI_INPUT::InjectEvent(uint32_t type, int32_t x, int32_t y) {
    if (rawInput_ != nullptr) {
        rawInput_->HandleRawInput(type, x, y);
        return;
    }
    TOUCH_INPUT record;
    record.reserved = 0;
    record.x = int16_t(x);
    record.y = int16_t(y);
    record.time = 0;
    record.kind = uint8_t(type);
    record.zero = 1;
    record.realInput = 1;
    HandlePointerEvent(record);
}

void KVUI_INPUT::CancelPendingPress() {
    if (pendingPress_) {
        pendingPress_ = false;
        InjectEvent(UI_EVENT_CANCEL, pendingX_, pendingY_);
    }
    postCancel_ = true;
}

bool KVUI_INPUT::IsPointerOnPressed(int32_t x, int32_t y) {
    DYNAMIC_OBJECT* pressed = pressed_.Get();
    if (pressed == nullptr) return false;
    auto* element = pressed->GetKind() == COMMON::KIND ? static_cast<COMMON*>(pressed) : nullptr;
    if (element != nullptr && (!element->IsVisible() || !element->IsEnabled())) return false;
    if (pointerCaptured_ || element == nullptr) return true;
    KVUI_LAYER* layer = element->GetOwnerLayer();
    if (layer == nullptr || layer->IndexOfChild(element) < 0) return false;
    int32_t localX = 0;
    int32_t localY = 0;
    element->ToLocalPoint(x, y, &localX, &localY);
    return element->HitTest(localX, localY);
}

void KVUI_INPUT::ShowTooltip(const WSTRING& text, int32_t type) {
    if (tooltipType_.Get() != int32_t(TOOLTIP_NONE)) tooltipType_.Set(int32_t(TOOLTIP_NONE));
    tooltipText_.Set(text);
    tooltipType_.Set(type);
}

COMMON* KVUI_INPUT::GetFocusLink(COMMON& element, int32_t direction) {
    const uint32_t atom = FocusLinkAtom(direction);
    if (atom == 0) return nullptr;
    const VARIANT* link = element.FindAttr(atom);
    if (link == nullptr) return nullptr;
    DYNAMIC_OBJECT* object = nullptr;
    if (link->GetType() == VT_ATOM) {
        const uint32_t name = link->GetAtom();
        KVUI_LAYER* layer = element.GetOwnerLayer();
        KVUI_NAMESPACE* local = layer != nullptr ? layer->GetNamespace() : nullptr;
        if (local != nullptr) object = local->Resolve(name, false);
        if (object == nullptr) {
            if (KVUI_NAMESPACE* global = GetGlobalUiNamespace()) object = global->Resolve(name, false);
        }
        if (object == nullptr) return nullptr;
        // Later lookups find the object directly.
        VARIANT resolved;
        resolved.SetObject(object);
        element.SetAttr(atom, resolved);
        resolved.Clear();
    } else if (link->GetType() == VT_OBJECT) {
        object = link->GetObject();
    }
    return object != nullptr && object->GetKind() == COMMON::KIND ? static_cast<COMMON*>(object) : nullptr;
}
