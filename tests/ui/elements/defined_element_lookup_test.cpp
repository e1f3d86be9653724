// The property lookup of mark-up-defined elements: own table, declared
// values, the element base, the element group, in that order.
#include "basic/atom_table.h"
#include "basic/variant.h"
#include "databind/value_models.h"
#include "tests/ui/elements/element_test_support.h"
#include "ui/elements/common.h"
#include "ui/elements/defined_element_lookup.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/layer/kvui_layer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace defined_element_lookup_test {
namespace {

using element_test::AddElement;
using element_test::MakeLayer;

// Both callbacks write down that they were asked. The recorded list therefore proves the order of
// the sources and also that the lookup stops at the first one that answers.
TEST(DefinedElementLookup, SourcesAnswerInTheirOrder) {
    KVUI_LAYER* layer = MakeLayer(200, 100);
    COMMON* element = AddElement(*layer);
    element->x = 12;
    ATOM_TABLE* atoms = GetGlobalAtomTable();
    const uint32_t own = atoms->Intern("OWN_PROP", false);
    const uint32_t declared = atoms->Intern("DECLARED_PROP", false);
    const uint32_t grouped = atoms->Intern("GROUP_PROP", false);
    const uint32_t unknown = atoms->Intern("NOBODYS_PROP", false);
    INT_VALUE_MODEL model;
    const std::vector<std::pair<uint32_t, IMODEL*>> table = {{own, &model}};
    std::vector<std::string> asked;
    DEFINED_ELEMENT_SOURCES sources;
    // Only the address is stored, so the table has to outlive the lookups.
    sources.ownProperties = &table;
    sources.declared = [&](uint32_t atom, VARIANT& out) {
        asked.push_back("declared " + std::string(GetGlobalAtomTable()->GetName(atom)));
        // Declared values also claim the own property and Y. The own table must win over the
        // first, and the declared 7 must win over the element's real Y. X is refused, so that the
        // element base gets its turn.
        if (atom != declared && atom != own && atom != ATOM_EL_Y) return false;
        out.SetInt(7);
        return true;
    };
    sources.group = [&](uint32_t atom, VARIANT& out) {
        asked.push_back("group " + std::string(GetGlobalAtomTable()->GetName(atom)));
        // The group claims X as well, but it must not be asked: the element base has already
        // answered with 12.
        if (atom != grouped && atom != ATOM_EL_X) return false;
        out.SetInt(9);
        return true;
    };

    struct CASE {
        uint32_t atom;
        bool answered;
        int32_t value;   // -1: the model
        std::vector<std::string> asked;
    };
    const CASE cases[] = {
        {own, true, -1, {}},
        {declared, true, 7, {"declared DECLARED_PROP"}},
        {ATOM_EL_Y, true, 7, {"declared Y"}},
        {ATOM_EL_X, true, 12, {"declared X"}},
        {grouped, true, 9, {"declared GROUP_PROP", "group GROUP_PROP"}},
        {unknown, false, 5, {"declared NOBODYS_PROP", "group NOBODYS_PROP"}},
    };
    for (const CASE& c : cases) {
        asked.clear();
        VARIANT out;
        // A marker value. For the unknown atom all sources refuse and 5 must still be there, so a
        // failed lookup leaves the output untouched.
        out.SetInt(5);
        EXPECT_EQ(GetDefinedElementProperty(*element, sources, c.atom, out), c.answered) << c.atom;
        // The own table hands out the model object itself, not the number behind it, so this row
        // compares the type and the pointer.
        if (c.value == -1) {
            EXPECT_EQ(out.GetType(), VT_MODEL);
            EXPECT_EQ(out.GetModel(), &model);
        } else {
            EXPECT_EQ(out.AsInt(), c.value) << c.atom;
        }
        EXPECT_EQ(asked, c.asked) << c.atom;
        out.Clear();
    }

    // Without declared values or a group the element base decides.
    DEFINED_ELEMENT_SOURCES bare;
    VARIANT out;
    // Sources that were not set are skipped, not called. X still comes from the element, and an
    // unknown atom simply fails.
    EXPECT_TRUE(GetDefinedElementProperty(*element, bare, ATOM_EL_X, out));
    EXPECT_EQ(out.AsInt(), 12);
    EXPECT_FALSE(GetDefinedElementProperty(*element, bare, unknown, out));
    layer->Release();
}

}  // namespace
}  // namespace defined_element_lookup_test
