// The screen's layer factory and its list of shown layers, and the reader
// of effect parameter texts.
#include "basic/variant.h"
#include "graphics/core/kvlayer.h"
#include "tests/basic/script_object_fakes.h"
#include "tests/ui/screen/input_test_support.h"
#include "ui/screen/layers/effect_parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace layer_list_test {

using input_test::INPUT_TEST;

class LayerListTest : public INPUT_TEST {
protected:
    // The entry in layers takes over the created reference, so resetting it can end the layer. An
    // unknown type gives null, which is returned but not stored.
    KVUI_LAYER* Create(const char* type) {
        auto* layer = static_cast<KVUI_LAYER*>(screen->CreateLayer(Atom(type), 0, nullptr));
        if (layer != nullptr) layers.emplace_back(layer);
        return layer;
    }
};

// Type names are matched with their case: "VECTOR" makes a layer, "vector" does not.
TEST_F(LayerListTest, OnlyTheVectorTypeTestsItsElements) {
    const struct {
        const char* type;
        bool made;
        bool testsElements;
    } cases[] = {
        {"VECTOR", true, true},
        {"SOLID", true, false},
        {"DISABLE", true, false},
        {"NOSUCHLAYER", false, false},
        {"vector", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        KVUI_LAYER* layer = Create(c.type);
        EXPECT_EQ(layer != nullptr, c.made);
        if (layer != nullptr) {
            EXPECT_EQ(layer->TakesPartInFocus(), c.testsElements);
        }
    }
}

// The z values 5, 20, 5, 10, 20 must come out as 20, 20, 10, 5, 5; of two layers with equal z, the
// one at the higher address comes first.
TEST_F(LayerListTest, ShownLayersGoByFallingZThenByAddress) {
    std::vector<KVUI_LAYER*> made;
    for (int32_t z : {5, 20, 5, 10, 20}) {
        KVUI_LAYER* layer = Create("SOLID");
        layer->SetZ(z);
        layer->Show();
        made.push_back(layer);
    }
    const std::vector<KVUI_LAYER*>& shown = screen->GetShownLayers();
    ASSERT_EQ(shown.size(), 5u);
    for (size_t index = 1; index < shown.size(); ++index) {
        const KVUI_LAYER* before = shown[index - 1];
        const KVUI_LAYER* after = shown[index];
        // The order is strict, so a layer listed twice in a row would fail here as well.
        EXPECT_TRUE(before->GetZ() > after->GetZ() || (before->GetZ() == after->GetZ() && before > after));
    }
}

TEST_F(LayerListTest, ALayerWhoseZChangedWhileListedIsStillRemoved) {
    std::vector<KVUI_LAYER*> made;
    for (int32_t z : {30, 20, 10}) {
        KVUI_LAYER* layer = Create("SOLID");
        layer->SetZ(z);
        layer->Show();
        made.push_back(layer);
    }
    // The z changes behind the list's back: the layer is no longer at its
    // sorted place.
    made[0]->StoreZ(1);
    // The layer stands first, where its old z of 30 put it, but a search by its new z of 1 would
    // look at the end. Removal must find it all the same.
    screen->RemoveLayerFromList(made[0]);
    EXPECT_EQ(screen->GetShownLayers(), (std::vector<KVUI_LAYER*>{made[1], made[2]}));
    // The opposite case, through Hide: the layer stands last but its z of 99 belongs at the front.
    made[2]->StoreZ(99);
    made[2]->Hide();
    EXPECT_EQ(screen->GetShownLayers(), (std::vector<KVUI_LAYER*>{made[1]}));
    // A layer not listed leaves the list as it is.
    screen->RemoveLayerFromList(made[0]);
    EXPECT_EQ(screen->GetShownLayers(), (std::vector<KVUI_LAYER*>{made[1]}));
}

// Groups start at 1 and "|2:" switches to 2; empty pairs between semicolons are skipped and an
// empty value is allowed. An empty name gives no pair, and a group prefix without a number,
// without a colon or with a number too large ends the text, keeping the pairs read before it.
TEST(EffectParameterTest, PairsAreReadGroupByGroup) {
    const struct {
        const char* text;
        std::vector<std::string> pairs;   // "group:name=value"
    } cases[] = {
        {"a=5;;b=7|2:c=1", {"1:a=5", "1:b=7", "2:c=1"}},
        {"|x:c=1", {}},
        {"=5", {}},
        {"a=;|-3:b=x", {"1:a=", "-3:b=x"}},
        {"|2c=1", {}},
        {";;;", {}},
        {"a=1|99999999999:b=2", {"1:a=1"}},
        {"name=value", {"1:name=value"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text(c.text);
        // The cursor points into text and copies nothing, so the string must outlive it.
        EFFECT_PARAMETER_CURSOR cursor(text.data(), text.data() + text.size(), 1);
        std::vector<std::string> pairs;
        // The limit of 10 is above what the cases give and ends the loop if a reader never reaches
        // the end.
        while (ReadEffectParameterPair(cursor) && pairs.size() < 10) {
            // Name and value are pointers with lengths into the text, with no terminator behind
            // them.
            pairs.push_back(std::to_string(cursor.group) + ":" + std::string(cursor.name, size_t(cursor.nameLength)) +
                            "=" + std::string(cursor.value, size_t(cursor.valueLength)));
        }
        EXPECT_EQ(pairs, c.pairs);
        EXPECT_FALSE(ReadEffectParameterPair(cursor)) << "the end stays the end";
    }
}

TEST(EffectParameterTest, TheTextIsNotReadPastItsEnd) {
    // The text continues in memory beyond the length given.
    const char memory[] = "a=5;b=7";
    // The end lies after "a=5;b", five characters in; a reader that trusted the terminator would
    // also find "b=7".
    EFFECT_PARAMETER_CURSOR cursor(memory, memory + 5, 1);
    ASSERT_TRUE(ReadEffectParameterPair(cursor));
    EXPECT_EQ(std::string(cursor.value, size_t(cursor.valueLength)), "5");
    // "b" alone, without its "=7".
    EXPECT_FALSE(ReadEffectParameterPair(cursor));
    // A failed read leaves the cursor exactly at the end it was given.
    EXPECT_EQ(cursor.position, memory + 5);
}

TEST(EffectParameterTest, AGroupPrefixSetsTheGroupOrEndsTheText) {
    const struct {
        const char* text;   // what follows the "|"
        int32_t group;      // the cursor's group afterwards (it starts at 1)
        int32_t consumed;   // -1: the reader answers the end of the text
    } cases[] = {
        {"12:a=1", 12, 3}, {"-3:a=1", -3, 3}, {"7:", 7, 2}, {":a=1", 1, -1}, {"x:a=1", 1, -1}, {"12a=1", 1, -1},
        {"", 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text(c.text);
        const char* end = text.data() + text.size();
        EFFECT_PARAMETER_CURSOR cursor(text.data(), end, 1);
        // On success the result points behind the colon: "12:a=1" consumes 3 characters and sets
        // group 12. On failure it is the end of the text and the group stays 1, even for "12a=1",
        // where a number was read but no colon follows.
        const char* after = EffectParams_ReadGroup(cursor, text.data());
        EXPECT_EQ(after, c.consumed < 0 ? end : text.data() + c.consumed);
        EXPECT_EQ(cursor.group, c.group);
    }
}

// The number before the colon is the time for the pairs up to the next "|". Values are read as
// leading integers: "12px" gives 12, "abc" gives 0, and a value too large stops at 2147483647. A
// token without a time or a colon gives no pairs.
TEST(EffectParameterTest, ATokenGivesItsPairsWithTheirTimesAndIntegerValues) {
    const struct {
        const char* token;
        std::vector<std::string> pairs;   // "time:name(length)=value"
    } cases[] = {
        {"50:x=10;y=20", {"50:x(1)=10", "50:y(1)=20"}},
        {"50:a=1|70:b=2", {"50:a(1)=1", "70:b(1)=2"}},
        {"0:speed=-4;w=abc;h=12px", {"0:speed(5)=-4", "0:w(1)=0", "0:h(1)=12"}},
        {"x:y=2", {}},
        {"nocolon=1", {}},
        {":a=1", {}},
        {"7:", {}},
        {"7:a=99999999999", {"7:a(1)=2147483647"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        const std::string token(c.token);
        std::vector<std::string> pairs;
        ReadEffectParameterToken(token.data(), token.data() + token.size(),
                                 [&pairs](int32_t time, const char* name, int32_t length, int32_t value) {
                                     // The length is written out next to the name to check it, as
                                     // the name runs on into the rest of the token.
                                     pairs.push_back(std::to_string(time) + ":" + std::string(name, size_t(length)) + "(" +
                                                     std::to_string(length) + ")=" + std::to_string(value));
                                 });
        EXPECT_EQ(pairs, c.pairs);
    }
}

}  // namespace layer_list_test

namespace layer_list_test {

TEST_F(LayerListTest, HideAllLayersLeavesNoLayerShown) {
    for (const char* type : {"SOLID", "VECTOR", "SOLID"}) Create(type)->Show();
    Create("SOLID");   // never shown
    // The fourth layer exists but was never shown, so it is not in this list.
    ASSERT_EQ(screen->GetShownLayers().size(), 3u);
    screen->HideAllLayers();
    EXPECT_TRUE(screen->GetShownLayers().empty());
    // Asks all layers, not just those that were shown: an empty list alone would not prove that
    // each one is hidden.
    for (KVUI_LAYER* layer : screen->GetAllLayers()) EXPECT_FALSE(layer->IsVisible());
}

// In the lists' order, each layer hidden even when one that hid before
// let go of it: the walk holds every layer until it is done.
TEST_F(LayerListTest, HideAllLayersGoesInTheListsOrderHoldingEachLayer) {
    for (int32_t i = 0; i < 3; ++i) Create("SOLID")->Show();
    // A copy, because the screen's own list changes while the layers hide. Its last pointer is
    // stale after the walk and is only compared, not followed.
    const std::vector<KVUI_LAYER*> order = screen->GetAllLayers();
    ASSERT_EQ(order.size(), 3u);
    std::vector<KVUI_LAYER*> hidden;
    for (KVUI_LAYER* layer : order) {
        auto* handler = new script_fakes::RECORDING_CALLABLE();
        handler->action = [this, layer, &hidden, &order](CALL_ARGS&) {
            hidden.push_back(layer);
            // The first to hide drops the fixture's (the only) hold on the last.
            if (layer == order.front()) {
                for (auto& held : layers) {
                    // Resets the reference but leaves the slot in the vector, so the loop around
                    // it stays valid.
                    if (held.get() == order.back()) held.reset();
                }
            }
            return 1;
        };
        VARIANT value;
        value.SetObject(handler);
        layer->SetAttr(Atom("ONHIDE"), value);
        // Clearing the value and releasing the handler give up the test's references, so the
        // attribute's hold is the one that keeps the handler alive.
        value.Clear();
        handler->Release();
    }
    screen->HideAllLayers();
    // The last layer had lost its only outside hold when the first one hid, and still its ONHIDE
    // ran in turn.
    EXPECT_EQ(hidden, order);
    EXPECT_EQ(screen->GetAllLayers().size(), 2u) << "the dropped layer went once the walk was done";
    EXPECT_TRUE(screen->GetShownLayers().empty());
}

}  // namespace layer_list_test
