/*
 * Checks how attribute cells reach an object: how a chain of inherited runs and an own run is
 * reduced and applied, how a merged workset is applied, and how a plain cell list is searched and
 * applied. Cells are written as short texts, turned into real cells by the fixture, kept for the
 * length of the test and handed on as raw pointers. A recording applier takes the place of the
 * real apply step and turns calls into one comma-separated log, so an expected string checks
 * values and order together. The scratch outlives the single apply call, so its counts must be
 * back at zero afterwards.
 */
#include "basic/atom_table.h"
#include "basic/dynamic_object.h"
#include "basic/variant.h"
#include "tests/ui/description/markup/description_load_fixture.h"
#include "ui/description/markup/attribute_applier.h"
#include "ui/description/markup/definition_chain.h"
#include "ui/description/markup/description_atoms.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace attribute_set_test {
namespace {

using description_load_test::DescriptionLoadFixture;

std::string NameOf(uint32_t atom) { return GetGlobalAtomTable()->GetName(atom); }

// Records every apply as "NAME=value" and every binding removal as
// "-NAME"; OnApply lets a case act from inside an apply.
class RECORDING_APPLIER : public ATTRIBUTE_APPLIER {
public:
    RECORDING_APPLIER(KVUI_NAMESPACE* scope, DYNAMIC_OBJECT* target) : ATTRIBUTE_APPLIER(scope, target) {}
    bool Apply(const ATTRIBUTE_CELL& cell) override {
        // A value that is neither an atom nor an int is logged as "nil"; this is how a reset to no
        // value becomes visible in the log.
        std::string value = "nil";
        if (cell.value.GetType() == VT_ATOM) value = NameOf(cell.value.GetAtom());
        if (cell.value.GetType() == VT_INT) value = std::to_string(cell.value.AsInt());
        Record(NameOf(cell.atom) + "=" + value);
        // Runs after the record, so text added by the callback stands behind the entry that caused
        // it.
        if (onApply) onApply(cell);
        return true;
    }
    void RemoveBinding(uint32_t property) override { Record("-" + NameOf(property)); }
    void Record(const std::string& text) {
        if (!log.empty()) log += ",";
        log += text;
    }
    std::string log;
    std::function<void(const ATTRIBUTE_CELL&)> onApply;
};

// Templates: t = [VALUE=1], u = [TEMPLATE=t, COLOR=4].
class AttributeSetTest : public DescriptionLoadFixture {
protected:
    void SetUp() override {
        DescriptionLoadFixture::SetUp();
        ASSERT_EQ(3, LoadText("<TEMPLATE t VALUE=1/><TEMPLATE u TEMPLATE=t COLOR=4/>"));
        // Template cells in the cases count on t being in the table; without it their expected
        // logs would fail for a reason that has nothing to do with applying.
        ASSERT_NE(nullptr, Definitions().tables.attributeTemplates.Find(Atom("t")));
        target_ = new DYNAMIC_OBJECT(1);
    }
    void TearDown() override {
        target_->Release();
        // The values are cleared through the copies in cells_ and not a second time through runs_,
        // since both hold the same contents.
        for (ATTRIBUTE_CELL& cell : cells_) cell.value.Clear();
        DescriptionLoadFixture::TearDown();
    }
    // A cell "NAME=value": a number, "@name" for an atom, "'text" for a text.
    ATTRIBUTE_CELL Cell(const std::string& cellText) {
        // Splits at the first '=': "VALUE=5" gives the atom VALUE and the int 5, "TEMPLATE=@t" the
        // atom TEMPLATE with the atom t as value. A text without a marker must start with a
        // number, because std::stoi throws on anything else, the empty text included.
        const size_t equals = cellText.find('=');
        ATTRIBUTE_CELL cell = {VARIANT(), Atom(cellText.substr(0, equals).c_str())};
        const std::string value = cellText.substr(equals + 1);
        if (value[0] == '@') {
            cell.value.SetAtom(Atom(value.c_str() + 1));
        } else if (value[0] == '\'') {
            cell.value.SetString(value.c_str() + 1);
        } else {
            cell.value.SetInt(std::stoi(value));
        }
        return cell;
    }
    std::vector<ATTRIBUTE_CELL> Cells(std::initializer_list<const char*> cellTexts) {
        std::vector<ATTRIBUTE_CELL> cells;
        for (const char* cellText : cellTexts) cells.push_back(Cell(cellText));
        return cells;
    }
    // Keeps the cells until the end of the test.
    const ATTRIBUTE_CELL* Keep(std::vector<ATTRIBUTE_CELL> cells) {
        // Moving a vector keeps its heap buffer, so pointers returned earlier stay valid when
        // runs_ grows and moves its elements. Storing the cells directly in one growing vector
        // would break them.
        runs_.push_back(std::move(cells));
        for (ATTRIBUTE_CELL& cell : runs_.back()) cells_.push_back(cell);
        return runs_.back().data();
    }

    DYNAMIC_OBJECT* target_ = nullptr;
    ATTRIBUTE_APPLY_SCRATCH scratch_;
    std::vector<std::vector<ATTRIBUTE_CELL>> runs_;
    std::vector<ATTRIBUTE_CELL> cells_;   // shallow copies, cleared at the end
};

TEST_F(AttributeSetTest, EachPropertyOnceWithItsLastValue) {
    struct Case {
        std::vector<const char*> inherited;
        std::vector<const char*> own;
        const char* log;
    };
    // A repeated property keeps its last place: inherited X=1,Y=2 with own X=3 gives Y=2,X=3. A
    // template expands where it stands and its cells do not displace direct ones, so
    // TEMPLATE=@t,VALUE=5 logs VALUE twice. TEMPLATE itself counts as a property: the own @u
    // displaces the inherited @t, and u then brings VALUE=1 through t and COLOR=4. CLASS and
    // BINDING are not applied, and a template given as text expands to nothing.
    const Case cases[] = {
        {{}, {"TEMPLATE=@t", "VALUE=5"}, "VALUE=1,VALUE=5"},
        {{}, {"VALUE=5", "TEMPLATE=@t"}, "VALUE=5,VALUE=1"},
        {{}, {"X=1", "X=2"}, "X=2"},
        {{}, {"CLASS=@t", "BINDING=@t", "Y=3"}, "Y=3"},
        {{}, {"TEMPLATE='t"}, ""},
        {{}, {"Y=@zzNamesNothing"}, "Y=zzNamesNothing"},
        {{"X=1", "Y=2"}, {"X=3"}, "Y=2,X=3"},
        {{"TEMPLATE=@t"}, {"TEMPLATE=@u", "VALUE=9"}, "VALUE=1,COLOR=4,VALUE=9"},
        {{}, {}, ""},
    };
    for (const Case& c : cases) {
        DEFINITION_CHAIN chain;
        std::vector<ATTRIBUTE_CELL> inherited;
        for (const char* cellText : c.inherited) inherited.push_back(Cell(cellText));
        std::vector<ATTRIBUTE_CELL> own;
        for (const char* cellText : c.own) own.push_back(Cell(cellText));
        chain.AddInherited(nullptr, 0);   // an empty run is skipped
        // The counts are read before the vectors are moved into Keep; a moved-from vector would
        // report zero cells.
        const uint32_t inheritedCount = uint32_t(inherited.size());
        const uint32_t ownCount = uint32_t(own.size());
        chain.AddInherited(Keep(std::move(inherited)), inheritedCount);
        chain.SetOwn(Keep(std::move(own)), ownCount);
        RECORDING_APPLIER applier(global_, target_);
        applier.ApplyAttributeSet(chain, scratch_);
        EXPECT_EQ(c.log, applier.log) << c.log;
        // The same scratch serves the next case, so entries left behind here would leak into it.
        EXPECT_EQ(0, scratch_.GetStackCount());
        EXPECT_EQ(0, scratch_.GetPairCount());
    }
}

TEST_F(AttributeSetTest, EmptyChainLeavesTheScratchAlone) {
    DEFINITION_CHAIN chain;
    RECORDING_APPLIER applier(global_, target_);
    applier.ApplyAttributeSet(chain, scratch_);
    EXPECT_EQ("", applier.log);
    EXPECT_EQ(0, scratch_.GetStackCount());
    // The fixture is new for this test, so a capacity of zero shows that an empty chain does not
    // even allocate.
    EXPECT_EQ(0, scratch_.GetStackCapacity());
}

TEST_F(AttributeSetTest, NestedChainKeepsTheOuterPendingAttributes) {
    // The inner chain is long enough to grow the stack under the outer one.
    std::vector<ATTRIBUTE_CELL> innerCells;
    // Starts with a comma, so it can be appended straight after "NEST=1": ",I0=0,I1=1" and so on
    // up to I39.
    std::string innerLog;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "I" + std::to_string(i);
        innerCells.push_back(Cell(name + "=" + std::to_string(i)));
        innerLog += "," + name + "=" + std::to_string(i);
    }
    DEFINITION_CHAIN inner;
    inner.SetOwn(Keep(std::move(innerCells)), 40);
    DEFINITION_CHAIN outer;
    outer.SetOwn(Keep(Cells({"A=1", "NEST=1", "A=2", "B=2", "C=3"})), 5);

    RECORDING_APPLIER applier(global_, target_);
    RECORDING_APPLIER child(global_, target_);
    const int32_t capacityBefore = scratch_.GetStackCapacity();
    applier.onApply = [&](const ATTRIBUTE_CELL& cell) {
        // Without this test the inner chain would also run for A, B and C.
        if (cell.atom != Atom("NEST")) return;
        child.ApplyAttributeSet(inner, scratch_);
        // Adds the expected inner text as a marker of where the nested apply ran; the child's own
        // log is not compared.
        applier.log += innerLog;
    };
    applier.ApplyAttributeSet(outer, scratch_);
    // A=1 is dropped for the later A=2, so NEST is applied first while A=2, B=2 and C=3 are still
    // pending. They must come out unchanged after the inner chain has used the same stack.
    EXPECT_EQ("NEST=1" + innerLog + ",A=2,B=2,C=3", applier.log);
    // Growth past the five outer cells proves that the stack really was enlarged during the nested
    // apply.
    EXPECT_GT(scratch_.GetStackCapacity(), capacityBefore + 5);
    EXPECT_EQ(0, scratch_.GetStackCount());
}

TEST_F(AttributeSetTest, ChainIteratorWalksNonEmptyRuns) {
    DEFINITION_CHAIN chain;
    const ATTRIBUTE_CELL* first = Keep(Cells({"X=1"}));
    const ATTRIBUTE_CELL* second = Keep(Cells({"Y=2", "Z=3"}));
    const ATTRIBUTE_CELL* own = Keep(Cells({"X=4"}));
    chain.AddInherited(first, 1, 1);
    chain.AddInherited(nullptr, 0);
    chain.AddInherited(second, 2, 3);
    chain.SetOwn(own, 1);
    struct Case {
        bool reverse;
        std::vector<const ATTRIBUTE_CELL*> runs;
        std::vector<uint32_t> kinds;
    };
    // Forward gives the inherited runs in the order added and the own run last; backward gives the
    // inherited runs from the last one and leaves the own run out. The null run appears in
    // neither.
    const Case cases[] = {
        {false, {first, second, own}, {1, 3, DEFINITION_CHAIN::OWN_RUN_KIND}},
        {true, {second, first}, {3, 1}},
    };
    for (const Case& c : cases) {
        DEFINITION_CHAIN_ITERATOR runs(chain, c.reverse);
        DEFINITION_CHAIN::RUN run;
        std::vector<const ATTRIBUTE_CELL*> seen;
        std::vector<uint32_t> kinds;
        while (runs.Next(&run)) {
            seen.push_back(run.cells);
            kinds.push_back(run.kind);
        }
        EXPECT_EQ(c.runs, seen) << c.reverse;
        EXPECT_EQ(c.kinds, kinds) << c.reverse;
        // A finished iterator must keep answering false.
        EXPECT_FALSE(runs.Next(&run));
    }
}

TEST_F(AttributeSetTest, ApplyMergedWalksBackwardAndResetsUndeclared) {
    const ATTRIBUTE_CELL* declared = Keep(Cells({"X=7", "Z=8"}));
    STYLE_MERGE_WORKSET workset;
    // The entries point into the kept cells. Entries with true get their binding removed before
    // the apply, and a null cell means nothing declares the property, so it is applied as nil.
    workset.entries = {{Atom("X"), &declared[0], false}, {Atom("Y"), nullptr, true}, {Atom("Z"), &declared[1], true}};
    RECORDING_APPLIER applier(global_, target_);
    EXPECT_EQ(1, ApplyMerged(workset, applier, target_));
    // The walk starts at the last entry: Z loses its binding and gets 8, Y loses its binding and
    // gets nil, X gets 7 with no removal.
    EXPECT_EQ("-Z,Z=8,-Y,Y=nil,X=7", applier.log);

    RECORDING_APPLIER none(global_, target_);
    // Without a target nothing is applied or removed, and the result is 0.
    EXPECT_EQ(0, ApplyMerged(workset, none, nullptr));
    EXPECT_EQ("", none.log);
}

TEST_F(AttributeSetTest, AttributeListFindAndApply) {
    const ATTRIBUTE_CELL* cells = Keep(Cells({"X=1", "CLASS=@t", "Y=@t", "X=2"}));
    // The search returns the first match, index 0, although X stands again at index 3.
    EXPECT_EQ(&cells[0], AttributeList_Find(cells, 4, Atom("X")));
    EXPECT_EQ(&cells[2], AttributeList_Find(cells, 4, Atom("Y")));
    EXPECT_EQ(nullptr, AttributeList_Find(cells, 4, Atom("W")));
    EXPECT_EQ(nullptr, AttributeList_Find(nullptr, 0, Atom("X")));
    RECORDING_APPLIER applier(global_, target_);
    ApplyAttributeList(applier, cells, 4);
    // Unlike a chain, a plain list is applied cell by cell without dropping duplicates, so X shows
    // up twice; CLASS is still passed over.
    EXPECT_EQ("X=1,Y=t,X=2", applier.log);
}

}  // namespace
}  // namespace attribute_set_test
