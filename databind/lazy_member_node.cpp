/*
 * Creates members from a table at the first lookup and walks that table's names. ResolveMissing
 * handles names the child array does not hold, and the enumerator asks the node for each model, so
 * a walk stores new members just as a direct lookup does.
 */
#include "databind/lazy_member_node.h"

#include "basic/member_enumerator.h"
#include "databind/member_table.h"

namespace {

class LAZY_MEMBER_ENUMERATOR : public MEMBER_ENUMERATOR {
public:
    LAZY_MEMBER_ENUMERATOR(LAZY_MEMBER_NODE* node, MEMBER_TABLE* table) : node_(node), table_(table), index_(0) {}

    // A node without a table enumerates nothing.
    bool HasCurrent() override { return table_ != nullptr && index_ < table_->GetCount(); }
    void GetName(CSTRING& out) override {
        if (HasCurrent()) {
            out = table_->GetAt(index_).name;
        } else {
            out.Clear();
        }
    }
    IMODEL* GetModel() override {
        if (!HasCurrent()) return nullptr;
        const CSTRING& name = table_->GetAt(index_).name;
        return node_->GetMember(0, name.GetText(), name.GetLength());
    }
    void Next() override {
        if (HasCurrent()) ++index_;
    }

private:
    LAZY_MEMBER_NODE* node_;
    MEMBER_TABLE* table_;
    int32_t index_;
};

}  // namespace

IMODEL* LAZY_MEMBER_NODE::ResolveMissing(int32_t, const char* head, int32_t headLength, const char*, int32_t) {
    if (table_ == nullptr) return nullptr;
    IMODEL* model = nullptr;
    bool isNew = false;
    if (!table_->CreateMember(owner_, head, headLength, &model, &isNew)) return nullptr;
    // A member that is not new belongs to the owner; storing it with OWNED would hand its deletion
    // to this node as well.
    if (isNew && model != nullptr) StoreWord(FindOrInsert(head, headLength), reinterpret_cast<uintptr_t>(model) | OWNED);
    return model;
}

MEMBER_ENUMERATOR* LAZY_MEMBER_NODE::CreateMemberEnumerator() { return new LAZY_MEMBER_ENUMERATOR(this, table_); }
