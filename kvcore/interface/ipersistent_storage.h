// IPERSISTENT_STORAGE: the store of the UI variables that keep their value
// from one run to the next. A variable marked PERMANENT enters itself here
// by the path of the namespace that declares it and its name.
#pragma once

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

#include <cstdint>
#include <vector>

class DYNAMIC_OBJECT;
class VALUE_OBJECT;

class IPERSISTENT_STORAGE : public SERVICE_OBJECT {
public:
    // Defined with the UI variables (ui/description/expressions/variable_services.cpp).
    static const INTERFACE_NAME& NAME();

    // Enters the variable under the namespace path (name atoms, outermost
    // first) and its name; the store takes its own reference. A value
    // stored for that place before becomes the variable's value. False
    // when the variable cannot be entered (no store loaded, the place holds
    // a variable already).
    virtual bool Bind(const std::vector<uint32_t>& path, uint32_t name, VALUE_OBJECT* variable) = 0;

    // The screen's set-up, before its UI files are read: opens the store
    // the configuration asks for and, when it loaded, adds its table as
    // "persistent" to the screen's global namespace (a KVUI_NAMESPACE).
    // Nothing while a store is open.
    virtual void Open(DYNAMIC_OBJECT* globalNamespace) { (void)globalNamespace; }
    // The screen's end: the store saves what changed and closes.
    virtual void Close() {}
};
