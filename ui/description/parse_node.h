// PARSE_NODE: one tag of a UI description, stored flat.
//
// The reader appends every tag it reads to one array, in document order
// (pre-order). The tree's shape lives in two 16-bit fields of each node:
// how many nodes its subtree holds below it, and how far back its parent
// is. So a node's first child is the next node (when it has descendants),
// its next sibling lies descendants + 1 nodes after it (when its
// next-sibling bit is set), its parent lies `distance` nodes before it (0:
// a top-level node), and a whole tree is one run of descendants + 1 nodes
// that can be moved or copied as a block.
//
// Limits of the format: a subtree holds at most 65,535 nodes below its root
// and a parent lies at most 16,383 nodes back. Appends and moves that would
// pass either are refused with the parse error "Document too large", and
// the array stays as it was. A tree nests at most MAX_DEPTH levels: the
// grammar refuses a deeper one, and moves that would make one deeper are
// refused as too large, so that every walk over a tree stays shallow.
//
// A node owns its attribute cells; the array (or a node block) owns its
// nodes. Everything here runs on the main thread.
//
// The grammar knows some of these by other names: DeleteNodeTree is
// ParseNode_DetachSubtree, MoveNodesAsChildren ParseNode_MoveNodes,
// DESCRIPTION_NODE::FindByName ParseNode_FindByName and FreeDefinitionBlock
// ParseNode_FreeBlock.
#pragma once

#include "basic/variant.h"
#include "ui/description/growable_array.h"

#include <cstdint>
#include <vector>

// One attribute of a tag (or one declaration of a style rule): its value
// and its property atom.
struct ATTRIBUTE_CELL {
    VARIANT value;
    uint32_t atom;
};

struct PARSE_NODE {
    static constexpr uint16_t NEXT_SIBLING = 0x1;   // another sibling follows the subtree
    static constexpr uint16_t PRIVATE_NAME = 0x2;   // the name was written with a leading '@'
    static constexpr int DISTANCE_SHIFT = 2;
    static constexpr uint32_t MAX_DESCENDANTS = 0xFFFF;
    static constexpr uint32_t MAX_PARENT_DISTANCE = 0x3FFF;
    // Levels of one tree, its top-level node being level 1; far above any
    // real skin.
    static constexpr int32_t MAX_DEPTH = 256;

    uint32_t tag;    // atom of the tag
    uint32_t name;   // atom of the node's name; 0 when unnamed
    ATTRIBUTE_CELL* cells;
    uint32_t cellCount;
    uint32_t cellCapacity;
    uint16_t descendants;
    uint16_t links;   // NEXT_SIBLING, PRIVATE_NAME, parent distance in bits 2-15
    uint16_t state;   // style state bits of the element made from the node

    uint32_t ParentDistance() const { return uint32_t(links) >> DISTANCE_SHIFT; }
    bool HasNextSibling() const { return (links & NEXT_SIBLING) != 0; }
    bool IsPrivateName() const { return (links & PRIVATE_NAME) != 0; }
    void SetParentDistance(uint32_t distance) {
        links = uint16_t((distance << DISTANCE_SHIFT) | (links & (NEXT_SIBLING | PRIVATE_NAME)));
    }
    void SetNextSibling(bool on) { links = on ? uint16_t(links | NEXT_SIBLING) : uint16_t(links & ~NEXT_SIBLING); }

    // Navigation; null where the relation does not exist.
    PARSE_NODE* FirstChild() { return descendants != 0 ? this + 1 : nullptr; }
    PARSE_NODE* NextSibling() { return HasNextSibling() ? SubtreeEnd() : nullptr; }
    PARSE_NODE* Parent() { return ParentDistance() != 0 ? this - ParentDistance() : nullptr; }
    // One past the last node of the subtree.
    PARSE_NODE* SubtreeEnd() { return this + descendants + 1; }
};

// The grammar's name for the same record.
using DESCRIPTION_NODE = PARSE_NODE;

// A new cell with a nil value at the end of the node's cells, or null when
// the heap refused. The cell storage grows like the parser's arrays.
ATTRIBUTE_CELL* ParseNode_AddCell(PARSE_NODE& node, uint32_t atom);
// Clears every cell value and frees the cell storage.
void ParseNode_ClearCells(PARSE_NODE& node);

// The node array of one load. Its destructor clears every node's cells.
class PARSE_NODE_ARRAY {
public:
    PARSE_NODE_ARRAY() = default;
    ~PARSE_NODE_ARRAY() { Free(); }
    PARSE_NODE_ARRAY(const PARSE_NODE_ARRAY&) = delete;
    PARSE_NODE_ARRAY& operator=(const PARSE_NODE_ARRAY&) = delete;

    int32_t GetCount() const { return nodes_.GetCount(); }
    PARSE_NODE* Begin() const { return nodes_.Begin(); }
    PARSE_NODE* End() const { return nodes_.End(); }
    PARSE_NODE& operator[](int32_t index) const { return nodes_[index]; }
    bool Holds(const PARSE_NODE* node) const { return node >= Begin() && node < End(); }

    // A zeroed node at the end (a new top-level node until the grammar
    // links it), or null when the heap refused. Earlier node pointers may
    // move.
    [[nodiscard]] PARSE_NODE* Append();
    // A zeroed node at the end as the last child of `parent`, whose subtree
    // must end at the end of the array (a node still open); null parent:
    // Append. The former last child gets its next-sibling bit and every
    // ancestor's count grows. Refused (null, nothing changed) when the
    // parent's subtree does not end here, or, reported as "Document too
    // large", when the parent would lie too far back or a count would pass
    // the limit.
    [[nodiscard]] PARSE_NODE* AppendChild(PARSE_NODE* parent);

    // Clears every node's cells; count 0, storage kept.
    void Reset();
    // Clears every node's cells and frees the storage.
    void Free();

    // Drops nodes [first, last), whose cells were released or moved away.
    void EraseRaw(PARSE_NODE* first, PARSE_NODE* last) {
        nodes_.Erase(int32_t(first - Begin()), int32_t(last - Begin()));
    }

private:
    GROWABLE_ARRAY<PARSE_NODE> nodes_;
};

// For delta nodes to be inserted (delta > 0), or -delta nodes to be
// removed (delta < 0), at `position`, a child position of `base` (its end
// for an insertion after the last child): corrects the next-sibling bits,
// the parent distances of the following siblings and the counts of `base`
// and its ancestors. Called before the array changes (positions and counts
// are read as they are); the caller then moves the nodes. Nothing happens
// for delta 0 or a null node.
void ParseNode_AdjustCounts(PARSE_NODE* base, PARSE_NODE* position, int32_t delta);

// Erases the node with its subtree, clearing their cells, and closes the
// gap; no shape correction (for top-level nodes).
void ParseNode_RemoveSubtree(PARSE_NODE_ARRAY& nodes, PARSE_NODE* node);
// Corrects the ancestors for the removal of the node's subtree, then
// erases it.
void ParseNode_DetachSubtree(PARSE_NODE_ARRAY& nodes, PARSE_NODE* node);

// Moves the sibling subtrees [blockStart, blockEnd) to become children of
// `parent` at `position` (the position of one of its children, or its
// subtree's end); all positions are taken before the move. The block and
// the destination must lie in different top-level trees, and a nested
// block only moves to a later tree. A move outside that contract (one tree,
// a destination at or before the block's parent, positions that are not
// child boundaries) or beyond the format's limits (reported) is refused and
// leaves the array unchanged. True when the nodes moved.
bool ParseNode_MoveNodes(PARSE_NODE_ARRAY& nodes, PARSE_NODE* parent, PARSE_NODE* position, PARSE_NODE* blockStart,
                         PARSE_NODE* blockEnd);

// The level of the node in its tree: 1 for a top-level node.
int32_t ParseNode_Level(const PARSE_NODE* node);
// The levels that the sibling subtrees [first, end) span: 1 for leaves, 0
// for none.
int32_t ParseNode_SpannedLevels(const PARSE_NODE* first, const PARSE_NODE* end);

// The first node of the subtree, the node itself included, with that name.
PARSE_NODE* ParseNode_FindByName(PARSE_NODE* node, uint32_t name);
// The next node after `node` in document order at `depth` levels below it
// (0: the same level, negative: above), or null at the end of its
// top-level tree.
PARSE_NODE* ParseNode_NextAtDepth(PARSE_NODE* node, int32_t depth);

// Named nodes by name atom, kept sorted; the first node entered under a
// name stays. Holds borrowed node pointers.
struct NODE_NAME_ENTRY {
    uint32_t name;
    PARSE_NODE* node;
};
class NODE_NAME_MAP {
public:
    PARSE_NODE* Find(uint32_t name) const;
    // False when the name is already there (nothing changes).
    bool Insert(uint32_t name, PARSE_NODE* node);
    const std::vector<NODE_NAME_ENTRY>& Entries() const { return entries_; }
    void Clear() { entries_.clear(); }

private:
    std::vector<NODE_NAME_ENTRY> entries_;
};
// Enters the named nodes below `root` (not the root itself) that were not
// named with '@'; LISTMODEL, IMPLEMENTATION and CONTENT nodes are skipped
// with their subtrees.
void ParseNode_CollectNames(NODE_NAME_MAP& map, PARSE_NODE* root);

// A node block: one tree moved out of the array into a heap block of
// exactly its nodes, referenced by a word whose two low bits are flags; a
// word below 4 is no block.
constexpr uintptr_t NODE_BLOCK_FLAG_BITS = 3;
inline PARSE_NODE* NodeBlockRoot(uintptr_t word) {
    return word > NODE_BLOCK_FLAG_BITS ? reinterpret_cast<PARSE_NODE*>(word & ~NODE_BLOCK_FLAG_BITS) : nullptr;
}
// Moves the top-level tree at `root` (cells and all) into a new block and
// closes the gap; 0 when the node has a parent or the heap refused.
[[nodiscard]] uintptr_t ParseNode_MoveToBlock(PARSE_NODE_ARRAY& nodes, PARSE_NODE* root);
// Clears every cell value of the block, last node first, frees it and sets
// the word to 0; a word below 4 is left alone.
void ParseNode_FreeBlock(uintptr_t& word);
