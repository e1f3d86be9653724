#include "ui/elements/kvui_object.h"

#include "basic/static_atom.h"
#include "basic/variant_array.h"
#include "basic/viewer.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/description/self_frame.h"
#include "basic/atom_table.h"
#include "ui/elements/current_namespace.h"
#include "ui/elements/event_listeners.h"
#include "ui/elements/focus_group.h"
#include "ui/elements/slots.h"
#include "ui/elements/ui_event.h"
#include "ui/elements/animation/animation_director.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/ui_handler_atoms.h"

#include <cctype>
#include <string>
#include <utility>

namespace {

// The object a name stands for in the current UI namespace, or null.
DYNAMIC_OBJECT* ResolveNameReference(uint32_t name) {
    KVUI_NAMESPACE* space = GetCurrentUiNamespace();
    return space != nullptr ? space->Resolve(name, true) : nullptr;
}

// The handler attribute of a drag event type, or 0.
uint32_t DragHandlerAtom(uint32_t type) {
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

// The listener methods of every UI object.
struct LISTENER_METHOD_ATOMS {
    uint32_t add = GetGlobalAtomTable()->Intern("add_event_listener", false);
    uint32_t addCamel = GetGlobalAtomTable()->Intern("addEventListener", false);
    uint32_t remove = GetGlobalAtomTable()->Intern("remove_event_listener", false);
    uint32_t removeCamel = GetGlobalAtomTable()->Intern("removeEventListener", false);
    uint32_t addGesture = GetGlobalAtomTable()->Intern("add_gesture_recognizer", false);
};

const LISTENER_METHOD_ATOMS& ListenerMethodAtoms() {
    static const LISTENER_METHOD_ATOMS atoms;
    return atoms;
}

// The event kind a listener method's name argument stands for: the name
// is upper-cased first ("click" is "CLICK"); 0 for any other name.
uint32_t EventKindArgument(const VARIANT& name) {
    const char* text = nullptr;
    if (name.GetType() == VT_ATOM) text = GetGlobalAtomTable()->GetName(name.GetAtom());
    if (name.GetType() == VT_TEXT) text = name.GetText();
    if (text == nullptr) return 0;
    std::string upper(text);
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    return UiEventKindOfText(upper.c_str());
}

constexpr uint32_t UI_VARIABLE_KIND = 3;
constexpr uint32_t MEMBER_VALUE = 26;   // "value"

// The atoms of the base members of every UI object.
struct OBJECT_MEMBER_ATOMS {
    uint32_t tween = InternStatic("tween");
    uint32_t bubblingPrevented = InternStatic("EVENT_BUBBLING_PREVENTED");
    uint32_t parent = InternStatic("PARENT");
    uint32_t tagName = InternStatic("tag_name");
    uint32_t sound = InternStatic("SOUND");
    uint32_t tooltip = InternStatic("TOOLTIP");
    uint32_t dtooltip = InternStatic("DTOOLTIP");
    // The lifetime handlers, stored as attributes.
    uint32_t lifetime[4] = {InternStatic("ONINIT"), InternStatic("ONDONE"), InternStatic("ONSHOW"),
                            InternStatic("ONHIDE")};
    // The handlers that are also listeners of their event.
    struct LISTENING_HANDLER {
        uint32_t atom;
        uint32_t kind;
    };
    LISTENING_HANDLER listening[6] = {
        {InternStatic("ONFOCUSOUT"), UiEventKindOfText("FOCUSOUT")},
        {InternStatic("ONFOCUSIN"), UiEventKindOfText("FOCUSIN")},
        {InternStatic("ONBLUR"), UiEventKindOfText("BLUR")},
        {InternStatic("ONFOCUS"), UiEventKindOfText("FOCUS")},
        {InternStatic("ONKEYDOWN"), UiEventKindOfText("KEYDOWN")},
        {InternStatic("ONKEYUP"), UiEventKindOfText("KEYUP")},
    };

    bool IsLifetimeHandler(uint32_t member) const {
        for (uint32_t atom : lifetime) {
            if (atom == member) return true;
        }
        return false;
    }
    const LISTENING_HANDLER* FindListening(uint32_t member) const {
        for (const LISTENING_HANDLER& handler : listening) {
            if (handler.atom == member) return &handler;
        }
        return nullptr;
    }
    bool IsHandler(uint32_t member) const {
        return (member >= ATOM_UI_ONCLICK && member <= ATOM_UI_ONVR_ACTIVATE) || IsLifetimeHandler(member) ||
               FindListening(member) != nullptr;
    }
};

const OBJECT_MEMBER_ATOMS& MemberAtoms() {
    static const OBJECT_MEMBER_ATOMS atoms;
    return atoms;
}

EVENT_LISTENER_REGISTRY* ListenerRegistry() {
    ELEMENT_SCREEN* screen = GetElementScreen();
    return screen != nullptr ? screen->GetListenerRegistry() : nullptr;
}

bool IsNumber(const VARIANT& value) {
    return value.GetType() == VT_INT || value.GetType() == VT_INT64 || value.GetType() == VT_DOUBLE;
}

// A tween's start or end: the integer part of the number.
float TweenEnd(const VARIANT& value) {
    if (value.GetType() == VT_DOUBLE) return float(int64_t(value.AsDouble()));
    return float(value.AsInt64());
}

DYNAMIC_OBJECT* FunctionArgument(const VARIANT& value) {
    return value.GetType() == VT_OBJECT || value.GetType() == VT_HOST_OBJECT ? value.GetObject() : nullptr;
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
    // While a file is read the name stays a name: the pass after the file
    // binds it.
    KVUI_NAMESPACE* space = GetCurrentUiNamespace();
    if (value.GetType() == VT_ATOM && space != nullptr && !space->DefersNameResolution()) {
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

void KVUI_OBJECT::DropObjectCells() {
    // One at a time from the end: a dying object may change the cells.
    for (size_t i = cells_.size(); i > 0;) {
        --i;
        if (i >= cells_.size()) {
            i = cells_.size();
            continue;
        }
        const VARIANT& value = cells_[i].value;
        if (value.GetType() != VT_OBJECT || dynamic_cast<KVUI_OBJECT*>(value.GetObject()) == nullptr) continue;
        VARIANT old = value;
        cells_.erase(cells_.begin() + std::ptrdiff_t(i));
        old.Clear();
    }
}

void KVUI_OBJECT::CollectByTag(uint32_t tag, VARIANT_ARRAY& found) {
    if (tag_ != nullptr && *tag_ == tag) found.AddObject(this);
}

int32_t KVUI_OBJECT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    const LISTENER_METHOD_ATOMS& atoms = ListenerMethodAtoms();
    if (member == atoms.add || member == atoms.addCamel) return CallListenerMethod(true, frame);
    if (member == atoms.remove || member == atoms.removeCamel) return CallListenerMethod(false, frame);
    if (member == MemberAtoms().tween) return CallTween(frame);
    if (member == atoms.addGesture) {
        // One gesture name: the recogniser made for this object, else nil.
        ELEMENT_SCREEN* screen = GetElementScreen();
        DYNAMIC_OBJECT* recognizer = nullptr;
        if (screen != nullptr && frame.count == 1 && frame.GetArg(0).GetType() == VT_TEXT && frame.GetArg(0).GetText()) {
            recognizer = screen->AddGestureRecognizer(frame.GetArg(0).GetText(), this);
        }
        frame.stack->AddEmpty()->SetObject(recognizer);
        return 1;
    }
    if (member == ATOM_EL_ISVISIBLE) {
        const VARIANT* target = frame.count >= 1 ? &frame.GetArg(0) : nullptr;
        if (target != nullptr && target->GetType() == VT_OBJECT && target->GetObject() != nullptr &&
            target->GetObject()->GetKind() == UI_VARIABLE_KIND) {
            VARIANT visible;
            visible.SetInt(IsVisible() ? 1 : 0);
            target->GetObject()->SetProperty(MEMBER_VALUE, visible);
        }
        return 0;
    }
    return DYNAMIC_OBJECT::CallMethod(member, frame);
}

int32_t KVUI_OBJECT::CallListenerMethod(bool add, CALL_ARGS& frame) {
    EVENT_LISTENER_REGISTRY* registry = ListenerRegistry();
    const uint32_t kind = frame.count >= 2 ? EventKindArgument(frame.GetArg(0)) : 0;
    DYNAMIC_OBJECT* function = frame.count >= 2 ? FunctionArgument(frame.GetArg(1)) : nullptr;
    const uint32_t nameType = frame.count >= 1 ? uint32_t(frame.GetArg(0).GetType()) : uint32_t(VT_NIL);
    if (add && (function == nullptr || (nameType != VT_TEXT && nameType != VT_ATOM))) {
        // Not a name and a handler: the caller gets nil.
        frame.stack->AddEmpty();
        return 1;
    }
    const bool capture = frame.count > 2 && frame.GetArg(2).AsInt() != 0;
    if (registry != nullptr && kind != 0 && function != nullptr) {
        if (add) {
            registry->Add(this, kind, function, capture);
        } else {
            registry->Remove(this, kind, nullptr, function, capture);
        }
    }
    if (add) return 0;
    frame.stack->PushInt(1);
    return 1;
}

int32_t KVUI_OBJECT::CallTween(CALL_ARGS& frame) {
    if (frame.count < 4) return 0;
    const VARIANT& name = frame.GetArg(0);
    const VARIANT& from = frame.GetArg(1);
    const VARIANT& to = frame.GetArg(2);
    const VARIANT& duration = frame.GetArg(3);
    if (name.GetType() != VT_TEXT || !IsNumber(from) || !IsNumber(to) || duration.GetType() != VT_INT) return 0;
    const char* curveText = frame.count >= 5 && frame.GetArg(4).GetType() == VT_TEXT ? frame.GetArg(4).GetText() : "";
    const uint32_t property = GetGlobalAtomTable()->Intern(name.GetText(), true);
    if (property == 0) return 0;
    const bool asDouble = from.GetType() == VT_DOUBLE || to.GetType() == VT_DOUBLE;
    StartTween(std::make_unique<TWEEN>(this, property, TweenEnd(from), TweenEnd(to), duration.GetInt(),
                                       LookupEasingCurve(curveText), asDouble));
    return 0;
}

bool KVUI_OBJECT::GetProperty(uint32_t member, VARIANT& out) {
    const OBJECT_MEMBER_ATOMS& atoms = MemberAtoms();
    if (member == ATOM_EL_ISVISIBLE || member == ATOM_EL_VISIBLE) return out.SetInt(IsVisible() ? 1 : 0), true;
    if (member == ATOM_EL_ENABLE || member == ATOM_EL_ISENABLED) return out.SetInt(IsEnabled() ? 1 : 0), true;
    if (member == atoms.bubblingPrevented) return out.SetInt(HasFlags(EVENT_BUBBLING_PREVENTED) ? 1 : 0), true;
    if (atoms.IsHandler(member)) return out.SetObject(GetObjectAttr(member)), true;
    if (member == ATOM_EL_VRCAPABLE) {
        const VARIANT* cell = FindAttr(member);
        if (cell != nullptr) {
            VARIANT copy;
            copy.InitCopy(*cell);
            out.MoveAssign(copy);
        } else {
            out.SetInt(0);
        }
        return true;
    }
    if (member == atoms.parent) return out.SetObject(parent_), true;
    if (member == atoms.tagName) {
        const char* name = tag_ != nullptr ? GetGlobalAtomTable()->GetName(*tag_) : GetClassName();
        if (name != nullptr) {
            out.SetString(name);
        } else {
            out.SetNil();
        }
        return true;
    }
    if (const VARIANT* cell = FindAttr(member)) {
        VARIANT copy;
        copy.InitCopy(*cell);
        out.MoveAssign(copy);
        return true;
    }
    return DYNAMIC_OBJECT::GetProperty(member, out);
}

void KVUI_OBJECT::ReplaceListenerHandler(uint32_t atom, uint32_t kind, const VARIANT& value) {
    EVENT_LISTENER_REGISTRY* registry = ListenerRegistry();
    if (registry != nullptr && kind != 0) {
        if (DYNAMIC_OBJECT* old = GetObjectAttr(atom)) registry->Remove(this, kind, nullptr, old, false);
    }
    SetAttr(atom, value);
    DYNAMIC_OBJECT* handler = GetObjectAttr(atom);
    if (registry != nullptr && kind != 0 && handler != nullptr && FindAttr(atom)->IsCallableObject()) {
        registry->Add(this, kind, handler, false);
    }
}

DYNAMIC_OBJECT* KVUI_OBJECT::GetEventHandler(const UI_EVENT& event) {
    switch (event.type) {
    case UI_EVENT_PRESS:
        return GetObjectAttr(ATOM_UI_ONCLICK);
    case UI_EVENT_RELEASE:
        if (event.GetActivationType() == UI_EVENT::ACTIVATION_VOICE) {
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
    if (event.IsStopped() || event.GetPhase() == UI_EVENT::PHASE_CAPTURE) return;
    DYNAMIC_OBJECT* handler = GetEventHandler(event);
    if (handler == nullptr) return;
    VARIANT_ARRAY arguments;
    int32_t answer = 0;
    RunHandler(handler, arguments, &answer);
    if (answer != 0 && event.GetClass() == UI_EVENT::CLASS_DRAG) event.Cancel();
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

uint32_t KVUI_OBJECT::QueryCapability(uint32_t member) {
    return member == ATOM_EL_ISVISIBLE || member == ATOM_EL_ISENABLED ? CAN_READ : NOT_DECLARED;
}

bool KVUI_OBJECT::SetProperty(uint32_t member, const VARIANT& value) {
    const OBJECT_MEMBER_ATOMS& atoms = MemberAtoms();
    if (member == atoms.bubblingPrevented) {
        if (value.ToBool()) {
            SetFlags(EVENT_BUBBLING_PREVENTED);
        } else {
            ClearFlags(EVENT_BUBBLING_PREVENTED);
        }
        return true;
    }
    if (const OBJECT_MEMBER_ATOMS::LISTENING_HANDLER* listening = atoms.FindListening(member)) {
        ReplaceListenerHandler(member, listening->kind, value);
        return true;
    }
    if ((member >= ATOM_UI_ONCLICK && member <= ATOM_UI_ONVR_ACTIVATE) || atoms.IsLifetimeHandler(member) ||
        member == atoms.sound || member == atoms.tooltip || member == atoms.dtooltip) {
        SetAttr(member, value);
        return true;
    }
    if (member == ATOM_EL_FOCUS_GROUP) return SetFocusGroupAttr(value);
    return DYNAMIC_OBJECT::SetProperty(member, value);
}

bool KVUI_OBJECT::SetFocusGroupAttr(const VARIANT& value) {
    switch (value.GetType()) {
    case VT_NIL:
        SetAttr(ATOM_EL_FOCUS_GROUP, VARIANT());
        return true;
    case VT_INT:
    case VT_ATOM:  // a name: resolved by the cell
        SetAttr(ATOM_EL_FOCUS_GROUP, value);
        return true;
    case VT_OBJECT:
        // Only a focus group's own object: the attribute then names it.
        if (FOCUS_GROUP::FromValue(value) == nullptr) return false;
        SetAttr(ATOM_EL_FOCUS_GROUP, value);
        return true;
    default:
        return false;
    }
}

int32_t KVUI_OBJECT::FocusGroupIdOf(const VARIANT& cell) {
    if (const FOCUS_GROUP* group = FOCUS_GROUP::FromValue(cell)) return group->GetId();
    return cell.AsInt();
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
