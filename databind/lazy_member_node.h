// LAZY_MEMBER_NODE: a model node whose members are made on first lookup
// from a MEMBER_TABLE for an owner object. A member reported as new is kept
// as an owned child (the next lookup finds it in the array); one the owner
// keeps itself is answered without being stored.
#pragma once

#include "databind/model_node.h"

class MEMBER_TABLE;

class LAZY_MEMBER_NODE : public MODEL_NODE {
public:
    // Neither the owner nor the table is owned.
    LAZY_MEMBER_NODE(void* owner, MEMBER_TABLE* table) : owner_(owner), table_(table) {}

    IMODEL* ResolveMissing(int32_t kind, const char* head, int32_t headLength, const char* tail,
                           int32_t tailLength) override;
    // Walks the table's names in order; each model is looked up with kind
    // 0, which creates it.
    MEMBER_ENUMERATOR* CreateMemberEnumerator() override;

    void* GetOwner() const { return owner_; }
    MEMBER_TABLE* GetTable() const { return table_; }

private:
    void* owner_;
    MEMBER_TABLE* table_;
};
