// The screen's saved layer sets: the keys of unnamed saves, the lookup
// "RESTORE_LAYERS" and "DROP_STATE" share, the screen method "DROP_STATE",
// and the object of the safety-mode click handler's name.
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "tests/basic/script_object_fakes.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/description/kvui_namespace.h"
#include "ui/screen/kvui_screen.h"
#include "ui/screen/saved_layer_sets.h"
#include "ui/screen/screen_atoms.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace saved_layer_sets_test {
namespace {

// The keys in order.
std::string Keys(SAVED_LAYER_SETS& sets, const std::vector<std::string>& candidates) {
    // Reports only keys among the candidates, in the candidates' order; a saved key missing from
    // that list does not show up.
    std::string keys;
    for (const std::string& key : candidates) {
        if (sets.Has(key)) keys += (keys.empty() ? "" : ",") + key;
    }
    return keys;
}

// In text order, so "10" stands before "9" in the expected strings.
const std::vector<std::string> ALL_KEYS{"0", "1", "10", "5x", "9", "a"};

// Unnamed saves are numbered one above the greatest numeric key, or 0 if there is none, and an
// unnamed lookup finds that greatest number. After "9" and one unnamed save the keys are 9 and 10,
// so the next is "11" and the lookup finds "10". Keys such as "a" or "5x" do not count as numbers.
TEST(SavedLayerSetsTest, UnnamedSavesAndLookupsUseTheGreatestNumberBeforeTheColon) {
    const struct {
        std::vector<const char*> saved;   // null: an unnamed save
        std::string keys;                 // after the saves
        std::string next;                 // the key of the next unnamed save
        const char* found;                // what an unnamed lookup finds, or null
    } cases[] = {
        {{}, "", "0", nullptr},
        {{nullptr, nullptr}, "0,1", "2", "1"},
        {{nullptr, "a"}, "0,a", "1", "0"},
        // By value: "10" follows "9" although it sorts before it.
        {{"9", nullptr}, "10,9", "11", "10"},
        {{"9", nullptr, nullptr}, "10,9", "12", "11"},
        {{"5x"}, "5x", "0", nullptr},
        {{"1", "5x"}, "1,5x", "2", "1"},
    };
    for (const auto& c : cases) {
        SAVED_LAYER_SETS sets;
        // Each set is handed over to the container; only its presence and address matter here.
        for (const char* key : c.saved) sets.Save(key, std::make_unique<SAVED_LAYERS>());
        EXPECT_EQ(Keys(sets, ALL_KEYS), c.keys);
        EXPECT_EQ(sets.NextUnnamedKey(), c.next) << c.keys;
        SAVED_LAYER_SETS::MAP::iterator found = sets.Find(nullptr);
        if (c.found != nullptr) {
            // Asserted because the next lines dereference the iterator.
            ASSERT_NE(found, sets.end()) << c.keys;
            EXPECT_EQ(found->first, c.found);
            EXPECT_EQ(sets.Get(nullptr), found->second.get());
        } else {
            EXPECT_EQ(found, sets.end()) << c.keys;
            EXPECT_EQ(sets.Get(nullptr), nullptr) << c.keys;
        }
    }
}

// Calls the screen method the way a script would, with its arguments on a VARIANT_ARRAY.
class SavedLayersScreenTest : public screen_test::SCREEN_TEST {
protected:
    // DROP_STATE with the argument the function pushes (none without one).
    void DropState(const std::function<void(VARIANT_ARRAY&)>& argument = nullptr) {
        VARIANT_ARRAY stack;
        if (argument) argument(stack);
        // The result is 0 whether or not a set was found, so the tests look at the remaining keys
        // instead.
        EXPECT_EQ(Call(ATOM_SCREEN_DROP_STATE, stack), 0);
    }
};

TEST_F(SavedLayersScreenTest, DropStateForgetsTheSetItsKeyFinds) {
    MakeScreen();
    SAVED_LAYER_SETS& sets = screen->GetSavedLayers();
    const auto text = [](const char* key) { return [key](VARIANT_ARRAY& stack) { stack.AddEmpty()->SetString(key); }; };
    const auto wide = [](VARIANT_ARRAY& stack) { stack.AddEmpty()->SetWString(u"a"); };
    // Without an argument the greatest numbered set goes: 0, 1 and a become 0 and a. An unknown
    // key, or no numbered set at all, leaves everything in place. A wide string is not taken as a
    // key but works like a missing argument, so wide "a" drops "0" and keeps "a".
    const struct {
        std::vector<const char*> saved;
        std::function<void(VARIANT_ARRAY&)> argument;
        std::string left;
    } cases[] = {
        {{nullptr, nullptr, "a"}, nullptr, "0,a"},
        {{nullptr, "a"}, text("a"), "0"},
        {{nullptr, "a"}, text("b"), "0,a"},
        {{"a", "5x"}, nullptr, "5x,a"},
        {{nullptr, "a"}, wide, "a"},
        {{"a"}, wide, "a"},
    };
    for (const auto& c : cases) {
        // All rows share the one screen's sets, so each starts from none.
        sets.Clear();
        for (const char* key : c.saved) sets.Save(key, std::make_unique<SAVED_LAYERS>());
        DropState(c.argument);
        EXPECT_EQ(Keys(sets, ALL_KEYS), c.left);
    }
}

TEST_F(SavedLayersScreenTest, TheSafetyModeHandlerIsTheObjectOfItsName) {
    MakeScreen();
    EXPECT_STREQ(screen->GetSafetyModeClickHandler().GetText(), "sc_separated_safety_mode_click");
    // The lookup must return this very object, found in the global namespace under the handler's
    // name.
    auto* handler = new script_fakes::RECORDING_CALLABLE();
    handler->SetName("sc_separated_safety_mode_click");
    screen->GetGlobalNamespace()->AddChild(handler);
    EXPECT_EQ(screen->GetSafetyModeClickHandlerObject(), handler);
}

TEST_F(SavedLayersScreenTest, AnEmptyHandlerNameFindsNothing) {
    // Added before the screen is made, so that the empty name takes the place of the default
    // checked in the test above.
    AddConfigText("[interface]\non_separated_safety_mode_click=\n", 60);
    MakeScreen();
    EXPECT_EQ(screen->GetSafetyModeClickHandlerObject(), nullptr);
}

}  // namespace
}  // namespace saved_layer_sets_test
