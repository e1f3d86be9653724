/*
 * Runs script handlers when a value, a set of models, a named event or a window message reports
 * something new. Values, models and events lead to RunChangeHandlers, window messages to
 * OnWindowMessage, and both do nothing unless SUBSCRIBED is set. STARTED records that a script or
 * property asked for the observer to run, while OWNER_SWITCHED_ON follows the owning layer.
 * SwitchOn and SwitchOff turn these requests into actual subscriptions. Scripts reach all this
 * through the property table and CallMethod, which share the same state bits.
 */
#include "ui/screen/ui_observer.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/dynamic_object.h"
#include "basic/kvstring.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "basic/viewer.h"
#include "databind/model_path.h"
#include "databind/multi_viewer.h"
#include "kvcore/interface/callback_object.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/iwinmain.h"
#include "kvcore/interface/service_ref.h"
#include "ui/description/markup/description_atoms.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/property_table.h"
#include "ui/elements/ui_handler_atoms.h"

#include <cstring>
#include <memory>

// The main window's hook for one message number; the main window owns it.
class UI_OBSERVER::MESSAGE_HOOK : public IWINMAIN_HOOK {
public:
    explicit MESSAGE_HOOK(UI_OBSERVER* observer) : observer_(observer) {}
    platform::LRESULT Handle(const WINMAIN_MESSAGE& message) override {
        if (observer_ != nullptr) observer_->OnWindowMessage(uintptr_t(message.wParam), intptr_t(message.lParam));
        return 0;
    }

private:
    UI_OBSERVER* observer_;
};

// Any watched model changing runs the observer's change handlers.
class UI_OBSERVER::MODELS_WATCHER : public MULTI_VIEWER {
public:
    explicit MODELS_WATCHER(UI_OBSERVER* observer) : observer_(observer) {}
    void Update() override { observer_->RunChangeHandlers(); }

private:
    UI_OBSERVER* observer_;   // owns the watcher through its bindings
};

UI_OBSERVER::UI_OBSERVER() : KVUI_OBJECT(KIND) {}

UI_OBSERVER::~UI_OBSERVER() {
    // The hook holds a plain pointer to this observer, so it must be unhooked before the
    // observer's memory goes away.
    if (winMain_ != nullptr && hook_ != nullptr) winMain_->RemoveHook(hookedMessage_, hook_);
    eventConnection_.Reset(0);
    value_.Clear();
}

// Changes the flag alone: no binding is subscribed and no handler runs, unlike in SwitchOn and
// SwitchOff.
void UI_OBSERVER::SetSubscribed(bool subscribed) {
    state_ = subscribed ? (state_ | SUBSCRIBED) : (state_ & ~SUBSCRIBED);
}

namespace {

// The model an item of a watched set stands for, or null.
IMODEL* ModelOfItem(const VARIANT& item) {
    // Texts and model paths are looked up by path, with null text giving null; other types are
    // asked for their model directly.
    if (item.GetType() == VT_TEXT || item.GetType() == VT_MODEL_PATH) {
        return item.GetText() != nullptr ? FindModelByPath(item.GetText(), 0, 1) : nullptr;
    }
    return item.GetModel();
}

}  // namespace

namespace {

// STARTED starts the observer when it is nil, an empty text or true.
bool StartsObserver(const VARIANT& value) {
    if (value.GetType() == VT_NIL) return true;
    if (value.GetType() == VT_TEXT) return value.GetText() == nullptr || value.GetText()[0] == '\0' || value.ToBool();
    return value.ToBool();
}

// The comparison ignores case, so "no_trigger" counts too. A value that is not text never matches.
bool IsNoTrigger(const VARIANT& value) {
    if (value.GetType() != VT_TEXT || value.GetText() == nullptr) return false;
    return CSTRING::ConstructFromChars(value.GetText(), int32_t(std::strlen(value.GetText())))
               .CompareNoCase("NO_TRIGGER") == 0;
}

// The methods' names.
const NAMED_ATOM g_start("START");
const NAMED_ATOM g_trigger("trigger", ATOM_TRIGGER);
const NAMED_ATOM g_triggerUpper("TRIGGER");
const NAMED_ATOM g_stop("STOP");
const NAMED_ATOM g_dropModel("DROPMODEL");
const NAMED_ATOM g_add("add");
const NAMED_ATOM g_remove("remove", ATOM_REMOVE);

// A script finds a method only by a name the atom table knows: the names
// are entered with the first property an observer is given.
const NAMED_ATOM_SET g_observerNames{&g_start, &g_trigger, &g_triggerUpper, &g_stop, &g_dropModel, &g_add, &g_remove};

}  // namespace

void UI_OBSERVER::Start(bool trigger) {
    // The trigger choice is stored before SwitchOn, which reads it. On an observer already
    // subscribed SwitchOn returns early, so a second start updates the bits but runs no handlers.
    state_ = trigger ? (state_ | TRIGGER_ON_START) : (state_ & ~TRIGGER_ON_START);
    state_ |= STARTED;
    if (!WaitsForOwner()) SwitchOn();
}

bool UI_OBSERVER::WaitsForOwner() const {
    // An observer without an owner never waits; an owned one waits until SubscribeBindings has set
    // OWNER_SWITCHED_ON.
    return owner_.Get() != nullptr && (state_ & OWNER_SWITCHED_ON) == 0;
}

void UI_OBSERVER::SubscribeBindings() {
    if (owner_.Get() != nullptr && (state_ & STARTED) != 0) {
        state_ |= OWNER_SWITCHED_ON;
        SwitchOn();
    }
    KVUI_OBJECT::SubscribeBindings();
}

void UI_OBSERVER::UnsubscribeBindings() {
    if (owner_.Get() != nullptr) {
        // STARTED is left alone, so the next SubscribeBindings switches a started observer on
        // again.
        state_ &= ~OWNER_SWITCHED_ON;
        SwitchOff();
    }
    KVUI_OBJECT::UnsubscribeBindings();
}

void UI_OBSERVER::RemoveAllBindings() {
    // STARTED also survives here; only the watching and subscription state is dropped along with
    // the bindings.
    state_ &= ~WATCHES_MODELS;
    SwitchOff();
    // Not through UnsubscribeBindings: the owner's switch stays as it was.
    if (PROPERTY_BINDINGS* bindings = FindPropertyBindings()) bindings->RemoveElement(this);
    state_ &= ~SUBSCRIBED;
}

void UI_OBSERVER::SubscribeEvent(const VARIANT& name) {
    // The old connection goes first, so an observer follows at most one event, and an empty or
    // non-text name just ends the current one.
    eventConnection_.Reset(0);
    if (name.GetType() != VT_TEXT || name.GetText() == nullptr || name.GetText()[0] == '\0') return;
    IEVENT_SERVER* events = GetGlobalEventServer();
    if (events == nullptr) return;
    // The event calls RunChangeHandlers directly, so one that arrives while the observer is
    // switched off is ignored there, although the connection stays.
    events->Connect(&eventConnection_, CSTRING::ConstructCopy(name.GetText()),
                    NewCallback(this, &UI_OBSERVER::RunChangeHandlers), nullptr, 100);
}

bool UI_OBSERVER::SetProperty(uint32_t member, const VARIANT& value) {
    g_observerNames.Enter();
    // The table is tried first, then the handler names, then the base class; each step returns
    // false for a member it does not take, which lets the next one try.
    if (Properties().Set(*this, member, value)) return true;
    if (SetChangeHandler(member, value)) return true;
    return KVUI_OBJECT::SetProperty(member, value);
}

const PROPERTY_TABLE<UI_OBSERVER>& UI_OBSERVER::Properties() {
    using O = UI_OBSERVER;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    static const PROPERTY<O> entries[] = {
        {"START", 0, T::TEXT, nullptr,
         [](O& e, uint32_t, V v) {
             // Every value except NO_TRIGGER starts the observer with a trigger, nil and false
             // included.
             e.Start(!IsNoTrigger(v));
             return true;
         },
         nullptr},
        {"VALUE", ATOM_VALUE_UPPER, T::TEXT, nullptr,
         [](O& e, uint32_t, V v) {
             e.state_ |= SOURCE_SET;
             // VALUE_ASSIGNED is tested before the comparison so that the first assignment always
             // counts as a change, even if it equals the initial value_. After that, setting 5 and
             // then 5 again runs the handlers once at most.
             if ((e.state_ & VALUE_ASSIGNED) != 0 && VARIANT::Compare(e.value_, v) == 0) return true;
             // The value is stored before the handlers run because RunChangeHandlers picks
             // ONSELECT or ONDESELECT from value_.
             e.SetValue(v);
             e.RunChangeHandlers();
             return true;
         },
         nullptr},
        {"TRIGGER_ON_START", 0, T::BOOL, nullptr,
         [](O& e, uint32_t, V v) {
             e.state_ = StartsObserver(v) ? (e.state_ | TRIGGER_ON_START) : (e.state_ & ~TRIGGER_ON_START);
             return true;
         },
         nullptr},
        {"EVENT", 0, T::TEXT, nullptr,
         [](O& e, uint32_t, V v) {
             e.SubscribeEvent(v);
             return true;
         },
         nullptr},
        {"WMSG", 0, T::INT, nullptr,
         [](O& e, uint32_t, V v) {
             SERVICE_REF<IWINMAIN> winMain;
             winMain.Acquire();
             e.WatchWindowMessage(winMain.Get(), uint32_t(v.AsInt()));
             return true;
         },
         nullptr},
        {"STARTED", 0, T::BOOL, [](O& e, VARIANT& out) { out.SetInt((e.state_ & STARTED) != 0 ? 1 : 0); },
         [](O& e, uint32_t, V v) {
             // Unlike START, this leaves TRIGGER_ON_START as it was, so whether the handlers run
             // at switch-on depends on what was set earlier.
             if (StartsObserver(v)) {
                 e.state_ |= STARTED;
                 if (!e.WaitsForOwner()) e.SwitchOn();
             } else {
                 e.state_ &= ~STARTED;
                 e.SwitchOff();
             }
             return true;
         },
         nullptr},
    };
    static const PROPERTY_TABLE<O> table(entries);
    return table;
}

int32_t UI_OBSERVER::CallMethod(uint32_t member, CALL_ARGS& frame) {
    if (member == g_trigger.Get() || member == g_triggerUpper.Get()) {
        RunChangeHandlers();
        return 0;
    }
    if (member == g_start.Get()) {
        // Only a single NO_TRIGGER argument suppresses the trigger; a call with no arguments, or
        // with two or more, starts with it.
        Start(!(frame.count == 1 && IsNoTrigger(frame.GetArg(0))));
        return 0;
    }
    if (member == g_stop.Get()) {
        state_ &= ~STARTED;
        SwitchOff();
        return 0;
    }
    if (member == g_dropModel.Get()) {
        RemoveAllBindings();
        return 0;
    }
    if (member == g_add.Get()) {
        AddWatchedModels(frame);
        return 0;
    }
    if (member == g_remove.Get()) {
        RemoveWatchedModels(frame);
        return 0;
    }
    return KVUI_OBJECT::CallMethod(member, frame);
}

bool UI_OBSERVER::GetProperty(uint32_t member, VARIANT& out) {
    return Properties().Get(*this, member, out) || KVUI_OBJECT::GetProperty(member, out);
}

void UI_OBSERVER::SwitchOn() {
    // Makes repeated calls harmless: bindings are not subscribed twice and the start trigger is
    // not repeated.
    if ((state_ & SUBSCRIBED) != 0) return;
    GetPropertyBindings()->SubscribeAll(this);
    // Must be set before the trigger below, since RunChangeHandlers returns at once while the bit
    // is clear.
    state_ |= SUBSCRIBED;
    if ((state_ & TRIGGER_ON_START) != 0) RunChangeHandlers();
}

void UI_OBSERVER::SwitchOff() {
    if (PROPERTY_BINDINGS* bindings = FindPropertyBindings()) bindings->UnsubscribeAll(this);
    state_ &= ~SUBSCRIBED;
}

void UI_OBSERVER::SetValue(const VARIANT& value) {
    value_.Assign(value);
    state_ |= VALUE_ASSIGNED;
}

bool UI_OBSERVER::SetChangeHandler(uint32_t atom, const VARIANT& handler) {
    uint32_t bit = 0;
    if (atom == GetUiHandlerAtom(UI_HANDLER_NAME::ONCHANGE)) bit = HAS_ONCHANGE;
    if (atom == GetUiHandlerAtom(UI_HANDLER_NAME::ONSELECT)) bit = HAS_ONSELECT;
    if (atom == GetUiHandlerAtom(UI_HANDLER_NAME::ONDESELECT)) bit = HAS_ONDESELECT;
    // False tells SetProperty that the atom is not one of the three handlers, so the base class
    // gets it.
    if (bit == 0) return false;
    // The bits mirror which handlers are set, and a nil handler clears its bit. RunChangeHandlers
    // and OnWindowMessage test them before looking up an attribute.
    state_ = handler.GetType() != VT_NIL ? (state_ | bit) : (state_ & ~bit);
    SetAttr(atom, handler);
    return true;
}

void UI_OBSERVER::RunAttribute(uint32_t atom) {
    DYNAMIC_OBJECT* handler = GetObjectAttr(atom);
    // An attribute that holds no object is skipped quietly, which is why ONCHANGE can be run
    // without testing its bit.
    if (handler == nullptr) return;
    VARIANT_ARRAY arguments;
    RunHandler(handler, arguments);
}

void UI_OBSERVER::RunChangeHandlers() {
    if ((state_ & SUBSCRIBED) == 0) return;
    // A handler may drop the last reference to the observer.
    const DYNAMIC_OBJECT_REF keep(this);
    // With all three handlers set, a true value runs ONSELECT then ONCHANGE, and a false one
    // ONDESELECT then ONCHANGE. If no value was ever assigned, as when only an event is followed,
    // just ONCHANGE runs.
    if ((state_ & VALUE_ASSIGNED) != 0) {
        if (value_.ToBool()) {
            if ((state_ & HAS_ONSELECT) != 0) RunAttribute(GetUiHandlerAtom(UI_HANDLER_NAME::ONSELECT));
        } else if ((state_ & HAS_ONDESELECT) != 0) {
            RunAttribute(GetUiHandlerAtom(UI_HANDLER_NAME::ONDESELECT));
        }
    }
    RunAttribute(GetUiHandlerAtom(UI_HANDLER_NAME::ONCHANGE));
}

void UI_OBSERVER::OnWindowMessage(uintptr_t wParam, intptr_t lParam) {
    // Window messages reach ONCHANGE only; ONSELECT and ONDESELECT play no part, whatever value_
    // holds.
    if ((state_ & SUBSCRIBED) == 0 || (state_ & HAS_ONCHANGE) == 0) return;
    DYNAMIC_OBJECT* handler = GetObjectAttr(GetUiHandlerAtom(UI_HANDLER_NAME::ONCHANGE));
    if (handler == nullptr) return;
    const DYNAMIC_OBJECT_REF keep(this);
    VARIANT_ARRAY arguments;
    // The handler gets wParam first and lParam second, each as a 32-bit integer.
    arguments.PushInt(int32_t(wParam));
    arguments.PushInt(int32_t(lParam));
    RunHandler(handler, arguments);
}

bool UI_OBSERVER::WatchWindowMessage(IWINMAIN* winMain, uint32_t message) {
    // Removal needs the old message number, so it comes before hookedMessage_ is overwritten. An
    // observer thus has one hook at a time, and a null window leaves it with none.
    if (winMain_ != nullptr && hook_ != nullptr) winMain_->RemoveHook(hookedMessage_, hook_);
    winMain_ = nullptr;
    hook_ = nullptr;
    if (winMain == nullptr) return false;
    hook_ = new MESSAGE_HOOK(this);
    winMain_ = winMain;
    hookedMessage_ = message;
    winMain->AddHook(message, hook_);
    return true;
}

void UI_OBSERVER::AddWatchedModels(CALL_ARGS& frame) {
    const uint32_t valueAtom = GetDescriptionAtoms().value;
    VIEWER* binding = GetPropertyBinding(this, valueAtom);
    auto* watcher = dynamic_cast<MODELS_WATCHER*>(binding);
    // Either nothing is bound to the value or a viewer of another kind is; a set of models
    // replaces it under the same atom.
    if (watcher == nullptr) {
        // The model watched so far and the attached state carry over.
        auto models = std::make_unique<MODELS_WATCHER>(this);
        // The old binding is read here, before SetBinding puts the new watcher in its place; after
        // that the old pointer must not be used.
        const bool attached = binding != nullptr && binding->IsAttached();
        if (binding != nullptr) models->AddModel(binding->GetModel());
        if (attached) models->Attach();
        // Taken before the move below, as the watcher is still needed for adding the arguments.
        watcher = models.get();
        SetBinding(std::move(models), valueAtom);
        state_ |= WATCHES_MODELS;
    }
    for (int32_t i = 0; i < frame.count; ++i) watcher->AddModel(ModelOfItem(frame.GetArg(i)));
}

void UI_OBSERVER::RemoveWatchedModels(CALL_ARGS& frame) {
    if (frame.count < 1) return;
    const uint32_t valueAtom = GetDescriptionAtoms().value;
    VIEWER* binding = GetPropertyBinding(this, valueAtom);
    if (binding == nullptr) return;
    if (auto* watcher = dynamic_cast<MODELS_WATCHER*>(binding)) {
        for (int32_t i = 0; i < frame.count; ++i) {
            // A null model would empty the whole set.
            if (IMODEL* model = ModelOfItem(frame.GetArg(i))) watcher->RemoveModel(model);
        }
        return;
    }
    // A binding that is not a set has one model, so only the first argument is compared: remove(a,
    // b) on a binding to b leaves it in place.
    IMODEL* model = ModelOfItem(frame.GetArg(0));
    if (model != nullptr && binding->GetModel() == model) RemoveBinding(valueAtom);
}

// Builds a watcher from a list or an object's members and passes it to the caller, neither bound
// nor attached here. An empty list still gives a watcher, with no models, while a value of another
// type gives null and leaves WATCHES_MODELS unchanged.
std::unique_ptr<VIEWER> UI_OBSERVER::WatchModels(const VARIANT& iterable) {
    auto watcher = std::make_unique<MODELS_WATCHER>(this);
    if (iterable.GetType() == VT_LIST) {
        const VARIANT_LIST* items = iterable.GetList();
        for (uint32_t i = 0; i < items->count; ++i) watcher->AddModel(ModelOfItem(items->GetItems()[i]));
    } else if (iterable.GetType() == VT_OBJECT && iterable.GetObject() != nullptr) {
        std::unique_ptr<MEMBER_ITERATOR> members(iterable.GetObject()->CreateIterator());
        if (members == nullptr) return nullptr;
        // HasItem is asked before the first Current, so an object without members adds nothing.
        for (bool more = members->HasItem(); more; more = members->Next()) {
            VARIANT item;
            members->Current(item);
            watcher->AddModel(ModelOfItem(item));
            item.Clear();
        }
    } else {
        return nullptr;
    }
    state_ |= WATCHES_MODELS;
    return watcher;
}

DYNAMIC_OBJECT* CreateLayerObserver(KVUI_LAYER& layer, uint32_t /*type*/) {
    auto* observer = new UI_OBSERVER();
    // With the owner set, starting the observer only records the request until the layer's
    // bindings are subscribed.
    observer->SetOwner(&layer);
    return observer;
}

namespace {

// A layer's OBSERVER tag.
ELEMENT_TYPE_ENTRY g_observerEntry("OBSERVER", &CreateLayerObserver);

}  // namespace
