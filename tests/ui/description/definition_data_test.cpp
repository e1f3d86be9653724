// The data objects of "dict" definitions: keys with names resolved to the
// objects they name and expressions kept as they are.
#include "ui/description/definition_data.h"

#include "basic/atom_table.h"
#include "basic/property_object.h"
#include "basic/variant.h"
#include "basic/variant_list.h"
#include "ui/description/description_atoms.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/parse_node.h"

#include <gtest/gtest.h>

namespace definition_data_test {
namespace {

uint32_t Atom(const char* name) { return GetGlobalAtomTable()->Intern(name, true); }

// The same definition is turned into an object by both creating functions, and each result must
// hold the same four values. An atom that names a child of the namespace becomes that object,
// while an atom that names nothing there stays an atom.
TEST(DictDefinition, KeysHoldTheirValuesWithNamesResolvedAndExpressionsKept) {
    KVUI_NAMESPACE* space = new KVUI_NAMESPACE(nullptr);
    auto* target = new PROPERTY_OBJECT();
    target->SetName("target");
    // The test never releases the target itself; it is left to the namespace, which is released at
    // the end.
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
    // The type is set first and the raw list pointer after it. The test has no other release for
    // the list than clearing this cell.
    cells[3].value.Reset(VT_CODE);
    cells[3].value.SetPayload(reinterpret_cast<uintptr_t>(code));
    PARSE_NODE node{};
    node.tag = GetDescriptionAtoms().dict;
    node.cells = cells;
    node.cellCount = 4;

    for (bool throughDataObject : {false, true}) {
        DYNAMIC_OBJECT_REF made = throughDataObject ? CreateDataObjectFromDefinition(node, space)
                                                    : CreateDictFromDefinition(node, space);
        // The cast also yields null when nothing was made, so the assertion below covers both a
        // missing object and one of another type.
        auto* dict = dynamic_cast<PROPERTY_OBJECT*>(made.Get());
        ASSERT_NE(dict, nullptr);
        VARIANT read;
        ASSERT_TRUE(dict->GetProp(Atom("count"), read));
        EXPECT_EQ(read.AsInt(), 7);
        ASSERT_TRUE(dict->GetProp(Atom("link"), read));
        ASSERT_EQ(read.GetType(), VT_OBJECT);
        EXPECT_EQ(read.GetObject(), target);
        ASSERT_TRUE(dict->GetProp(Atom("unknown"), read));
        ASSERT_EQ(read.GetType(), VT_ATOM);
        EXPECT_EQ(read.GetAtom(), Atom("nothing_of_that_name"));
        ASSERT_TRUE(dict->GetProp(Atom("formula"), read));
        ASSERT_EQ(read.GetType(), VT_CODE);
        // The very same list shows that the expression was neither evaluated nor copied.
        EXPECT_EQ(read.GetList(), code);
        read.Clear();
    }
    // Cleared after both rounds, because the second one reads the cells again.
    for (ATTRIBUTE_CELL& cell : cells) cell.value.Clear();
    space->Release();
}

}  // namespace
}  // namespace definition_data_test
