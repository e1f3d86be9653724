// PROPERTY_VALUE: a value that a layer declares with a PROPERTY node. It
// is a model of any value: reading or writing the layer property of its
// name reaches it, and viewers see it change. A declaration may give it a
// setter record (PROPERTY_SETTER): a SETTER handler that is asked before a
// new value is stored and may store another one itself, and an INIT_VALUE
// expression that the layer stores directly whenever it subscribes its
// bindings. LAYER_PROPERTY_VALUES keeps a layer's values in declaration
// order with the bindings made from their VALUE attributes. Main thread
// only.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/untyped_model.h"
#include "basic/variant.h"

#include <cstdint>
#include <memory>
#include <vector>

class KVUI_NAMESPACE;
class KVUI_OBJECT;
class VIEWER;
struct PARSE_NODE;

// The guard of a value: a handler asked with the proposed value before the
// value changes. The handler runs once per change: a change it makes
// itself is let in without asking again, and it refuses the proposed value
// by cancelling (a change of the value while it runs cancels as well, so
// the handler's own value stays).
struct UI_VALUE_GUARD {
    DYNAMIC_OBJECT_REF handler;       // empty: every change is allowed
    KVUI_OBJECT* owner = nullptr;     // the layer whose names the handler sees (borrowed)
    bool running = false;             // the handler is being asked
    bool cancelled = false;           // the running handler refused the value

    // Refuses the value the running handler was asked about.
    void Cancel() {
        if (running) cancelled = true;
    }
    // True when `holder` may take `value`: without a handler or while the
    // handler runs already, else when the handler, called with the value
    // in a frame whose SELF value is the holder, did not cancel.
    static bool Check(UI_VALUE_GUARD& guard, IMODEL* holder, const VARIANT& value);
};

struct PROPERTY_SETTER : UI_VALUE_GUARD {
    PROPERTY_SETTER() = default;
    ~PROPERTY_SETTER() { initValue.Clear(); }
    PROPERTY_SETTER(const PROPERTY_SETTER&) = delete;
    PROPERTY_SETTER& operator=(const PROPERTY_SETTER&) = delete;

    VARIANT initValue;                // a compiled expression (a share), or nil
};

// A setter record from the SETTER and INIT_VALUE values, or null when the
// setter is no object and the initial value no expression.
std::unique_ptr<PROPERTY_SETTER> BuildSetterBinding(const VARIANT& setter, const VARIANT& initValue,
                                                    KVUI_OBJECT* owner);

class PROPERTY_VALUE : public UNTYPED_MODEL {
public:
    explicit PROPERTY_VALUE(uint32_t atom) : atom_(atom) {}
    ~PROPERTY_VALUE() override;

    uint32_t GetAtom() const { return atom_; }
    const VARIANT& GetHeld() const { return value_; }

    // Stores the value: with a setter record, an equal value of the same
    // type does nothing and the setter may refuse it; viewers are told
    // when it changed. The number of viewers' answers: 1 when notified,
    // else 0.
    int32_t Assign(const VARIANT& value);
    // Stores the value without asking the setter; viewers are told when
    // it changed.
    void StoreDirect(const VARIANT& value);
    // The INIT_VALUE expression's result, stored directly (nothing without
    // one).
    void ApplyInitValue();

    // A new record replaces (and releases) an older one; null removes it.
    // A record whose handler runs lives until the handler returns.
    void SetSetter(std::unique_ptr<PROPERTY_SETTER> setter) { setter_ = std::move(setter); }
    PROPERTY_SETTER* GetSetter() const { return setter_.get(); }

    // --- Model ---
    bool HoldsValue() override { return true; }
    void GetValue(VARIANT& out) override;
    void SetValue(const VARIANT& value) override { Assign(value); }
    IMODEL* AsKind(int32_t kind) override;
    // While the setter handler runs, a change cancels the value it was
    // asked about.
    void NotifyViewers() override;

private:
    // True when the new value may be stored.
    bool AskSetter(const VARIANT& value);

    VARIANT value_;
    uint32_t atom_;
    std::shared_ptr<PROPERTY_SETTER> setter_;
};

class LAYER_PROPERTY_VALUES {
public:
    LAYER_PROPERTY_VALUES() = default;
    // Deletes the bindings before the values they write into.
    ~LAYER_PROPERTY_VALUES();
    LAYER_PROPERTY_VALUES(const LAYER_PROPERTY_VALUES&) = delete;
    LAYER_PROPERTY_VALUES& operator=(const LAYER_PROPERTY_VALUES&) = delete;

    // Declares the value of the node's name for the layer: VALUE, when a
    // model reference or an expression, becomes a binding that writes the
    // layer property of that name; any other VALUE is stored at once;
    // SETTER and INIT_VALUE make the setter record. Null for an unnamed
    // node.
    PROPERTY_VALUE* Declare(const PARSE_NODE& node, KVUI_OBJECT* layer, KVUI_NAMESPACE* scope);
    // The first declared value of that name, or null.
    PROPERTY_VALUE* Find(uint32_t atom) const;
    int32_t GetCount() const { return int32_t(values_.size()); }

    // Every value with an INIT_VALUE stores its result, then every binding
    // subscribes.
    void Subscribe();
    void Unsubscribe();

private:
    std::vector<std::unique_ptr<PROPERTY_VALUE>> values_;
    std::vector<std::unique_ptr<VIEWER>> bindings_;
};
