/*
 * Makes members on demand and lists the ones a node has or could make. ResolveMissing turns a name
 * into a child stored in the node's array, and the enumerator goes back through GetMember for each
 * model, so walking the list can add children to the node. The names are therefore copied before
 * the walk starts.
 */
#include "databind/factory_node.h"

#include "basic/member_enumerator.h"
#include "basic/string_list.h"

#include <cstring>

namespace {

// Walks a list of names taken when it was made.
class FACTORY_NODE_ENUMERATOR : public MEMBER_ENUMERATOR {
public:
    explicit FACTORY_NODE_ENUMERATOR(FACTORY_NODE* node) : node_(node), index_(0) {}

    CSTRINGLIST& Names() { return names_; }

    bool HasCurrent() override { return index_ < names_.GetCount(); }
    void GetName(CSTRING& out) override {
        if (HasCurrent()) {
            out = names_.GetAt(index_);
        } else {
            out.Clear();
        }
    }
    IMODEL* GetModel() override {
        if (!HasCurrent()) return nullptr;
        const CSTRING& name = names_.GetAt(index_);
        return node_->GetMember(0, name.GetText(), name.GetLength());
    }
    void Next() override {
        if (HasCurrent()) ++index_;
    }

private:
    FACTORY_NODE* node_;
    CSTRINGLIST names_;
    int32_t index_;
};

bool Listed(const CSTRINGLIST& names, int32_t count, const CSTRING& name) {
    for (int32_t i = 0; i < count; ++i) {
        const CSTRING& listed = names.GetAt(i);
        if (listed.GetLength() == name.GetLength() && std::strcmp(listed.GetText(), name.GetText()) == 0) return true;
    }
    return false;
}

}  // namespace

IMODEL* FACTORY_NODE::ResolveMissing(int32_t kind, const char* head, int32_t headLength, const char* tail,
                                     int32_t tailLength) {
    IMODEL* model = CreateMember(kind, head, headLength, tail, tailLength);
    // The entry is inserted after the model exists, so a name the factory refuses leaves no empty
    // child behind. The OWNED bit travels in the same word as the pointer.
    if (model != nullptr) StoreWord(FindOrInsert(head, headLength), reinterpret_cast<uintptr_t>(model) | OWNED);
    return model;
}

MEMBER_ENUMERATOR* FACTORY_NODE::CreateMemberEnumerator() {
    FACTORY_NODE_ENUMERATOR* enumerator = new FACTORY_NODE_ENUMERATOR(this);
    CSTRINGLIST reported;
    MemberNames(reported);
    CSTRINGLIST& names = enumerator->Names();
    for (int32_t i = 0; i < reported.GetCount(); ++i) {
        const CSTRING& name = reported.GetAt(i);
        // Checked against the list built so far, which also drops repeats inside MemberNames:
        // reported a, b, a with children b and c gives a, b, c.
        if (!Listed(names, names.GetCount(), name)) names.AddPart(name.GetText(), name.GetLength(), true);
    }
    for (const ENTRY& entry : GetEntries()) {
        if (!Listed(names, names.GetCount(), entry.name)) names.AddPart(entry.name.GetText(), entry.name.GetLength(), true);
    }
    return enumerator;
}

void FACTORY_NODE::MemberNames(CSTRINGLIST&) {}
