/*
 * Checks the array that keeps parse trees as nodes in document order, each with its descendant
 * count, its distance to the parent and a next-sibling mark. Build appends letter-named nodes from
 * a short shape string; after an operation, Shape follows the links back into such a string, and
 * Fields lists the raw numbers for comparison with a freshly built array. Refused moves are
 * checked by comparing the node bytes before and after. The remaining tests cover the size limits
 * and their log line, walks by depth, lookup and collection of names, and the release of cell
 * values.
 */
#include "ui/description/parse_node.h"

#include "basic/atom_table.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace parse_node_test {
namespace {

const char* const TOO_LARGE_LINE = "Parser error '8' reading 'Document too large'";

// Builds trees from a shape such as "P(A B(x)) T": each letter is a node
// named by its character, "(" opens its children, blanks separate.
void Build(PARSE_NODE_ARRAY& nodes, const std::string& shape) {
    std::vector<int32_t> open;   // indices of the nodes whose children are being read
    int32_t last = -1;
    for (char c : shape) {
        if (c == '(') {
            open.push_back(last);
        } else if (c == ')') {
            open.pop_back();
        } else if (c != ' ') {
            // Looked up by index for each letter, so no node pointer is kept across an append. In
            // "P(A B(x)) T", x goes below B; after both closing brackets the stack is empty, and
            // the null parent makes T a new top-level tree.
            PARSE_NODE* parent = open.empty() ? nullptr : &nodes[open.back()];
            PARSE_NODE* node = nodes.AppendChild(parent);
            // A fatal assertion leaves only this helper, not the test that called it, which goes
            // on with the nodes built so far.
            ASSERT_NE(node, nullptr) << shape;
            node->name = uint32_t(uint8_t(c));
            last = int32_t(node - nodes.Begin());
        }
    }
}

// The shape back from the array's links, top-level trees in order.
std::string ShapeOf(PARSE_NODE* node) {
    std::string shape(1, char(node->name));
    if (PARSE_NODE* child = node->FirstChild()) {
        shape += "(";
        for (; child != nullptr; child = child->NextSibling()) {
            // The text ends in "(" only before the first child, so blanks come between siblings
            // and not after the bracket.
            if (shape.back() != '(') shape += " ";
            shape += ShapeOf(child);
        }
        shape += ")";
    }
    return shape;
}
std::string Shape(const PARSE_NODE_ARRAY& nodes) {
    std::string shape;
    // SubtreeEnd skips all descendants of a root, which lands on the next top-level tree or on the
    // end of the array.
    for (PARSE_NODE* root = nodes.Begin(); root < nodes.End(); root = root->SubtreeEnd()) {
        if (!shape.empty()) shape += " ";
        shape += ShapeOf(root);
    }
    return shape;
}

// Each node's shape fields, for comparing arrays field by field.
std::string Fields(const PARSE_NODE_ARRAY& nodes) {
    // Each node reads name:descendants/distance, with "+" if a sibling follows. In "R(A(x) B(y))"
    // B stands at index 3 with one node below it and no later sibling, which gives "B:1/3".
    std::string fields;
    for (PARSE_NODE* node = nodes.Begin(); node != nodes.End(); ++node) {
        fields += std::string(1, char(node->name)) + ":" + std::to_string(node->descendants) + "/" +
                  std::to_string(node->ParentDistance()) + (node->HasNextSibling() ? "+" : "") + " ";
    }
    return fields;
}

// The fields a freshly built array of the shape has.
std::string ExpectedFields(const std::string& shape) {
    PARSE_NODE_ARRAY fresh;
    Build(fresh, shape);
    return Fields(fresh);
}

// Returns the first match in array order, or null, so a shape should use each letter once if its
// nodes are to be looked up.
PARSE_NODE* Named(const PARSE_NODE_ARRAY& nodes, char name) {
    for (PARSE_NODE* node = nodes.Begin(); node != nodes.End(); ++node) {
        if (node->name == uint32_t(uint8_t(name))) return node;
    }
    return nullptr;
}

// Takes the raw memory, including any padding and pointers, so it suits comparing one array with
// itself at two moments, not two arrays with each other.
std::string Bytes(const PARSE_NODE_ARRAY& nodes) {
    return std::string(reinterpret_cast<const char*>(nodes.Begin()), size_t(nodes.GetCount()) * sizeof(PARSE_NODE));
}

TEST(ParseNodeTest, AppendingAChildLinksTheFormerLastChildAndRaisesEveryAncestor) {
    PARSE_NODE_ARRAY nodes;
    Build(nodes, "R(A(x) B(y))");
    ASSERT_EQ(Fields(nodes), "R:4/0 A:1/1+ x:0/1 B:1/3 y:0/1 ");
    PARSE_NODE* z = nodes.AppendChild(Named(nodes, 'B'));
    ASSERT_NE(z, nullptr);
    z->name = 'z';
    // z lands at index 5, two places after B. B rises from 1 to 2 descendants and R from 4 to 5,
    // and y gains its sibling mark.
    EXPECT_EQ(Fields(nodes), "R:5/0 A:1/1+ x:0/1 B:2/3 y:0/1+ z:0/2 ");
    PARSE_NODE* c = nodes.AppendChild(Named(nodes, 'R'));
    ASSERT_NE(c, nullptr);
    c->name = 'C';
    EXPECT_EQ(Fields(nodes), "R:6/0 A:1/1+ x:0/1 B:2/3+ y:0/1+ z:0/2 C:0/6 ");
    EXPECT_EQ(Shape(nodes), "R(A(x) B(y z) C)");
    // Only a node still open at the end of the array takes children.
    EXPECT_EQ(nodes.AppendChild(Named(nodes, 'A')), nullptr);
    // The refused append must not leave a node behind.
    EXPECT_EQ(nodes.GetCount(), 7);
}

TEST(ParseNodeTest, DetachingASubtreeMendsItsSiblingsAndAncestors) {
    struct CASE {
        const char* shape;
        char detached;
        const char* after;
    };
    // In the fourth row T falls from 5 descendants to 4, A loses its sibling mark, and S moves
    // from distance 4 to 3, because B no longer stands between it and T.
    const CASE cases[] = {
        {"R(A B C)", 'C', "R(A B)"},
        {"R(A B(x) C)", 'B', "R(A C)"},
        {"R(A)", 'A', "R"},
        {"T(R(A B) S(u)) V", 'B', "T(R(A) S(u)) V"},
        {"T(R(A B) S(u)) V", 'R', "T(S(u)) V"},
        {"R(A) T(x)", 'R', "T(x)"},
    };
    for (const CASE& c : cases) {
        PARSE_NODE_ARRAY nodes;
        Build(nodes, c.shape);
        ParseNode_DetachSubtree(nodes, Named(nodes, c.detached));
        EXPECT_EQ(Shape(nodes), c.after) << c.shape;
        EXPECT_EQ(Fields(nodes), ExpectedFields(c.after)) << c.shape;
    }
}

TEST(ParseNodeTest, MovingABlockIntoALaterTreeMakesThemItsChildren) {
    struct CASE {
        const char* shape;
        char parent;      // the new parent F
        char before;      // the child of F the block goes before; 0: after the last
        char first;       // the block's first node
        char last;        // the block's last sibling
        const char* after;
    };
    // In the second row the block is indices 1 to 3 (A, a, B) and goes before Y at index 6. P
    // falls from 3 descendants to 0, T rises from 2 to 5, and Y moves from distance 2 to 5. The
    // fifth row is the one move to an earlier tree: there the block is a whole top-level tree
    // directly behind T.
    const CASE cases[] = {
        {"P(A B) T(X)", 'T', 0, 'A', 'B', "P T(X A B)"},
        {"P(A(a) B) T(X Y)", 'T', 'Y', 'A', 'B', "P T(X A(a) B Y)"},
        {"Q(P(A B C)) T(X)", 'T', 0, 'B', 'B', "Q(P(A C)) T(X B)"},
        {"Q(P(A B C) D) U T(X(Y))", 'X', 'Y', 'A', 'B', "Q(P(C) D) U T(X(A B Y))"},
        {"T(X) P(A)", 'T', 0, 'P', 'P', "T(X P(A))"},
        {"P(A) T(X)", 'T', 'X', 'P', 'P', "T(P(A) X)"},
        {"P(A) T", 'T', 0, 'A', 'A', "P T(A)"},
    };
    for (const CASE& c : cases) {
        PARSE_NODE_ARRAY nodes;
        Build(nodes, c.shape);
        PARSE_NODE* parent = Named(nodes, c.parent);
        // The end of the parent's subtree, as a position, means after its last child. For a parent
        // without children it is the only position there is.
        PARSE_NODE* position = c.before != 0 ? Named(nodes, c.before) : parent->SubtreeEnd();
        ASSERT_TRUE(ParseNode_MoveNodes(nodes, parent, position, Named(nodes, c.first),
                                        Named(nodes, c.last)->SubtreeEnd()))
            << c.shape;
        EXPECT_EQ(Shape(nodes), c.after) << c.shape;
        EXPECT_EQ(Fields(nodes), ExpectedFields(c.after)) << c.shape;
    }
}

TEST(ParseNodeTest, MovesOutsideTheContractLeaveTheArrayUnchanged) {
    struct CASE {
        const char* what;
        const char* shape;
        char parent;
        char before;
        char first;
        char last;   // the block ends after this node's subtree; '-' ends it at the first node itself
    };
    const CASE cases[] = {
        {"a nested block into an earlier tree", "T(X) P(A B)", 'T', 0, 'A', 'B'},
        {"within one tree", "P(A B C(x))", 'C', 0, 'A', 'A'},
        {"into the block's own parent", "P(A B) T", 'P', 0, 'A', 'A'},
        {"a block that ends inside a subtree", "P(A(a b) B) T(X)", 'T', 0, 'A', '-'},
        {"a position that is not a child of the parent", "P(A) T(X(y) Z)", 'T', 'y', 'A', 'A'},
        {"an empty block", "P(A) T", 'T', 0, 'A', 0},
    };
    for (const CASE& c : cases) {
        PARSE_NODE_ARRAY nodes;
        Build(nodes, c.shape);
        const std::string before = Bytes(nodes);
        PARSE_NODE* parent = Named(nodes, c.parent);
        PARSE_NODE* position = c.before != 0 ? Named(nodes, c.before) : parent->SubtreeEnd();
        PARSE_NODE* first = Named(nodes, c.first);
        // For "P(A(a b) B)" the '-' case ends the block right after A and so cuts off a and b. A
        // last of 0 makes the end equal to the start, an empty block.
        PARSE_NODE* end = c.last == '-' ? first + 1 : c.last == 0 ? first : Named(nodes, c.last)->SubtreeEnd();
        EXPECT_FALSE(ParseNode_MoveNodes(nodes, parent, position, first, end)) << c.what;
        // A refusal has to be decided before the first write, since even a single altered link
        // would show here.
        EXPECT_EQ(Bytes(nodes), before) << c.what;
    }
}

// Appends `count` nodes below `root` without passing the parent distance:
// groups of 16,000 leaves, each group the child of the one before.
void AppendMany(PARSE_NODE_ARRAY& nodes, int32_t root, int32_t count) {
    // Kept as an index, since the many appends below may move the nodes. A full round adds 16,001
    // nodes, so a count of 65,535 takes four full rounds and a fifth group with 1,530 leaves.
    int32_t group = root;
    while (count > 0) {
        PARSE_NODE* next = nodes.AppendChild(&nodes[group]);
        ASSERT_NE(next, nullptr);
        group = int32_t(next - nodes.Begin());
        --count;
        for (int32_t i = 0; i < 16000 && count > 0; ++i, --count) ASSERT_NE(nodes.AppendChild(&nodes[group]), nullptr);
    }
}

TEST(ParseNodeTest, AppendsAndMovesBeyondTheFormatsLimitsAreRefusedAndReported) {
    // One capture serves all three blocks below, so the expected number of reports grows from 1 to
    // 2 to 3.
    test_support::LOG_CAPTURE log("main");
    {
        PARSE_NODE_ARRAY nodes;
        ASSERT_NE(nodes.Append(), nullptr);
        AppendMany(nodes, 0, 65535);
        // A root with 65,535 descendants is still accepted, without a report; the next append is
        // the one that fails.
        ASSERT_EQ(nodes[0].descendants, 65535);
        EXPECT_EQ(log.Count(TOO_LARGE_LINE), 0);
        // Climbs from the last leaf to the group that holds it. That parent is close to the end of
        // the array, so the refusal comes from the descendant count of the root and not from the
        // parent distance.
        PARSE_NODE* deepest = &nodes[nodes.GetCount() - 1];
        while (deepest->descendants == 0) deepest = deepest->Parent();
        EXPECT_EQ(nodes.AppendChild(deepest), nullptr);
        EXPECT_EQ(nodes.GetCount(), 65536);
        EXPECT_EQ(nodes[0].descendants, 65535);
        EXPECT_EQ(log.Count("main", 2, TOO_LARGE_LINE), 1);
    }
    {
        PARSE_NODE_ARRAY nodes;
        ASSERT_NE(nodes.Append(), nullptr);
        // The last of these children stands at distance 16,383 from the root, the largest
        // accepted; one more would need 16,384.
        for (int i = 0; i < 16383; ++i) ASSERT_NE(nodes.AppendChild(&nodes[0]), nullptr);
        EXPECT_EQ(nodes.AppendChild(&nodes[0]), nullptr);
        EXPECT_EQ(nodes[0].descendants, 16383);
        EXPECT_EQ(nodes[16382].HasNextSibling(), true);
        // The refused append must not have marked the last child as having a sibling.
        EXPECT_EQ(nodes[16383].HasNextSibling(), false);
        EXPECT_EQ(log.Count("main", 2, TOO_LARGE_LINE), 2);
    }
    {
        PARSE_NODE_ARRAY nodes;
        Build(nodes, "P(A B)");
        // The small tree fills indices 0 to 2, so this is the index of the second root, appended
        // next.
        const int32_t tree = nodes.GetCount();
        ASSERT_NE(nodes.Append(), nullptr);
        // Leaves room for exactly one more descendant. The block of A and B would bring the count
        // to 65,536, one too many.
        AppendMany(nodes, tree, 65534);
        const std::string before = Bytes(nodes);
        // Near the parent, so that only the count would pass the limit.
        EXPECT_FALSE(ParseNode_MoveNodes(nodes, &nodes[tree], &nodes[tree + 1], &nodes[1], &nodes[3]));
        EXPECT_EQ(Bytes(nodes), before);
        EXPECT_EQ(log.Count("main", 2, TOO_LARGE_LINE), 3);
    }
}

TEST(ParseNodeTest, NextAtDepthWalksOneLevelInDocumentOrder) {
    PARSE_NODE_ARRAY nodes;
    Build(nodes, "R(A(a b) B C(c(x))) S(t)");
    struct CASE {
        char from;
        int32_t depth;
        char found;   // 0: none
    };
    // The depth is relative to the start node: 0 is its own level, 1 the level below, -1 the level
    // above. From b the walk crosses from the children of A to those of C and finds c. It stays
    // within one tree: C at depth 0 finds nothing, although t in the next tree is on the same
    // level.
    const CASE cases[] = {
        {'R', 0, 0}, {'R', 1, 'A'}, {'A', 0, 'B'}, {'B', 0, 'C'}, {'C', 0, 0}, {'R', 2, 'a'},
        {'b', 0, 'c'}, {'a', -1, 'B'}, {'R', 3, 'x'}, {'B', 1, 'c'}, {'x', 0, 0},
    };
    for (const CASE& c : cases) {
        PARSE_NODE* found = ParseNode_NextAtDepth(Named(nodes, c.from), c.depth);
        EXPECT_EQ(found != nullptr ? char(found->name) : 0, c.found) << c.from << " at " << c.depth;
    }
}

TEST(ParseNodeTest, NamesAreFoundInTheSubtreeAndCollectedOncePerName) {
    ATOM_TABLE* atoms = GetGlobalAtomTable();
    const uint32_t listModel = atoms->Intern("LISTMODEL", true);
    const uint32_t implementation = atoms->Intern("IMPLEMENTATION", true);
    const uint32_t content = atoms->Intern("CONTENT", true);
    PARSE_NODE_ARRAY nodes;
    // R(a a2 @p(q) LISTMODEL(l) IMPLEMENTATION(i) CONTENT(k) b), where a2
    // repeats the name of a.
    Build(nodes, "R(a 2 p(q) L(l) I(i) K(k) b)");
    // Renamed only after Build, because two nodes called 'a' could not be told apart by Named.
    Named(nodes, '2')->name = 'a';
    Named(nodes, 'p')->links |= PARSE_NODE::PRIVATE_NAME;
    Named(nodes, 'L')->tag = listModel;
    Named(nodes, 'I')->tag = implementation;
    Named(nodes, 'K')->tag = content;
    PARSE_NODE* root = &nodes[0];

    NODE_NAME_MAP map;
    ParseNode_CollectNames(map, root);
    std::string collected;
    for (const NODE_NAME_ENTRY& entry : map.Entries()) collected += char(entry.name);
    // The root is left out, and so is the private p, though its child q is collected. The three
    // tagged nodes are missing together with their children, and the repeated a appears once. The
    // order is not that of the document, where q comes before b.
    EXPECT_EQ(collected, "abq");
    // For a repeated name the map keeps the first node.
    EXPECT_EQ(map.Find('a'), &nodes[1]);
    EXPECT_EQ(map.Find('R'), nullptr);

    // Unlike the collection, this search includes the start node and also looks below the
    // LISTMODEL node. It does not leave the subtree, so b is not found from p.
    EXPECT_EQ(ParseNode_FindByName(root, 'R'), root);
    EXPECT_EQ(ParseNode_FindByName(root, 'l'), Named(nodes, 'l'));
    EXPECT_EQ(ParseNode_FindByName(Named(nodes, 'p'), 'b'), nullptr);
}

TEST(ParseNodeTest, RemovedNodesAndFreedBlocksReleaseTheirCellValues) {
    VARIANT text;
    text.InitString("value");
    PARSE_NODE_ARRAY nodes;
    Build(nodes, "P(A B) T(X)");
    for (PARSE_NODE* node = nodes.Begin(); node != nodes.End(); ++node) {
        ParseNode_AddCell(*node, 1)->value.InitCopy(text);
        ParseNode_AddCell(*node, 2)->value.InitCopy(text);
        ParseNode_AddCell(*node, 3)->value.SetInt(3);
    }
    // One share is held by text itself and two by each of the five nodes; the integer cells hold
    // none.
    ASSERT_EQ(VARIANT::GetTextShares(text.GetText()), 11u);
    EXPECT_EQ(Named(nodes, 'A')->cellCount, 3u);

    // T and X leave the array with their four shares, so removing P, A and B below releases six:
    // 11 falls to 5, and freeing the block brings it to 1.
    uintptr_t block = ParseNode_MoveToBlock(nodes, Named(nodes, 'T'));
    ASSERT_NE(NodeBlockRoot(block), nullptr);
    EXPECT_EQ(Shape(nodes), "P(A B)");
    ParseNode_RemoveSubtree(nodes, Named(nodes, 'P'));
    EXPECT_EQ(nodes.GetCount(), 0);
    EXPECT_EQ(VARIANT::GetTextShares(text.GetText()), 5u);
    ParseNode_FreeBlock(block);
    EXPECT_EQ(block, 0u);
    EXPECT_EQ(VARIANT::GetTextShares(text.GetText()), 1u);
    // The words 1 to 3 have only low bits set and hold no block, so freeing must leave them as
    // they are, whereas a word with a block becomes 0.
    for (uintptr_t flagsOnly : {uintptr_t(1), uintptr_t(2), uintptr_t(3)}) {
        uintptr_t word = flagsOnly;
        ParseNode_FreeBlock(word);
        EXPECT_EQ(word, flagsOnly);
    }
    text.Clear();
}

}  // namespace
}  // namespace parse_node_test
