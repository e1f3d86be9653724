/*
 * Maintains a tree of nodes in which each parent keeps its children sorted by z order and then by
 * address, so that a place can be found by binary search. A child's parent pointer and its entry
 * in the parent's vector are changed together, and the attach and detach hooks run once both are
 * up to date. An ownership mark on the child decides whether its parent deletes it. Changing a z
 * order has to be followed by a re-sort, or the searches miss the child.
 */
#include "graphics/core/kvnode.h"

#include <algorithm>
#include <functional>
#include <cstring>

// The length must match the text, because KindNamesMatch compares lengths first and then that many
// bytes.
const KIND_NAME KVNODE::KIND = {6, "KVNODE"};
const KIND_NAME KVNODE_WITH_CHILDREN::KIND = {20, "KVNODE_WITH_CHILDREN"};

namespace {

// The vector every plain node answers.
const NODE_VECTOR& SharedEmptyChildren() {
    static const NODE_VECTOR empty;
    return empty;
}

// Negative when a stands before b: z order first, then address.
int CompareNodes(const KVNODE* a, const KVNODE* b) {
    const int32_t za = a->GetZOrder();
    const int32_t zb = b->GetZOrder();
    if (za != zb) return za < zb ? -1 : 1;
    if (a == b) return 0;
    // Distinct nodes never compare equal, so siblings of one z order have a definite order.
    // std::less is used because a plain < on unrelated pointers guarantees none.
    return std::less<const KVNODE*>()(a, b) ? -1 : 1;
}

// Erases node from vector by a linear search; true when it was there.
bool EraseLinear(NODE_VECTOR* vector, const KVNODE* node) {
    auto found = std::find(vector->begin(), vector->end(), node);
    if (found == vector->end()) return false;
    vector->erase(found);
    return true;
}

}  // namespace

bool KindNamesMatch(const KIND_NAME& own, const KIND_NAME& asked) {
    if (&own == &asked) return true;
    return own.length == asked.length && std::memcmp(own.text, asked.text, static_cast<size_t>(own.length)) == 0;
}

KVNODE::~KVNODE() {
    if (parent_ == nullptr) return;
    NODE_VECTOR* siblings = parent_->MutableChildren();
    // The derived parts are already destroyed, so GetZOrder would answer the base's 0 and mislead
    // a binary search. The linear one compares only addresses.
    if (siblings) EraseLinear(siblings, this);
}

const KIND_NAME& KVNODE::GetTypeName() const { return KIND; }
bool KVNODE::IsKindOf(const KIND_NAME& kind) const { return KindNamesMatch(KIND, kind); }
// A plain node ignores the child and does not take ownership, so the caller keeps it.
void KVNODE::AddChild(KVNODE*, int32_t) {}
void KVNODE::RemoveChild(KVNODE*) {}
void KVNODE::DeleteChildren() {}
void KVNODE::ReSortChild(KVNODE*) {}
const NODE_VECTOR& KVNODE::GetChildren() const { return SharedEmptyChildren(); }
void KVNODE::OnAttach(KVNODE*, int32_t) {}
void KVNODE::OnDetach(KVNODE*) {}
void KVNODE::OnZOrderChanged(int32_t) {}
void KVNODE::Update() {}
void KVNODE::Draw(RENDER_CONTEXT*) {}

void KVNODE::Invalidate() {
    // By index over the live vector, safe should a derived hook change it.
    const NODE_VECTOR& children = GetChildren();
    for (size_t i = 0; i < children.size(); ++i) children[i]->Invalidate();
}

int32_t KVNODE::GetZOrder() const { return 0; }
bool KVNODE::IsVisible() const { return true; }
NODE_POSITION KVNODE::GetPosition() const { return NODE_POSITION{0, 0, 0}; }
NODE_SIZE KVNODE::GetSize() const { return NODE_SIZE{0, 0}; }
NODE_VECTOR* KVNODE::MutableChildren() { return nullptr; }

// Needs a sorted vector. For z orders 1, 3, 5 and a node of 4, it passes 3, stops before 5 and
// returns index 2, not found: the place to insert.
Z_POSITION FindZPosition(const NODE_VECTOR& children, const KVNODE* node) {
    size_t lo = 0;
    size_t hi = children.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const int order = CompareNodes(children[mid], node);
        if (order == 0) return Z_POSITION{mid, true};
        if (order < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return Z_POSITION{lo, false};
}

size_t FindZUpperBound(const NODE_VECTOR& children, const KVNODE* node) {
    size_t lo = 0;
    size_t hi = children.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (CompareNodes(children[mid], node) <= 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

KVNODE_WITH_CHILDREN::~KVNODE_WITH_CHILDREN() {
    DeleteChildren();
    NODE_VECTOR().swap(children_);
}

const KIND_NAME& KVNODE_WITH_CHILDREN::GetTypeName() const { return KIND; }

bool KVNODE_WITH_CHILDREN::IsKindOf(const KIND_NAME& kind) const {
    return KindNamesMatch(KIND, kind) || KVNODE::IsKindOf(kind);
}

void KVNODE_WITH_CHILDREN::AddChild(KVNODE* child, int32_t owned) {
    if (child == nullptr || child->parent_ == this) return;
    KVNODE* former = child->parent_;
    if (former != nullptr) {
        // A move: the former parent lets the child go without deleting it,
        // so an owned child is owned by this node from now on.
        NODE_VECTOR* siblings = former->MutableChildren();
        if (siblings) EraseLinear(siblings, child);
        child->parent_ = nullptr;
        child->OnDetach(former);
    }
    const Z_POSITION position = FindZPosition(children_, child);
    if (!position.found) children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(position.index), child);
    child->parent_ = this;
    // Any other value leaves the mark alone, so it never takes ownership away.
    if (owned == 1) child->owned_ = 1;
    child->OnAttach(this, child->GetZOrder());
}

// Finds the child by its current z order, which must be the one it was sorted by. For a node that
// is not in the vector both bounds are equal, the loop does not run and the result is false.
bool KVNODE_WITH_CHILDREN::Detach(KVNODE* child) {
    const size_t lower = FindZPosition(children_, child).index;
    const size_t upper = std::max(lower, FindZUpperBound(children_, child));
    for (size_t i = lower; i < upper && i < children_.size(); ++i) {
        if (children_[i] != child) continue;
        children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
        child->parent_ = nullptr;
        return true;
    }
    return false;
}

void KVNODE_WITH_CHILDREN::RemoveChild(KVNODE* child) {
    if (child == nullptr || !Detach(child)) return;
    // The hook runs before the deletion, while the child still exists.
    child->OnDetach(this);
    if (child->owned_) delete child;
}

void KVNODE_WITH_CHILDREN::DeleteChildren() {
    // Each owned child's destruction would search this vector: take the
    // children out first.
    NODE_VECTOR children;
    children.swap(children_);
    for (KVNODE* child : children) {
        // With no parent set, the child's destructor skips its search. Children that are not owned
        // live on without a parent, and OnDetach is not called.
        child->parent_ = nullptr;
        if (child->owned_) delete child;
    }
    children.clear();
    children_.swap(children);  // keeps the storage, as the vector is emptied
}

void KVNODE_WITH_CHILDREN::ReSortChild(KVNODE* child) {
    // The z order has already changed, so the old entry can only be found linearly. If 1 becomes 4
    // among 1, 3, 5, erasing leaves 3, 5 and the child goes back in at index 1.
    if (!EraseLinear(&children_, child)) return;
    const Z_POSITION position = FindZPosition(children_, child);
    if (!position.found) children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(position.index), child);
    child->Invalidate();
    child->OnZOrderChanged(child->GetZOrder());
}
