// Element groups rebuilt for an index: parameters bound to models and
// expressions, per-instance attributes that name the group's parameters,
// the "*" model and "item" while the owner's layers are built, and the
// release of the layers' groups.
#include "ui/lists/groups/dynamic_model_node.h"
#include "ui/lists/groups/element_group.h"
#include "ui/lists/groups/group_rebuilds.h"

#include "basic/atom_table.h"
#include "basic/property_object.h"
#include "basic/variant.h"
#include "basic/variant_list.h"
#include "databind/model_node.h"
#include "databind/value_models.h"
#include "kvcore/interface/isysmodel.h"
#include "tests/config/core_services_test_support.h"
#include "ui/description/argument_frame.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/scope_frame.h"
#include "ui/description/slots.h"
#include "ui/description/ui_atoms.h"
#include "ui/description/ui_parser.h"
#include "ui/elements/common.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace element_group_rebuild_test {
namespace {

uint32_t Atom(const char* name) { return GetGlobalAtomTable()->Intern(name, true); }

// Counts the updates a model sends.
class COUNTING_VIEWER : public VIEWER {
public:
    // The viewer keeps no model, which is why GetModel answers null. The tests attach and remove
    // it themselves and read only the counter.
    void SetModel(IMODEL* model) override { (void)model; }
    IMODEL* GetModel() override { return nullptr; }
    int32_t GetModelKind() override { return 0; }
    void Update() override { ++updates; }
    int updates = 0;
};

// Gives the named model "extra" and the main model for every index, and
// the item 40 + index.
class DATA_OWNER : public ELEMENT_GROUP_OWNER {
public:
    // Records each index it is asked for, so a test can check which index a group had at that
    // moment. The item tells the same story: index 2 gives 42, index 0 gives 40.
    void GetIndexData(int32_t index, DYNAMIC_MODEL_NODE& node, VARIANT& item) override {
        askedIndices.push_back(index);
        node.SetMainModel(main);
        node.SetNamedModel(CSTRING::ConstructLiteral("extra"), extra);
        item.SetInt(40 + index);
    }
    // Both models are borrowed from the fixture, so the owner must not release them.
    IMODEL* main = nullptr;
    IMODEL* extra = nullptr;
    std::vector<int32_t> askedIndices;
};

// A loaded layer: its group (held), its subscribe mode, and what it was
// asked to do, in the shared log.
class FAKE_LAYER : public GROUP_LAYER {
public:
    // Takes over the caller's reference to the group without adding one, and the destructor
    // releases it. A test that hands a group to a layer must therefore not release it itself. A
    // null group stands for a layer without one.
    FAKE_LAYER(const char* name, ELEMENT_GROUP* group, uint32_t mode, std::vector<std::string>* log)
        : name_(name), group_(group), mode_(mode), log_(log) {}
    ~FAKE_LAYER() override {
        if (group_ != nullptr) group_->Release();
    }
    ELEMENT_GROUP* GetElementGroup() override { return group_; }
    uint32_t GetSubscribeMode() override { return mode_; }
    void RunOnInit() override { log_->push_back(name_ + " oninit"); }
    void FinishLoading() override { log_->push_back(name_ + " finish"); }

private:
    std::string name_;
    ELEMENT_GROUP* group_;
    uint32_t mode_;
    std::vector<std::string>* log_;
};

class ElementGroupRebuildTest : public config_test::CORE_SERVICES_TEST {
protected:
    void SetUp() override {
        CreateRepository();
        AcquireCoreServices();
        ASSERT_FALSE(HasFatalFailure());
        rootSpace_ = new KVUI_NAMESPACE(nullptr);
        previousSpace_ = SetGlobalUiNamespace(rootSpace_);
        count_.Set(3);
        extra_.Set(70);
        // Two different models answer to a count: main_ holds 11 under "count", reached by
        // "*.count", while the system model holds 3 under "grouptest_count". The values differ, so
        // a path that resolves to the wrong place shows up in the result.
        main_.SetChild(&mainCount_, "count");
        mainCount_.Set(11);
        sysModel_->SetChild(&count_, "grouptest_count");
    }
    void TearDown() override {
        for (VARIANT& value : definitions_) value.Clear();
        for (PROPERTY_OBJECT* object : objects_) object->Release();
        // count_ is a member of the fixture and dies with it, so it has to leave the system model
        // here, or that model would keep a pointer to a dead child.
        sysModel_->RemoveChild("grouptest_count");
        main_.RemoveChild("count");
        SetGlobalUiNamespace(previousSpace_);
        rootSpace_->Release();
        DestroyRepository();
    }

    // A definition value that lives as long as the test.
    VARIANT* Definition() {
        // Handing out the address is sound because a deque doesn't move its elements when it grows
        // at the end. The parameters read the value again at a rebuild, so a test may change it
        // between two rebuilds.
        definitions_.emplace_back();
        return &definitions_.back();
    }
    VARIANT* CodeDefinition(const std::string& text) {
        UI_PARSER parser(nullptr);
        parser.UseText(text.data(), int32_t(text.size()));
        VARIANT_LIST* code = parser.CompileExpressionTail();
        // Not a fatal assertion, because gtest allows those only in functions that return void.
        // The value holds the compiled code until TearDown clears it.
        EXPECT_NE(code, nullptr) << text;
        VARIANT* value = Definition();
        value->Reset(VT_CODE);
        value->SetPayload(reinterpret_cast<uintptr_t>(code));
        return value;
    }
    VARIANT* PathDefinition(const char* path) {
        VARIANT* value = Definition();
        // The type marks the string as a path to look up; without it the value would be plain
        // text.
        value->SetString(path, VT_MODEL_PATH);
        return value;
    }
    // The group owns the parameter from here on. The returned pointer is for looking at it and
    // must not be used once the group is gone.
    GROUP_PARAMETER* AddParameter(ELEMENT_GROUP& group, const char* name, const VARIANT* definition) {
        auto parameter = std::make_unique<GROUP_PARAMETER>(Atom(name), definition);
        GROUP_PARAMETER* raw = parameter.get();
        group.AddParameter(std::move(parameter));
        return raw;
    }
    PROPERTY_OBJECT* Object() {
        // The test's reference is kept in the list and given back in TearDown, so tests must not
        // release these objects themselves.
        objects_.push_back(new PROPERTY_OBJECT());
        return objects_.back();
    }
    static int32_t IntOf(IMODEL* model) {
        VARIANT value;
        value.LoadFromValue(model, false);
        const int32_t result = value.AsInt();
        value.Clear();
        return result;
    }
    static int32_t PropertyOf(PROPERTY_OBJECT* object, uint32_t property) {
        VARIANT value;
        // -999 stands for a property that isn't set; no test expects it as a value, so a missing
        // property can't pass for a right one.
        if (!object->GetProp(property, value)) return -999;
        const int32_t result = value.AsInt();
        value.Clear();
        return result;
    }

    KVUI_NAMESPACE* rootSpace_ = nullptr;
    KVUI_NAMESPACE* previousSpace_ = nullptr;
    INT_VALUE_MODEL count_;
    INT_VALUE_MODEL extra_;
    INT_VALUE_MODEL mainCount_;
    MODEL_NODE main_;
    std::deque<VARIANT> definitions_;   // stays in place as it grows
    std::vector<PROPERTY_OBJECT*> objects_;
};

// Each row builds a fresh group for index 5, changes a constant from 1 to 2 and rebuilds with the
// row's arguments. The constant parameter reads 2 only if the content was made again; otherwise it
// keeps 1.
TEST_F(ElementGroupRebuildTest, OnlyANewIndexAForceOrAStaleGroupRemakesTheBindings) {
    struct Case {
        const char* what;
        bool hide;
        bool markStale;
        int32_t index;
        bool force;
        bool run;
        bool remade;
    };
    // In the second row nothing is remade and yet the binding must end up attached: asking to run
    // on an unchanged group subscribes the bindings it already has.
    const Case cases[] = {
        {"same index", false, false, 5, false, false, false},
        {"same index, running", false, false, 5, false, true, false},
        {"forced", false, false, 5, true, false, true},
        {"other index", false, false, 6, false, true, true},
        {"hidden", true, false, 5, false, false, true},
        {"rebuild needed", false, true, 5, false, false, true},
    };
    for (const Case& c : cases) {
        ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, nullptr);
        AddParameter(*group, "P_COUNT", PathDefinition("grouptest_count"));
        // A constant changed between the rebuilds tells whether the second
        // one made the content anew.
        VARIANT* constant = Definition();
        constant->SetInt(1);
        GROUP_PARAMETER* fixed = AddParameter(*group, "P_FIXED", constant);
        group->Rebuild(5, false, false);
        // Only the path makes a binding; the constant is written directly, so two parameters give
        // a count of one.
        ASSERT_EQ(1, group->GetBindingCount()) << c.what;
        EXPECT_FALSE(group->GetBinding(0)->IsAttached()) << c.what;
        constant->SetInt(2);
        if (c.hide) group->SetShown(false);
        if (c.markStale) group->SetStateBits(ELEMENT_GROUP::REBUILD_NEEDED);
        group->Rebuild(c.index, c.force, c.run);
        ASSERT_EQ(1, group->GetBindingCount()) << c.what;
        EXPECT_EQ(c.remade ? 2 : 1, IntOf(fixed)) << c.what;
        EXPECT_EQ(c.run, group->GetBinding(0)->IsAttached()) << c.what;
        EXPECT_EQ(c.index, group->GetIndex()) << c.what;
        // The mask keeps two bits and the result must be exactly SHOWN, so a rebuild both shows a
        // hidden group again and clears the mark that asked for it.
        EXPECT_EQ(ELEMENT_GROUP::SHOWN, group->GetState() & (ELEMENT_GROUP::SHOWN | ELEMENT_GROUP::REBUILD_NEEDED))
            << c.what;
        group->Release();
    }
}

TEST_F(ElementGroupRebuildTest, ParametersFollowTheirModelsAndExpressions) {
    ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, nullptr);
    // With the count at 3 this gives 6, and 10 after it is set to 5.
    GROUP_PARAMETER* doubled = AddParameter(*group, "P_DOUBLED", CodeDefinition("%grouptest_count * 2"));
    GROUP_PARAMETER* followed = AddParameter(*group, "P_FOLLOWED", PathDefinition("grouptest_count"));
    VARIANT* constant = Definition();
    constant->SetInt(8);
    GROUP_PARAMETER* fixed = AddParameter(*group, "P_FIXED", constant);
    COUNTING_VIEWER watcher;
    // The viewers are attached before the first rebuild, so the value that the rebuild delivers is
    // counted as update 1.
    doubled->AddViewer(&watcher, false);
    COUNTING_VIEWER fixedWatcher;
    fixed->AddViewer(&fixedWatcher, false);

    group->Rebuild(0, false, true);
    EXPECT_EQ(6, IntOf(doubled));
    EXPECT_EQ(3, IntOf(followed));
    EXPECT_EQ(8, IntOf(fixed));
    EXPECT_EQ(1, watcher.updates);
    EXPECT_EQ(1, fixedWatcher.updates);
    count_.Set(5);
    EXPECT_EQ(10, IntOf(doubled));
    EXPECT_EQ(5, IntOf(followed));
    EXPECT_EQ(2, watcher.updates);
    // The same constant again tells nobody.
    group->Rebuild(1, false, true);
    EXPECT_EQ(1, fixedWatcher.updates);
    // Released bindings follow nothing any more.
    group->ReleaseChildren();
    count_.Set(7);
    EXPECT_EQ(10, IntOf(doubled));
    // The watchers live on the stack, so they are taken off before the group and its parameters
    // go.
    doubled->RemoveViewer(&watcher);
    fixed->RemoveViewer(&fixedWatcher);
    group->Release();
}

TEST_F(ElementGroupRebuildTest, AParameterGivesItsBoundElementBackWhenItGoes) {
    DYNAMIC_OBJECT* element = new DYNAMIC_OBJECT(7);
    SHARED_CELL_ARRAY* cells = new SHARED_CELL_ARRAY(1);
    cells->AddUser();   // the test's own use
    ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, nullptr);
    GROUP_PARAMETER* parameter = AddParameter(*group, "P_BOUND", nullptr);
    DYNAMIC_OBJECT* earlier = new DYNAMIC_OBJECT(7);
    // The parameter adds its own reference, making two with the test's. Passing no cells is
    // allowed.
    parameter->SetBoundElement(earlier, nullptr);
    EXPECT_EQ(2u, earlier->GetRefCount());
    // Replacing the record gives back the earlier element at once, so its count falls to 1 while
    // the new element's rises to 2.
    parameter->SetBoundElement(element, cells);
    EXPECT_EQ(1u, earlier->GetRefCount()) << "the earlier record is given back";
    EXPECT_EQ(2u, element->GetRefCount());
    group->Rebuild(0, false, true);
    EXPECT_EQ(0, group->GetBindingCount()) << "no definition value: nothing made";
    // The parameter goes with the group and gives back both the element and its use of the cells,
    // leaving one of each for the test to release.
    group->Release();
    EXPECT_EQ(1u, element->GetRefCount());
    EXPECT_EQ(1, cells->GetUsers());
    cells->ReleaseUser();
    element->Release();
    earlier->Release();
}

TEST_F(ElementGroupRebuildTest, AGroupWithBindingsLeftGoesCleanly) {
    ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, nullptr);
    // Left empty until the second parameter exists, because its value is a pointer to that
    // parameter. This works since definitions are read at the rebuild, not when the parameter is
    // added.
    VARIANT* toFirst = Definition();
    GROUP_PARAMETER* follower = AddParameter(*group, "P_FOLLOWER", toFirst);
    VARIANT* constant = Definition();
    constant->SetInt(4);
    GROUP_PARAMETER* first = AddParameter(*group, "P_FIRST", constant);
    toFirst->SetPointer(first);
    // Built for index -1, the bindings stay until the group goes.
    group->Rebuild(-1, true, true);
    // The follower reads 4 although its source was added after it, so the order in which
    // parameters are added doesn't decide whether a value arrives.
    EXPECT_EQ(4, IntOf(follower));
    EXPECT_EQ(1, group->GetBindingCount());
    // The parameters go first; the sanitizer build sees that no binding
    // touches one afterwards.
    group->Release();
}

TEST_F(ElementGroupRebuildTest, ChildAttributesNameTheGroupsParametersAndChildrenAreShown) {
    const uint32_t property = Atom("GROUPTEST_VALUE");
    ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, nullptr);
    GROUP_PARAMETER* followed = AddParameter(*group, "P_FOLLOWED", PathDefinition("grouptest_count"));
    PROPERTY_OBJECT* variable = Object();
    ATTRIBUTE_CELL cells[2] = {{VARIANT(), property}, {VARIANT(), Atom("GROUPTEST_PLAIN")}};
    // The attribute holds only the parameter's name. The rebuild looks it up among the group's
    // parameters and binds the property to the one it finds, so the value travels from the system
    // model through the parameter to the child.
    cells[0].value.SetAtom(followed->GetAtom());
    cells[1].value.SetInt(4);
    group->AddChild(variable, 0, cells, 2);
    // Cleared before the first rebuild, which still has to find the name: the group works from its
    // own copy of the cells, not from this array.
    cells[0].value.Clear();
    COMMON* shown = new COMMON(nullptr);
    // Both children start hidden. The rebuild shows the first one, while the flag makes it leave
    // the second as it is.
    shown->SetVisible(false);
    COMMON* keeps = new COMMON(nullptr);
    keeps->SetVisible(false);
    group->AddChild(shown, 0);
    group->AddChild(keeps, ELEMENT_GROUP::CHILD_KEEPS_VISIBILITY);

    group->Rebuild(0, false, true);
    EXPECT_EQ(3, PropertyOf(variable, property));
    EXPECT_EQ(4, PropertyOf(variable, Atom("GROUPTEST_PLAIN")));
    count_.Set(9);
    EXPECT_EQ(9, PropertyOf(variable, property)) << "the child's binding follows the parameter";
    EXPECT_NE(0u, shown->GetState() & COMMON::SHOWN);
    EXPECT_EQ(0u, keeps->GetState() & COMMON::SHOWN);
    // Releasing drops the variable's binding too; a rebuild makes it anew.
    group->ReleaseChildren();
    EXPECT_EQ(nullptr, GetPropertyBindings()->Find(variable, property));
    group->Rebuild(1, false, false);
    // The binding is made again, but the rebuild was told not to run, so it is there without being
    // attached.
    ASSERT_NE(nullptr, GetPropertyBindings()->Find(variable, property));
    EXPECT_FALSE(GetPropertyBindings()->Find(variable, property)->IsAttached());
    group->Release();
    shown->Release();
    keeps->Release();
}

TEST_F(ElementGroupRebuildTest, ScopeFrameNamesTheOwnersElementAndTheGroupsChildren) {
    // The owner's element answers SELF and OWNER.
    class ELEMENT_OWNER : public ELEMENT_GROUP_OWNER {
    public:
        COMMON* GetOwnerElement() override { return element; }
        COMMON* element = nullptr;
    };
    ELEMENT_OWNER owner;
    owner.element = new COMMON(nullptr);
    ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, &owner);
    PROPERTY_OBJECT* sibling = Object();
    sibling->SetNameAtom(Atom("GROUPTEST_SIBLING"));
    group->AddChild(sibling, 0);
    PROPERTY_OBJECT* reader = Object();
    struct Case {
        const char* property;
        uint32_t name;
        DYNAMIC_OBJECT* expected;
    };
    // The first three names are found in the scope frame and give objects. There is no layer here,
    // so the last attribute keeps the bare atom, which the null in its row stands for.
    const Case cases[] = {
        {"GT_SELF", ATOM_UI_SELF, owner.element},
        {"GT_OWNER", ATOM_UI_OWNER, owner.element},
        {"GT_SIBLING", Atom("GROUPTEST_SIBLING"), sibling},
        {"GT_LAYER", ATOM_UI_LAYER, nullptr},
    };
    std::vector<ATTRIBUTE_CELL> cells;
    for (const Case& c : cases) {
        cells.push_back({VARIANT(), Atom(c.property)});
        cells.back().value.SetAtom(c.name);
    }
    group->AddChild(reader, 0, cells.data(), int32_t(cells.size()));
    // Measured before the rebuild, as the frame exists only while the rebuild resolves names and
    // holds a reference to the group for that time.
    const int32_t frames = SCOPE_FRAME::GetFrameCount();
    const uint32_t references = group->GetRefCount();
    group->Rebuild(0, false, false);
    EXPECT_EQ(frames, SCOPE_FRAME::GetFrameCount()) << "the frame is gone after the rebuild";
    EXPECT_EQ(references, group->GetRefCount()) << "and its reference with it";
    for (const Case& c : cases) {
        VARIANT value;
        ASSERT_TRUE(reader->GetProp(Atom(c.property), value)) << c.property;
        if (c.expected != nullptr) {
            EXPECT_EQ(VT_OBJECT, value.GetType()) << c.property;
            EXPECT_EQ(c.expected, value.GetObject()) << c.property;
        } else {
            EXPECT_EQ(VT_ATOM, value.GetType()) << c.property << ": no layer, the name itself";
        }
        value.Clear();
    }
    // The group was given the owner by address, so it goes before the owner's element is released.
    group->Release();
    owner.element->Release();
}

TEST_F(ElementGroupRebuildTest, RebuildSameIndexRunsOnlyWhenTheFirstBindingWasSubscribed) {
    ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, nullptr);
    // A group without bindings has nothing that tells whether it ran before, so the call returns
    // early and the index stays at its starting value, -1.
    group->RebuildSameIndex();
    EXPECT_EQ(-1, group->GetIndex()) << "a group without bindings is left alone";
    AddParameter(*group, "P_COUNT", PathDefinition("grouptest_count"));
    VARIANT* constant = Definition();
    GROUP_PARAMETER* fixed = AddParameter(*group, "P_FIXED", constant);
    for (bool run : {false, true}) {
        constant->SetInt(1);
        // Forced, because index 2 is the same in both passes and an unforced rebuild could keep
        // the old content.
        group->Rebuild(2, true, run);
        constant->SetInt(2);
        ELEMENT_GROUP_OWNER base;
        // Goes through the default implementation of the owner class. The group was made without
        // an owner, so it is reached only through the argument. The parameter turning from 1 to 2
        // proves the rebuild, and the first binding's earlier state decides whether the new one is
        // attached.
        base.RebuildGroup(*group);
        EXPECT_EQ(2, IntOf(fixed)) << "rebuilt";
        EXPECT_EQ(run, group->GetBinding(0)->IsAttached());
        EXPECT_EQ(2, group->GetIndex());
    }
    group->Release();
}

TEST_F(ElementGroupRebuildTest, LayerGroupsSeeTheirOwnersDataAndStarComesBack) {
    DATA_OWNER owner;
    owner.main = &main_;
    owner.extra = &extra_;
    std::vector<std::string> log;
    ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, &owner);
    // Only stores the index and builds nothing. The owner will be asked for data for 2, while the
    // rebuild itself then moves the group to 0.
    group->SetIndex(2);
    // "item" as the parameter's expression and as a child's attribute.
    VARIANT* zero = Definition();
    zero->SetInt(0);
    GROUP_PARAMETER* item = AddParameter(*group, "P_ITEM", zero);
    VARIANT* itemCode = CodeDefinition("item");
    // Share gives the parameter its own use of the code, since the definition keeps its own until
    // TearDown. The expression is what counts: the parameter becomes 42, not the 0 of its
    // definition value.
    item->SetExpression(itemCode->GetList()->Share());
    PROPERTY_OBJECT* child = Object();
    const uint32_t itemProperty = Atom("GROUPTEST_ITEM");
    ATTRIBUTE_CELL cell = {VARIANT(), itemProperty};
    cell.value.SetAtom(ATOM_UI_ARGUMENT);
    group->AddChild(child, 0, &cell, 1);
    // A path after the star is looked up among the named models first, so this reaches 70. "count"
    // is not among them and falls through to the main model, which gives 11.
    GROUP_PARAMETER* named = AddParameter(*group, "P_NAMED", PathDefinition("*.extra"));
    GROUP_PARAMETER* member = AddParameter(*group, "P_MEMBER", PathDefinition("*.count"));
    ELEMENT_GROUP* idle = new ELEMENT_GROUP(nullptr, &owner);
    GROUP_PARAMETER* idleNamed = AddParameter(*idle, "P_NAMED", PathDefinition("*.extra"));
    // The layers now hold the references to both groups, so the test doesn't release them. Being
    // declared after the owner and the log, the layers are destroyed before either, in reverse
    // order of declaration.
    FAKE_LAYER first("first", group, 1, &log);
    FAKE_LAYER plain("plain", nullptr, 1, &log);
    FAKE_LAYER quiet("quiet", idle, 0, &log);
    GROUP_LAYER_LIST layers(false);
    layers.Push(&first);
    layers.Push(&plain);
    layers.Push(&quiet);
    VARIANT_MODEL before;
    // Puts a known model behind "*" so the end of each rebuild can be checked: the star used for
    // the owner's data must be taken away again and this one found in its place.
    CATCH_ALL_MODEL_SCOPE outer(&before);

    RebuildChildGroups(layers, false);
    // The layer without a group asks for nothing, and the group that never had an index asks with
    // -1.
    EXPECT_EQ((std::vector<int32_t>{2, -1}), owner.askedIndices);
    EXPECT_EQ(42, IntOf(item)) << "item is the owner's data for the group's index";
    EXPECT_EQ(42, PropertyOf(child, itemProperty));
    EXPECT_EQ(70, IntOf(named));
    EXPECT_EQ(11, IntOf(member)) << "other paths reach the main model";
    EXPECT_EQ(0, group->GetIndex());
    EXPECT_TRUE(group->GetBinding(1)->IsAttached());
    EXPECT_FALSE(idle->GetBinding(0)->IsAttached()) << "subscribe mode 0 builds without running";
    extra_.Set(71);
    EXPECT_EQ(71, IntOf(named)) << "the binding keeps the model it found";
    // The init step runs for each layer in list order, with or without a group. Finishing is left
    // out because the second argument was false.
    EXPECT_EQ((std::vector<std::string>{"first oninit", "plain oninit", "quiet oninit"}), log);
    EXPECT_EQ(&before, sysModel_->GetRootModel()->GetMember(0, "*", 1));

    log.clear();
    RebuildChildGroups(layers, true);
    // All layers are initialized before the first one is finished. The group now stands at index
    // 0, so this time the item is 40 + 0 = 40.
    EXPECT_EQ((std::vector<std::string>{"first oninit", "plain oninit", "quiet oninit", "first finish",
                                        "plain finish", "quiet finish"}),
              log);
    EXPECT_EQ(40, IntOf(item));
    EXPECT_EQ(40, PropertyOf(child, itemProperty));
    EXPECT_EQ(0, IntOf(idleNamed)) << "not running: its binding never evaluated";
}

TEST_F(ElementGroupRebuildTest, RefreshUsesTheElementsModelsAndVisibility) {
    DYNAMIC_MODEL_NODE models;
    models.SetNamedModel(CSTRING::ConstructLiteral("extra"), &extra_);
    VARIANT_MODEL before;
    CATCH_ALL_MODEL_SCOPE outer(&before);
    for (bool visible : {true, false}) {
        COMMON* element = new COMMON(nullptr);
        element->SetVisible(visible);
        ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, nullptr);
        GROUP_PARAMETER* named = AddParameter(*group, "P_NAMED", PathDefinition("*.extra"));
        // With the last argument false the group is really rebuilt, for index 3, with the given
        // models behind "*" during the call. The element's visibility decides whether the group
        // ends up shown.
        RefreshElementGroup(*element, group, &models, 3, false);
        EXPECT_EQ(3, group->GetIndex());
        EXPECT_EQ(70, IntOf(named));
        EXPECT_TRUE(group->GetBinding(0)->IsAttached());
        EXPECT_EQ(visible, (group->GetState() & ELEMENT_GROUP::SHOWN) != 0);
        EXPECT_EQ(&before, sysModel_->GetRootModel()->GetMember(0, "*", 1));
        // Detaches the bindings but keeps them, which gives the next call something to subscribe
        // again.
        group->UnsubscribeBindings();
        VIEWER* binding = group->GetBinding(0);
        // With the last argument true the index 4 is ignored: the same binding object is attached
        // again and the group stays at index 3.
        RefreshElementGroup(*element, group, &models, 4, true);
        EXPECT_EQ(binding, group->GetBinding(0)) << "subscribing only makes nothing";
        EXPECT_TRUE(binding->IsAttached());
        EXPECT_EQ(3, group->GetIndex());
        // A null group must be accepted and simply skipped.
        RefreshElementGroup(*element, nullptr, &models, 4, false);
        group->Release();
        element->Release();
    }
}

TEST_F(ElementGroupRebuildTest, ReleasingLayerGroupsSkipsLayersWithout) {
    std::vector<std::string> log;
    ELEMENT_GROUP* built = new ELEMENT_GROUP(nullptr, nullptr);
    AddParameter(*built, "P_COUNT", PathDefinition("grouptest_count"));
    built->Rebuild(1, false, true);
    FAKE_LAYER plain("plain", nullptr, 0, &log);
    // Takes over the test's reference, so the group may be examined below but is released by the
    // layer's destructor.
    FAKE_LAYER generated("generated", built, 0, &log);
    // The first pass holds only the layer without a group, the second adds the built one. Each
    // list goes away at the end of its pass while the layers live on, so the list must not delete
    // them.
    for (int32_t count : {1, 2}) {
        GROUP_LAYER_LIST layers(false);
        layers.Push(&plain);
        if (count == 2) layers.Push(&generated);
        ReleaseLayerElementGroups(layers);
    }
    // Releasing puts the index back to -1 and drops the bindings. The empty log shows that no
    // layer was initialized or finished on the way.
    EXPECT_EQ(-1, built->GetIndex());
    EXPECT_EQ(0, built->GetBindingCount());
    EXPECT_TRUE(log.empty());
}

TEST(DynamicModelNodeTest, NamedModelsFirstThenTheMainModel) {
    INT_VALUE_MODEL named;
    INT_VALUE_MODEL plain;
    MODEL_NODE inner;
    inner.SetChild(&plain, "leaf");
    MODEL_NODE main;
    main.SetChild(&inner, "inner");
    main.SetChild(&plain, "value");
    DYNAMIC_MODEL_NODE node;
    EXPECT_EQ(MODEL_KIND_GENERIC, node.GetKind());
    EXPECT_EQ(nullptr, node.GetMember(0, "value", 5)) << "nothing without a main model";
    node.SetMainModel(&main);
    node.SetNamedModel(CSTRING::ConstructLiteral("n"), &named);
    node.SetNamedModel(CSTRING::ConstructLiteral("inner"), &inner);
    struct Case {
        const char* path;
        int32_t kind;
        IMODEL* expected;
    };
    // Kind 0 accepts whatever the path finds, while another kind must match the model found: the
    // integer model "n" is not given out as a bool. Names are compared whole, so "nn" doesn't stop
    // at "n". With an unknown first part the search ends in null.
    const Case cases[] = {
        {"n", 0, &named},
        {"n", MODEL_KIND_INT, &named},
        {"n", MODEL_KIND_BOOL, nullptr},
        {"inner.leaf", 0, &plain},
        {"value", 0, &plain},
        {"nn", 0, nullptr},
        {"missing.leaf", 0, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, node.GetMember(c.kind, c.path, int32_t(std::string(c.path).size()))) << c.path;
    }
    // Setting a name to null removes its entry instead of storing a null, so of "n" and "inner"
    // only one is left.
    node.SetNamedModel(CSTRING::ConstructLiteral("n"), nullptr);
    EXPECT_EQ(1, node.GetNamedCount());
    // The nodes were linked by address to other locals, so the links are undone before these go
    // out of scope.
    main.RemoveChild("inner");
    main.RemoveChild("value");
    inner.RemoveChild("leaf");
}

}  // namespace
}  // namespace element_group_rebuild_test
