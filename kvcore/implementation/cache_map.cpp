/*
 * Keeps a balanced search tree by relinking nodes. Insert and Remove first change the links as in
 * a plain search tree, then pass the disturbed spot to InsertFixup or RemoveFixup, which recolour
 * and rotate until no red node has a red child and every path down carries the same number of
 * black nodes. First and Next rely on the parent links to walk without a stack. Keys are read from
 * the objects, so an object's id must not change while it is entered.
 */
#include "kvcore/implementation/cache_map.h"

CACHE_MAP_NODE* CACHE_MAP::Minimum(NODE* node) {
    while (node->left) node = node->left;
    return node;
}

// x must have a right child y. The left subtree of y holds the ids between x and y, so it can
// become the right subtree of x without breaking the order; colours are left to the caller.
void CACHE_MAP::RotateLeft(NODE* x) {
    NODE* y = x->right;
    x->right = y->left;
    if (y->left) y->left->parent = x;
    y->parent = x->parent;
    if (!x->parent) {
        root_ = y;
    } else if (x == x->parent->left) {
        x->parent->left = y;
    } else {
        x->parent->right = y;
    }
    y->left = x;
    x->parent = y;
}

void CACHE_MAP::RotateRight(NODE* x) {
    NODE* y = x->left;
    x->left = y->right;
    if (y->right) y->right->parent = x;
    y->parent = x->parent;
    if (!x->parent) {
        root_ = y;
    } else if (x == x->parent->right) {
        x->parent->right = y;
    } else {
        x->parent->left = y;
    }
    y->right = x;
    x->parent = y;
}

// Hangs v, which may be null, where u hung. The child links of both nodes stay as they are, so
// Remove has to reattach subtrees itself.
void CACHE_MAP::Transplant(NODE* u, NODE* v) {
    if (!u->parent) {
        root_ = v;
    } else if (u == u->parent->left) {
        u->parent->left = v;
    } else {
        u->parent->right = v;
    }
    if (v) v->parent = u->parent;
}

CACHEOBJ* CACHE_MAP::Insert(CACHEOBJ* object) {
    const int64_t key = object->GetId();
    NODE* parent = nullptr;
    NODE** link = &root_;
    while (*link) {
        parent = *link;
        const int64_t present = Key(parent);
        if (key < present) {
            link = &parent->left;
        } else if (key > present) {
            link = &parent->right;
        } else {
            // The new object's node has not been written yet, so a refused insert leaves it
            // unchanged.
            return parent->object;
        }
    }
    NODE* node = &object->node_;
    node->parent = parent;
    node->left = nullptr;
    node->right = nullptr;
    node->object = object;
    // A red node leaves all black heights equal, so InsertFixup only has to mend a red parent or a
    // red root.
    node->red = 1;
    *link = node;
    ++count_;
    InsertFixup(node);
    return nullptr;
}

void CACHE_MAP::InsertFixup(NODE* z) {
    while (IsRed(z->parent)) {
        NODE* p = z->parent;
        NODE* g = p->parent;  // a red node is never the root
        if (p == g->left) {
            NODE* uncle = g->right;
            if (IsRed(uncle)) {
                // With a red uncle recolouring is enough: the grandparent gives its black to both
                // children, and the possible conflict moves up two levels.
                p->red = 0;
                uncle->red = 0;
                g->red = 1;
                z = g;
            } else {
                if (z == p->right) {
                    z = p;
                    RotateLeft(z);
                    p = z->parent;
                }
                p->red = 0;
                g->red = 1;
                RotateRight(g);
            }
        } else {
            NODE* uncle = g->left;
            if (IsRed(uncle)) {
                p->red = 0;
                uncle->red = 0;
                g->red = 1;
                z = g;
            } else {
                // An inner grandchild is turned outward first. Entering ids 1, 3, 2 gets here with
                // z = 2, p = 3, g = 1: the first rotation lifts 2 above 3, the second lifts it
                // above 1, leaving a black 2 over red 1 and 3.
                if (z == p->left) {
                    z = p;
                    RotateRight(z);
                    p = z->parent;
                }
                p->red = 0;
                g->red = 1;
                RotateLeft(g);
            }
        }
    }
    root_->red = 0;
}

CACHEOBJ* CACHE_MAP::Find(int64_t id) const {
    NODE* node = root_;
    while (node) {
        const int64_t present = Key(node);
        if (id < present) {
            node = node->left;
        } else if (id > present) {
            node = node->right;
        } else {
            return node->object;
        }
    }
    return nullptr;
}

// Comparing pointers matters because a different object may be entered under the same id.
bool CACHE_MAP::Holds(const CACHEOBJ* object) const { return Find(object->GetId()) == object; }

// The object must be in this map. With two children its successor's node takes over its place;
// nodes are moved instead of copying contents, since each node is a member of its own object.
void CACHE_MAP::Remove(CACHEOBJ* object) {
    NODE* z = &object->node_;
    NODE* y = z;
    bool removedBlack = !y->red;
    NODE* x;
    NODE* xParent;
    if (!z->left) {
        x = z->right;
        xParent = z->parent;
        Transplant(z, z->right);
    } else if (!z->right) {
        x = z->left;
        xParent = z->parent;
        Transplant(z, z->left);
    } else {
        y = Minimum(z->right);
        removedBlack = !y->red;
        x = y->right;
        if (y->parent == z) {
            // x may be null and then cannot tell its parent, so the parent is tracked separately
            // for RemoveFixup.
            xParent = y;
        } else {
            xParent = y->parent;
            Transplant(y, y->right);
            y->right = z->right;
            y->right->parent = y;
        }
        Transplant(z, y);
        y->left = z->left;
        y->left->parent = y;
        // Taking over the colour of z means that the only colour lost is the one at the
        // successor's old place, which removedBlack recorded.
        y->red = z->red;
    }
    if (removedBlack) RemoveFixup(x, xParent);
    z->parent = z->left = z->right = nullptr;
    z->red = 0;
    --count_;
}

// Paths through x are one black node short. Each round either moves that shortage up to the parent
// or ends it with rotations.
void CACHE_MAP::RemoveFixup(NODE* x, NODE* parent) {
    // A removed black node leaves its sibling side at least one black node
    // high, so the sibling below is never null.
    while (x != root_ && !IsRed(x)) {
        if (x == parent->left) {
            NODE* w = parent->right;
            // A red sibling is rotated above the parent, which gives x a black sibling for the
            // cases below.
            if (IsRed(w)) {
                w->red = 0;
                parent->red = 1;
                RotateLeft(parent);
                w = parent->right;
            }
            if (!IsRed(w->left) && !IsRed(w->right)) {
                // Reddening the sibling makes its side equally short, so the shortage now belongs
                // to the whole subtree under parent.
                w->red = 1;
                x = parent;
                parent = x->parent;
            } else {
                // The final rotation needs a red child on the sibling's far side; if only the near
                // one is red, it is rotated into position first.
                if (!IsRed(w->right)) {
                    w->left->red = 0;
                    w->red = 1;
                    RotateRight(w);
                    w = parent->right;
                }
                w->red = parent->red;
                parent->red = 0;
                w->right->red = 0;
                RotateLeft(parent);
                // The tree is balanced again, and setting x to the root ends the loop.
                x = root_;
                parent = nullptr;
            }
        } else {
            NODE* w = parent->left;
            if (IsRed(w)) {
                w->red = 0;
                parent->red = 1;
                RotateRight(parent);
                w = parent->left;
            }
            if (!IsRed(w->left) && !IsRed(w->right)) {
                w->red = 1;
                x = parent;
                parent = x->parent;
            } else {
                if (!IsRed(w->left)) {
                    w->right->red = 0;
                    w->red = 1;
                    RotateLeft(w);
                    w = parent->left;
                }
                w->red = parent->red;
                parent->red = 0;
                w->left->red = 0;
                RotateRight(parent);
                x = root_;
                parent = nullptr;
            }
        }
    }
    // A red x absorbs the missing black; x is null only when the tree became empty.
    if (x) x->red = 0;
}

CACHEOBJ* CACHE_MAP::First() const { return root_ ? Minimum(root_)->object : nullptr; }

// The successor is the smallest node on the right or, without a right subtree, the first ancestor
// reached from its left side. The object must be in the map, as its own links are followed.
CACHEOBJ* CACHE_MAP::Next(const CACHEOBJ* object) const {
    const NODE* node = &object->node_;
    if (node->right) return Minimum(node->right)->object;
    const NODE* parent = node->parent;
    while (parent && node == parent->right) {
        node = parent;
        parent = parent->parent;
    }
    return parent ? parent->object : nullptr;
}

void CACHE_MAP::Clear() {
    // Iteratively, without recursion: unhook leaves until the tree is empty.
    NODE* node = root_;
    while (node) {
        if (node->left) {
            node = node->left;
        } else if (node->right) {
            node = node->right;
        } else {
            NODE* parent = node->parent;
            // Without this the loop would step down into the same leaf again.
            if (parent) (parent->left == node ? parent->left : parent->right) = nullptr;
            node->parent = node->left = node->right = nullptr;
            node->red = 0;
            node = parent;
        }
    }
    root_ = nullptr;
    count_ = 0;
}

int CACHE_MAP::CheckedBlackHeight(const NODE* node, const NODE* parent, bool* ok) const {
    if (!node) return 1;
    if (node->parent != parent || node->object == nullptr || &node->object->node_ != node) *ok = false;
    if (node->red && (IsRed(node->left) || IsRed(node->right))) *ok = false;
    // Comparing direct children alone misses deeper misplacements, such as 12 to the right of 5 in
    // the left subtree of 10; the ordered walk in IsValid catches those.
    if (node->left && Key(node->left) >= Key(node)) *ok = false;
    if (node->right && Key(node->right) <= Key(node)) *ok = false;
    const int left = CheckedBlackHeight(node->left, node, ok);
    const int right = CheckedBlackHeight(node->right, node, ok);
    if (left != right) *ok = false;
    return left + (node->red ? 0 : 1);
}

bool CACHE_MAP::IsValid() const {
    bool ok = !IsRed(root_);
    CheckedBlackHeight(root_, nullptr, &ok);
    uint32_t n = 0;
    int64_t last = 0;
    for (CACHEOBJ* object = First(); object; object = Next(object)) {
        if (n > 0 && object->GetId() <= last) ok = false;
        last = object->GetId();
        ++n;
    }
    return ok && n == count_;
}
