#include "ui/elements/kvui_object.h"

#include "basic/variant_array.h"
#include "basic/viewer.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/property_bindings.h"
#include "ui/description/self_frame.h"
#include "ui/elements/current_namespace.h"
#include "ui/elements/ui_event.h"
#include "ui/elements/ui_handler_atoms.h"

#include <utility>

namespace {

// The object a name stands for in the current UI namespace, or null.
DYNAMIC_OBJECT* ResolveNameReference(uint32_t name) {
    KVUI_NAMESPACE* space = GetCurrentUiNamespace();
    return space != nullptr ? space->Resolve(name, true) : nullptr;
}

// The handler attribute of a drag event type, or 0.
uint32_t DragHandlerAtom(uint8_t type) {
    switch (type) {
    case UI_EVENT_DRAGSTART: return GetUiHandlerAtom(UI_HANDLER_NAME::ONDRAGSTART);
    case UI_EVENT_DRAGEND: return GetUiHandlerAtom(UI_HANDLER_NAME::ONDRAGEND);
    case UI_EVENT_DRAG: return GetUiHandlerAtom(UI_HANDLER_NAME::ONDRAG);
    case UI_EVENT_DRAGENTER: return GetUiHandlerAtom(UI_HANDLER_NAME::ONDRAGENTER);
    case UI_EVENT_DRAGLEAVE: return GetUiHandlerAtom(UI_HANDLER_NAME::ONDRAGLEAVE);
    case UI_EVENT_DRAGOVER: return GetUiHandlerAtom(UI_HANDLER_NAME::ONDRAGOVER);
    case UI_EVENT_DROP: return GetUiHandlerAtom(UI_HANDLER_NAME::ONDROP);
    default: return 0;
    }
}

}  // namespace

KVUI_OBJECT::~KVUI_OBJECT() {
    // A value's release may reach back into this object: empty the store
    // first, then release.
    std::vector<CELL> cells = std::move(cells_);
    cells_.clear();
    for (CELL& cell : cells) cell.value.Clear();
}

size_t KVUI_OBJECT::LowerBound(uint32_t atom) const {
    size_t low = 0;
    size_t high = cells_.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (cells_[middle].atom < atom) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

KVUI_OBJECT::CELL* KVUI_OBJECT::FindCell(uint32_t atom) {
    const size_t index = LowerBound(atom);
    return index < cells_.size() && cells_[index].atom == atom ? &cells_[index] : nullptr;
}

const VARIANT* KVUI_OBJECT::FindAttr(uint32_t atom) const {
    const size_t index = LowerBound(atom);
    return index < cells_.size() && cells_[index].atom == atom ? &cells_[index].value : nullptr;
}

void KVUI_OBJECT::SetAttr(uint32_t atom, const VARIANT& value) {
    const size_t index = LowerBound(atom);
    const bool present = index < cells_.size() && cells_[index].atom == atom;
    if (value.GetType() == VT_NIL) {
        if (!present) return;
        VARIANT old = cells_[index].value;
        cells_.erase(cells_.begin() + std::ptrdiff_t(index));
        old.Clear();
        return;
    }
    VARIANT stored;
    if (value.GetType() == VT_ATOM && GetCurrentUiNamespace() != nullptr) {
        stored.SetObject(ResolveNameReference(value.GetAtom()));
    } else {
        stored.InitCopy(value);
    }
    // The cell may have moved while the name was resolved.
    const size_t at = LowerBound(atom);
    if (at < cells_.size() && cells_[at].atom == atom) {
        VARIANT old = cells_[at].value;
        cells_[at].value = stored;
        old.Clear();
    } else {
        cells_.insert(cells_.begin() + std::ptrdiff_t(at), CELL{atom, stored});
    }
}

DYNAMIC_OBJECT* KVUI_OBJECT::GetObjectAttr(uint32_t atom) {
    CELL* cell = FindCell(atom);
    if (cell == nullptr) return nullptr;
    if (cell->value.GetType() == VT_ATOM) {
        DYNAMIC_OBJECT* object = ResolveNameReference(cell->value.GetAtom());
        // Resolving may have made objects that changed the cells.
        cell = FindCell(atom);
        if (cell == nullptr) return nullptr;
        cell->value.SetObject(object);
    }
    return cell->value.GetType() == VT_OBJECT ? cell->value.GetObject() : nullptr;
}

void KVUI_OBJECT::CollectByTag(uint32_t tag, VARIANT_ARRAY& found) {
    if (tag_ != nullptr && *tag_ == tag) found.AddObject(this);
}

DYNAMIC_OBJECT* KVUI_OBJECT::GetEventHandler(const UI_EVENT& event) {
    switch (event.type) {
    case UI_EVENT_PRESS:
        return GetObjectAttr(ATOM_UI_ONCLICK);
    case UI_EVENT_RELEASE:
        if (event.GetSource() == UI_EVENT::SOURCE_VOICE) {
            if (DYNAMIC_OBJECT* voice = GetObjectAttr(ATOM_UI_ONVR_ACTIVATE)) return voice;
        }
        return GetObjectAttr(ATOM_UI_ONRELEASE);
    default: {
        const uint32_t atom = DragHandlerAtom(event.type);
        return atom != 0 ? GetObjectAttr(atom) : nullptr;
    }
    }
}

bool KVUI_OBJECT::WantsEvent(const UI_EVENT& event) {
    if (GetEventHandler(event) != nullptr) return true;
    return event.type == UI_EVENT_PRESS && GetObjectAttr(ATOM_UI_ONRELEASE) != nullptr;
}

void KVUI_OBJECT::HandleEvent(UI_EVENT& event) {
    if ((event.flags & UI_EVENT::CONSUMED) != 0 || event.GetPhase() == UI_EVENT::PHASE_CAPTURE) return;
    DYNAMIC_OBJECT* handler = GetEventHandler(event);
    if (handler == nullptr) return;
    VARIANT_ARRAY arguments;
    int32_t answer = 0;
    RunHandler(handler, arguments, &answer);
    if (answer != 0 && (event.flags & UI_EVENT::PASS_MASK) == 1) event.flags |= UI_EVENT::HANDLER_RAN;
}

int32_t KVUI_OBJECT::RunHandler(DYNAMIC_OBJECT* handler, VARIANT_ARRAY& arguments, int32_t* result) {
    if (handler == nullptr) return 0;
    // The handler may drop the last reference to itself or to this object
    // while it runs.
    DYNAMIC_OBJECT_REF keepHandler(handler);
    DYNAMIC_OBJECT_REF keepSelf(this);
    {
        SELF_FRAME frame(this);
        DYNAMIC_OBJECT::Invoke(handler, arguments, 1);
    }
    if (result != nullptr) {
        *result = arguments.GetCount() > 0 ? (arguments[0].ToBool() ? 1 : 0) : 0;
    }
    return 1;
}

void KVUI_OBJECT::SubscribeBindings() { GetPropertyBindings()->SubscribeAll(this); }

void KVUI_OBJECT::UnsubscribeBindings() { GetPropertyBindings()->UnsubscribeAll(this); }

void KVUI_OBJECT::RemoveAllBindings() {
    UnsubscribeBindings();
    if (HasFlags(HAS_BINDINGS)) GetPropertyBindings()->RemoveElement(this);
}

void KVUI_OBJECT::SetBinding(std::unique_ptr<VIEWER> binding, uint32_t property) {
    GetPropertyBindings()->Set(this, std::move(binding), property);
}

void KVUI_OBJECT::RemoveBinding(uint32_t property) { GetPropertyBindings()->Remove(this, property); }
