// The data objects of "dict" definitions: keys with names resolved to the
// objects they name and expressions kept as they are.
#include "ui/description/markup/definition_data.h"

#include "basic/array_object.h"
#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/property_object.h"
#include "basic/variant.h"
#include "basic/variant_list.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/markup/description_atoms.h"
#include "ui/description/parse_node.h"

#include <gtest/gtest.h>

#include <vector>

namespace definition_data_test {
namespace {

uint32_t Atom(const char* name) { return GetGlobalAtomTable()->Intern(name, true); }

TEST(DictDefinition, KeysHoldTheirValuesWithNamesResolvedAndExpressionsKept) {
    KVUI_NAMESPACE* space = new KVUI_NAMESPACE(nullptr);
    auto* target = new PROPERTY_OBJECT();
    // The name must match the atom in the "link" cell below, since that is how the lookup in the
    // namespace finds this object.
    target->SetName("target");
    space->AddChild(target);

    VARIANT_LIST* code = VARIANT_LIST::Allocate(1);
    code->GetItems()[0].SetInt(3);
    ATTRIBUTE_CELL cells[4];
    cells[0].atom = Atom("count");
    cells[0].value.SetInt(7);
    cells[1].atom = Atom("link");
    cells[1].value.SetAtom(Atom("target"));
    cells[2].atom = Atom("unknown");
    cells[2].value.SetAtom(Atom("nothing_of_that_name"));
    cells[3].atom = Atom("formula");
    // A code value is assembled by hand: the type first, then the pointer to the list as payload.
    // The list gets no release of its own here; it goes with the cell when the cells are cleared
    // at the end.
    cells[3].value.Reset(VT_CODE);
    cells[3].value.SetPayload(reinterpret_cast<uintptr_t>(code));
    PARSE_NODE node{};
    node.tag = GetDescriptionAtoms().dict;
    node.cells = cells;
    // Has to match the size of the cells array, which lives on the stack and must outlast the
    // node's use.
    node.cellCount = 4;

    // Runs the same checks on the direct dict call and on the general call that chooses by the
    // node's tag, so the two cannot drift apart.
    for (bool throughDataObject : {false, true}) {
        DYNAMIC_OBJECT_REF made = throughDataObject ? CreateObjectFromNode(node, space)
                                                    : CreateDictObject(node, space);
        auto* dict = dynamic_cast<PROPERTY_OBJECT*>(made.Get());
        ASSERT_NE(dict, nullptr);
        VARIANT read;
        ASSERT_TRUE(dict->GetProp(Atom("count"), read));
        EXPECT_EQ(read.AsInt(), 7);
        ASSERT_TRUE(dict->GetProp(Atom("link"), read));
        ASSERT_EQ(read.GetType(), VT_OBJECT);
        EXPECT_EQ(read.GetObject(), target);
        ASSERT_TRUE(dict->GetProp(Atom("unknown"), read));
        // A name that the namespace cannot resolve is kept as an atom instead of being dropped or
        // turned into nil.
        ASSERT_EQ(read.GetType(), VT_ATOM);
        EXPECT_EQ(read.GetAtom(), Atom("nothing_of_that_name"));
        ASSERT_TRUE(dict->GetProp(Atom("formula"), read));
        ASSERT_EQ(read.GetType(), VT_CODE);
        // Compares the pointer: the dictionary hands out the node's own list, not a copy.
        EXPECT_EQ(read.GetList(), code);
        // The variant is declared inside the loop and still holds the code, so it is cleared in
        // each pass.
        read.Clear();
    }
    // The cells are cleared before the namespace goes, after the last comparison that needs the
    // code list.
    for (ATTRIBUTE_CELL& cell : cells) cell.value.Clear();
    space->Release();
}

// A node tree built by index (appending may move earlier nodes).
class NodeTree {
public:
    int32_t Add(int32_t parent, uint32_t tag, uint32_t name = 0) {
        // A negative parent appends a top-level node. The parent's address is taken afresh from
        // its index for each call, because an earlier append may have moved the array.
        PARSE_NODE* node = parent < 0 ? nodes.Append() : nodes.AppendChild(&nodes[parent]);
        // EXPECT is used because gtest's ASSERT macros return without a value and do not compile
        // in a function that returns one.
        EXPECT_NE(node, nullptr);
        node->tag = tag;
        node->name = name;
        // Worked out after the append, against the array's present start: the first node gives 0,
        // the next one 1.
        return int32_t(node - nodes.Begin());
    }
    void Cell(int32_t node, const char* attribute, int32_t value) {
        ATTRIBUTE_CELL* cell = ParseNode_AddCell(nodes[node], Atom(attribute));
        ASSERT_NE(cell, nullptr);
        cell->value.SetInt(value);
    }
    // The reference holds only until the next Add; keep the index, not the reference.
    PARSE_NODE& operator[](int32_t index) { return nodes[index]; }

    PARSE_NODE_ARRAY nodes;
};

// The expected walk over the list is a=1, b=2, the dict node, the VAR node. An item with
// attributes gives one step for each cell, an item without any gives no step, and a child of
// another tag is handed out whole, its own cells unopened.
TEST(ListNodeIteratorTest, ItemsGiveTheirCellsOtherChildrenThemselves) {
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    NodeTree tree;
    const int32_t list = tree.Add(-1, atoms.list);
    tree.Add(list, ATOM_ITEM);   // no attributes: skipped
    const int32_t item = tree.Add(list, ATOM_ITEM);
    tree.Cell(item, "a", 1);
    tree.Cell(item, "b", 2);
    const int32_t dict = tree.Add(list, atoms.dict, Atom("inner"));
    tree.Cell(dict, "depth", 4);
    const int32_t other = tree.Add(list, Atom("VAR"));

    // No node is added to this tree from here on, so the addresses collected by the walk can be
    // compared with those in the tree.
    ListNodeIterator walk(tree[list], NODE_VALUE_OPTIONS());
    std::vector<int32_t> numbers;
    std::vector<PARSE_NODE*> children;
    // The iterator already stands on its first item when built, so the loop begins with HasItem;
    // calling Next first would lose the value 1.
    for (bool more = walk.HasItem(); more; more = walk.Next()) {
        // An item carries either a cell or a child node; a null cell tells that the child is the
        // one to read.
        if (walk.GetItem().cell != nullptr) {
            numbers.push_back(walk.GetItem().cell->value.AsInt());
        } else {
            children.push_back(walk.GetItem().child);
        }
    }
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(children, (std::vector<PARSE_NODE*>{&tree[dict], &tree[other]}));
    EXPECT_FALSE(walk.Next()) << "the walk stays ended";

    // An empty node, and a node whose only child has no attributes.
    NodeTree empty;
    const int32_t bare = empty.Add(-1, atoms.list);
    EXPECT_FALSE(ListNodeIterator(empty[bare], NODE_VALUE_OPTIONS()).HasItem());
    empty.Add(bare, ATOM_ITEM);
    // A new iterator is built after the Add, as the append may have moved the node. A lone item
    // without attributes must end the walk at once, just like no child at all.
    EXPECT_FALSE(ListNodeIterator(empty[bare], NODE_VALUE_OPTIONS()).HasItem());
}

TEST(CreateObjectFromNodeTest, ListsDictsAndNothingForOtherTags) {
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    NodeTree tree;
    const int32_t list = tree.Add(-1, atoms.list);
    tree.Add(list, ATOM_ITEM);
    const int32_t item = tree.Add(list, ATOM_ITEM);
    tree.Cell(item, "value", 9);
    const int32_t dict = tree.Add(list, atoms.dict);
    tree.Cell(dict, "depth", 5);
    tree.Add(list, Atom("VAR"));
    const int32_t plain = tree.Add(-1, Atom("VAR"));

    // A null namespace is enough here, because no cell in the tree holds a name to resolve.
    DYNAMIC_OBJECT_REF made = CreateObjectFromNode(tree[list], nullptr);
    auto* array = dynamic_cast<ARRAY_OBJECT*>(made.Get());
    ASSERT_NE(array, nullptr);
    // Three values: the 9 of the second item, the dict and the VAR. The item without attributes
    // takes no place, while the VAR keeps its place as nil.
    ASSERT_EQ(array->GetCount(), 3);
    EXPECT_EQ(array->GetItems()[0].AsInt(), 9) << "only the item with attributes gives values";
    ASSERT_EQ(array->GetItems()[1].GetType(), VT_OBJECT);
    auto* inner = dynamic_cast<PROPERTY_OBJECT*>(array->GetItems()[1].GetObject());
    ASSERT_NE(inner, nullptr) << "a dict child gives a dictionary object";
    VARIANT depth;
    ASSERT_TRUE(inner->GetProp(Atom("depth"), depth));
    EXPECT_EQ(depth.AsInt(), 5);
    EXPECT_EQ(array->GetItems()[2].GetType(), VT_NIL) << "a child of another tag makes nothing";

    EXPECT_EQ(CreateObjectFromNode(tree[plain], nullptr).Get(), nullptr);
    VARIANT none;
    // Preset to a number so that the nil below proves the call overwrote it.
    none.SetInt(1);
    CreateObjectValueFromNode(tree[plain], nullptr, none);
    EXPECT_EQ(none.GetType(), VT_NIL);
}

TEST(DescriptionItemValueTest, ChildNodesNamesAndCodeByTheOptions) {
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    KVUI_NAMESPACE* space = new KVUI_NAMESPACE(nullptr);
    auto* target = new PROPERTY_OBJECT();
    target->SetName("target");
    space->AddChild(target);

    NodeTree tree;
    const int32_t dict = tree.Add(-1, atoms.dict);
    tree.Cell(dict, "size", 3);
    ATTRIBUTE_CELL name{};
    name.atom = Atom("link");
    name.value.SetAtom(Atom("target"));
    VARIANT_LIST* code = VARIANT_LIST::Allocate(1);
    code->GetItems()[0].SetAtom(Atom("target"));
    ATTRIBUTE_CELL formula{};
    formula.atom = Atom("formula");
    formula.value.Reset(VT_CODE);
    formula.value.SetPayload(reinterpret_cast<uintptr_t>(code));

    // The three option sets share the namespace and differ in the flags, so a difference in the
    // results comes from the flag alone.
    NODE_VALUE_OPTIONS plain;
    plain.space = space;
    NODE_VALUE_OPTIONS resolving = plain;
    resolving.flags = NODE_VALUE_OPTIONS::RESOLVE_NAMES;
    NODE_VALUE_OPTIONS binding = plain;
    binding.flags = NODE_VALUE_OPTIONS::BIND_EXPRESSIONS;

    // Reused for all calls below; each result has to replace the one before.
    VARIANT out;
    DESCRIPTION_ITEM child;
    child.child = &tree[dict];
    DescriptionItemValue(child, plain, out);
    ASSERT_EQ(out.GetType(), VT_OBJECT) << "a child node gives the object made from it";
    VARIANT size;
    ASSERT_TRUE(out.GetObject()->GetProperty(Atom("size"), size));
    EXPECT_EQ(size.AsInt(), 3);

    DESCRIPTION_ITEM link;
    link.cell = &name;
    DescriptionItemValue(link, plain, out);
    EXPECT_EQ(out.GetType(), VT_ATOM) << "without the option a name stays a name";
    DescriptionItemValue(link, resolving, out);
    ASSERT_EQ(out.GetType(), VT_OBJECT);
    EXPECT_EQ(out.GetObject(), target);

    DESCRIPTION_ITEM expression;
    expression.cell = &formula;
    DescriptionItemValue(expression, resolving, out);
    ASSERT_EQ(out.GetType(), VT_CODE);
    // Resolving names acts on a value that is itself a name; names inside an expression are left
    // alone, so the list pointer is the same.
    EXPECT_EQ(out.GetList(), code) << "unbound code is the node's own";
    DescriptionItemValue(expression, binding, out);
    ASSERT_EQ(out.GetType(), VT_CODE);
    ASSERT_NE(out.GetList(), code) << "bound code is a bound copy";
    // A reference into the list held by out, so it must be read before out is cleared. The atom
    // "target" inside the code has become the object itself.
    const VARIANT& bound = out.GetList()->GetItems()[0];
    ASSERT_EQ(bound.GetType(), VT_OBJECT);
    EXPECT_EQ(bound.GetObject(), target);

    // The variants let go of the object and the code before the namespace is released.
    out.Clear();
    name.value.Clear();
    formula.value.Clear();
    space->Release();
}

}  // namespace
}  // namespace definition_data_test
