// IUSERLISTMODEL: the user-list service. It builds the typed in-memory
// tables the UI declares (from a `userlist` tag or from a one-line list
// definition) and names the value types their columns hold.
#pragma once

#include "basic/dynamic_object.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

#include <cstdint>
#include <memory>

class IMODEL;
class VALUE_KIND;
struct PARSE_NODE;

class IUSERLISTMODEL : public SERVICE_OBJECT {
public:
    // Defined with the UI variables (ui/description/expressions/variable_services.cpp).
    static const INTERFACE_NAME& NAME();

    // A new list built from a `userlist` definition node (empty when none
    // can be built).
    virtual DYNAMIC_OBJECT_REF CreateUserList(const PARSE_NODE& node) = 0;
    // A new list model built from a one-line list definition (length
    // bytes, not terminated), owned by the caller; null when none can be
    // built.
    virtual std::unique_ptr<IMODEL> CreateListModel(const char* definition, int32_t length) = 0;
    // The value type a name (length bytes) stands for, the service's own;
    // null when none matches.
    virtual VALUE_KIND* FindValueType(const char* name, int32_t length) = 0;
    // Enters the type under the name (null or empty: the type's own name),
    // the service owning it when `owns` is set. A name that is taken keeps
    // its first type: the answer is then false.
    virtual bool RegisterValueType(VALUE_KIND* type, const char* name, bool owns) = 0;
};
