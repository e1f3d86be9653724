// The walk over a namespace's children.
#include "basic/dynamic_object.h"
#include "basic/variant.h"
#include "ui/description/kvui_namespace.h"

#include <vector>

namespace {

// Walks a copy of the child list taken at construction. Each child and the namespace itself are
// held by reference, so a child removed during the walk is still visited and one added later is
// not.
class NAMESPACE_CHILD_ITERATOR : public MEMBER_ITERATOR {
public:
    explicit NAMESPACE_CHILD_ITERATOR(KVUI_NAMESPACE& space) : space_(&space) {
        children_.reserve(size_t(space.GetChildCount()));
        for (int32_t i = 0; i < space.GetChildCount(); ++i) children_.emplace_back(space.GetChild(i));
    }
    bool HasItem() override { return position_ < children_.size(); }
    void Key(uint32_t& atom) override { atom = HasItem() ? children_[position_].Get()->GetNameAtom() : 0; }
    void Current(VARIANT& out) override {
        out.Clear();
        if (HasItem()) out.SetObject(children_[position_].Get());
    }
    // Tells whether an item remains after the step: with two children, the first call returns true
    // and the second false.
    bool Next() override {
        if (HasItem()) ++position_;
        return HasItem();
    }

private:
    DYNAMIC_OBJECT_REF space_;
    std::vector<DYNAMIC_OBJECT_REF> children_;
    size_t position_ = 0;
};

}  // namespace

MEMBER_ITERATOR* KVUI_NAMESPACE::CreateIterator() { return new NAMESPACE_CHILD_ITERATOR(*this); }
