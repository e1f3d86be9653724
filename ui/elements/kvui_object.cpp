/*
 * Gives UI objects their attribute store, their script properties and methods, and the running of
 * their event handlers. Attributes sit in cells sorted by atom and found by binary search.
 * GetProperty and SetProperty try the property table first and end at the base class. An event
 * goes from HandleEvent through GetEventHandler to RunHandler, which calls the script. A name
 * stored as an atom is turned into an object when it is set or when it is first read as one; that
 * step can change the cells, so positions are searched again after it.
 */
#include "ui/elements/kvui_object.h"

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
#include "ui/elements/property_table.h"
#include "ui/description/ui_atoms.h"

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
    // With 0 GetEventHandler reads no attribute and answers null, so other event types have no
    // handler here.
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
    // Interned once, on the first call. CallMethod treats both spellings of a name alike.
    static const LISTENER_METHOD_ATOMS atoms;
    return atoms;
}

// The event kind a listener method's name argument stands for: the name
// is upper-cased first ("click" is "CLICK"); 0 for any other name.
uint32_t EventKindArgument(const VARIANT& name) {
    const char* text = nullptr;
    if (name.GetType() == VT_ATOM) text = GetGlobalAtomTable()->GetName(name.GetAtom());
    if (name.GetType() == VT_TEXT) text = name.GetText();
    // A value that is neither atom nor text ends here, as does an atom without a name.
    if (text == nullptr) return 0;
    std::string upper(text);
    // The cast matters for bytes above 127: toupper is undefined for a negative char.
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    return UiEventKindOfText(upper.c_str());
}

// The kind of object that ISVISIBLE, called as a method, writes its answer into, and the member it
// sets there.
constexpr uint32_t UI_VARIABLE_KIND = 3;
constexpr uint32_t MEMBER_VALUE = 26;   // "value"

// The handler attributes ONCLICK to ONVR_ACTIVATE, numbered in a run.
bool IsNumberedHandler(uint32_t member) { return member >= ATOM_UI_ONCLICK && member <= ATOM_UI_ONVR_ACTIVATE; }

// The method that starts a tween of a property.
const NAMED_ATOM g_tween("tween");

// A script finds a method only by a name the atom table knows: "tween" is
// entered with the first property an object is given or asked for, as the
// property names are.
void EnterObjectMethodNames() { (void)g_tween.Get(); }

// The handlers that are also listeners of their event.
const NAMED_ATOM g_onFocusOut("ONFOCUSOUT");
const NAMED_ATOM g_onFocusIn("ONFOCUSIN");
const NAMED_ATOM g_onBlur("ONBLUR");
const NAMED_ATOM g_onFocus("ONFOCUS");
const NAMED_ATOM g_onKeyDown("ONKEYDOWN");
const NAMED_ATOM g_onKeyUp("ONKEYUP");

EVENT_LISTENER_REGISTRY* ListenerRegistry() {
    // There may be no screen, so callers must be ready for a null registry.
    ELEMENT_SCREEN* screen = GetElementScreen();
    return screen != nullptr ? screen->GetListenerRegistry() : nullptr;
}

bool IsNumber(const VARIANT& value) {
    return value.GetType() == VT_INT || value.GetType() == VT_INT64 || value.GetType() == VT_DOUBLE;
}

// A tween's start or end: the integer part of the number.
float TweenEnd(const VARIANT& value) {
    // The cast cuts toward zero: 2.9 becomes 2 and -2.9 becomes -2.
    if (value.GetType() == VT_DOUBLE) return float(int64_t(value.AsDouble()));
    return float(value.AsInt64());
}

DYNAMIC_OBJECT* FunctionArgument(const VARIANT& value) {
    // Any other type gives null, which CallListenerMethod takes as "no function given".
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

// Finds the first cell whose atom is not below the given one, or the cell count when all are
// below. With atoms 5, 9 and 12, the atom 9 gives 1, 10 gives 2 and 20 gives 3. The result is thus
// also the place to insert at, and callers must compare the atom there before they treat it as
// found.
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

// The pointer goes into the vector, so it holds only until a cell is inserted or erased.
KVUI_OBJECT::CELL* KVUI_OBJECT::FindCell(uint32_t atom) {
    const size_t index = LowerBound(atom);
    return index < cells_.size() && cells_[index].atom == atom ? &cells_[index] : nullptr;
}

// Answers the stored value as it is: a name not yet resolved comes back as an atom. The pointer is
// lost with the next change of the cells.
const VARIANT* KVUI_OBJECT::FindAttr(uint32_t atom) const {
    const size_t index = LowerBound(atom);
    return index < cells_.size() && cells_[index].atom == atom ? &cells_[index].value : nullptr;
}

// A nil value removes the attribute; any other value replaces the cell or makes one. An atom is
// resolved to its object on the way in, except without a namespace or while the namespace defers
// resolution. In those cases it is stored as an atom, and GetObjectAttr resolves it later.
void KVUI_OBJECT::SetAttr(uint32_t atom, const VARIANT& value) {
    const size_t index = LowerBound(atom);
    const bool present = index < cells_.size() && cells_[index].atom == atom;
    if (value.GetType() == VT_NIL) {
        if (!present) return;
        // The cell goes before its value is released, because the release can run code that reads
        // or changes the cells.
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
        // If nothing has the name, the null takes its place and the name is not kept for a later
        // try.
        stored.SetObject(ResolveNameReference(value.GetAtom()));
    } else {
        stored.InitCopy(value);
    }
    // The cell may have moved while the name was resolved.
    const size_t at = LowerBound(atom);
    if (at < cells_.size() && cells_[at].atom == atom) {
        // The new value is in the cell before the old one is released, so code run by the release
        // already finds the new one.
        VARIANT old = cells_[at].value;
        cells_[at].value = stored;
        old.Clear();
    } else {
        // Inserting at the lower bound keeps the cells sorted, which each search relies on.
        cells_.insert(cells_.begin() + std::ptrdiff_t(at), CELL{atom, stored});
    }
}

// Reads an attribute as an object and resolves a stored name on the way. The pointer belongs to
// the cell, so a caller that goes on to run script needs a reference of its own, as RunHandler
// takes.
DYNAMIC_OBJECT* KVUI_OBJECT::GetObjectAttr(uint32_t atom) {
    CELL* cell = FindCell(atom);
    if (cell == nullptr) return nullptr;
    if (cell->value.GetType() == VT_ATOM) {
        DYNAMIC_OBJECT* object = ResolveNameReference(cell->value.GetAtom());
        // Resolving may have made objects that changed the cells.
        cell = FindCell(atom);
        if (cell == nullptr) return nullptr;
        // The object replaces the name in the cell, so later reads skip the lookup, also when it
        // found nothing.
        cell->value.SetObject(object);
    }
    // Numbers, texts and other values that are not objects count as no object.
    return cell->value.GetType() == VT_OBJECT ? cell->value.GetObject() : nullptr;
}

void KVUI_OBJECT::DropObjectCells() {
    // One at a time from the end: a dying object may change the cells.
    for (size_t i = cells_.size(); i > 0;) {
        --i;
        // A release may have removed further cells. If i is 4 and only 3 cells are left, it
        // restarts at 3 and the next pass looks at cell 2; with no cells left the loop ends.
        if (i >= cells_.size()) {
            i = cells_.size();
            continue;
        }
        const VARIANT& value = cells_[i].value;
        // Only UI objects are dropped. The cast gives null for a null object and for objects of
        // other classes, so those cells stay.
        if (value.GetType() != VT_OBJECT || dynamic_cast<KVUI_OBJECT*>(value.GetObject()) == nullptr) continue;
        VARIANT old = value;
        cells_.erase(cells_.begin() + std::ptrdiff_t(i));
        old.Clear();
    }
}

void KVUI_OBJECT::CollectByTag(uint32_t tag, VARIANT_ARRAY& found) {
    // An object without a tag matches no search. Only the object itself is tested here, not
    // anything it holds.
    if (tag_ != nullptr && *tag_ == tag) found.AddObject(this);
}

// The branches here return how many values they pushed on the frame's stack: 1 after pushing one,
// 0 when the script gets none. A new branch must keep the two in step. Members not handled here go
// to the base class.
int32_t KVUI_OBJECT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    const LISTENER_METHOD_ATOMS& atoms = ListenerMethodAtoms();
    if (member == atoms.add || member == atoms.addCamel) return CallListenerMethod(true, frame);
    if (member == atoms.remove || member == atoms.removeCamel) return CallListenerMethod(false, frame);
    if (member == g_tween.Get()) return CallTween(frame);
    if (member == atoms.addGesture) {
        // One gesture name: the recogniser made for this object, else nil.
        ELEMENT_SCREEN* screen = GetElementScreen();
        DYNAMIC_OBJECT* recognizer = nullptr;
        // Anything but exactly one non-null text leaves the recogniser null, and the script still
        // gets its one value.
        if (screen != nullptr && frame.count == 1 && frame.GetArg(0).GetType() == VT_TEXT && frame.GetArg(0).GetText()) {
            recognizer = screen->AddGestureRecognizer(frame.GetArg(0).GetText(), this);
        }
        frame.stack->AddEmpty()->SetObject(recognizer);
        return 1;
    }
    if (member == ATOM_EL_ISVISIBLE) {
        // Called as a method, ISVISIBLE answers through its argument: the first one must be a UI
        // variable object, whose value is set to 1 or 0. Other arguments are ignored without an
        // error.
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

// Takes an event name, a function and an optional capture flag. Adding and removing differ in what
// the script gets: a bad argument to add gives an empty value and a good one gives nothing, while
// remove gives 1 in every case.
int32_t KVUI_OBJECT::CallListenerMethod(bool add, CALL_ARGS& frame) {
    EVENT_LISTENER_REGISTRY* registry = ListenerRegistry();
    const uint32_t kind = frame.count >= 2 ? EventKindArgument(frame.GetArg(0)) : 0;
    DYNAMIC_OBJECT* function = frame.count >= 2 ? FunctionArgument(frame.GetArg(1)) : nullptr;
    const uint32_t nameType = frame.count >= 1 ? uint32_t(frame.GetArg(0).GetType()) : uint32_t(VT_NIL);
    // An unknown event name passes this test. Its kind is 0, so the registry is left alone below
    // and the script gets no value.
    if (add && (function == nullptr || (nameType != VT_TEXT && nameType != VT_ATOM))) {
        // Not a name and a handler: the caller gets nil.
        frame.stack->AddEmpty();
        return 1;
    }
    // Without a third argument the listener is not a capturing one.
    const bool capture = frame.count > 2 && frame.GetArg(2).AsInt() != 0;
    if (registry != nullptr && kind != 0 && function != nullptr) {
        if (add) {
            registry->Add(this, kind, function, capture);
        } else {
            registry->Remove(this, kind, nullptr, function, capture);
        }
    }
    if (add) return 0;
    // Says only that the call was made, not that a listener was found: it is pushed even without a
    // registry.
    frame.stack->PushInt(1);
    return 1;
}

// Takes a property name, start, end, duration and, if wanted, the name of an easing curve. With
// fewer than four arguments or a wrong type no tween starts, and the script gets no value either
// way.
int32_t KVUI_OBJECT::CallTween(CALL_ARGS& frame) {
    if (frame.count < 4) return 0;
    const VARIANT& name = frame.GetArg(0);
    const VARIANT& from = frame.GetArg(1);
    const VARIANT& to = frame.GetArg(2);
    const VARIANT& duration = frame.GetArg(3);
    // Start and end may be any number type, but the duration must be a plain integer: 200.0 is
    // refused.
    if (name.GetType() != VT_TEXT || !IsNumber(from) || !IsNumber(to) || duration.GetType() != VT_INT) return 0;
    const char* curveText = frame.count >= 5 && frame.GetArg(4).GetType() == VT_TEXT ? frame.GetArg(4).GetText() : "";
    const uint32_t property = GetGlobalAtomTable()->Intern(name.GetText(), true);
    if (property == 0) return 0;
    // One double among the two ends is enough. The ends themselves are still cut to integers: from
    // 0.5 to 10 gives a tween from 0 to 10 with this flag set.
    const bool asDouble = from.GetType() == VT_DOUBLE || to.GetType() == VT_DOUBLE;
    StartTween(std::make_unique<TWEEN>(this, property, TweenEnd(from), TweenEnd(to), duration.GetInt(),
                                       LookupEasingCurve(curveText), asDouble));
    return 0;
}

bool KVUI_OBJECT::GetProperty(uint32_t member, VARIANT& out) {
    EnterObjectMethodNames();
    if (Properties().Get(*this, member, out)) return true;
    // A numbered handler that was never set still counts as a known property: the answer is true
    // with a null object, and the base class is not asked.
    if (IsNumberedHandler(member)) return out.SetObject(GetObjectAttr(member)), true;
    // Other stored attributes are found by their atom. The script gets a copy, so what it does
    // with the value leaves the cell alone.
    if (const VARIANT* cell = FindAttr(member)) {
        VARIANT copy;
        copy.InitCopy(*cell);
        out.MoveAssign(copy);
        return true;
    }
    return DYNAMIC_OBJECT::GetProperty(member, out);
}

// Swaps the handler attribute and keeps the listener registry in line with it. The old function
// must leave the registry before SetAttr, since afterwards the cell no longer tells which one it
// was. Without this step the old handler would go on running beside the new one.
void KVUI_OBJECT::ReplaceListenerHandler(uint32_t atom, uint32_t kind, const VARIANT& value) {
    EVENT_LISTENER_REGISTRY* registry = ListenerRegistry();
    if (registry != nullptr && kind != 0) {
        // Removed with the same kind and capture flag (false) that the Add below uses.
        if (DYNAMIC_OBJECT* old = GetObjectAttr(atom)) registry->Remove(this, kind, nullptr, old, false);
    }
    SetAttr(atom, value);
    // Read back rather than taken from value, because a name has to become its object first. It is
    // null after a nil, which only removes the handler.
    DYNAMIC_OBJECT* handler = GetObjectAttr(atom);
    // A handler that is not null proves that the cell exists, so FindAttr can be followed here. An
    // object that cannot be called stays as the attribute but is not made a listener.
    if (registry != nullptr && kind != 0 && handler != nullptr && FindAttr(atom)->IsCallableObject()) {
        registry->Add(this, kind, handler, false);
    }
}

DYNAMIC_OBJECT* KVUI_OBJECT::GetEventHandler(const UI_EVENT& event) {
    switch (event.type) {
    case UI_EVENT_PRESS:
        return GetObjectAttr(ATOM_UI_ONCLICK);
    case UI_EVENT_RELEASE:
        // A release caused by voice prefers ONVR_ACTIVATE and falls back to ONRELEASE when that is
        // not set.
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
    // An object with only ONRELEASE wants the press too, although HandleEvent then finds no
    // handler for it and does nothing.
    return event.type == UI_EVENT_PRESS && GetObjectAttr(ATOM_UI_ONRELEASE) != nullptr;
}

void KVUI_OBJECT::HandleEvent(UI_EVENT& event) {
    // These handlers stay out of the capture phase and do not run once an event is stopped.
    if (event.IsStopped() || event.GetPhase() == UI_EVENT::PHASE_CAPTURE) return;
    DYNAMIC_OBJECT* handler = GetEventHandler(event);
    if (handler == nullptr) return;
    // The handler is called without arguments; RunHandler reads its answer from this same array.
    VARIANT_ARRAY arguments;
    int32_t answer = 0;
    RunHandler(handler, arguments, &answer);
    // A true answer cancels drag events only; for other classes it has no effect.
    if (answer != 0 && event.GetClass() == UI_EVENT::CLASS_DRAG) event.Cancel();
}

// Returns 1 when the handler was called and 0 for a null one. In the null case result is not
// written, so callers must set it beforehand, as HandleEvent does.
int32_t KVUI_OBJECT::RunHandler(DYNAMIC_OBJECT* handler, VARIANT_ARRAY& arguments, int32_t* result) {
    if (handler == nullptr) return 0;
    // The handler may drop the last reference to itself or to this object
    // while it runs.
    DYNAMIC_OBJECT_REF keepHandler(handler);
    DYNAMIC_OBJECT_REF keepSelf(this);
    {
        // The frame makes this object the script's self for the call. Its block ends before the
        // answer is read and before the two references above are dropped.
        SELF_FRAME frame(this);
        DYNAMIC_OBJECT::Invoke(handler, arguments, 1);
    }
    if (result != nullptr) {
        *result = arguments.GetCount() > 0 ? (arguments[0].ToBool() ? 1 : 0) : 0;
    }
    return 1;
}

uint32_t KVUI_OBJECT::QueryCapability(uint32_t member) {
    // Only these two members are declared, as readable. VISIBLE and ENABLE are not, although the
    // property table has getters for them.
    return member == ATOM_EL_ISVISIBLE || member == ATOM_EL_ISENABLED ? CAN_READ : NOT_DECLARED;
}

bool KVUI_OBJECT::SetProperty(uint32_t member, const VARIANT& value) {
    EnterObjectMethodNames();
    if (Properties().Set(*this, member, value)) return true;
    // Only the numbered handlers may make a new cell from here. Any other name the table does not
    // take goes to the base class, whereas GetProperty looks through all cells.
    if (IsNumberedHandler(member)) {
        SetAttr(member, value);
        return true;
    }
    return DYNAMIC_OBJECT::SetProperty(member, value);
}

// One table serves all objects: it is built on the first call, and its functions get the object as
// e instead of capturing one. An entry gives the name, a fixed atom or 0, the type, the getter and
// the setter.
const PROPERTY_TABLE<KVUI_OBJECT>& KVUI_OBJECT::Properties() {
    using O = KVUI_OBJECT;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    constexpr auto getVisible = [](O& e, VARIANT& out) { out.SetInt(e.IsVisible() ? 1 : 0); };
    constexpr auto getEnabled = [](O& e, VARIANT& out) { out.SetInt(e.IsEnabled() ? 1 : 0); };
    // Stores any value without a check and reports success; a nil thereby removes the attribute.
    constexpr auto setAttr = [](O& e, uint32_t member, V v) {
        e.SetAttr(member, v);
        return true;
    };
    static const PROPERTY<O> entries[] = {
        {"ISVISIBLE", ATOM_EL_ISVISIBLE, T::BOOL, getVisible, nullptr, nullptr},
        {"VISIBLE", ATOM_EL_VISIBLE, T::BOOL, getVisible, nullptr, nullptr},
        {"ENABLE", ATOM_EL_ENABLE, T::BOOL, getEnabled, nullptr, nullptr},
        {"ISENABLED", ATOM_EL_ISENABLED, T::BOOL, getEnabled, nullptr, nullptr},
        {"EVENT_BUBBLING_PREVENTED", 0, T::BOOL,
         [](O& e, VARIANT& out) { out.SetInt(e.HasFlags(EVENT_BUBBLING_PREVENTED) ? 1 : 0); },
         [](O& e, uint32_t, V v) {
             if (v.ToBool()) {
                 e.SetFlags(EVENT_BUBBLING_PREVENTED);
             } else {
                 e.ClearFlags(EVENT_BUBBLING_PREVENTED);
             }
             return true;
         },
         nullptr},
        {"VRCAPABLE", ATOM_EL_VRCAPABLE, T::BOOL,
         [](O& e, VARIANT& out) {
             // Reads the stored value in whatever type it has, and 0 when it was never set.
             const VARIANT* cell = e.FindAttr(ATOM_EL_VRCAPABLE);
             if (cell != nullptr) {
                 VARIANT copy;
                 copy.InitCopy(*cell);
                 out.MoveAssign(copy);
             } else {
                 out.SetInt(0);
             }
         },
         nullptr, nullptr},
        {"PARENT", ATOM_UI_PARENT, T::OBJECT, [](O& e, VARIANT& out) { out.SetObject(e.parent_); }, nullptr,
         nullptr},
        {"tag_name", 0, T::TEXT,
         [](O& e, VARIANT& out) {
             // The tag's name goes first, then the class name; with neither the script gets nil.
             const char* name = e.tag_ != nullptr ? GetGlobalAtomTable()->GetName(*e.tag_) : e.GetClassName();
             if (name != nullptr) {
                 out.SetString(name);
             } else {
                 out.SetNil();
             }
         },
         nullptr, nullptr},
        // The lifetime handlers, stored as attributes.
        {"ONINIT", ATOM_UI_ONINIT, T::HANDLER, [](O& e, VARIANT& out) { out.SetObject(e.GetObjectAttr(ATOM_UI_ONINIT)); }, setAttr, nullptr},
        {"ONDONE", ATOM_UI_ONDONE, T::HANDLER, [](O& e, VARIANT& out) { out.SetObject(e.GetObjectAttr(ATOM_UI_ONDONE)); }, setAttr, nullptr},
        {"ONSHOW", ATOM_UI_ONSHOW, T::HANDLER, [](O& e, VARIANT& out) { out.SetObject(e.GetObjectAttr(ATOM_UI_ONSHOW)); }, setAttr, nullptr},
        {"ONHIDE", ATOM_UI_ONHIDE, T::HANDLER, [](O& e, VARIANT& out) { out.SetObject(e.GetObjectAttr(ATOM_UI_ONHIDE)); }, setAttr, nullptr},
        // The handlers that are also listeners of their event.
        {"ONFOCUSOUT", 0, T::HANDLER,
         [](O& e, VARIANT& out) { out.SetObject(e.GetObjectAttr(g_onFocusOut.Get())); },
         [](O& e, uint32_t member, V v) {
             // The cell is stored under the member atom, while the getter above reads it under the
             // named atom. Both must come from the same spelling, or the handler could be set but
             // not read. The same holds for the five entries that follow.
             e.ReplaceListenerHandler(member, UI_EVENT_FOCUSOUT, v);
             return true;
         },
         nullptr},
        {"ONFOCUSIN", 0, T::HANDLER,
         [](O& e, VARIANT& out) { out.SetObject(e.GetObjectAttr(g_onFocusIn.Get())); },
         [](O& e, uint32_t member, V v) {
             e.ReplaceListenerHandler(member, UI_EVENT_FOCUSIN, v);
             return true;
         },
         nullptr},
        {"ONBLUR", 0, T::HANDLER,
         [](O& e, VARIANT& out) { out.SetObject(e.GetObjectAttr(g_onBlur.Get())); },
         [](O& e, uint32_t member, V v) {
             e.ReplaceListenerHandler(member, UI_EVENT_BLUR, v);
             return true;
         },
         nullptr},
        {"ONFOCUS", 0, T::HANDLER,
         [](O& e, VARIANT& out) { out.SetObject(e.GetObjectAttr(g_onFocus.Get())); },
         [](O& e, uint32_t member, V v) {
             e.ReplaceListenerHandler(member, UI_EVENT_FOCUS, v);
             return true;
         },
         nullptr},
        {"ONKEYDOWN", 0, T::HANDLER,
         [](O& e, VARIANT& out) { out.SetObject(e.GetObjectAttr(g_onKeyDown.Get())); },
         [](O& e, uint32_t member, V v) {
             e.ReplaceListenerHandler(member, UI_EVENT_KEYDOWN, v);
             return true;
         },
         nullptr},
        {"ONKEYUP", 0, T::HANDLER,
         [](O& e, VARIANT& out) { out.SetObject(e.GetObjectAttr(g_onKeyUp.Get())); },
         [](O& e, uint32_t member, V v) {
             e.ReplaceListenerHandler(member, UI_EVENT_KEYUP, v);
             return true;
         },
         nullptr},
        {"SOUND", 0, T::TEXT, nullptr, setAttr, nullptr},
        {"TOOLTIP", 0, T::TEXT, nullptr, setAttr, nullptr},
        {"DTOOLTIP", 0, T::TEXT, nullptr, setAttr, nullptr},
        {"FOCUS_GROUP", ATOM_EL_FOCUS_GROUP, T::INT, nullptr,
         [](O& e, uint32_t, V v) { return e.SetFocusGroupAttr(v); }, nullptr},
    };
    static const PROPERTY_TABLE<O> table(entries);
    return table;
}

// Accepts nil, an integer, a name or a focus group's object. Any other value is refused with
// false, and the attribute keeps what it had.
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

// The attribute may hold a group object or a plain number: the object gives its own id, and a
// number is the id itself.
int32_t KVUI_OBJECT::FocusGroupIdOf(const VARIANT& cell) {
    if (const FOCUS_GROUP* group = FOCUS_GROUP::FromValue(cell)) return group->GetId();
    return cell.AsInt();
}

void KVUI_OBJECT::SubscribeBindings() { GetPropertyBindings()->SubscribeAll(this); }

void KVUI_OBJECT::UnsubscribeBindings() { GetPropertyBindings()->UnsubscribeAll(this); }

// Unsubscribes first, while the bindings still exist, and then removes them. The removal is
// skipped for an object that was never flagged as having any.
void KVUI_OBJECT::RemoveAllBindings() {
    UnsubscribeBindings();
    if (HasFlags(HAS_BINDINGS)) GetPropertyBindings()->RemoveElement(this);
}

// The binding is handed over to the shared list of property bindings, filed under this object and
// the property; the object itself keeps no pointer to it.
void KVUI_OBJECT::SetBinding(std::unique_ptr<VIEWER> binding, uint32_t property) {
    GetPropertyBindings()->Set(this, std::move(binding), property);
}

void KVUI_OBJECT::RemoveBinding(uint32_t property) { GetPropertyBindings()->Remove(this, property); }
