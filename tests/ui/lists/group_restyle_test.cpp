// The screen's restyle walk over elements that own element groups: each
// group is restyled once per walk with its members, and a group waiting
// for a rebuild is rebuilt by its owner after its members took the rules.
#include "ui/lists/factory/element_factory.h"

#include "tests/ui/screen/screen_test_support.h"
#include "ui/description/definition_tables.h"
#include "ui/description/kvui_global_namespace.h"
#include "ui/description/markup/definition_loader.h"
#include "ui/description/styles/css_facade.h"
#include "ui/description/styles/css_rule_group.h"
#include "ui/description/styles/icss_parser.h"
#include "ui/description/ui_parser.h"
#include "ui/elements/common.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/lists/groups/element_group.h"
#include "ui/screen/kvui_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace group_restyle_test {
namespace {

using screen_test::SCREEN_TEST;

// Counts its restyle passes; may answer a group as its own.
class COUNTING_ELEMENT : public COMMON {
public:
    explicit COUNTING_ELEMENT(KVUI_LAYER* layer) : COMMON(layer) {}
    void OnStyled() override {
        ++styled;
        COMMON::OnStyled();
    }
    STYLED_GROUP* GetStyledGroup() override { return group; }
    int styled = 0;
    ELEMENT_GROUP* group = nullptr;   // borrowed
};

DYNAMIC_OBJECT* MakeCounting(KVUI_LAYER& layer, uint32_t) { return new COUNTING_ELEMENT(&layer); }

// Records each rebuild with the members' restyle counts at that moment.
class RECORDING_OWNER : public ELEMENT_GROUP_OWNER {
public:
    void RebuildGroup(STYLED_GROUP& styled) override {
        auto& group = static_cast<ELEMENT_GROUP&>(styled);
        ++rebuilds;
        for (int32_t i = 0; i < group.GetChildCount(); ++i) {
            stylesAtRebuild.push_back(static_cast<COUNTING_ELEMENT*>(group.GetChild(i).object)->styled);
        }
        group.ClearStateBits(ELEMENT_GROUP::REBUILD_NEEDED);
    }
    int rebuilds = 0;
    std::vector<int> stylesAtRebuild;
};

// Every rule switched on: the next restyle applies it in full.
void SwitchRulesOn(CSS_RULE_GROUP& group) {
    for (int32_t i = 0; i < group.GetRuleCount(); ++i) group.GetRule(i).SetEvaluationBits(3);
    for (int32_t i = 0; i < group.GetChildCount(); ++i) SwitchRulesOn(group.GetChild(i));
}

class GroupRestyleTest : public SCREEN_TEST {
protected:
    void SetUp() override {
        SCREEN_TEST::SetUp();
        counting_ = Atom("CNT");
        saved_ = GetElementTypeTable().Find(counting_);
        GetElementTypeTable().Register(counting_, MakeCounting);
        MakeScreen();
    }
    void TearDown() override {
        if (saved_ != nullptr) {
            GetElementTypeTable().Register(counting_, saved_);
        } else {
            GetElementTypeTable().Unregister(counting_);
        }
        parser_.reset();
        SCREEN_TEST::TearDown();
    }

    // Reads the style text and the layer definition, builds the layer of
    // that name.
    KVUI_LAYER* Build(const char* style, const char* layer, const char* name) {
        ICSSPARSER* sheets = screen->GetStyleSheets();
        EXPECT_NE(sheets, nullptr);
        if (sheets == nullptr) return nullptr;
        sheets->ReadStyleText(style, int32_t(std::strlen(style)), ICSSPARSER::DESCRIPTION_ORIGIN, false);
        parser_ = std::make_unique<UI_PARSER>(screen->GetGlobal());
        text_ = layer;
        parser_->UseText(text_.data(), int32_t(text_.size()));
        DEFINITION_LOADER loader(*screen->GetGlobal(), *parser_);
        loader.Run();
        DEFINITION_MAP::ENTRY* entry = screen->GetGlobal()->GetDefinitions().definitions.Find(Atom(name));
        EXPECT_NE(entry, nullptr);
        if (entry == nullptr) return nullptr;
        KVUI_LAYER* built = InstantiateLayer(*screen->GetGlobal(), *DEFINITION_MAP::Root(*entry));
        if (built != nullptr) built->Release();   // the namespace holds the named layer
        CSS_CONTEXT parts{};
        sheets->GetParts(parts);
        SwitchRulesOn(parts.facade->GetRootGroup());
        return built;
    }
    static COUNTING_ELEMENT* Named(KVUI_LAYER& layer, const char* name) {
        for (int32_t i = 0; i < layer.GetChildCount(); ++i) {
            DYNAMIC_OBJECT* child = layer.GetChild(i);
            if (child->GetKind() == COMMON::KIND && child->GetNameAtom() == Atom(name)) {
                return dynamic_cast<COUNTING_ELEMENT*>(child);
            }
        }
        return nullptr;
    }

private:
    // Layers enter the screen's lists through the element link.
    screen_test::ELEMENT_LINK_SCOPE link_;
    uint32_t counting_ = 0;
    ELEMENT_CREATOR saved_ = nullptr;
    std::unique_ptr<UI_PARSER> parser_;
    std::string text_;
};

// The group's members are m1 and m2. Its owners are the elements named in
// `owners`; m1 may stand before them in the layer's list. A group waiting
// for a rebuild is rebuilt once, after both members took the class rule.
TEST_F(GroupRestyleTest, EachGroupIsRestyledOncePerWalkAndRebuiltWhenItWaits) {
    const struct {
        const char* what;
        const char* name;
        const char* layer;
        std::vector<const char*> owners;
        bool waits;
    } cases[] = {
        {"one owner, waiting", "L1", "<LAYER L1><CNT host/><CNT m1 CLASS=m/><CNT m2 CLASS=m/><CNT plain CLASS=m/></LAYER>",
         {"host"}, true},
        {"one owner, not waiting", "L2", "<LAYER L2><CNT host/><CNT m1 CLASS=m/><CNT m2 CLASS=m/><CNT plain CLASS=m/></LAYER>",
         {"host"}, false},
        {"two owners of one group", "L3",
         "<LAYER L3><CNT host/><CNT m1 CLASS=m/><CNT host2/><CNT m2 CLASS=m/><CNT plain CLASS=m/></LAYER>",
         {"host", "host2"}, true},
        {"a member before its owner", "L4",
         "<LAYER L4><CNT m1 CLASS=m/><CNT host/><CNT m2 CLASS=m/><CNT plain CLASS=m/></LAYER>", {"host"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KVUI_LAYER* layer = Build(".m { W: 40; }", c.layer, c.name);
        ASSERT_NE(layer, nullptr);
        RECORDING_OWNER owner;
        ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, &owner);
        COUNTING_ELEMENT* m1 = Named(*layer, "m1");
        COUNTING_ELEMENT* m2 = Named(*layer, "m2");
        COUNTING_ELEMENT* plain = Named(*layer, "plain");
        ASSERT_TRUE(m1 != nullptr && m2 != nullptr && plain != nullptr);
        group->AddChild(m1, 0);
        group->AddChild(m2, 0);
        if (c.waits) group->SetStateBits(ELEMENT_GROUP::REBUILD_NEEDED);
        for (const char* name : c.owners) Named(*layer, name)->group = group;
        for (COUNTING_ELEMENT* element : {m1, m2, plain}) {
            element->styled = 0;
            element->w = 5;
        }

        screen->Restyle();
        for (COUNTING_ELEMENT* element : {m1, m2, plain}) {
            EXPECT_EQ(element->styled, 1) << element->GetNameAtom();
            EXPECT_EQ(element->w, 40) << element->GetNameAtom();
        }
        EXPECT_EQ(owner.rebuilds, c.waits ? 1 : 0);
        if (c.waits) {
            EXPECT_EQ(owner.stylesAtRebuild, (std::vector<int>{1, 1})) << "rebuilt after the members took the rules";
        }
        for (const char* name : c.owners) Named(*layer, name)->group = nullptr;
        group->Release();
        layer->ReleaseChildren();
        screen->GetStyleSheets()->Clear();
    }
}

// A member takes its rules through its group: its X counts from the
// group's origin, and its visibility waits in the group's cells, which
// makes the group wait for the rebuild its owner then gives it. An element
// outside the group takes both at once.
TEST_F(GroupRestyleTest, AMembersRulesAreWrittenThroughItsGroup) {
    KVUI_LAYER* layer = Build(".m { X: 40; VISIBLE: 0; }",
                              "<LAYER L5><CNT host/><CNT m1 CLASS=m/><CNT plain CLASS=m/></LAYER>", "L5");
    ASSERT_NE(layer, nullptr);
    RECORDING_OWNER owner;
    ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, &owner);
    group->SetPosition(6, 0, 0);
    COUNTING_ELEMENT* m1 = Named(*layer, "m1");
    COUNTING_ELEMENT* plain = Named(*layer, "plain");
    ASSERT_TRUE(m1 != nullptr && plain != nullptr);
    group->AddChild(m1, 0);
    Named(*layer, "host")->group = group;
    m1->Show();
    plain->Show();

    screen->Restyle();
    EXPECT_EQ(plain->x, 40);
    EXPECT_FALSE(plain->IsVisible());
    EXPECT_EQ(m1->x, 46);
    EXPECT_TRUE(m1->IsVisible()) << "kept for the rebuild";
    ASSERT_EQ(group->GetChild(0).attributeCount, 1);
    EXPECT_EQ(group->GetChildCells(0)[0].atom, Atom("VISIBLE"));
    EXPECT_EQ(owner.rebuilds, 1) << "the write made the group wait for its rebuild";

    Named(*layer, "host")->group = nullptr;
    group->Release();
    layer->ReleaseChildren();
    screen->GetStyleSheets()->Clear();
}

}  // namespace
}  // namespace group_restyle_test
