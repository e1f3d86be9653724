// Keys: the named key handlers scripts bind, the key hook, the focus keys
// and the hot keys of elements, and the screen's key entry.
#include "basic/variant.h"
#include "graphics/core/kvlayer.h"
#include "tests/ui/screen/input_test_support.h"
#include "ui/elements/common.h"
#include "ui/elements/ui_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace key_input_test {

using input_test::INPUT_TEST;

// Logs the pointer operations hot keys and simulated hits call, with the
// point, and answers `answer`.
class HOTKEY_ELEMENT : public COMMON {
public:
    // The log is borrowed, so several elements can write to one list and a test can check the
    // order of calls between them.
    HOTKEY_ELEMENT(KVUI_LAYER* layer, std::vector<std::string>* log, std::string name)
        : COMMON(layer), log_(log), name_(std::move(name)) {}
    int32_t OnPointerDown(int32_t x, int32_t y) override { return Log("down", x, y); }
    int32_t OnPointerUp(int32_t x, int32_t y) override { return Log("up", x, y); }
    int32_t OnPointerCancel(int32_t x, int32_t y) override { return Log("cancel", x, y); }

    int32_t answer = 1;

private:
    // Writes a line such as "e down 9,22" and gives back `answer`. One field thus decides what
    // press, release and cancel all return, and with 0 the element lets a key go on to the next
    // one.
    int32_t Log(const char* what, int32_t x, int32_t y) {
        log_->push_back(name_ + " " + what + " " + std::to_string(x) + "," + std::to_string(y));
        return answer;
    }

    std::vector<std::string>* log_;
    std::string name_;
};

// A hot-key element whose long click answers `longClick` and reports it
// handled when `handled`; it records the release records it is handed
// and whether each was the dispatcher's current event.
class HIT_ELEMENT : public HOTKEY_ELEMENT {
public:
    HIT_ELEMENT(KVUI_LAYER* layer, std::vector<std::string>* log, std::string name, KVUI_INPUT& input)
        : HOTKEY_ELEMENT(layer, log, std::move(name)), input_(input) {}
    int32_t OnLongClick(uint8_t* handledOut, int32_t) override {
        longClicks++;
        if (handled) *handledOut = 1;
        return longClick;
    }
    // The record is made before the base handles the event, and the cancel comes after it. The
    // base therefore sees the event uncancelled, and only the caller finds it taken.
    void HandleEvent(UI_EVENT& event) override {
        if (event.type == UI_EVENT_RELEASE) {
            releaseFlags.push_back(event.flags);
            if (const POINTER_EVENT* pointer = event.AsPointer()) releasePoints.push_back({pointer->x, pointer->y});
            releaseWasCurrent = input_.GetCurrentEvent() == &event;
        }
        HOTKEY_ELEMENT::HandleEvent(event);
        if (cancelRelease) event.Cancel();
    }

    int32_t longClick = 0;
    bool handled = false;
    bool cancelRelease = false;
    int32_t longClicks = 0;
    std::vector<uint32_t> releaseFlags;
    std::vector<std::pair<int32_t, int32_t>> releasePoints;
    bool releaseWasCurrent = false;

private:
    KVUI_INPUT& input_;
};

// Moves to the element the test names.
class NEXT_STRATEGY : public FOCUS_STRATEGY {
public:
    NEXT_STRATEGY() : FOCUS_STRATEGY("next") {}
    COMMON* PickFirst(const std::vector<COMMON*>& candidates, COMMON*) override {
        return candidates.empty() ? nullptr : candidates.front();
    }
    // Ignores the direction and the candidates, so a focus move goes exactly where the test points
    // `next`. While that is null, no element is picked.
    COMMON* PickNext(const std::vector<COMMON*>&, COMMON*, int32_t) override { return next; }
    COMMON* next = nullptr;
};

class KeyInputTest : public INPUT_TEST {
protected:
    // The focus settings are reached through a static function and outlive a test, so they are
    // reset before and after each one.
    void SetUp() override {
        INPUT_TEST::SetUp();
        ResetSettings();
        strategy = new NEXT_STRATEGY();
        Input().AddFocusStrategy(strategy);
        // The input keeps its own reference from AddFocusStrategy, so the one from `new` is given
        // back. The member pointer is then good only as long as the input holds the strategy.
        strategy->Release();
        Input().SelectFocusStrategy("next");
    }
    void TearDown() override {
        INPUT_TEST::TearDown();
        ResetSettings();
    }
    static void ResetSettings() {
        FOCUS_SETTINGS& settings = KVUI_INPUT::GetFocusSettings();
        settings = FOCUS_SETTINGS();
        settings.visible = true;
        settings.type = FOCUS_SETTINGS::TYPE_COLOR;
    }
    // Places the element by hand, without a layout pass. The box may have a negative or zero size,
    // but the content size is at least 1, so the element still counts as shown.
    HOTKEY_ELEMENT* HotKey(KVUI_LAYER& layer, const std::string& name, int16_t rawKey, int32_t x, int32_t y,
                           int32_t w, int32_t h) {
        auto* element = new HOTKEY_ELEMENT(&layer, &log, name);
        element->SetParent(&layer);
        element->x = int16_t(x);
        element->y = int16_t(y);
        element->w = int16_t(w);
        element->h = int16_t(h);
        // What the screen shows: at least a pixel of the box.
        element->drawX = int16_t(x);
        element->drawY = int16_t(y);
        element->contentW = int16_t(w > 0 ? w : 1);
        element->contentH = int16_t(h > 0 ? h : 1);
        element->rawKey = rawKey;
        layer.AddChild(element);   // the layer holds the one reference
        return element;
    }
    // The USEFOCUS bit is what makes a plain element a candidate for the focus.
    COMMON* User(KVUI_LAYER& layer, int32_t x, int32_t y) {
        COMMON* element = AddElement(layer, x, y, 10, 10);
        element->SetDisplayBits(COMMON::USEFOCUS);
        return element;
    }
    static bool IsHeld(const COMMON* element) { return element->HasFlags(KVUI_INPUT::HELD_MARK); }

    NEXT_STRATEGY* strategy = nullptr;
};

// --- Named key handlers ---

TEST_F(KeyInputTest, ANegativeCodeNamesARawKeyWhateverTheKeyCode) {
    // A code of -20 stands for raw key 20, so the key code passed along does not matter. The
    // swapped call, with code 20 and raw key 5, finds nothing.
    Input().GetKeyNames().Set("F20", -20);
    auto* down = MakeFunction("f20 down");
    ASSERT_TRUE(Input().SaveKeyHandler("f20", down, nullptr, false)) << "names ignore ASCII case";
    down->Release();
    EXPECT_EQ(Input().RunNamedKeyHandler(KVUI_INPUT::KEY_DOWN, 5, 20), 1);
    EXPECT_EQ(Input().RunNamedKeyHandler(KVUI_INPUT::KEY_DOWN, KVUI_INPUT::NO_KEY_CODE, 20), 1);
    EXPECT_EQ(Input().RunNamedKeyHandler(KVUI_INPUT::KEY_DOWN, 20, 5), 0);
    EXPECT_EQ(Input().RunNamedKeyHandler(KVUI_INPUT::KEY_UP, 5, 20), 0) << "no up handler";
    EXPECT_EQ(log, (std::vector<std::string>{"f20 down", "f20 down"}));
    // A key known only by its code (raw -1) is not the entry of code 1.
    Input().GetKeyNames().Set("ONE", 1);
    auto* right = MakeFunction("right");
    ASSERT_TRUE(Input().SaveKeyHandler("RIGHT", right, nullptr, false));
    right->Release();
    // Raw -1 means that the raw key is unknown. Read as a negated code it would become 1 and
    // wrongly match the names with code 1, hence the expected 0.
    EXPECT_EQ(Input().RunNamedKeyHandler(KVUI_INPUT::KEY_DOWN, 0, -1), 0);
    EXPECT_FALSE(Input().SaveKeyHandler("NO_SUCH_KEY", down, nullptr, false));
}

TEST_F(KeyInputTest, RestoringPopsOnePairAndAnEmptyEntryLetsTheKeyThrough) {
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* a = User(*layer, 0, 0);
    COMMON* b = User(*layer, 20, 0);
    // The focus starts on `a` and the strategy points to `b`, so the focused element tells whether
    // a key was taken by a handler or went on to move the focus.
    Input().SetFocus(a, 0);
    strategy->next = b;
    auto* first = MakeFunction("first");
    auto* second = MakeFunction("second");
    ASSERT_TRUE(Input().SaveKeyHandler("RIGHT", first, nullptr, false));
    ASSERT_TRUE(Input().SaveKeyHandler("RIGHT", second, nullptr, false));
    first->Release();
    second->Release();
    // Handlers for one name form a stack. Dropping "second" brings "first" back, and because it
    // takes the key, the focus stays on `a`.
    Input().PopKeyHandler("RIGHT");
    EXPECT_EQ(Input().HandleKey(KVUI_INPUT::KEY_DOWN, 1, 0x27), 1);
    EXPECT_EQ(log, std::vector<std::string>{"first"});
    EXPECT_EQ(Input().GetFocused(), a);

    Input().PopKeyHandler("RIGHT");
    Input().PopKeyHandler("RIGHT");   // an empty stack: nothing
    // The entry remains in the table with an empty stack. It no longer holds the key back, so the
    // next press moves the focus to `b`.
    EXPECT_EQ(Input().GetKeyBindings().Find("right")->stack.size(), 0u);
    EXPECT_EQ(Input().HandleKey(KVUI_INPUT::KEY_DOWN, 1, 0x27), 1) << "the focus took it";
    EXPECT_EQ(Input().GetFocused(), b);
    EXPECT_EQ(log, std::vector<std::string>{"first"});

    // KEY replaces the top pair.
    auto* replaced = MakeFunction("replaced");
    auto* third = MakeFunction("third");
    Input().SaveKeyHandler("RIGHT", replaced, nullptr, false);
    // SaveKeyHandler puts a pair on the stack, while SetKeyHandler swaps the one on top. After one
    // of each, the stack holds one pair and not two.
    Input().SetKeyHandler("RIGHT", third, nullptr, false);
    replaced->Release();
    third->Release();
    EXPECT_EQ(Input().GetKeyBindings().Find("RIGHT")->stack.size(), 1u);
    Input().HandleKey(KVUI_INPUT::KEY_DOWN, 1, 0x27);
    EXPECT_EQ(log.back(), "third");
}

TEST_F(KeyInputTest, TheHookHearsEveryMatchAndTheFirstMatchingEntryEndsTheWalk) {
    auto* hook = MakeFunction("hook");
    Input().SetKeyHook(hook);
    hook->Release();
    // This name gets the code LEFT already has, so one key matches two entries. Only LEFT's
    // handler may run.
    Input().GetKeyNames().Set("OTHERLEFT", 0);
    auto* left = MakeFunction("left");
    auto* other = MakeFunction("other");
    ASSERT_TRUE(Input().SaveKeyHandler("LEFT", left, nullptr, false));
    ASSERT_TRUE(Input().SaveKeyHandler("OTHERLEFT", other, nullptr, false));
    left->Release();
    other->Release();
    EXPECT_EQ(Input().RunNamedKeyHandler(KVUI_INPUT::KEY_DOWN, 0, 0x25), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"hook", "left"}));
    ASSERT_EQ(hook->calls.size(), 1u);
    // The hook is given the kind of the event and the name of the entry: 1 for a press here, and 2
    // for the release below.
    EXPECT_EQ(hook->calls[0], (std::vector<std::string>{"1", "LEFT"}));

    Input().PopKeyHandler("LEFT");
    log.clear();
    // LEFT has no handlers left, yet the hook still hears its name. The 0 says that no handler
    // took the key.
    EXPECT_EQ(Input().RunNamedKeyHandler(KVUI_INPUT::KEY_UP, 0, 0x25), 0) << "the empty entry still ends the walk";
    EXPECT_EQ(log, std::vector<std::string>{"hook"});
    EXPECT_EQ(hook->calls[1], (std::vector<std::string>{"2", "LEFT"}));
}

// --- Hot keys ---

TEST_F(KeyInputTest, OnlyTheTopmostElementThatAnswersTakesAHotKey) {
    // The layer with the higher number is asked first. Its element answers 0, so the key goes on
    // to `below`, which answers 1 and becomes the pressed element. The element on raw key 41 is
    // never asked.
    VECTOR_LAYER* low = ShownVector(5);
    VECTOR_LAYER* high = ShownVector(10);
    HOTKEY_ELEMENT* below = HotKey(*low, "below", 40, 0, 0, 10, 10);
    HOTKEY_ELEMENT* above = HotKey(*high, "above", 40, 20, 0, 10, 10);
    HotKey(*high, "other key", 41, 40, 0, 10, 10);
    above->answer = 0;
    EXPECT_EQ(Input().HandleKey(KVUI_INPUT::KEY_DOWN, KVUI_INPUT::NO_KEY_CODE, 40), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"above down 25,5", "below down 5,5"}));
    EXPECT_EQ(Input().GetKeyPressed(), below);
    log.clear();
    above->answer = 1;
    // A held element takes the next press as a release, so the marks are cleared to make the
    // second round start with a real press.
    below->ClearFlags(KVUI_INPUT::HELD_MARK);
    above->ClearFlags(KVUI_INPUT::HELD_MARK);
    EXPECT_EQ(Input().HandleKey(KVUI_INPUT::KEY_DOWN, KVUI_INPUT::NO_KEY_CODE, 40), 1);
    EXPECT_EQ(log, std::vector<std::string>{"above down 25,5"});
}

TEST_F(KeyInputTest, HotKeysPressReleaseAndSimulateHitsAtTheCentreOfTheBox) {
    VECTOR_LAYER* layer = ShownVector(10);
    // Halves toward zero: 10 + (-3) / 2 is 9, 20 + 5 / 2 is 22.
    HOTKEY_ELEMENT* element = HotKey(*layer, "e", 50, 10, 20, -3, 5);
    // The steps run on one element, and each starts from the held state the one before left. The
    // third press finds it held and releases it, so the release in the fourth step finds nothing
    // held and becomes a full hit.
    const struct {
        int32_t kind;
        int32_t keyCode;
        std::vector<std::string> calls;
        bool heldAfter;
    } steps[] = {
        {KVUI_INPUT::KEY_DOWN, KVUI_INPUT::NO_KEY_CODE, {"e down 9,22"}, true},
        {KVUI_INPUT::KEY_DOWN, 4, {"e down 9,22"}, true},   // the activator key presses again
        {KVUI_INPUT::KEY_DOWN, KVUI_INPUT::NO_KEY_CODE, {"e up 9,22"}, false},
        {KVUI_INPUT::KEY_UP, KVUI_INPUT::NO_KEY_CODE, {"e down 9,22", "e up 9,22"}, false},   // a simulated hit
        {KVUI_INPUT::KEY_SIMULATED, KVUI_INPUT::NO_KEY_CODE, {"e down 9,22", "e up 9,22"}, false},
    };
    for (const auto& step : steps) {
        log.clear();
        Input().HandleKey(step.kind, step.keyCode, 50);
        EXPECT_EQ(log, step.calls) << step.kind << "/" << step.keyCode;
        EXPECT_EQ(IsHeld(element), step.heldAfter) << step.kind << "/" << step.keyCode;
        EXPECT_EQ(Input().GetKeyPressed(), step.heldAfter ? element : nullptr);
    }
    // Raw key 0 names no element: RAWKEY 0 is "no hot key".
    HotKey(*layer, "none", 0, 40, 0, 10, 10);
    log.clear();
    EXPECT_EQ(Input().HandleKey(KVUI_INPUT::KEY_UP, KVUI_INPUT::NO_KEY_CODE, 0), 0);
    EXPECT_TRUE(log.empty());
    // An up on a held element releases it.
    Input().HandleKey(KVUI_INPUT::KEY_DOWN, KVUI_INPUT::NO_KEY_CODE, 50);
    log.clear();
    Input().HandleKey(KVUI_INPUT::KEY_UP, KVUI_INPUT::NO_KEY_CODE, 50);
    EXPECT_EQ(log, std::vector<std::string>{"e up 9,22"});
}

TEST_F(KeyInputTest, SimulatedHitsSkipUnusableElementsEndOnAHandledLongClickOrReleaseWithTheActivationType) {
    VECTOR_LAYER* layer = ShownVector(10);
    // In mode 1 the long click is asked after the press. When it reports itself handled, the hit
    // ends there without a release. When it does not, the release follows, but the long click's 1
    // is still the result. Otherwise the press's answer counts, unless the release event is
    // cancelled, which makes the result 1.
    const struct {
        const char* name;
        bool hidden, disabled, held;
        int32_t mode, longClick;
        bool handled, cancelRelease;
        int32_t downAnswer;
        std::vector<std::string> calls;
        int32_t result;
        bool released;
    } cases[] = {
        {"hidden", true, false, false, 0, 0, false, false, 1, {}, 0, false},
        {"disabled", false, true, false, 2, 0, false, false, 1, {}, 0, false},
        {"long click handled", false, false, false, 1, 1, true, false, 0, {"down"}, 1, false},
        {"long click not handled", false, false, false, 1, 1, false, false, 0, {"down", "up"}, 1, true},
        {"held: no second press", false, false, true, 3, 0, false, false, 0, {"up"}, 1, true},
        {"press answer", false, false, false, 2, 0, false, false, 0, {"down", "up"}, 0, true},
        {"release taken", false, false, false, 2, 0, false, true, 0, {"down", "up"}, 1, true},
    };
    int32_t x = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* element = new HIT_ELEMENT(layer, &log, "e", Input());
        element->SetParent(layer);
        element->x = int16_t(x);
        element->w = 10;
        element->h = 10;
        // Each element stands beside the last, so those of earlier cases do not cover it.
        x += 10;
        layer->AddChild(element);
        element->answer = c.downAnswer;
        element->longClick = c.longClick;
        element->handled = c.handled;
        element->cancelRelease = c.cancelRelease;
        if (c.hidden) element->Hide();
        if (c.disabled) element->Disable();
        if (c.held) element->SetFlags(KVUI_INPUT::HELD_MARK);
        log.clear();
        EXPECT_EQ(Input().SimulateHit(*element, c.mode), c.result);
        std::vector<std::string> calls;
        // Cuts the word between the name and the point out of a line: "e down 5,5" gives "down".
        // The search starts at 2, behind the one-letter name and its blank.
        for (const std::string& line : log) calls.push_back(line.substr(2, line.find(' ', 2) - 2));
        EXPECT_EQ(calls, c.calls);
        EXPECT_FALSE(IsHeld(element)) << "the pressed mark is cleared";
        EXPECT_EQ(element->longClicks, c.mode == 1 && !c.hidden && !c.disabled ? 1 : 0);
        ASSERT_EQ(element->releaseFlags.size(), c.released ? 1u : 0u);
        if (!c.released) continue;
        const uint32_t flags = element->releaseFlags[0];
        // Bits 8 to 10 of the flags carry the mode, so mode 3 appears as 0x300.
        EXPECT_EQ((flags >> 8) & 7u, uint32_t(c.mode)) << "the activation type";
        EXPECT_NE(flags & (1u << 11), 0u);
        EXPECT_NE(flags & (1u << 30), 0u);
        // The release is the dispatcher's current event only while the element handles it.
        // Afterwards the previous one is restored, which here is none.
        EXPECT_TRUE(element->releaseWasCurrent);
        EXPECT_EQ(Input().GetCurrentEvent(), nullptr) << "the previous current event comes back";
    }
}

TEST_F(KeyInputTest, ASimulatedReleaseLiesWhereTheLayerShowsTheCentre) {
    // The centre is 20,45 in the layer: 10 + 20 / 2 and 40 + 10 / 2. The screen point adds the
    // layer's place and takes off the scroll, so the second case gives 20 + 5 - 3 = 22 and 45 + 50
    // - 30 = 65. In the wrapping case 45 becomes 145, one content length further down.
    const struct {
        const char* name;
        int32_t layerX, layerY, scrollX, scrollY;
        bool wraps;
        std::pair<int32_t, int32_t> screenPoint;
    } cases[] = {
        {"in place", 0, 0, 0, 0, false, {20, 45}},
        {"moved and scrolled", 5, 50, 3, 30, false, {22, 65}},
        // The content of 100 shows again below its end.
        {"wrapping", 0, 0, 0, 0, true, {20, 145}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VECTOR_LAYER* layer = ShownVector(10, c.layerX, c.layerY, 100, 100);
        if (c.wraps) {
            layer->SetVectorFlags(uint8_t(layer->GetVectorFlags() | VECTOR_LAYER::WRAP));
            layer->SetContentExtent(100);
        }
        layer->GetGraphicLayer()->SetOffset(c.scrollX, c.scrollY);
        auto* element = new HIT_ELEMENT(layer, &log, "e", Input());
        element->SetParent(layer);
        element->x = 10;
        element->y = 40;
        element->w = 20;
        element->h = 10;
        layer->AddChild(element);
        log.clear();
        EXPECT_EQ(Input().SimulateHit(*element, 0), 1);
        // The element's own calls get the layer's coordinates, the same in every case. Only the
        // release event carries the screen point.
        EXPECT_EQ(log, (std::vector<std::string>{"e down 20,45", "e up 20,45"}));
        ASSERT_EQ(element->releasePoints.size(), 1u);
        EXPECT_EQ(element->releasePoints[0], c.screenPoint);
        // The layer is hidden so that it does not stay on the screen under the next case's layer,
        // which has the same order number.
        layer->Hide();
    }
}

TEST_F(KeyInputTest, AHeldElementHiddenBeforeTheKeyUpIsCancelledByTheNextStep) {
    VECTOR_LAYER* layer = ShownVector(10);
    HOTKEY_ELEMENT* element = HotKey(*layer, "e", 50, 0, 0, 10, 10);
    Input().HandleKey(KVUI_INPUT::KEY_DOWN, KVUI_INPUT::NO_KEY_CODE, 50);
    ASSERT_EQ(Input().GetKeyPressed(), element);
    // The step checks on the pressed element each time and leaves it alone while it can be seen.
    Input().StepFocus(100);
    EXPECT_EQ(Input().GetKeyPressed(), element) << "still visible";
    element->Hide();
    log.clear();
    Input().StepFocus(120);
    // The cancel comes with the point 0,0 and not with the centre 5,5, so a handler cannot tell
    // from it where the press was.
    EXPECT_EQ(log, std::vector<std::string>{"e cancel 0,0"});
    EXPECT_EQ(Input().GetKeyPressed(), nullptr);
    EXPECT_FALSE(IsHeld(element));
    Input().StepFocus(140);
    EXPECT_EQ(log.size(), 1u) << "forgotten";
}

// --- The key entry ---

TEST_F(KeyInputTest, AKeyOfTheWindowGoesToTheFocusedElementThenMovesTheFocus) {
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* a = User(*layer, 0, 0);
    COMMON* b = User(*layer, 20, 0);
    Input().SetFocus(a, 0);
    strategy->next = b;
    // The listener holds this flag by reference, so changing it later switches the same listener
    // from taking the key to letting it pass.
    bool takeIt = true;
    Listen(a, UI_EVENT_KEYDOWN, false, "key", [&takeIt](UI_EVENT& event) {
        if (takeIt) event.Cancel();
    });
    constexpr uint32_t VK_RIGHT = 0x27;
    EXPECT_EQ(screen->HandleKey(KVUI_INPUT::KEY_DOWN, 1, VK_RIGHT), 1);
    EXPECT_EQ(Input().GetFocused(), a) << "the element took the key";
    takeIt = false;
    EXPECT_EQ(screen->HandleKey(KVUI_INPUT::KEY_DOWN, 1, VK_RIGHT), 1);
    EXPECT_EQ(Input().GetFocused(), b);
    // The element hears the key both times, since it is asked before the focus moves. Both presses
    // answer 1 as well, so only the focused element tells the two outcomes apart.
    EXPECT_EQ(log, (std::vector<std::string>{"key@2", "key@2"}));
    // The activator key's up is swallowed; an untranslated key is no key.
    EXPECT_EQ(screen->HandleKey(KVUI_INPUT::KEY_UP, 4, 0x20), 1);
    EXPECT_EQ(screen->HandleKey(KVUI_INPUT::KEY_DOWN, 0xFFFF, 0x41), 0);
}

}  // namespace key_input_test
