// UI_OBSERVER: the OBSERVER object of the UI (object kind 7): it holds a
// value and runs its change handlers ONSELECT, ONDESELECT and ONCHANGE when
// the value, a watched model or a window message changes. So far the
// members the binding machinery calls: the state word, the value, the
// handler attributes, running the change handlers, the window-message hook
// and the watcher over a set of models; the framework event it hears
// (EVENT); adding and removing watched models; and starting and stopping
// through START and STARTED. An observer without an owner is switched on
// as soon as it starts; one made inside a layer waits until the layer
// switches its bindings on. Main thread only.
#pragma once

#include "kvcore/interface/callback_holder.h"
#include "ui/elements/kvui_object.h"
#include "ui/elements/weak_object_ref.h"

#include <cstdint>
#include <memory>

class IWINMAIN;
class KVUI_LAYER;
class VIEWER;
template <class KIND>
class PROPERTY_TABLE;

class UI_OBSERVER : public KVUI_OBJECT {
public:
    static constexpr uint32_t KIND = 7;
    // State word bits.
    static constexpr uint32_t SUBSCRIBED = 0x01;
    static constexpr uint32_t STARTED = 0x02;
    // Switching on runs the change handlers once; set when made.
    static constexpr uint32_t TRIGGER_ON_START = 0x08;
    static constexpr uint32_t HAS_ONCHANGE = 0x10;
    static constexpr uint32_t HAS_ONSELECT = 0x20;
    static constexpr uint32_t HAS_ONDESELECT = 0x40;
    static constexpr uint32_t VALUE_ASSIGNED = 0x04;
    // VALUE was set, or a value source given.
    static constexpr uint32_t SOURCE_SET = 0x80;
    // The owner has switched it on.
    static constexpr uint32_t OWNER_SWITCHED_ON = 0x100;
    static constexpr uint32_t WATCHES_MODELS = 0x200;

    UI_OBSERVER();
    ~UI_OBSERVER() override;

    uint32_t GetState() const { return state_; }
    void SetSubscribed(bool subscribed);
    // The layer the observer was made in; it then switches the observer
    // on and off with its own bindings.
    void SetOwner(KVUI_OBJECT* owner) { owner_.Set(owner); }

    // The owner's switch: a started observer with an owner is switched on
    // (and marked so) or off, then its bindings follow as for any object.
    void SubscribeBindings() override;
    void UnsubscribeBindings() override;
    // Clears the several-models bit, switches off and drops every binding.
    void RemoveAllBindings() override;

    // START: trigger-on-start unless the value is the text "NO_TRIGGER"
    // (any case), started, switched on. STARTED: started while the value
    // is nil, an empty text or true (switched on), else stopped (switched
    // off). TRIGGER_ON_START: the bit by the same rule. VALUE: a new value
    // is stored and the change handlers run; an equal one changes nothing.
    // WMSG: the main window's message of that number runs ONCHANGE.
    // EVENT: the framework event of that class name (priority 100) runs
    // the change handlers; a new name replaces the earlier subscription.
    // ONCHANGE, ONSELECT and ONDESELECT as SetChangeHandler. Other members
    // as for any UI object.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // trigger/TRIGGER runs the change handlers; START (["NO_TRIGGER"])
    // starts as the property does; STOP stops and switches off; DROPMODEL
    // removes every binding; add watches each argument's model beside
    // those watched so far; remove stops watching each argument's model
    // (with one watched model: drops it when it is the first argument's).
    // Others as for any UI object.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
    // STARTED reads the started bit as an integer 0 or 1.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    // The properties SetProperty and GetProperty answer first.
    static const PROPERTY_TABLE<UI_OBSERVER>& Properties();
    // Stores the value and marks it assigned.
    void SetValue(const VARIANT& value);
    const VARIANT& GetValue() const { return value_; }
    // ONCHANGE, ONSELECT or ONDESELECT: the matching has-handler bit
    // follows whether the value is non-nil; the value becomes the handler
    // attribute. False for other atoms.
    bool SetChangeHandler(uint32_t atom, const VARIANT& handler);

    // Nothing unless subscribed. With a value assigned, a true value runs
    // ONSELECT and a false one ONDESELECT (when present); ONCHANGE runs in
    // every case. Each with no arguments.
    void RunChangeHandlers();
    // A window message the observer hears: ONCHANGE with the two parameter
    // words as integers, when subscribed and it has ONCHANGE.
    void OnWindowMessage(uintptr_t wParam, intptr_t lParam);
    // Hooks the observer to the window message number of the main window
    // (replacing an earlier hook); false without a main window.
    bool WatchWindowMessage(IWINMAIN* winMain, uint32_t message);
    // A watcher over every model the iterable value (a list, or an object
    // whose members are walked) gives: a text item is a model path, another
    // item the model it holds; items that give no model are skipped. Any
    // of the models changing runs the change handlers. Sets WATCHES_MODELS.
    // Null for a value that is not iterable.
    std::unique_ptr<VIEWER> WatchModels(const VARIANT& iterable);

private:
    class MESSAGE_HOOK;
    class MODELS_WATCHER;

    // Started (trigger-on-start as given) and switched on, unless an owner
    // has not switched it on yet.
    void Start(bool trigger);
    bool WaitsForOwner() const;
    void AddWatchedModels(CALL_ARGS& frame);
    void RemoveWatchedModels(CALL_ARGS& frame);
    void SubscribeEvent(const VARIANT& name);
    // Runs the handler attribute with no arguments when it holds one.
    void RunAttribute(uint32_t atom);
    // Switching on: the bindings subscribe, and with TRIGGER_ON_START the
    // change handlers run once; nothing when already on. Switching off:
    // the bindings unsubscribe.
    void SwitchOn();
    void SwitchOff();

    VARIANT value_;
    uint32_t state_ = TRIGGER_ON_START;
    IWINMAIN* winMain_ = nullptr;    // borrowed while hooked
    uint32_t hookedMessage_ = 0;
    MESSAGE_HOOK* hook_ = nullptr;   // owned by the main window's hooks
    WEAK_OBJECT_REF owner_;
    CALLBACK_HOLDER eventConnection_;   // empty until EVENT is set
};

// The OBSERVER child tag of a layer: an observer owned by that layer, which
// switches it on and off with its own bindings.
DYNAMIC_OBJECT* CreateLayerObserver(KVUI_LAYER& layer, uint32_t type);
