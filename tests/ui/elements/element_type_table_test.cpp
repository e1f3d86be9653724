// The tag table: entries linked at program start, sorted by atom, the
// first entry of a name winning, and elements made only in layers that
// hold them.
#include "ui/elements/element_type_table.h"

#include "basic/atom_table.h"
#include "graphics/core/kvlayer.h"
#include "ui/elements/common.h"
#include "ui/elements/layer/kvui_layer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace element_type_table_test {

// Counts the calls of MakeFirst, so that a test can show a refused request made nothing. The test
// reading it sets it to 0 first, since other tests may have used the maker.
int g_firstMade = 0;
int g_secondMade = 0;

DYNAMIC_OBJECT* MakeFirst(KVUI_LAYER& layer, uint32_t) {
    ++g_firstMade;
    return new COMMON(&layer);
}

DYNAMIC_OBJECT* MakeSecond(KVUI_LAYER& layer, uint32_t) {
    ++g_secondMade;
    return new COMMON(&layer);
}

// Two entries of one name: the first linked must win.
ELEMENT_TYPE_ENTRY g_first("ELEMENT_TYPE_TABLE_TEST_TAG", MakeFirst);
// Objects of one source file are initialized in the order of their definitions, so g_first is
// linked before g_second. Swapping the two lines would change which maker wins.
ELEMENT_TYPE_ENTRY g_second("ELEMENT_TYPE_TABLE_TEST_TAG", MakeSecond);

uint32_t Word(const char* name) { return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false); }

// A layer whose answer to HoldsElements is fixed at construction, so that both outcomes of
// InvokeTableMethod can be tried.
class ELEMENT_LAYER : public KVUI_LAYER {
public:
    explicit ELEMENT_LAYER(bool holds) : KVUI_LAYER(std::make_unique<KVLAYER>()), holds_(holds) {}
    bool HoldsElements(uint32_t) const override { return holds_; }

private:
    bool holds_;
};

TEST(ElementTypeTableTest, EntriesAreSortedByAtomAndTheFirstOfANameWins) {
    const ELEMENT_TYPE_TABLE table = BuildElementTypeTable();
    // DIV, SPACER and the test's own tag make three. It is a lower bound because other linked
    // entries may add to the table.
    ASSERT_GE(table.GetCount(), 3);
    // Strictly rising atoms also prove that none occurs twice, so the second entry of the shared
    // name was left out and not merely sorted behind the first.
    for (int32_t i = 1; i < table.GetCount(); ++i) EXPECT_LT(table.GetType(i - 1), table.GetType(i)) << i;
    EXPECT_EQ(g_first.atom, Word("ELEMENT_TYPE_TABLE_TEST_TAG"));
    EXPECT_EQ(g_second.atom, g_first.atom);
    // The two makers differ only in their address and counter, so the winner is recognised by
    // comparing function pointers.
    EXPECT_EQ(table.Find(g_first.atom), &MakeFirst);
    // Every linked tag is found, and nothing else.
    EXPECT_NE(table.Find(Word("DIV")), nullptr);
    EXPECT_NE(table.Find(Word("SPACER")), nullptr);
    EXPECT_EQ(table.Find(Word("ELEMENT_TYPE_TABLE_TEST_NONE")), nullptr);
    EXPECT_EQ(table.Find(0), nullptr);
}

TEST(ElementTypeTableTest, RegisteringAgainReplacesOnlyWhenAsked) {
    ELEMENT_TYPE_TABLE table;
    // RegisterFirst leaves an existing entry alone and answers false, while Register overwrites it
    // in place. After three calls for atom 7 the count is therefore still 1.
    EXPECT_TRUE(table.RegisterFirst(7, MakeFirst));
    EXPECT_FALSE(table.RegisterFirst(7, MakeSecond));
    EXPECT_EQ(table.Find(7), &MakeFirst);
    table.Register(7, MakeSecond);
    EXPECT_EQ(table.Find(7), &MakeSecond);
    EXPECT_EQ(table.GetCount(), 1);
}

TEST(ElementTypeTableTest, DivAndSpacerMakeTheSamePlainElement) {
    ELEMENT_LAYER layer(true);
    const ELEMENT_TYPE_TABLE& table = GetElementTypeTable();
    EXPECT_EQ(table.Find(Word("DIV")), table.Find(Word("SPACER")));
    for (const char* tag : {"DIV", "SPACER"}) {
        // The maker only constructs the element and nothing adds it to the layer, so the reference
        // belongs to the test, which has to release it.
        DYNAMIC_OBJECT* made = InvokeTableMethod(table, Word(tag), layer);
        ASSERT_NE(made, nullptr) << tag;
        EXPECT_EQ(made->GetKind(), COMMON::KIND) << tag;
        EXPECT_STREQ(static_cast<COMMON*>(made)->GetClassName(), "COMMON") << tag;
        EXPECT_EQ(static_cast<COMMON*>(made)->GetOwnerLayer(), &layer) << tag;
        made->Release();
    }
}

TEST(ElementTypeTableTest, OnlyALayerThatHoldsElementsMakesThem) {
    g_firstMade = 0;
    ELEMENT_TYPE_TABLE table;
    table.Register(Word("ELEMENT_TYPE_TABLE_TEST_TAG"), MakeFirst);
    ELEMENT_LAYER holding(true);
    ELEMENT_LAYER plain(false);
    // Two different refusals: a known tag in a layer that holds no elements, then an unknown tag
    // in a layer that does. The counter staying at 0 shows that the maker was not even called.
    EXPECT_EQ(InvokeTableMethod(table, Word("ELEMENT_TYPE_TABLE_TEST_TAG"), plain), nullptr);
    EXPECT_EQ(InvokeTableMethod(table, Word("ELEMENT_TYPE_TABLE_TEST_NONE"), holding), nullptr);
    EXPECT_EQ(g_firstMade, 0);
    DYNAMIC_OBJECT* made = InvokeTableMethod(table, Word("ELEMENT_TYPE_TABLE_TEST_TAG"), holding);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(g_firstMade, 1);
    made->Release();
}

// The program-end handler frees the process-wide table and forgets it: the
// next use builds it anew from the linked entries alone.
TEST(ElementTypeTableTest, ReleasingTheTableForgetsItAndTheNextUseBuildsItAgain) {
    // This atom is registered by hand and has no linked entry behind it, so a table rebuilt from
    // the linked entries cannot contain it.
    constexpr uint32_t ADDED = 0x7FFFFF00;
    GetElementTypeTable().Register(ADDED, MakeSecond);
    EXPECT_EQ(GetElementTypeTable().Find(ADDED), &MakeSecond);
    ReleaseElementTypeTable();
    ReleaseElementTypeTable();   // nothing left to free
    EXPECT_EQ(GetElementTypeTable().Find(ADDED), nullptr);
    EXPECT_NE(GetElementTypeTable().Find(Word("DIV")), nullptr);
    EXPECT_EQ(GetElementTypeTable().Find(g_first.atom), &MakeFirst);
}

}  // namespace element_type_table_test
