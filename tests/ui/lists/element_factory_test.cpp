// The element factory: description trees loaded from small ".ui" texts
// become element trees in a test layer, with test element types standing
// in for the real ones.
#include "ui/lists/factory/element_factory.h"

#include "tests/support/log_capture.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "graphics/core/kvlayer.h"
#include "ui/description/markup/definition_loader.h"
#include "ui/description/definition_tables.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/ui_parser.h"
#include "ui/elements/common.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/layer/property_value.h"
#include "ui/elements/text/text_element.h"
#include "ui/lists/members/binding2.h"
#include "ui/lists/groups/element_group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace element_factory_test {

// Tags, element names and property names are compared as atoms, so the tests turn their texts into
// ids with this helper before they compare.
uint32_t Word(const char* name) { return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false); }

// A container whose ITEM children are its own: it counts them.
class TEST_BOX : public COMMON {
public:
    explicit TEST_BOX(KVUI_LAYER* layer) : COMMON(layer) {}
    // Returning true tells the factory that the node is used up and gets no element. With false
    // the child is built as usual and reported through OnChildAdded.
    bool ConsumeChildNode(ELEMENT_BUILD_CONTEXT&, PARSE_NODE& node) override {
        if (node.tag != Word("ITEM")) return false;
        ++items;
        return true;
    }
    // The pointers are borrowed: they hold no reference and are good for as long as the layer
    // keeps its children.
    void OnChildAdded(COMMON* child) override { added.push_back(child); }
    int items = 0;
    std::vector<COMMON*> added;
};

// Records what the build context answers while the element's X is set.
class TEST_PROBE : public COMMON {
public:
    explicit TEST_PROBE(KVUI_LAYER* layer) : COMMON(layer) {}
    // Static because the factory makes the probes itself, so a test has no instance to prepare
    // beforehand.
    static std::function<void(TEST_PROBE&)> onApply;
    // The hook runs before the base class sets the property, while the factory is still busy with
    // this element. That is the moment at which the context's words stand for the tree around it.
    bool SetProperty(uint32_t member, const VARIANT& value) override {
        if (member == Word("PROBE") && onApply) onApply(*this);
        return COMMON::SetProperty(member, value);
    }
};
std::function<void(TEST_PROBE&)> TEST_PROBE::onApply;

// A creator gives the new object's reference to its caller.
DYNAMIC_OBJECT* MakeBox(KVUI_LAYER& layer, uint32_t) { return new TEST_BOX(&layer); }
DYNAMIC_OBJECT* MakeProbe(KVUI_LAYER& layer, uint32_t) { return new TEST_PROBE(&layer); }

class TEST_LAYER : public KVUI_LAYER {
public:
    // With holds false the layer refuses elements, and the factory makes a text in place of even a
    // registered tag.
    explicit TEST_LAYER(bool holds) : KVUI_LAYER(std::make_unique<KVLAYER>()), holds_(holds) {}
    bool HoldsElements(uint32_t) const override { return holds_; }

private:
    bool holds_;
};

// Holds one namespace and one parser per test, the layers built from them, and the creators that
// the test tags replaced in the global type table.
class ElementFactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        global_ = new KVUI_NAMESPACE(nullptr);
        parser_ = std::make_unique<UI_PARSER>(global_);
        for (const auto& [tag, creator] : {std::pair<const char*, ELEMENT_CREATOR>{"TBOX", MakeBox},
                                           {"PROBE", MakeProbe}}) {
            const uint32_t atom = Word(tag);
            // The table is shared by the whole program, so the creator entered before is
            // remembered, or null if the tag had none.
            saved_.push_back({atom, GetElementTypeTable().Find(atom)});
            GetElementTypeTable().Register(atom, creator);
        }
    }
    void TearDown() override {
        // The hook may refer to variables of the test body that has just ended, so it is dropped
        // before the layers are taken down.
        TEST_PROBE::onApply = nullptr;
        for (auto& [atom, creator] : saved_) {
            // A tag that had no creator before is taken out again; registering a null creator
            // would not restore the former table.
            if (creator != nullptr) {
                GetElementTypeTable().Register(atom, creator);
            } else {
                GetElementTypeTable().Unregister(atom);
            }
        }
        // The layers use the namespace, and the parser was made with it, so both go before the
        // namespace is released.
        layers_.clear();
        parser_.reset();
        global_->Release();
    }

    // Keeps the text in a member, so the characters handed to the parser stay in place after the
    // caller's string is gone. Definitions are added to global_, so a second call builds on what
    // the first one loaded.
    void Load(const std::string& text) {
        text_ = text;
        parser_->UseText(text_.data(), int32_t(text_.size()));
        DEFINITION_LOADER loader(*global_, *parser_);
        loader.Run();
    }
    // Gives null when no definition has that name.
    PARSE_NODE* Definition(const char* name) {
        DEFINITION_MAP::ENTRY* entry = global_->GetDefinitions().definitions.Find(Word(name));
        return entry != nullptr ? DEFINITION_MAP::Root(*entry) : nullptr;
    }
    // Loads the text and builds the layer definition L's children into a
    // new test layer.
    TEST_LAYER& Build(const std::string& text, bool holds = true) {
        Load(text);
        layers_.push_back(std::make_unique<TEST_LAYER>(holds));
        TEST_LAYER& layer = *layers_.back();
        layer.SetNamespace(global_);
        PARSE_NODE* root = Definition("L");
        // ASSERT returns without a value and cannot be used in a function that returns a
        // reference, so a missing definition is reported here and skipped by the test below.
        EXPECT_NE(root, nullptr);
        if (root != nullptr) {
            ELEMENT_BUILD_CONTEXT context(*global_, layer);
            InstantiateChildren(context, &layer, *root);
        }
        return layer;
    }
    // Gives null for a child that is not an element, such as a sub-layer. The kind is compared
    // before the cast, as a static_cast checks nothing.
    static COMMON* ChildElement(KVUI_LAYER& layer, int32_t index) {
        DYNAMIC_OBJECT* child = layer.GetChild(index);
        return child->GetKind() == COMMON::KIND ? static_cast<COMMON*>(child) : nullptr;
    }
    // The layer's child elements of that name, in order.
    static std::vector<COMMON*> Named(KVUI_LAYER& layer, const char* name) {
        std::vector<COMMON*> found;
        // The layer's child list is flat: elements nested inside one another are entered in it
        // too, so one pass finds a name at whatever depth it stands.
        for (int32_t i = 0; i < layer.GetChildCount(); ++i) {
            COMMON* element = ChildElement(layer, i);
            if (element != nullptr && element->GetNameAtom() == Word(name)) found.push_back(element);
        }
        return found;
    }
    // Cuts each character to one byte, which is enough for the ASCII messages compared here. The
    // marker "<not text>" lets a table expect an element that is no text.
    static std::string TextOf(COMMON* element) {
        auto* text = dynamic_cast<TEXT*>(element);
        if (text == nullptr) return "<not text>";
        std::string narrow;
        for (int32_t i = 0; i < text->GetText().GetLength(); ++i) narrow += char(text->GetText().GetText()[i]);
        return narrow;
    }
    // Gives -1 for a property that holds no value yet, so the tests use other numbers as real
    // values.
    static int32_t IntValue(PROPERTY_VALUE* model) {
        VARIANT value;
        model->GetValue(value);
        return value.GetType() == VT_NIL ? -1 : value.AsInt();
    }

    KVUI_NAMESPACE* global_ = nullptr;
    std::unique_ptr<UI_PARSER> parser_;
    std::string text_;
    // The tag's atom with its former creator, null where there was none.
    std::vector<std::pair<uint32_t, ELEMENT_CREATOR>> saved_;
    std::vector<std::unique_ptr<TEST_LAYER>> layers_;
};

TEST_F(ElementFactoryTest, UnknownTagsBecomeTextsNamingThemAndLoadingGoesOn) {
    const struct {
        const char* what;
        bool holds;
        std::vector<std::pair<const char*, const char*>> named;   // element name, its text
    } cases[] = {
        {"a layer that holds elements", true, {{"w", "Unknown object type: WIDGET"}, {"after", "<not text>"}}},
        {"a layer that holds none", false,
         {{"w", "Unknown object type: WIDGET"}, {"after", "Unknown object type: TBOX"}}},
    };
    // WIDGET has no creator, so in both layers it becomes a text that keeps the name w, and its
    // sibling is still built. TBOX does have one, which counts only in the layer that holds
    // elements.
    for (const auto& c : cases) {
        TEST_LAYER& layer = Build("<LAYER L><WIDGET w ANY_ATTRIBUTE=3/><TBOX after/></LAYER>", c.holds);
        ASSERT_EQ(layer.GetChildCount(), 2) << c.what;
        for (const auto& [name, text] : c.named) {
            std::vector<COMMON*> found = Named(layer, name);
            ASSERT_EQ(found.size(), 1u) << c.what << " " << name;
            EXPECT_EQ(TextOf(found[0]), text) << c.what << " " << name;
        }
        EXPECT_STREQ(Named(layer, "w")[0]->GetClassName(), "TEXT") << c.what;
        // Lets go of this case's elements before the next case builds others with the same names.
        layer.ReleaseChildren();
    }
}

TEST_F(ElementFactoryTest, NamesAreRegisteredExceptPrivateOnesAndThoseInBodies) {
    TEST_LAYER& layer =
        Build("<DEFINE_ELEMENT USER><DIV inner/></DEFINE_ELEMENT><LAYER L><DIV shown/><DIV @hidden/><USER u/></LAYER>");
    // The name behind "@" stays out of the namespace, and so does inner, which stands in the body
    // of USER. The element u is outside that body and is registered like shown.
    const struct {
        const char* name;
        bool inNamespace;
    } cases[] = {{"shown", true}, {"hidden", false}, {"inner", false}, {"u", true}};
    for (const auto& c : cases) {
        DYNAMIC_OBJECT* found = global_->FindOwnChild(Word(c.name));
        EXPECT_EQ(found != nullptr, c.inNamespace) << c.name;
        if (found == nullptr) continue;
        // The namespace holds a reference of its own beside the layer's.
        EXPECT_GE(found->GetRefCount(), 2u) << c.name;
    }
    // The private name is kept by its element.
    EXPECT_EQ(Named(layer, "hidden").size(), 1u);
    // An element from a body is missing from the namespace but is still entered in the layer's
    // child list.
    EXPECT_EQ(Named(layer, "inner").size(), 1u);
}

TEST_F(ElementFactoryTest, UserElementsBuildTheirBodyOnce) {
    TEST_LAYER& layer = Build(
        "<DEFINE_ELEMENT CARD><DIV face><DIV deep/></DIV></DEFINE_ELEMENT>"
        "<LAYER L><CARD c1/><DIV c2 BINDING=CARD/><DIV c3 BINDING=\"CARD\"/></LAYER>");
    // CARD used as a tag and BINDING=CARD given as a bare word both build the body. In quotes the
    // value is a string and no element name, so c3 remains a plain COMMON.
    const struct {
        const char* name;
        const char* className;
    } cases[] = {{"c1", "BINDING"}, {"c2", "BINDING"}, {"c3", "COMMON"}};
    for (const auto& c : cases) {
        std::vector<COMMON*> found = Named(layer, c.name);
        ASSERT_EQ(found.size(), 1u) << c.name;
        EXPECT_STREQ(found[0]->GetClassName(), c.className) << c.name;
    }
    auto* card = static_cast<BINDING2*>(Named(layer, "c1")[0]);
    ASSERT_NE(card->GetGroup(), nullptr);
    // The group lists the nested deep beside face, so it has two children although the body has
    // one at its top.
    ASSERT_EQ(card->GetGroup()->GetChildCount(), 2);
    auto* face = static_cast<COMMON*>(card->GetGroup()->GetChild(0).object);
    auto* deep = static_cast<COMMON*>(card->GetGroup()->GetChild(1).object);
    EXPECT_EQ(face->GetNameAtom(), Word("face"));
    // The member flag marks the body's top elements alone: face hangs directly on the card and has
    // it, while deep hangs on face and does not.
    EXPECT_NE(face->GetDisplay() & COMMON::GROUP_MEMBER, 0u);
    EXPECT_EQ(deep->GetDisplay() & COMMON::GROUP_MEMBER, 0u);
    EXPECT_EQ(face->z, 0);
    EXPECT_EQ(deep->GetParent(), face);
    EXPECT_EQ(face->GetParent(), card);

    // Used now: a later redefinition or modify does not reach it.
    DEFINITION_MAP::ENTRY* entry = global_->GetDefinitions().tables.elements.Find(Word("CARD"));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(DEFINITION_MAP::IsUsed(*entry));
    // OVERRIDE allows redefinition, so it is the used mark that protects the body here. The first
    // child is still face and not other, and X=3 adds no cell to the root.
    Load("<!ENABLE OVERRIDE><DEFINE_ELEMENT CARD><TEXT other/></DEFINE_ELEMENT><modify CARD X=3/>");
    // Looked up afresh, because the load in between may have changed the map that the earlier
    // pointer leads into.
    entry = global_->GetDefinitions().tables.elements.Find(Word("CARD"));
    EXPECT_EQ(DEFINITION_MAP::Root(*entry)->FirstChild()->name, Word("face"));
    EXPECT_EQ(DEFINITION_MAP::Root(*entry)->cellCount, 0u);
}

TEST_F(ElementFactoryTest, AUserElementInsideItsOwnBodyIsNotExpandedAgain) {
    const struct {
        const char* what;
        const char* text;
        const char* looped;   // the tag the fallback names
    } cases[] = {
        {"directly", "<DEFINE_ELEMENT LOOP><DIV a/><LOOP again/></DEFINE_ELEMENT><LAYER L><LOOP top/></LAYER>", "LOOP"},
        {"through another",
         "<DEFINE_ELEMENT PING><PONG again/></DEFINE_ELEMENT><DEFINE_ELEMENT PONG><PING again/></DEFINE_ELEMENT>"
         "<LAYER L><PING top/></LAYER>",
         "PING"},
    };
    for (const auto& c : cases) {
        TEST_LAYER& layer = Build(c.text);
        // In the second case two elements have this name: the PONG inside top, which is expanded,
        // and the PING inside that, which is not. The inner one is made later, so the last match
        // is the fallback text.
        std::vector<COMMON*> again = Named(layer, "again");
        ASSERT_FALSE(again.empty()) << c.what;
        EXPECT_EQ(TextOf(again.back()), std::string("Unknown object type: ") + c.looped) << c.what;
        EXPECT_STREQ(Named(layer, "top")[0]->GetClassName(), "BINDING") << c.what;
        layer.ReleaseChildren();
        // The next case defines L and its elements anew in the same namespace, so the names and
        // definitions of this one are cleared first.
        global_->ReleaseChildren();
        global_->GetDefinitions().tables.elements.Clear();
        global_->GetDefinitions().definitions.Clear();
    }
}

// User elements expand inside one another: 130 of them, each 250 levels
// deep, would nest 32,500 levels, far past what the stack holds.
TEST_F(ElementFactoryTest, UserElementsInsideEachOtherNestNoDeeperThanTheLimit) {
    constexpr int DEFINITIONS = 130;
    constexpr int LEVELS = 250;
    std::string text;
    for (int i = 0; i < DEFINITIONS; ++i) {
        text += "<DEFINE_ELEMENT E" + std::to_string(i) + ">";
        // 249 T elements around one inner tag make the 250 levels. The inner tag is the next
        // definition, or a plain T in the last one, so that one is as deep as the others.
        for (int level = 0; level < LEVELS - 1; ++level) text += "<T>";
        text += i + 1 < DEFINITIONS ? "<E" + std::to_string(i + 1) + "/>" : "<T/>";
        for (int level = 0; level < LEVELS - 1; ++level) text += "</T>";
        text += "</DEFINE_ELEMENT>\n";
    }
    // Has to exist before the build, because the messages it counts are logged during it.
    test_support::LOG_CAPTURE log("kvui");
    // Two at the top, so that the limit is met twice.
    TEST_LAYER& layer = Build(text + "<LAYER L><E0 first/><E0 second/></LAYER>");
    int deepest = 0;
    for (int32_t i = 0; i < layer.GetChildCount(); ++i) {
        int depth = 0;
        // Walks up from the child to the layer and counts the elements passed, the child included:
        // one that stands directly in the layer has depth 1. A parent that is no element ends the
        // walk.
        for (DYNAMIC_OBJECT* at = layer.GetChild(i); at != nullptr && at != &layer; ++depth) {
            at = at->GetKind() == COMMON::KIND ? static_cast<COMMON*>(at)->GetParent() : nullptr;
        }
        deepest = std::max(deepest, depth);
    }
    EXPECT_EQ(deepest, MAX_ELEMENT_DEPTH);
    // Each of the two chains has one element per level. E0 is level 1, its 249 T elements reach
    // level 250, E1 is level 251, and five more T elements fill up to 256.
    EXPECT_EQ(layer.GetChildCount(), 2 * MAX_ELEMENT_DEPTH);
    EXPECT_EQ(Named(layer, "first").size(), 1u);
    EXPECT_EQ(Named(layer, "second").size(), 1u);
    // The first time the limit is met the message names the element, a T at level 256; the second
    // chain is merely counted in the closing message.
    EXPECT_EQ(log.Count("kvui", 1, "Elements nested more than 256 levels deep are not made (the children of T)"), 1)
        << log.Dump();
    EXPECT_EQ(log.Count("kvui", 1, "Elements nested more than 256 levels deep were not made under 1 more elements"),
              1)
        << log.Dump();
}

TEST_F(ElementFactoryTest, ContainersKeepTheirOwnChildTagsAndHearOfTheOthers) {
    TEST_LAYER& layer = Build("<LAYER L><TBOX box><ITEM/><DIV kid/><ITEM/></TBOX></LAYER>");
    auto* box = static_cast<TEST_BOX*>(Named(layer, "box")[0]);
    // The two ITEM nodes were used up by the box and left no elements, so the layer ends up with
    // two children, the box and kid.
    EXPECT_EQ(box->items, 2);
    ASSERT_EQ(box->added.size(), 1u);
    EXPECT_EQ(box->added[0]->GetNameAtom(), Word("kid"));
    EXPECT_EQ(box->added[0]->GetParent(), box);
    EXPECT_EQ(layer.GetChildCount(), 2);
}

// Containers (aligners among them) hear only of element children: a layer
// declared inside one is not told to it.
TEST_F(ElementFactoryTest, AContainerDoesNotHearOfALayerInsideIt) {
    auto* inner = new TEST_LAYER(true);
    inner->SetNameAtom(Word("inner"));
    global_->AddChild(inner);   // the namespace holds its one reference
    // The LAYER tag finds the existing layer through its name in the namespace. The box becomes
    // its container element without being told of a child.
    TEST_LAYER& layer = Build("<LAYER L><TBOX box><LAYER inner/><DIV kid/></TBOX></LAYER>");
    auto* box = static_cast<TEST_BOX*>(Named(layer, "box")[0]);
    ASSERT_EQ(box->added.size(), 1u);
    EXPECT_EQ(box->added[0]->GetNameAtom(), Word("kid"));
    EXPECT_EQ(inner->GetContainerElement(), box);
    // Gives back the tree's hold on the inner layer while the namespace still has its own
    // reference.
    layer.ReleaseChildren();
}

TEST_F(ElementFactoryTest, TheContextNamesTheTreeBeingBuilt) {
    std::vector<std::pair<std::string, DYNAMIC_OBJECT*>> seen;
    // Captured by reference, so the probe sees the namespace assigned after the lambda is set up.
    KVUI_NAMESPACE* space = nullptr;
    TEST_PROBE::onApply = [&](TEST_PROBE& probe) {
        // Asks for the context words from inside the build and stores the answers in this order,
        // which the expected table repeats.
        for (const char* word : {"LAYER", "PARENT", "SUBLAYER", "SELF", "OWNER"}) {
            seen.emplace_back(std::string(GetGlobalAtomTable()->GetName(probe.GetNameAtom())) + " " + word,
                              space->Resolve(Word(word), false));
        }
    };
    space = global_;
    auto* sublayer = new TEST_LAYER(true);
    sublayer->SetNameAtom(Word("probeSub"));
    global_->AddChild(sublayer);
    TEST_LAYER& layer = Build(
        "<DEFINE_ELEMENT HOLDER><PROBE inBody PROBE=1/></DEFINE_ELEMENT>"
        "<LAYER L><LAYER probeSub/><DIV outer><PROBE inTree PROBE=1/></DIV><HOLDER h/></LAYER>");
    COMMON* outer = Named(layer, "outer")[0];
    COMMON* inTree = Named(layer, "inTree")[0];
    COMMON* holder = Named(layer, "h")[0];
    COMMON* inBody = Named(layer, "inBody")[0];
    // In the body of HOLDER, PARENT and OWNER are both the element h, while inTree stands in no
    // body and has no owner. SUBLAYER still names probeSub although its tag was closed before
    // either probe was reached.
    const std::vector<std::pair<std::string, DYNAMIC_OBJECT*>> expected = {
        {"inTree LAYER", &layer},    {"inTree PARENT", outer},   {"inTree SUBLAYER", sublayer},
        {"inTree SELF", inTree},     {"inTree OWNER", nullptr},  {"inBody LAYER", &layer},
        {"inBody PARENT", holder},   {"inBody SUBLAYER", sublayer}, {"inBody SELF", inBody},
        {"inBody OWNER", holder},
    };
    EXPECT_EQ(seen, expected);
    layer.ReleaseChildren();
}

TEST_F(ElementFactoryTest, LayerChildrenBecomeSubLayersOfTheOwningLayer) {
    auto* existing = new TEST_LAYER(true);
    existing->SetNameAtom(Word("inner"));
    global_->AddChild(existing);   // the namespace holds its one reference
    TEST_LAYER& layer = Build("<LAYER L><DIV frame><LAYER inner><DIV innerKid/></LAYER></DIV></LAYER>");
    EXPECT_TRUE(layer.HasSubLayers());
    ASSERT_EQ(layer.GetChildCount(), 2);
    // The layer found in the namespace is used itself and no second one is made. It follows frame
    // in the child list.
    EXPECT_EQ(layer.GetChild(1), existing);
    // The two relations differ: frame contains the sub-layer, but its parent is the owning layer.
    // Its own child innerKid goes into the sub-layer, so the outer layer stays at two children.
    EXPECT_EQ(existing->GetContainerElement(), Named(layer, "frame")[0]);
    EXPECT_EQ(existing->GetParent(), &layer);
    EXPECT_EQ(Named(*existing, "innerKid").size(), 1u);
    layer.ReleaseChildren();
    // Releasing the children gives back the reference taken by the tree, which leaves the
    // namespace's one.
    EXPECT_EQ(existing->GetRefCount(), 1u);
}

TEST_F(ElementFactoryTest, ALayerTakesItsTypeFromTheFirstTypeAttribute) {
    // Without TYPE the layer counts as VECTOR. A bare word and a quoted text both give a type, and
    // the lower-case "disable" matches DISABLE; a number names no type and gives 0.
    Load("<LAYER none/><LAYER named TYPE=SOLID/><LAYER text TYPE=\"disable\"/><LAYER number TYPE=3/>");
    const struct {
        const char* layer;
        uint32_t type;
    } cases[] = {
        {"none", Word("VECTOR")}, {"named", Word("SOLID")}, {"text", Word("DISABLE")}, {"number", 0},
    };
    for (const auto& c : cases) {
        PARSE_NODE* node = Definition(c.layer);
        ASSERT_NE(node, nullptr) << c.layer;
        EXPECT_EQ(LayerTypeOfNode(*node), c.type) << c.layer;
    }
}

TEST_F(ElementFactoryTest, LayerPropertiesHoldTheirValuesAtOnce) {
    TEST_LAYER& layer = Build(
        "<LAYER L><IMPLEMENTATION><PROPERTY five VALUE=5/><PROPERTY follows VALUE=(20+22)/><PROPERTY empty/>"
        "</IMPLEMENTATION></LAYER>");
    PROPERTY_VALUE* five = layer.FindPropertyValue(Word("five"));
    PROPERTY_VALUE* follows = layer.FindPropertyValue(Word("follows"));
    PROPERTY_VALUE* empty = layer.FindPropertyValue(Word("empty"));
    ASSERT_NE(five, nullptr);
    ASSERT_NE(follows, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(IntValue(five), 5);
    // A property without a VALUE exists but holds nothing, which IntValue shows as -1.
    EXPECT_EQ(IntValue(empty), -1);
    // The expression's binding writes when the layer's bindings run.
    EXPECT_EQ(IntValue(follows), -1);
    // Running the bindings evaluates the expression and writes 20 + 22 = 42 into the property; a
    // constant such as 5 needs no such step.
    layer.SubscribeBindings();
    EXPECT_EQ(IntValue(follows), 42);
    layer.UnsubscribeBindings();
}

TEST_F(ElementFactoryTest, BodyPropertiesTakeTheirValueWhenTheGroupIsFilled) {
    TEST_LAYER& layer = Build(
        "<DEFINE_ELEMENT COUNTER><IMPLEMENTATION><PROPERTY start VALUE=7/></IMPLEMENTATION><DIV face/>"
        "</DEFINE_ELEMENT><LAYER L><COUNTER c/></LAYER>");
    auto* counter = static_cast<BINDING2*>(Named(layer, "c")[0]);
    ELEMENT_GROUP* body = counter->GetGroup();
    ASSERT_NE(body, nullptr);
    PROPERTY_VALUE* start = body->FindDeclaredProperty(Word("start"));
    ASSERT_NE(start, nullptr);
    // The property is declared as soon as the body is built, but its VALUE waits for Rebuild.
    EXPECT_EQ(IntValue(start), -1);
    body->Rebuild(0, true, false);
    EXPECT_EQ(IntValue(start), 7);
    VARIANT read;
    // The element answers for a property declared in its body: the name is asked of the counter,
    // and the group's 7 comes back.
    ASSERT_TRUE(counter->GetProperty(Word("start"), read));
    EXPECT_EQ(read.AsInt(), 7);
}

}  // namespace element_factory_test
