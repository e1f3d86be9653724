/*
 * Builds, edits and searches trees kept as pre-order runs of nodes with relative links. An edit
 * inside a tree first corrects counts, distances and sibling bits while the old layout can still
 * be read, and only then shifts the nodes. Appends and moves test the limits before their first
 * write, so a refusal changes nothing. Cells travel with their node by plain copying, so a node's
 * cells are either cleared before it is erased or handed on with it.
 */
#include "ui/description/parse_node.h"

#include "basic/atom_table.h"
#include "basic/memory.h"
#include "ui/description/parse_error.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

namespace {

// Makes no range check: a growing distance must have been tested against the limit before.
void AddDistance(PARSE_NODE* node, int32_t delta) {
    node->SetParentDistance(uint32_t(int32_t(node->ParentDistance()) + delta));
}

PARSE_NODE* RootOf(PARSE_NODE* node) {
    while (PARSE_NODE* parent = node->Parent()) node = parent;
    return node;
}

// The last direct child of a node with children.
PARSE_NODE* LastChild(PARSE_NODE* node) {
    PARSE_NODE* end = node->SubtreeEnd();
    PARSE_NODE* child = node + 1;
    while (child->SubtreeEnd() < end) child = child->SubtreeEnd();
    return child;
}

// True when `position` is a direct child of `parent` or its subtree's end.
bool IsChildBoundary(PARSE_NODE* parent, PARSE_NODE* position) {
    // Hops from sibling to sibling, so a position inside a child's subtree is jumped over and
    // fails the comparison. With the parent at 10, a child at 11 with two descendants and a leaf
    // at 14, the positions 11, 14 and 15 pass, while 12 does not.
    PARSE_NODE* end = parent->SubtreeEnd();
    PARSE_NODE* child = parent + 1;
    while (child < position && child < end) child = child->SubtreeEnd();
    return child == position && position <= end;
}

// Whether inserting `count` nodes at `position` under `parent` keeps every
// changed count and distance inside the format: the sibling distances from
// `position` on, the counts of `parent` and its ancestors, and the
// distances of their following siblings.
bool InsertionFits(PARSE_NODE* parent, PARSE_NODE* position, int32_t count) {
    const auto distanceFits = [count](PARSE_NODE* node) {
        return node->ParentDistance() + uint32_t(count) <= PARSE_NODE::MAX_PARENT_DISTANCE;
    };
    // At the subtree's end no sibling of the new nodes moves, so only the ancestors are left to
    // test.
    if (position < parent->SubtreeEnd()) {
        for (PARSE_NODE* sibling = position; sibling != nullptr; sibling = sibling->NextSibling()) {
            if (!distanceFits(sibling)) return false;
        }
    }
    for (PARSE_NODE* node = parent; node != nullptr; node = node->Parent()) {
        if (node->descendants + uint32_t(count) > PARSE_NODE::MAX_DESCENDANTS) return false;
        for (PARSE_NODE* sibling = node->NextSibling(); sibling != nullptr; sibling = sibling->NextSibling()) {
            if (!distanceFits(sibling)) return false;
        }
    }
    return true;
}

}  // namespace

ATTRIBUTE_CELL* ParseNode_AddCell(PARSE_NODE& node, uint32_t atom) {
    if (node.cellCount == node.cellCapacity) {
        // Capacities run 0, 2, 5, 9, 15. The node's fields change only once the larger storage is
        // there.
        const uint32_t capacity = node.cellCapacity + node.cellCapacity / 2 + 2;
        void* grown = ReallocMemory(node.cells, size_t(capacity) * sizeof(ATTRIBUTE_CELL));
        if (grown == nullptr) return nullptr;
        node.cells = static_cast<ATTRIBUTE_CELL*>(grown);
        node.cellCapacity = capacity;
    }
    ATTRIBUTE_CELL* cell = node.cells + node.cellCount++;
    // The storage is raw memory, so the value has to be constructed in place before anything may
    // assign to it.
    new (&cell->value) VARIANT();
    cell->atom = atom;
    return cell;
}

void ParseNode_ClearCells(PARSE_NODE& node) {
    for (uint32_t i = 0; i < node.cellCount; ++i) node.cells[i].value.Clear();
    FreeMemory(node.cells);
    node.cells = nullptr;
    node.cellCount = 0;
    node.cellCapacity = 0;
}

PARSE_NODE* PARSE_NODE_ARRAY::Append() { return nodes_.AppendZeroed(); }

PARSE_NODE* PARSE_NODE_ARRAY::AppendChild(PARSE_NODE* parent) {
    if (parent == nullptr) return Append();
    // A new node can only go at the array's end; under a parent whose subtree ended earlier it
    // would fall outside the parent's run.
    if (!Holds(parent) || parent->SubtreeEnd() != End()) return nullptr;
    const uint32_t distance = uint32_t(End() - parent);
    bool fits = distance <= PARSE_NODE::MAX_PARENT_DISTANCE;
    for (PARSE_NODE* node = parent; fits && node != nullptr; node = node->Parent()) {
        fits = node->descendants < PARSE_NODE::MAX_DESCENDANTS;
    }
    if (!fits) {
        ReportParseError(PARSE_ERROR_CODE, PARSE_ERROR_TOO_LARGE);
        return nullptr;
    }
    // Appending may move the storage, so the parent is kept as an index and its pointer is made
    // anew afterwards.
    const int32_t parentIndex = int32_t(parent - Begin());
    PARSE_NODE* child = nodes_.AppendZeroed();
    if (child == nullptr) return nullptr;
    parent = Begin() + parentIndex;
    child->SetParentDistance(distance);
    if (parent->descendants != 0) {
        // The node before the new one ends the parent's subtree; the
        // parent's child above it was the last one.
        PARSE_NODE* formerLast = child - 1;
        while (formerLast->Parent() != parent) formerLast = formerLast->Parent();
        formerLast->SetNextSibling(true);
    }
    for (PARSE_NODE* node = parent; node != nullptr; node = node->Parent()) ++node->descendants;
    return child;
}

void PARSE_NODE_ARRAY::Reset() {
    for (PARSE_NODE* node = Begin(); node != End(); ++node) ParseNode_ClearCells(*node);
    nodes_.Reset();
}

void PARSE_NODE_ARRAY::Free() {
    Reset();
    nodes_.Free();
}

// Example: a base at 0 has leaves at 1, 2 and 3. Removing the one at 2 (delta -1) makes the leaf
// at 3 the first moved sibling; its distance drops from 3 to 2 and the base's count from 3 to 2.
void ParseNode_AdjustCounts(PARSE_NODE* base, PARSE_NODE* position, int32_t delta) {
    if (delta == 0 || base == nullptr || position == nullptr) return;
    PARSE_NODE* end = base->SubtreeEnd();
    PARSE_NODE* firstMoved = nullptr;   // the first sibling whose parent distance changes
    if (delta < 0) {
        // Delta is negative here, so this is one past the last removed node.
        PARSE_NODE* after = position - delta;
        if (after >= end) {
            // The removed nodes were the last children: the one before them
            // is the last now.
            for (PARSE_NODE* child = base + 1; child < position; child = child->SubtreeEnd()) {
                if (child->SubtreeEnd() == position) child->SetNextSibling(false);
            }
        } else {
            firstMoved = after;
        }
    } else if (position < end) {
        firstMoved = position;
    } else if (base->descendants != 0) {
        // Only the former last child is changed here; the caller sets the bits and distances of
        // the inserted roots.
        LastChild(base)->SetNextSibling(true);
    }
    // Direct children are enough: deeper nodes shift together with their own parents, so their
    // distances stay right.
    for (PARSE_NODE* sibling = firstMoved; sibling != nullptr; sibling = sibling->NextSibling()) {
        AddDistance(sibling, delta);
    }
    // Up the ancestors: the following siblings move by delta relative to
    // their parent, and each count changes by delta. Siblings are found
    // with the counts as they were.
    for (PARSE_NODE* node = base; node != nullptr; node = node->Parent()) {
        for (PARSE_NODE* sibling = node->NextSibling(); sibling != nullptr; sibling = sibling->NextSibling()) {
            AddDistance(sibling, delta);
        }
        node->descendants = uint16_t(int32_t(node->descendants) + delta);
    }
}

void ParseNode_RemoveSubtree(PARSE_NODE_ARRAY& nodes, PARSE_NODE* node) {
    if (!nodes.Holds(node)) return;
    PARSE_NODE* end = node->SubtreeEnd();
    for (PARSE_NODE* erased = node; erased != end; ++erased) ParseNode_ClearCells(*erased);
    nodes.EraseRaw(node, end);
}

void ParseNode_DetachSubtree(PARSE_NODE_ARRAY& nodes, PARSE_NODE* node) {
    if (!nodes.Holds(node)) return;
    // The node counts along with its descendants: with three below it, delta is -4. This has to
    // come before the erase, which closes the gap the correction still reads across.
    if (PARSE_NODE* parent = node->Parent()) ParseNode_AdjustCounts(parent, node, -(int32_t(node->descendants) + 1));
    ParseNode_RemoveSubtree(nodes, node);
}

int32_t ParseNode_Level(const PARSE_NODE* node) {
    int32_t level = 1;
    for (uint32_t distance = node->ParentDistance(); distance != 0; distance = node->ParentDistance()) {
        node -= distance;
        ++level;
    }
    return level;
}

// The stack's size is the current level. A chain of three nodes pushes three ends and gives 3; of
// two sibling leaves, the second pops the first one's end, which gives 1.
int32_t ParseNode_SpannedLevels(const PARSE_NODE* first, const PARSE_NODE* end) {
    // The subtree ends of the nodes above the one looked at.
    std::vector<const PARSE_NODE*> open;
    int32_t deepest = 0;
    for (const PARSE_NODE* node = first; node < end; ++node) {
        while (!open.empty() && node >= open.back()) open.pop_back();
        open.push_back(node + node->descendants + 1);
        deepest = std::max(deepest, int32_t(open.size()));
    }
    return deepest;
}

// Works in a fixed order: check everything, correct the source tree, relink the block's roots,
// correct the destination, then rotate the nodes into place.
bool ParseNode_MoveNodes(PARSE_NODE_ARRAY& nodes, PARSE_NODE* parent, PARSE_NODE* position, PARSE_NODE* blockStart,
                         PARSE_NODE* blockEnd) {
    if (blockStart == blockEnd) return false;
    if (!nodes.Holds(parent) || !nodes.Holds(blockStart) || blockEnd <= blockStart || blockEnd > nodes.End()) {
        return false;
    }
    if (!IsChildBoundary(parent, position)) return false;
    // A block cannot become a child of one of its own nodes.
    if (parent >= blockStart && parent < blockEnd) return false;
    // The block must be whole sibling subtrees.
    PARSE_NODE* blockParent = blockStart->Parent();
    PARSE_NODE* lastRoot = blockStart;
    for (PARSE_NODE* root = blockStart; root < blockEnd; root = root->SubtreeEnd()) {
        if (root->Parent() != blockParent) return false;
        lastRoot = root;
    }
    // The loop may step past the block's end; then the end cuts through the last subtree.
    if (lastRoot->SubtreeEnd() != blockEnd) return false;
    // A destination at or before one of the block's ancestors, or in the
    // block's own tree, is refused.
    for (PARSE_NODE* ancestor = blockParent; ancestor != nullptr; ancestor = ancestor->Parent()) {
        if (ancestor >= position) return false;
    }
    // With separate trees the two corrections below touch different nodes, so limits tested
    // against the present counts still hold after the first correction.
    if (RootOf(parent) == RootOf(blockStart)) return false;

    const int32_t count = int32_t(blockEnd - blockStart);
    const uint32_t firstDistance = uint32_t(position - parent);
    // The last root will lie farthest from the parent, so its distance covers the others. For
    // depth, a parent at level 255 can take leaves (256) but not a node with a child (257).
    if (firstDistance + uint32_t(lastRoot - blockStart) > PARSE_NODE::MAX_PARENT_DISTANCE ||
        !InsertionFits(parent, position, count) ||
        ParseNode_Level(parent) + ParseNode_SpannedLevels(blockStart, blockEnd) > PARSE_NODE::MAX_DEPTH) {
        ReportParseError(PARSE_ERROR_CODE, PARSE_ERROR_TOO_LARGE);
        return false;
    }

    if (blockParent != nullptr) ParseNode_AdjustCounts(blockParent, blockStart, -count);
    // Must be read before the destination is corrected: its larger count would make an insertion
    // at the end look like one in the middle.
    const bool moreFollow = position < parent->SubtreeEnd();
    for (PARSE_NODE* root = blockStart; root < blockEnd; root = root->SubtreeEnd()) {
        // Distances as they will be after the rotation. With the parent at 0, position 3 and a
        // block of two leaves, the roots get 3 and 4. If the block comes from before the parent,
        // parent and position shift back equally, so the difference holds.
        root->SetParentDistance(firstDistance + uint32_t(root - blockStart));
        root->SetNextSibling(root != lastRoot || moreFollow);
    }
    ParseNode_AdjustCounts(parent, position, count);
    // Swaps the block with the nodes between it and the destination. A block at 2-3 moved to
    // position 7 ends up at 5-6, and the nodes from 4-6 at 2-4. Pointers into that range then name
    // other nodes. When position equals the block's start, nothing shifts.
    if (position > blockStart) {
        std::rotate(blockStart, blockEnd, position);
    } else {
        std::rotate(position, blockStart, blockEnd);
    }
    return true;
}

PARSE_NODE* ParseNode_FindByName(PARSE_NODE* node, uint32_t name) {
    if (node == nullptr) return nullptr;
    // A plain scan in document order; name 0 would match the first unnamed node.
    for (PARSE_NODE* candidate = node, *end = node->SubtreeEnd(); candidate != end; ++candidate) {
        if (candidate->name == name) return candidate;
    }
    return nullptr;
}

PARSE_NODE* ParseNode_NextAtDepth(PARSE_NODE* node, int32_t depth) {
    if (node == nullptr) return nullptr;
    int32_t level = 0;
    // The level is relative to the starting node. The walk goes down only while above the wanted
    // depth, otherwise on to the next sibling, climbing until there is one. With depth 1, a leaf's
    // next sibling is entered and its first child returned. Climbing past the top-level node ends
    // the search.
    for (;;) {
        if (node->descendants != 0 && level < depth) {
            ++node;
            ++level;
        } else {
            while (!node->HasNextSibling()) {
                node = node->Parent();
                if (node == nullptr) return nullptr;
                --level;
            }
            node = node->SubtreeEnd();
        }
        if (level == depth) return node;
    }
}

PARSE_NODE* NODE_NAME_MAP::Find(uint32_t name) const {
    // Finds the first entry not below the name, so equality must still be tested.
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), name,
                                     [](const NODE_NAME_ENTRY& entry, uint32_t key) { return entry.name < key; });
    return at != entries_.end() && at->name == name ? at->node : nullptr;
}

bool NODE_NAME_MAP::Insert(uint32_t name, PARSE_NODE* node) {
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), name,
                                     [](const NODE_NAME_ENTRY& entry, uint32_t key) { return entry.name < key; });
    if (at != entries_.end() && at->name == name) return false;
    entries_.insert(at, NODE_NAME_ENTRY{name, node});
    return true;
}

void ParseNode_CollectNames(NODE_NAME_MAP& map, PARSE_NODE* root) {
    if (root == nullptr) return;
    const ATOM_TABLE* atoms = GetGlobalAtomTable();
    const uint32_t skipped[] = {atoms->Find("LISTMODEL"), atoms->Find("IMPLEMENTATION"), atoms->Find("CONTENT")};
    PARSE_NODE* end = root->SubtreeEnd();
    for (PARSE_NODE* node = root + 1; node < end;) {
        // Tag 0 is ruled out first, so that a lookup giving 0 could not make untagged nodes count
        // as skipped.
        const bool skip = node->tag != 0 && std::find(std::begin(skipped), std::end(skipped), node->tag) != std::end(skipped);
        if (skip) {
            node = node->SubtreeEnd();
            continue;
        }
        // Insert refuses a name already present, so the first node in document order keeps it.
        if (node->name != 0 && !node->IsPrivateName()) map.Insert(node->name, node);
        ++node;
    }
}

uintptr_t ParseNode_MoveToBlock(PARSE_NODE_ARRAY& nodes, PARSE_NODE* root) {
    // Only a top-level tree qualifies, since no ancestor's counts are corrected here.
    if (!nodes.Holds(root) || root->Parent() != nullptr) return 0;
    PARSE_NODE* end = root->SubtreeEnd();
    const size_t count = size_t(end - root);
    void* block = AllocMemory(count * sizeof(PARSE_NODE));
    if (block == nullptr) return 0;
    // The copy takes over the cell pointers, so the old records are dropped without clearing their
    // cells, which would free them under the block. Relative links stay valid at the new address.
    std::memcpy(block, static_cast<const void*>(root), count * sizeof(PARSE_NODE));
    nodes.EraseRaw(root, end);
    return reinterpret_cast<uintptr_t>(block);
}

void ParseNode_FreeBlock(uintptr_t& word) {
    PARSE_NODE* root = NodeBlockRoot(word);
    if (root == nullptr) return;
    for (PARSE_NODE* node = root->SubtreeEnd(); node != root;) ParseNode_ClearCells(*--node);
    FreeMemory(root);
    word = 0;
}
