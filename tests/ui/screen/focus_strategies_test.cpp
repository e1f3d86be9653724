// The focus search strategies: their first picks, their moves over
// elements placed at screen rectangles, their options and names, the
// focus settings of the section "screen", and the strategy the dispatcher
// starts with.
#include "basic/variant.h"
#include "tests/support/test_config.h"
#include "tests/ui/screen/input_test_support.h"
#include "ui/elements/common.h"
#include "ui/elements/focus_manager.h"
#include "ui/screen/input/focus_strategies.h"
#include "ui/screen/kvui_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace focus_strategies_test {

using input_test::INPUT_TEST;

// A strategy made for one test, released at its end.
struct STRATEGY_HOLDER {
    // The holder takes over the caller's reference. The pointer must not be null, because the
    // destructor calls Release on it without a check.
    explicit STRATEGY_HOLDER(OPTIONED_FOCUS_STRATEGY* made) : strategy(made) {}
    ~STRATEGY_HOLDER() { strategy->Release(); }
    // Copying is barred because two holders of one pointer would each call Release, one time more
    // than Make's result allows.
    STRATEGY_HOLDER(const STRATEGY_HOLDER&) = delete;
    STRATEGY_HOLDER& operator=(const STRATEGY_HOLDER&) = delete;
    OPTIONED_FOCUS_STRATEGY* operator->() const { return strategy; }
    OPTIONED_FOCUS_STRATEGY* strategy;
};

// Fixture for the tests that need a screen and its input dispatcher. It also holds back state that
// outlives a single test: the focus settings reached through a static accessor and the focus index
// counter.
class FocusStrategiesTest : public INPUT_TEST {
protected:
    // The base class runs first because the lines after it need the screen. The size matters to
    // the move tests: nearest sweeps half the screen and wraps at its sides, so their expected
    // elements hold for 480 by 272.
    void SetUp() override {
        INPUT_TEST::SetUp();
        SetInt(*screen, "W", 480);
        SetInt(*screen, "H", 272);
        ASSERT_EQ(screen->GetScreenWidth(), 480);
        // The settings are shared by the whole process, so each test begins from default ones,
        // with both pick weights at a known value.
        KVUI_INPUT::GetFocusSettings() = FOCUS_SETTINGS();
    }
    // The shared settings and the index counter are put back after the base has torn down, so a
    // weight set in one test, such as the 11 below, can't shift the picks of a later one.
    void TearDown() override {
        INPUT_TEST::TearDown();
        KVUI_INPUT::GetFocusSettings() = FOCUS_SETTINGS();
        SetFocusIndexCounter(0);
    }
    // An element that uses the focus, 10 wide and 20 high unless told.
    COMMON* Place(KVUI_LAYER& layer, int32_t x, int32_t y, int32_t w = 10, int32_t h = 20) {
        COMMON* element = AddElement(layer, x, y, w, h);
        // Without this bit the element would not count as one that uses the focus, which the picks
        // and moves below are about.
        element->SetDisplayBits(COMMON::USEFOCUS);
        return element;
    }
    // Returns a new strategy that the caller must release, normally by wrapping it in a
    // STRATEGY_HOLDER. Names are compared exactly, and one that matches none of the first three
    // gives the nearest strategy, so a misspelled name in a table does not fail here.
    OPTIONED_FOCUS_STRATEGY* Make(const std::string& name) {
        if (name == "zigzag") return new ZIGZAG_FOCUS_STRATEGY(Input());
        if (name == "focusindex") return new FOCUSINDEX_FOCUS_STRATEGY(Input());
        if (name == "keyboard") return new KEYBOARD_FOCUS_STRATEGY(Input());
        return new NEAREST_FOCUS_STRATEGY(Input());
    }
    // Takes the general object type so that it serves both a held strategy and the one the
    // dispatcher returns. A missing or non-text name becomes a marker string, which makes a failed
    // comparison readable instead of building a string from a null pointer.
    static std::string NameOf(DYNAMIC_OBJECT& strategy) {
        VARIANT name;
        if (!strategy.GetProperty(Atom("name"), name)) return "<none>";
        // The text is copied into the string before Clear, since the pointer from GetText belongs
        // to the variant.
        std::string text = name.GetType() == VT_TEXT && name.GetText() != nullptr ? name.GetText() : "<not text>";
        name.Clear();
        return text;
    }
};

// --- Picks ---

TEST_F(FocusStrategiesTest, TheBasePickScoresDefFocusLayerPriorityAndTheReference) {
    VECTOR_LAYER* plain = ShownVector(10, 0, 0, 480, 272);
    VECTOR_LAYER* favoured = ShownVector(20, 0, 0, 480, 272);
    // The layers get different USEFOCUS values: 0 adds nothing to the scores of the elements on
    // plain, while 3 raises those on favoured.
    SetInt(*plain, "USEFOCUS", 0);
    SetInt(*favoured, "USEFOCUS", 3);
    COMMON* zero = Place(*plain, 0, 0);
    COMMON* firstFive = Place(*plain, 20, 0);
    COMMON* secondFive = Place(*plain, 40, 0);
    SetInt(*firstFive, "DEFFOCUS", 5);
    SetInt(*secondFive, "DEFFOCUS", 5);
    STRATEGY_HOLDER zigzag(Make("zigzag"));
    // The order of the list is part of the test: with no reference both fives score 5 and zero
    // scores 0, so the one listed first among the fives has to win.
    const std::vector<COMMON*> three = {zero, firstFive, secondFive};
    EXPECT_EQ(zigzag->PickFirst(three, nullptr), firstFive) << "the earlier of equal scores";
    EXPECT_EQ(zigzag->PickFirst(three, zero), zero) << "the reference's 1000";

    COMMON* layered = Place(*favoured, 60, 0);
    ASSERT_EQ(favoured->GetFocusUse(), 3);
    ASSERT_TRUE(layered->IsVisible() && layered->IsEnabled());
    COMMON* high = Place(*plain, 80, 0);
    // 29 lies one below the 30 that layered gets from its layer, so layered wins although it is
    // listed second.
    SetInt(*high, "DEFFOCUS", 29);
    EXPECT_EQ(zigzag->PickFirst({high, layered}, nullptr), layered) << "USEFOCUS 3 adds 30";
    // Now both score 30 and the earlier entry wins. Together with the 29 above this pins the
    // layer's share to exactly 10 for each step of USEFOCUS.
    SetInt(*high, "DEFFOCUS", 30);
    EXPECT_EQ(zigzag->PickFirst({high, layered}, nullptr), high);

    COMMON* bare = Place(*plain, 100, 0);
    // An empty variant replaces the integer. The rival gets 99 and stands first in the list, so
    // bare can win only with a strictly higher score.
    Set(*bare, "DEFFOCUS", VARIANT());
    SetInt(*high, "DEFFOCUS", 99);
    EXPECT_EQ(zigzag->PickFirst({high, bare}, nullptr), bare) << "a DEFFOCUS without an integer counts 100";

    // With bare as the sole candidate, a null result can come only from its being hidden, not from
    // a better rival.
    bare->Hide();
    EXPECT_EQ(zigzag->PickFirst({bare}, nullptr), nullptr) << "an invisible element is never picked";
}

TEST_F(FocusStrategiesTest, TheWeightsFavourSelectedElementsAndTheReferencesLayer) {
    VECTOR_LAYER* first = ShownVector(10, 0, 0, 480, 272);
    VECTOR_LAYER* second = ShownVector(20, 0, 0, 480, 272);
    // The reference is left out of the candidate lists below, so its own bonus plays no part and
    // only the layer it lies on matters.
    COMMON* reference = Place(*second, 0, 0);
    COMMON* plain = Place(*first, 20, 0);
    COMMON* sameLayer = Place(*second, 40, 0);
    // With a layer weight of 0 the scores are 10 for plain and 0 for sameLayer.
    SetInt(*plain, "DEFFOCUS", 10);
    STRATEGY_HOLDER zigzag(Make("zigzag"));
    EXPECT_EQ(zigzag->PickFirst({plain, sameLayer}, reference), plain);
    // 11 is the smallest weight that turns the result: sameLayer then has 11 against 10. A weight
    // of 10 would tie, and plain comes first in the list.
    KVUI_INPUT::GetFocusSettings().focusLayerWeight = 11;
    EXPECT_EQ(zigzag->PickFirst({plain, sameLayer}, reference), sameLayer);
}

TEST_F(FocusStrategiesTest, TheFocusIndexPickTakesTheReferenceThenTheSmallestIndexThenTheBasePick) {
    VECTOR_LAYER* layer = ShownVector(10, 0, 0, 480, 272);
    COMMON* none = Place(*layer, 0, 0);
    COMMON* seven = Place(*layer, 20, 0);
    COMMON* four = Place(*layer, 40, 0);
    // The high DEFFOCUS would win a base pick, so the second expectation shows that an element
    // with an index goes before one without, whatever their scores.
    SetInt(*none, "DEFFOCUS", 50);
    SetInt(*seven, "FOCUSINDEX", 7);
    SetInt(*four, "FOCUSINDEX", 4);
    STRATEGY_HOLDER focusIndex(Make("focusindex"));
    // The reference wins although four has the smaller index.
    EXPECT_EQ(focusIndex->PickFirst({none, seven, four}, seven), seven);
    EXPECT_EQ(focusIndex->PickFirst({none, seven, four}, nullptr), four);
    EXPECT_EQ(focusIndex->PickFirst({none}, nullptr), none) << "no index: the base pick";
}

// --- Moves ---

struct PLACE {
    // Position of the element's corner on the layer; Place gives each one the size 10 by 20.
    int32_t x;
    int32_t y;
    int32_t focusIndex;   // 0: none
};

struct MOVE_CASE {
    const char* what;
    const char* strategy;
    // Options not listed keep the value the strategy starts with, so the nearest cases wrap and
    // sweep unless told otherwise.
    std::vector<std::pair<const char*, bool>> options;
    std::vector<PLACE> places;   // the first is the focused element
    // As the cases use it, 1 is left, 2 right, 3 up and 4 down, while 0 is no direction. For
    // focusindex, 2 and 4 go forward and 1 goes backward.
    int32_t direction;
    int32_t expected;   // index into places, -1 for none
};

TEST_F(FocusStrategiesTest, MovesGoWhereEachStrategyLooks) {
    // Two rows, at y 0 and y 40, with the focus at the left end of the lower one. Nothing lies
    // further left, so a move left wraps to (100, 0), which is place 3.
    const std::vector<PLACE> rows = {{0, 40, 0}, {0, 0, 0}, {50, 0, 0}, {100, 0, 0}, {50, 40, 0}, {100, 40, 0}};
    // In the first case the element at (200, 60) is 10 lower than the focus but counts as in its
    // row, so at a distance of 100 it beats (300, 50) at 200. For focusindex, from index 3 the
    // candidates 9, 5, 1 and 7 give 5, the smallest above; from 7, backward, 1 and 4 give 4. For
    // keyboard, the focus at (100, 0) ends its row, and a permitted row change lands on (0, 40),
    // not on the nearer (50, 40).
    const MOVE_CASE cases[] = {
        {"zigzag: a row offset of 10 counts as none", "zigzag", {},
         {{100, 50, 0}, {150, 100, 0}, {200, 60, 0}, {300, 50, 0}}, 2, 2},
        {"zigzag: the nearer row wins whatever the order", "zigzag", {},
         {{100, 50, 0}, {200, 60, 0}, {150, 100, 0}}, 2, 1},
        {"zigzag: never backwards without cyclic", "zigzag", {}, {{100, 50, 0}, {20, 50, 0}}, 2, -1},
        {"zigzag: cyclic goes behind when nothing lies ahead", "zigzag", {{"cyclic", true}},
         {{100, 50, 0}, {20, 50, 0}}, 2, 1},
        {"zigzag: cyclic still prefers what lies ahead", "zigzag", {{"cyclic", true}},
         {{100, 50, 0}, {20, 50, 0}, {300, 50, 0}}, 2, 2},
        {"zigzag: up takes the element above", "zigzag", {}, {{100, 100, 0}, {100, 200, 0}, {104, 40, 0}}, 3, 2},
        {"zigzag: direction 0 finds nothing", "zigzag", {}, {{100, 50, 0}, {200, 50, 0}}, 0, -1},
        {"focusindex: forward takes the next index at once", "focusindex", {},
         {{100, 50, 3}, {200, 50, 1}, {400, 50, 4}, {300, 50, 7}}, 2, 2},
        {"focusindex: forward takes the smallest above", "focusindex", {},
         {{100, 50, 3}, {200, 50, 9}, {400, 50, 5}, {300, 50, 1}, {500, 50, 7}}, 2, 2},
        {"focusindex: backward takes the largest below", "focusindex", {},
         {{100, 50, 7}, {200, 50, 1}, {400, 50, 4}}, 1, 2},
        {"focusindex: cyclic wraps from the largest to the smallest", "focusindex", {{"cyclic", true}},
         {{100, 50, 7}, {200, 50, 3}, {300, 50, 1}, {400, 50, 4}}, 4, 2},
        {"focusindex: without cyclic the end falls back to zigzag", "focusindex", {},
         {{100, 50, 7}, {20, 50, 1}, {200, 50, 3}}, 2, 2},
        {"focusindex: no own index is a zigzag move", "focusindex", {},
         {{100, 50, 0}, {300, 50, 1}, {200, 50, 9}}, 2, 2},
        {"keyboard: the end of a row stops without row changes", "keyboard", {},
         {{100, 0, 0}, {0, 0, 0}, {50, 0, 0}, {50, 40, 0}, {0, 40, 0}}, 2, -1},
        {"keyboard: a row change goes to the next row's leftmost", "keyboard", {{"row_change_allowed", true}},
         {{100, 0, 0}, {0, 0, 0}, {50, 0, 0}, {50, 40, 0}, {0, 40, 0}}, 2, 4},
        {"keyboard: left within the row", "keyboard", {}, {{100, 0, 0}, {0, 0, 0}, {50, 0, 0}}, 1, 2},
        {"keyboard: down to the row below", "keyboard", {}, {{50, 0, 0}, {0, 40, 0}, {50, 80, 0}}, 4, 1},
        {"nearest: the beam to the right", "nearest", {}, {{0, 0, 0}, {100, 5, 0}, {30, 100, 0}}, 2, 1},
        {"nearest: left from the second row wraps to the first row's rightmost", "nearest", {}, rows, 1, 3},
        {"nearest: without wrapping the half screen is swept", "nearest", {{"cyclic_horizontal", false}},
         {{100, 100, 0}, {20, 10, 0}, {300, 10, 0}}, 1, 1},
        {"nearest: neither sweep nor wrap finds nothing", "nearest",
         {{"cyclic_horizontal", false}, {"wide_sweep_horizontal", false}},
         {{100, 100, 0}, {20, 10, 0}}, 1, -1},
        {"nearest: direction 0 finds nothing", "nearest", {}, rows, 0, -1},
    };
    for (const MOVE_CASE& c : cases) {
        VECTOR_LAYER* layer = ShownVector(10, 0, 0, 480, 272);
        std::vector<COMMON*> elements;
        for (const PLACE& place : c.places) {
            COMMON* element = Place(*layer, place.x, place.y);
            // An index of 0 is not written, so the element stays without a FOCUSINDEX.
            if (place.focusIndex != 0) SetInt(*element, "FOCUSINDEX", place.focusIndex);
            elements.push_back(element);
        }
        STRATEGY_HOLDER strategy(Make(c.strategy));
        for (const auto& option : c.options) strategy->SetOption(option.first, option.second);
        // The test for -1 must come before the cast, which would turn a negative number into a
        // huge index.
        COMMON* expected = c.expected >= 0 ? elements[size_t(c.expected)] : nullptr;
        // The focused element is itself among the candidates, so the cases that expect null also
        // show that a strategy does not return the element it started from.
        EXPECT_EQ(strategy->PickNext(elements, elements.front(), c.direction), expected) << c.what;
        // Each case builds its own layer, and hiding it keeps the elements of finished cases off
        // the screen for the next one.
        layer->Hide();
    }
}

// The focus search's order comparisons; -1 stands for none.
TEST(FocusOrderTest, ComparisonsTakeMinusOneAsNone) {
    // Read x as the current index, y as the candidate and z as the best so far. Ascending holds
    // for x < y < z, and a z of -1 sets no bound: 1, 2, 3 passes, but 1, 2, 2 fails, so an equal
    // candidate doesn't replace the best. Descending mirrors this. A y of -1 is never between, yet
    // x counts as both before and after it, as the last row shows.
    const struct {
        int32_t x, y, z;
        bool ascending, descending, before, after;
    } cases[] = {
        {1, 2, -1, true, false, true, false},
        {1, 2, 2, false, false, true, false},
        {1, 2, 3, true, false, true, false},
        {2, 1, -1, false, true, false, true},
        {3, 2, 1, false, true, false, true},
        {3, 2, 2, false, false, false, true},
        {1, 0, -1, false, true, false, true},
        {1, 1, -1, false, false, false, false},
        {5, -1, 0, false, false, true, true},
    };
    for (const auto& c : cases) {
        // Four expectations share each row, so the trace names the three numbers of the one that
        // failed.
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z));
        EXPECT_EQ(FocusBetweenAscending(c.x, c.y, c.z), c.ascending);
        EXPECT_EQ(FocusBetweenDescending(c.x, c.y, c.z), c.descending);
        EXPECT_EQ(FocusBefore(c.x, c.y), c.before);
        EXPECT_EQ(FocusAfter(c.x, c.y), c.after);
    }
}

// --- Names, options and the dispatcher's table ---

TEST_F(FocusStrategiesTest, StrategiesAnswerTheirNameAndTheirOptionsAsNumbers) {
    struct OPTION_CASE {
        const char* strategy;
        const char* option;
        bool initially;
    };
    // The last row shows that nearest also answers to plain cyclic, which is off at the start even
    // though its horizontal and vertical forms are on.
    const OPTION_CASE cases[] = {
        {"zigzag", "cyclic", false},
        {"focusindex", "cyclic", false},
        {"keyboard", "row_change_allowed", false},
        {"nearest", "cyclic_horizontal", true},
        {"nearest", "cyclic_vertical", true},
        {"nearest", "wide_sweep_horizontal", true},
        {"nearest", "wide_sweep_vertical", true},
        {"nearest", "cyclic", false},
    };
    for (const OPTION_CASE& c : cases) {
        STRATEGY_HOLDER strategy(Make(c.strategy));
        EXPECT_EQ(NameOf(*strategy.strategy), c.strategy);
        VARIANT value;
        ASSERT_TRUE(strategy->GetProperty(Atom(c.option), value)) << c.strategy << " " << c.option;
        EXPECT_EQ(value.AsInt(), c.initially ? 1 : 0) << c.strategy << " " << c.option;
        // The value flips the option: an option that is on gets 0, one that is off gets 7. The 7
        // shows that a number other than 1 also switches it on.
        value.SetInt(c.initially ? 0 : 7);
        ASSERT_TRUE(strategy->SetProperty(Atom(c.option), value));
        EXPECT_EQ(strategy->GetOption(c.option), !c.initially) << c.strategy << " " << c.option;
        // The name extends that of a real option, so a lookup that compared only the beginning
        // would wrongly find it.
        EXPECT_FALSE(strategy->GetProperty(Atom("row_change_allowed_not"), value));
    }
}

TEST_F(FocusStrategiesTest, TheDispatcherStartsWithZigzagAndSwitchesOnlyToKnownNames) {
    ASSERT_NE(Input().GetFocusStrategy(), nullptr);
    EXPECT_EQ(NameOf(*Input().GetFocusStrategy()), "zigzag");
    EXPECT_TRUE(Input().SelectFocusStrategy("nearest"));
    EXPECT_EQ(NameOf(*Input().GetFocusStrategy()), "nearest");
    // A refused name returns false and leaves the earlier choice in place; the next line still
    // finds nearest, not the starting zigzag.
    EXPECT_FALSE(Input().SelectFocusStrategy("spiral"));
    EXPECT_EQ(NameOf(*Input().GetFocusStrategy()), "nearest");
}

TEST_F(FocusStrategiesTest, TheConfiguredSearchMethodIsSelectedAndAnUnknownOneGivesZigzag) {
    test_support::TEST_CONFIG config;
    // The method has to be set before CreateFocusStrategies, which reads it while it builds the
    // strategies.
    config.Set("screen", "focus_searchitem_method", "keyboard");
    Input().CreateFocusStrategies();
    EXPECT_EQ(NameOf(*Input().GetFocusStrategy()), "keyboard");
    config.Set("screen", "focus_searchitem_method", "spiral");
    // Creating again chooses afresh: the unknown name gives zigzag and does not keep keyboard,
    // unlike a failed SelectFocusStrategy, which changes nothing.
    Input().CreateFocusStrategies();
    EXPECT_EQ(NameOf(*Input().GetFocusStrategy()), "zigzag");
}

// --- Settings ---

TEST(FocusSettingsTest, TheSectionScreenGivesTheFocusSettings) {
    {
        test_support::TEST_CONFIG config;
        FOCUS_SETTINGS settings;
        // A value other than the default is planted first. Finding 250 below proves that reading
        // writes the default over it when the key is absent.
        settings.repeatRate = 1;
        KVUI_INPUT::ReadFocusSettings(settings);
        EXPECT_EQ(settings.focusedButtonState, 1);
        EXPECT_EQ(settings.color, 0xff000080u);
        EXPECT_EQ(settings.activatorKey, 4) << "not a SmartPhone platform";
        EXPECT_EQ(settings.longClickKey, 0);
        EXPECT_EQ(settings.selectedWeight, 0);
        EXPECT_EQ(settings.focusLayerWeight, 0);
        EXPECT_FALSE(settings.characterRepeat);
        EXPECT_EQ(settings.repeatDelay, 500);
        EXPECT_EQ(settings.repeatRate, 250);
        EXPECT_EQ(settings.type, FOCUS_SETTINGS::TYPE_OFF);
        EXPECT_FALSE(settings.visible);
    }
    // The mixed spellings show that upper and lower case are treated alike, and frame shows that
    // an unknown type turns the focus display off.
    const std::pair<const char*, int32_t> types[] = {
        {"off", FOCUS_SETTINGS::TYPE_OFF}, {"", FOCUS_SETTINGS::TYPE_OFF},  {"Color", FOCUS_SETTINGS::TYPE_COLOR},
        {"icon", FOCUS_SETTINGS::TYPE_ICON}, {"BMP", FOCUS_SETTINGS::TYPE_BMP}, {"frame", FOCUS_SETTINGS::TYPE_OFF},
    };
    for (const auto& type : types) {
        // A new configuration and new settings for each type keep one round's result from passing
        // as the next one's.
        test_support::TEST_CONFIG config;
        config.Set("screen", "focus_type", type.first);
        FOCUS_SETTINGS settings;
        KVUI_INPUT::ReadFocusSettings(settings);
        EXPECT_EQ(settings.type, type.second) << type.first;
    }
    // Each number set here differs from its default checked above and from the other numbers, so a
    // key that is ignored or read into the wrong field shows up.
    test_support::TEST_CONFIG config;
    config.Set("screen", "focus_type", "color");
    config.Set("screen", "focus_color", "255");
    config.Set("screen", "focus_activator_key", "6");
    config.Set("screen", "focus_longclick_key", "7");
    config.Set("screen", "focus_selected_weight", "3");
    config.Set("screen", "focus_focus_layer_weight", "2");
    // The configuration holds text; "1" is read as true for this switch.
    config.Set("screen", "keyboard_character_repeat", "1");
    config.Set("screen", "keyboard_repeat_delay", "300");
    config.Set("screen", "keyboard_repeat_rate", "100");
    FOCUS_SETTINGS settings;
    KVUI_INPUT::ReadFocusSettings(settings);
    EXPECT_EQ(settings.color, 255u);
    EXPECT_EQ(settings.activatorKey, 6);
    EXPECT_EQ(settings.longClickKey, 7);
    EXPECT_EQ(settings.selectedWeight, 3);
    EXPECT_EQ(settings.focusLayerWeight, 2);
    EXPECT_TRUE(settings.characterRepeat);
    EXPECT_EQ(settings.repeatDelay, 300);
    EXPECT_EQ(settings.repeatRate, 100);
}

}  // namespace focus_strategies_test
