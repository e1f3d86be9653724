// USERLISTMODEL: the user-list service ("USERLISTMODEL" behind
// "IUSERLISTMODEL::NAME()", made on the first lookup). It builds user
// lists and names the value types their columns hold: the registry of the
// UI's value kinds, sorted by name in byte order, each kind owned by one
// entry ("int" with "speed" and "color", "str" with "cstr", "lstr" with
// "locstr", ...).
//
// A name finds the entry of exactly that name; otherwise, among the
// entries that share its first character, the one of which it is a prefix
// or that is a prefix of it, the longest such match winning and, between
// equal matches, the last in byte order ("integer" and "int " give "int",
// "d" gives "double"). Main thread only.
#pragma once

#include "kvcore/interface/iuserlistmodel.h"
#include "ui/description/values/value_kind.h"

class USERLISTMODEL : public IUSERLISTMODEL {
public:
    // The registry holds the UI's standard kinds.
    USERLISTMODEL() = default;
    // Destroys every kind through its owning entry.
    ~USERLISTMODEL() override = default;

    DYNAMIC_OBJECT_REF CreateUserList(const PARSE_NODE& node) override;
    std::unique_ptr<IMODEL> CreateListModel(const char* definition, int32_t length) override;
    VALUE_KIND* FindValueType(const char* name, int32_t length) override;
    bool RegisterValueType(VALUE_KIND* type, const char* name, bool owns) override;

    const VALUE_KIND_REGISTRY& GetRegistry() const { return registry_; }

private:
    VALUE_KIND_REGISTRY registry_;
};
