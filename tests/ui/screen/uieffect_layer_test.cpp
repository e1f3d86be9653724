// The PIXEL layer's effects: the switches, grabbing and saving, the
// built-in effects, the frame loop over a test clock, the guards, the
// parameters handed to a recording effect program, and the drawing.
#include "basic/atom_table.h"
#include "basic/property_object.h"
#include "basic/text_types.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/kvlayer.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/screen_transition.h"
#include "graphics/core/sprite_holder.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/isysconfig.h"
#include "tests/support/device_root.h"
#include "tests/support/log_capture.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/description/kvui_namespace.h"
#include "ui/screen/layers/ui_effect_registry.h"
#include "ui/screen/layers/uieffect_layer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace uieffect_layer_test {
namespace {

constexpr int32_t DISPLAY_W = 800;
constexpr int32_t DISPLAY_H = 480;

// Records every call as a line.
class RECORDING_EFFECT : public UI_EFFECT_PROGRAM {
public:
    void Begin() override { log.push_back("begin"); }
    void SetParameter(int32_t time, const char* name, int32_t nameLength, int32_t value) override {
        // The name arrives with a separate length, so the line is cut by it and shows it too: "set
        // 50 x 1 10" means time 50, name x, length 1, value 10.
        log.push_back("set " + std::to_string(time) + " " + std::string(name, size_t(nameLength)) + " " +
                      std::to_string(nameLength) + " " + std::to_string(value));
    }
    void SetPictures(LAYER_SPRITE* from, LAYER_SPRITE* to) override {
        // Kept to compare addresses. The pictures are dropped when an effect ends, so these
        // pointers must not be followed after that.
        this->from = from;
        this->to = to;
        log.push_back("pictures");
    }
    void DrawFrame(RENDER_CONTEXT*, int32_t percent) override { log.push_back("frame " + std::to_string(percent)); }
    void End() override { log.push_back("end"); }

    std::vector<std::string> log;
    LAYER_SPRITE* from = nullptr;
    LAYER_SPRITE* to = nullptr;
};

// A clock that moves by `step` ms on every repaint; each repaint draws the
// layer and records its progress, what it drew and whether idle work was
// held back.
class RECORDING_HOST : public UIEFFECT_HOST {
public:
    uint32_t Now() override { return now; }
    void Repaint() override {
        // The value -2 stands for a repaint with no layer set, distinct from the -1 that an idle
        // layer's progress holds.
        progress.push_back(layer != nullptr ? layer->GetProgress().Get() : -2);
        heldDuringRepaint.push_back(held);
        if (layer != nullptr) layer->Draw(nullptr);
        // The clock moves last, so the first repaint runs at the starting time and repaint i at
        // that time plus i steps.
        now += step;
    }
    // Stores how many repaints came before the call, which is also the index of the frame about to
    // be shown.
    void DropPendingInput() override { drops.push_back(int32_t(progress.size())); }
    void AdvanceAnimations() override { ++advances; }
    std::unique_ptr<SPRITE_HOLDER> Grab(KVUI_LAYER& grabbed, bool wholeScreen) override {
        // Recorded before the picture is made, so the count in the fill value is at least 1 and
        // each grab gets a different one: 0x1001, then 0x1002.
        grabs.push_back(wholeScreen);
        const NODE_SIZE size = grabbed.GetGraphicLayer()->GetSize();
        auto picture = std::make_unique<SPRITE_HOLDER>();
        picture->GetSprite()->CreateSolid(wholeScreen ? DISPLAY_W : size.width, wholeScreen ? DISPLAY_H : size.height,
                                          uint16_t(0x1000 + grabs.size()), false);
        return picture;
    }
    void DrawPicture(RENDER_CONTEXT*, LAYER_SPRITE& picture) override {
        drawn.push_back(&picture);
        // Position and opacity are copied at the moment of drawing, because the picture may be
        // gone when the test looks.
        drawnAt.emplace_back(picture.GetX(), picture.GetY());
        drawnAlpha.push_back(picture.GetAlpha());
    }
    int32_t DisplayWidth() override { return DISPLAY_W; }
    int32_t DisplayHeight() override { return DISPLAY_H; }
    void HoldBackIdleWork(bool running) override {
        held = running;
        holdChanges.push_back(running);
    }

    UIEFFECT_LAYER* layer = nullptr;
    uint32_t now = 100000;
    uint32_t step = 20;
    bool held = false;
    int32_t advances = 0;
    std::vector<int32_t> progress;
    std::vector<bool> heldDuringRepaint;
    std::vector<int32_t> drops;
    std::vector<bool> grabs;
    std::vector<bool> holdChanges;
    std::vector<LAYER_SPRITE*> drawn;
    std::vector<std::pair<int32_t, int32_t>> drawnAt;
    std::vector<uint8_t> drawnAlpha;
};

// The number of the transition last given pictures.
int32_t g_lastPictured = 0;

// Carries a number through the registry: whichever transition is given pictures leaves its number
// in the global.
class NUMBERED_TRANSITION : public SCREEN_TRANSITION {
public:
    explicit NUMBERED_TRANSITION(int32_t number) : number_(number) {}
    void SetImages(LAYER_SPRITE*, LAYER_SPRITE*) override { g_lastPictured = number_; }
    void DrawFrame(RENDER_CONTEXT*, int32_t) override {}

private:
    int32_t number_;
};

// A factory is a plain function pointer and cannot carry a number, so each number needs a function
// of its own.
SCREEN_TRANSITION* MakeFirst() { return new NUMBERED_TRANSITION(1); }
SCREEN_TRANSITION* MakeSecond() { return new NUMBERED_TRANSITION(2); }
SCREEN_TRANSITION* MakeThird() { return new NUMBERED_TRANSITION(3); }

// The registry is made from a list of transition factories: each name once,
// and a name listed twice gives the effect of its later factory.
TEST(UiEffectRegistryTest, ANameListedTwiceKeepsTheLaterEffect) {
    TRANSITION_FACTORY first{"wipe", 4, &MakeFirst};
    TRANSITION_FACTORY other{"fade", 4, &MakeSecond};
    TRANSITION_FACTORY again{"wipe", 4, &MakeThird};
    TRANSITION_CELL cells[] = {{0, &first}, {0, &other}, {0, &again}};
    intptr_t head = 0;
    TRANSITION_CELL* tail = nullptr;
    // The cells are linked in the order of the array, which puts the second "wipe" behind the
    // first one.
    for (TRANSITION_CELL& cell : cells) LinkTransitionFactory(&head, &tail, &cell);
    const auto effects = MakeUiEffects(head);
    ASSERT_EQ(effects.size(), 2u);
    const struct {
        const char* name;
        int32_t number;
    } cases[] = {{"wipe", 3}, {"fade", 2}};
    for (const auto& c : cases) {
        const auto found = effects.find(c.name);
        ASSERT_NE(found, effects.end()) << c.name;
        // Reset before each lookup, so a number left by the previous row cannot pass for this one.
        g_lastPictured = 0;
        found->second->SetPictures(nullptr, nullptr);
        EXPECT_EQ(g_lastPictured, c.number) << c.name;
    }
}

class UiEffectLayerTest : public screen_test::SCREEN_TEST {
protected:
    void SetUp() override {
        SCREEN_TEST::SetUp();
        // A fatal failure in the base SetUp returns only from that function. The members used
        // below may then be unset, so this one has to stop too.
        if (HasFatalFailure()) return;
        // The saving test needs a writable root to put its bitmap in.
        fileSystem_->GetRoot("app")->Mount(new WRITABLE_OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\"), false, false), 0);
        ForgetUiEffectSetting();
        previousHost_ = SetUiEffectHost(&host);
        auto effect = std::make_unique<RECORDING_EFFECT>();
        // The raw pointer is taken before the registry becomes the owner. It is good until
        // TearDown puts the previous effect back.
        effect_ = effect.get();
        previousEffect_ = ReplaceUiEffect("vert_scroll", std::move(effect));
    }
    void TearDown() override {
        // The layers go first, while the recording host and effect are still installed, in case
        // releasing them calls either one.
        layers_.clear();
        host.layer = nullptr;
        SetUiEffectHost(previousHost_);
        ReplaceUiEffect("vert_scroll", std::move(previousEffect_));
        ForgetUiEffectSetting();
        SCREEN_TEST::TearDown();
    }
    // A shown PIXEL layer of the display's size (or the size given).
    UIEFFECT_LAYER* MakeLayer(int32_t width = DISPLAY_W, int32_t height = DISPLAY_H) {
        // The screen is made on first need, so a test can add configuration text before it exists.
        // After EndCase the next layer brings a new screen.
        if (screen == nullptr) MakeScreen();
        KVUI_OBJECT* made = screen->CreateLayer(Atom("PIXEL"), 0, nullptr);
        auto* layer = dynamic_cast<UIEFFECT_LAYER*>(made);
        if (layer == nullptr) return nullptr;
        // The list takes over the creator's reference and gives it back through RELEASE.
        layers_.emplace_back(layer);
        layer->SetGeometry(LAYER_TWEEN::W, width);
        layer->SetGeometry(LAYER_TWEEN::H, height);
        layer->Show();
        // The host draws and records the layer made last, so a test with several layers sees the
        // progress of the newest.
        host.layer = layer;
        return layer;
    }
    // Ends one case of a table: its layers, screen and configuration go.
    void EndCase(int32_t configId) {
        // The layers are released before the screen they were made by, and the configuration goes
        // last. An id of 0 means that none was added.
        layers_.clear();
        host.layer = nullptr;
        screen->ReleaseUi();
        screen.reset();
        if (configId != 0) config_->RemoveLayer(configId);
        ForgetUiEffectSetting();
    }
    // Calls the method with the arguments; answers its code, the results
    // left in `results`.
    int32_t Call(UIEFFECT_LAYER* layer, const char* method, std::vector<VARIANT*> arguments = {},
                 std::vector<int32_t>* results = nullptr) {
        VARIANT_ARRAY stack;
        // Call owns the variants that Int and Text allocate: each is copied to the stack, cleared
        // and deleted here.
        for (VARIANT* argument : arguments) {
            stack.AddEmpty()->Assign(*argument);
            argument->Clear();
            delete argument;
        }
        // Taken before the call, since a method pushes its results behind the arguments. With one
        // argument, the single result of SAVE_BMP is found at index 1.
        const int32_t count = stack.GetCount();
        CALL_ARGS frame{&stack, 0, count, -1};
        const int32_t answer = layer->CallMethod(Atom(method), frame);
        if (results != nullptr) {
            for (int32_t i = count; i < stack.GetCount(); ++i) results->push_back(stack[i].AsInt());
        }
        return answer;
    }
    static VARIANT* Int(int32_t value) {
        auto* v = new VARIANT();
        v->SetInt(value);
        return v;
    }
    static VARIANT* Text(const char* text) {
        auto* v = new VARIANT();
        v->SetString(text);
        return v;
    }
    std::vector<std::string> SetCalls() const {
        std::vector<std::string> calls;
        for (const std::string& line : effect_->log) {
            // Looks for "set " at position 0 only, so lines that merely contain it do not count.
            if (line.rfind("set ", 0) == 0) calls.push_back(line);
        }
        return calls;
    }
    bool Began() const {
        for (const std::string& line : effect_->log) {
            if (line == "begin") return true;
        }
        return false;
    }

    RECORDING_HOST host;
    RECORDING_EFFECT* effect_ = nullptr;
    testing_support::DEVICE_ROOT device;

private:
    // Layers are reference counted, so the smart pointer has to release them and must not delete
    // them.
    struct RELEASE {
        void operator()(UIEFFECT_LAYER* layer) const { layer->Release(); }
    };
    std::vector<std::unique_ptr<UIEFFECT_LAYER, RELEASE>> layers_;
    UIEFFECT_HOST* previousHost_ = nullptr;
    std::unique_ptr<UI_EFFECT_PROGRAM> previousEffect_;
};

TEST_F(UiEffectLayerTest, TheFactoryMakesAPixelLayerThatAnswersOnlyItsProgressModel) {
    UIEFFECT_LAYER* layer = MakeLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(layer->GetGraphicLayer()->GetKindName(), "uieffect");
    EXPECT_TRUE(layer->GetGraphicLayer()->IsVisible()) << "the show state";
    layer->Hide();
    EXPECT_FALSE(layer->GetGraphicLayer()->IsVisible());

    VARIANT value;
    ASSERT_TRUE(layer->GetProperty(Atom("anim_time"), value));
    EXPECT_EQ(value.GetType(), VT_MODEL);
    // The cast takes the model's IMODEL base, so the address compares equal to the one stored in
    // the variant.
    EXPECT_EQ(value.GetModel(), static_cast<IMODEL*>(&layer->GetProgress()));
    value.Clear();
    EXPECT_EQ(layer->GetProgress().Get(), -1);
    // Even names that a layer has as geometry or visibility are refused here.
    for (const char* other : {"X", "VISIBLE", "W"}) EXPECT_FALSE(layer->GetProperty(Atom(other), value)) << other;
}

TEST_F(UiEffectLayerTest, WithEitherSwitchOffGrabsAndEffectsDoNothing) {
    // Two separate switches in two sections. Turning off either one alone has to be enough.
    const char* configs[] = {"[debug]\nuieffect=0\n", "[interface]\nuieffect_enabled=0\n"};
    for (const char* config : configs) {
        SCOPED_TRACE(config);
        // The text goes in before the layer and its screen are made, and under an id that EndCase
        // uses to take it out again.
        AddConfigText(config, 60);
        ForgetUiEffectSetting();
        UIEFFECT_LAYER* layer = MakeLayer();
        ASSERT_NE(layer, nullptr);
        std::vector<int32_t> results;
        EXPECT_EQ(Call(layer, "GRAB"), 0);
        EXPECT_EQ(Call(layer, "GRAB_SUBLAYERS"), 0);
        // With effects on, CLEAR without an argument makes an empty picture of the layer's size.
        // With a switch off it must make nothing.
        EXPECT_EQ(Call(layer, "CLEAR"), 0);
        EXPECT_EQ(layer->GetGrabbed(), nullptr) << "nothing grabbed, no empty picture";
        EXPECT_EQ(Call(layer, "DO_ANIM", {Int(1)}), 0);
        // The method still answers with one result, and its code 1 is the same as for a layer with
        // no grabbed picture.
        EXPECT_EQ(Call(layer, "SAVE_BMP", {Text("x.bmp")}, &results), 1);
        EXPECT_EQ(results, std::vector<int32_t>{1});
        EXPECT_TRUE(host.grabs.empty());
        EXPECT_TRUE(host.progress.empty());
        EXPECT_TRUE(effect_->log.empty());
        EndCase(60);
    }
}

// The program's own grab of the layer alone shows a hidden layer for the
// picture and hides it again (the test's display makes no picture).
TEST_F(UiEffectLayerTest, TheProgramsGrabOfAHiddenLayerLeavesItHidden) {
    UIEFFECT_LAYER* layer = MakeLayer(120, 80);
    ASSERT_NE(layer, nullptr);
    // With no host set, the program's own grab runs in place of the recording one, which never
    // touches the show state.
    SetUiEffectHost(nullptr);
    layer->Hide();
    ASSERT_EQ(layer->ShowState(), 0);
    EXPECT_EQ(Call(layer, "GRAB_SUBLAYERS"), 0);
    EXPECT_EQ(layer->ShowState(), 0) << "hidden again after the picture";
    // A shown layer stays shown.
    layer->Show();
    EXPECT_EQ(Call(layer, "GRAB_SUBLAYERS"), 0);
    EXPECT_NE(layer->ShowState(), 0);
    SetUiEffectHost(&host);
}

TEST_F(UiEffectLayerTest, ClearDropsOrEmptiesTheGrabbedPicture) {
    UIEFFECT_LAYER* layer = MakeLayer(300, 200);
    EXPECT_EQ(Call(layer, "GRAB"), 0);
    ASSERT_NE(layer->GetGrabbed(), nullptr);
    // GRAB asks for the whole screen although the layer is only 300 by 200.
    EXPECT_EQ(host.grabs, std::vector<bool>{true});
    // The argument 1 drops the picture altogether. Without an argument, as below, CLEAR leaves an
    // empty one of the layer's own size.
    EXPECT_EQ(Call(layer, "CLEAR", {Int(1)}), 0);
    EXPECT_EQ(layer->GetGrabbed(), nullptr);
    EXPECT_EQ(Call(layer, "CLEAR"), 0);
    ASSERT_NE(layer->GetGrabbed(), nullptr);
    EXPECT_EQ(layer->GetGrabbed()->GetWidth(), 300);
    EXPECT_EQ(layer->GetGrabbed()->GetHeight(), 200);
}

TEST_F(UiEffectLayerTest, DoAnimOnePlaysVertScrollBackwardOverTheDefaultTime) {
    UIEFFECT_LAYER* layer = MakeLayer();
    Call(layer, "GRAB");
    // The address is remembered now because the layer drops its picture when the effect ends;
    // later it is only compared.
    LAYER_SPRITE* grabbed = layer->GetGrabbed()->GetSprite();
    EXPECT_EQ(Call(layer, "DO_ANIM", {Int(1)}), 0);
    ASSERT_GE(host.progress.size(), 3u);
    // Backward: the new picture first, the grabbed one last.
    EXPECT_EQ(effect_->to, grabbed);
    EXPECT_NE(effect_->from, grabbed);
    // 400 ms at 20 ms a frame from 25 ms early: 19 frames, then the end.
    EXPECT_EQ(host.progress.size(), 20u);
    // The first frame has used 25 of 400 ms, about 6 per cent. Easing brings that close to 0, so a
    // backward run starts close to 100.
    EXPECT_GT(host.progress.front(), 90);
    // Neighbouring frames may share a value, since the eased curve is flat at both ends and is
    // held as a whole number.
    for (size_t i = 1; i < host.progress.size(); ++i) EXPECT_LE(host.progress[i], host.progress[i - 1]) << i;
    EXPECT_EQ(host.progress.back(), 0);
    EXPECT_EQ(layer->GetProgress().Get(), -1);
    EXPECT_EQ(effect_->log.back(), "end");
    EXPECT_EQ(layer->GetGrabbed(), nullptr) << "both pictures go";
    EXPECT_EQ(layer->GetNewPicture(), nullptr);
    EXPECT_EQ(layer->GetCurrentEffect(), nullptr);
}

TEST_F(UiEffectLayerTest, DoAnimTwoNamesNoEffectAndIsAbandonedLeavingTheDisplayAsItWas) {
    UIEFFECT_LAYER* layer = MakeLayer();
    auto* scene = new KVLAYER();   // another graphic layer of the scene, visible
    scene->SetVisibleBit(true);
    screen->GetRoot()->AddChild(scene, 0);
    KVUI_OBJECT* shownSub = screen->CreateLayer(Atom("VECTOR"), 0, nullptr);
    KVUI_OBJECT* hiddenSub = screen->CreateLayer(Atom("VECTOR"), 0, nullptr);
    static_cast<KVUI_LAYER*>(shownSub)->Show();
    layer->AddChild(shownSub);
    layer->AddChild(hiddenSub);
    static_cast<KVUI_LAYER*>(shownSub)->Show();
    Call(layer, "GRAB");
    // Kept so that the check below can tell the same picture from a new one put in its place.
    SPRITE_HOLDER* grabbed = layer->GetGrabbed();

    EXPECT_EQ(Call(layer, "DO_ANIM", {Int(2)}), 0);
    EXPECT_TRUE(host.progress.empty()) << "no frame";
    EXPECT_FALSE(Began());
    EXPECT_TRUE(scene->IsVisible()) << "the hidden scene layers are shown again";
    EXPECT_TRUE(static_cast<KVUI_LAYER*>(shownSub)->IsVisible());
    EXPECT_FALSE(static_cast<KVUI_LAYER*>(hiddenSub)->IsVisible());
    EXPECT_EQ(layer->GetGrabbed(), grabbed) << "the pictures stay";
    // The new picture was already taken when the effect turned out to be missing, so abandoning
    // comes after that grab but before the first frame.
    EXPECT_NE(layer->GetNewPicture(), nullptr);
    EXPECT_EQ(layer->GetProgress().Get(), -1);
    EXPECT_TRUE(host.holdChanges.empty());
    // The test allocated this layer itself, so it is taken out of the root before the delete; the
    // root would otherwise keep a dead child.
    screen->GetRoot()->RemoveChild(scene);
    delete scene;
}

TEST_F(UiEffectLayerTest, TheFrameLoopEasesItsProgressDropsInputOnceAndHoldsIdleWorkBack) {
    UIEFFECT_LAYER* layer = MakeLayer();
    Call(layer, "GRAB");
    host.step = 30;
    const uint32_t start = host.now - 25;
    // The arguments are the effect's name, 0 for forward or 1 for backward, the parameter text and
    // the duration in milliseconds.
    EXPECT_EQ(Call(layer, "DO_ANIM", {Text("vert_scroll"), Int(0), Text(""), Int(300)}), 0);
    // Frame i runs at start + 25 + 30 i.
    ASSERT_GE(host.progress.size(), 2u);
    int32_t firstAboveHalf = -1;
    // The last repaint is left out, as it shows the end picture and not a step of the curve.
    for (size_t i = 0; i + 1 < host.progress.size(); ++i) {
        // Frame 4 gives 145 * 100 / 300 = 48 and frame 5 gives 175 * 100 / 300 = 58, so the input
        // is expected to be dropped at frame 5.
        const int32_t linear = int32_t((25 + 30 * i) * 100 / 300);
        if (firstAboveHalf < 0 && linear > 50) firstAboveHalf = int32_t(i);
        EXPECT_EQ(host.progress[i], EaseEffectProgress(linear)) << "frame " << i;
        EXPECT_TRUE(host.heldDuringRepaint[i]);
    }
    (void)start;
    EXPECT_EQ(host.progress.back(), 100) << "the end picture";
    EXPECT_EQ(host.drops, std::vector<int32_t>{firstAboveHalf}) << "once, in the first frame above half";
    // Held back once at the start and let go once at the end, with no switching between frames.
    EXPECT_EQ(host.holdChanges, (std::vector<bool>{true, false}));
    EXPECT_FALSE(host.held);
    EXPECT_EQ(host.advances, int32_t(host.progress.size()) - 1) << "the director steps with every frame";
    // 50 - 100 cos(pi p / 100) / 2 at its fixed points.
    EXPECT_EQ(EaseEffectProgress(0), 0);
    EXPECT_EQ(EaseEffectProgress(50), 50);
    EXPECT_EQ(EaseEffectProgress(100), 100);
    // The exact value is 50 - 50 * 0.7071 = 14.6, so the result is rounded and not cut off.
    EXPECT_EQ(EaseEffectProgress(25), 15);
}

TEST_F(UiEffectLayerTest, AnEffectWhoseTimeHasPassedEndsWithTheEndPictureAndLoopsAreBounded) {
    const struct {
        int32_t duration;
        uint32_t step;
        size_t repaints;   // frames plus the closing one
    } cases[] = {
        {10, 20, 1},          // past after the early start: no frame, then the end picture
        {0, 20, 1},           // runs as 1 ms, without a fault
        {5000, 0, 10000 + 1}, // a clock that stands still: at most 10000 frames
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        UIEFFECT_LAYER* layer = MakeLayer();
        Call(layer, "GRAB");
        // The host is shared by all rows, so the repaints of the previous row are dropped before
        // counting.
        host.progress.clear();
        host.step = c.step;
        Call(layer, "DO_ANIM", {Text("vert_scroll"), Int(0), Text(""), Int(c.duration)});
        EXPECT_EQ(host.progress.size(), c.repaints);
        // These runs go forward, so even one without any frame closes on 100.
        EXPECT_EQ(host.progress.back(), 100);
        EXPECT_EQ(layer->GetProgress().Get(), -1);
        layer->Hide();
    }
}

TEST_F(UiEffectLayerTest, ADurationAboveTheLongestIsCutAndWarned) {
    UIEFFECT_LAYER* layer = MakeLayer();
    Call(layer, "GRAB");
    // With steps of a second the cut shows in the count: uncut, 600000 ms would take 600 frames.
    host.step = 1000;
    test_support::LOG_CAPTURE capture("kvui");
    Call(layer, "DO_ANIM", {Text("vert_scroll"), Int(0), Text(""), Int(600000)});
    // 5000 ms at 1000 ms a frame from 25 ms early: 5 frames and the end.
    EXPECT_EQ(host.progress.size(), 6u);
    EXPECT_EQ(capture.Count("kvui", 2, "cut to 5000"), 1);
    EXPECT_EQ(UIEFFECT_LAYER::EffectiveDuration(400), 400);
    // Zero and negative durations are raised to 1 ms, so the progress never divides by zero.
    EXPECT_EQ(UIEFFECT_LAYER::EffectiveDuration(-3), 1);
}

TEST_F(UiEffectLayerTest, ParameterTextsGiveTheirPairsAndVariablesTheirText) {
    MakeScreen();
    KVUI_NAMESPACE* global = screen->GetGlobalNamespace();
    VARIANT text;
    text.SetString("10:z=3");
    UI_VARIABLE* holder = UI_VARIABLE::Create(text);
    holder->SetNameAtom(Atom("preset"));
    global->AddChild(holder);
    // The same variant is reused for the second variable, so the first must have kept a value of
    // its own; the "preset" row depends on that.
    text.SetInt(7);
    UI_VARIABLE* number = UI_VARIABLE::Create(text);
    number->SetNameAtom(Atom("notext"));
    global->AddChild(number);
    text.Clear();

    // A group is a time, a colon and pairs parted by semicolons; groups are parted by a bar or by
    // blanks. Empty pairs are skipped and a value that is no number becomes 0. Groups without a
    // numeric time give no calls, yet the effect runs. A bare name is looked up as a variable, and
    // if it is missing or holds no text the effect is abandoned.
    const struct {
        const char* parameters;
        bool runs;
        std::vector<std::string> calls;
    } cases[] = {
        {"50:x=10;y=20", true, {"set 50 x 1 10", "set 50 y 1 20"}},
        {"50:a=1|70:b=2", true, {"set 50 a 1 1", "set 70 b 1 2"}},
        {"  5:w=abc;;h=4   8:q=-2 ", true, {"set 5 w 1 0", "set 5 h 1 4", "set 8 q 1 -2"}},
        {"nocolon=1 x:y=2", true, {}},
        {"preset", true, {"set 10 z 1 3"}},
        {"missing", false, {}},
        {"notext", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters);
        UIEFFECT_LAYER* layer = MakeLayer();
        Call(layer, "GRAB");
        effect_->log.clear();
        host.progress.clear();
        // With 40 ms the frame at 25 ms still fits and the next at 45 ms does not, so a row that
        // runs has at least one frame.
        Call(layer, "DO_ANIM", {Text("vert_scroll"), Int(0), Text(c.parameters), Int(40)});
        EXPECT_EQ(SetCalls(), c.calls);
        EXPECT_EQ(!host.progress.empty(), c.runs);
        if (!c.runs) {
            EXPECT_NE(layer->GetGrabbed(), nullptr) << "abandoned: the pictures stay";
        }
        layer->Hide();
    }
}

TEST_F(UiEffectLayerTest, ParameterObjectsGiveTheirIntegerMembersAndABoxItsRectangle) {
    MakeScreen();
    KVUI_OBJECT* boxLayer = screen->CreateLayer(Atom("SOLID"), 0, nullptr);
    static_cast<KVUI_LAYER*>(boxLayer)->SetGeometry(LAYER_TWEEN::X, 10);
    static_cast<KVUI_LAYER*>(boxLayer)->SetGeometry(LAYER_TWEEN::Y, 20);
    static_cast<KVUI_LAYER*>(boxLayer)->SetGeometry(LAYER_TWEEN::W, 30);
    static_cast<KVUI_LAYER*>(boxLayer)->SetGeometry(LAYER_TWEEN::H, 40);

    // A plain object with the integer members and, when given, "box".
    auto object = [](std::vector<std::pair<const char*, int32_t>> integers, DYNAMIC_OBJECT* box) {
        // The object is handed to the caller with the creator's reference, which the loop gives up
        // at the end of each row.
        auto* made = new PROPERTY_OBJECT();
        VARIANT value;
        for (const auto& [name, number] : integers) {
            value.SetInt(number);
            made->SetProperty(GetGlobalAtomTable()->Intern(name, false), value);
        }
        if (box != nullptr) {
            value.SetObject(box);
            made->SetProperty(GetGlobalAtomTable()->Intern("box", false), value);
        }
        value.Clear();
        return made;
    };
    // The member "time" becomes the time of each call and is not passed as a parameter. An object
    // without it is refused, while a time of 0 is accepted. A layer under "box" is spread into x,
    // y, w and h.
    const struct {
        PROPERTY_OBJECT* parameters;
        bool runs;
        std::vector<std::string> calls;
    } cases[] = {
        {object({{"time", 20}, {"w", 5}}, nullptr), true, {"set 20 w 1 5"}},
        {object({{"w", 5}}, nullptr), false, {}},
        {object({{"time", 0}}, boxLayer),
         true,
         {"set 0 x 1 10", "set 0 y 1 20", "set 0 w 1 30", "set 0 h 1 40"}},
    };
    for (const auto& c : cases) {
        UIEFFECT_LAYER* layer = MakeLayer();
        Call(layer, "GRAB");
        effect_->log.clear();
        host.progress.clear();
        auto* parameters = new VARIANT();
        parameters->SetObject(c.parameters);
        Call(layer, "DO_ANIM", {Text("vert_scroll"), Int(0), parameters, Int(40)});
        EXPECT_EQ(SetCalls(), c.calls);
        EXPECT_EQ(!host.progress.empty(), c.runs);
        c.parameters->Release();
        layer->Hide();
    }
    // Released after the loop, because the last row's object refers to it as its box.
    boxLayer->Release();
}

TEST_F(UiEffectLayerTest, AnEffectNeedsAGrabbedPictureOfTheDisplaysSize) {
    UIEFFECT_LAYER* layer = MakeLayer();
    Call(layer, "DO_ANIM", {Int(0)});
    EXPECT_FALSE(Began()) << "nothing grabbed";
    EXPECT_TRUE(host.grabs.empty());

    // GRAB_SUBLAYERS takes the layer at its own size, 200 by 100, which does not match the
    // display. That makes it the picture the effect must refuse.
    UIEFFECT_LAYER* small = MakeLayer(200, 100);
    Call(small, "GRAB_SUBLAYERS");
    ASSERT_NE(small->GetGrabbed(), nullptr);
    EXPECT_EQ(small->GetGrabbed()->GetWidth(), 200);
    EXPECT_EQ(host.grabs, std::vector<bool>{false});
    Call(small, "DO_ANIM", {Int(0)});
    EXPECT_FALSE(Began());
    EXPECT_TRUE(host.progress.empty());
    EXPECT_EQ(host.grabs.size(), 1u) << "refused before the new picture";
}

TEST_F(UiEffectLayerTest, SaveBmpWritesTheGrabbedPictureInsideItsFolderOnly) {
    UIEFFECT_LAYER* layer = MakeLayer();
    std::vector<int32_t> results;
    EXPECT_EQ(Call(layer, "SAVE_BMP", {Text("before.bmp")}, &results), 1);
    EXPECT_EQ(results, std::vector<int32_t>{1}) << "no grabbed picture";
    Call(layer, "GRAB");
    // Code 0 means written and 3 means a refused name. The third name starts inside the folder and
    // leaves it only by its second "..", so looking at the beginning alone would not catch it.
    const struct {
        const char* name;
        int32_t code;
    } cases[] = {
        {"grab.bmp", 0},
        {"../outside.bmp", 3},
        {"sub/../../outside.bmp", 3},
        {"/absolute.bmp", 3},
        {"C:\\drive.bmp", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        EXPECT_EQ(Call(layer, "SAVE_BMP", {Text(c.name)}, &results), 1);
        EXPECT_EQ(results, std::vector<int32_t>{c.code});
    }
    const std::string written = device.Read("grab.bmp");
    // Bitmap rows are padded to a multiple of 4 bytes. Here 800 * 3 = 2400 already is one, so the
    // file has 54 header bytes plus 2400 * 480, or 1152054 in all.
    const uint32_t rowBytes = (DISPLAY_W * 3 + 3) / 4 * 4;
    EXPECT_EQ(written.size(), 54u + rowBytes * DISPLAY_H);
    EXPECT_EQ(written.substr(0, 2), "BM");
    // Looked for both beside the folder and inside it, so a refused name must not have been
    // shortened and written anyway.
    EXPECT_FALSE(device.Exists("../outside.bmp"));
    EXPECT_FALSE(device.Exists("outside.bmp"));
}

TEST_F(UiEffectLayerTest, DrawingShowsTheGrabbedPictureOrTheEffectsFrames) {
    UIEFFECT_LAYER* layer = MakeLayer();
    layer->GetGraphicLayer()->SetOffset(7, 9);
    layer->GetGraphicLayer()->SetPosition(2, 3);
    Call(layer, "GRAB");
    EXPECT_EQ(Call(layer, "SHOW_GRABBED", {Int(1)}), 0);
    layer->Draw(nullptr);
    ASSERT_EQ(host.drawn.size(), 1u);
    EXPECT_EQ(host.drawn[0], layer->GetGrabbed()->GetSprite());
    EXPECT_EQ(host.drawnAt[0], std::make_pair(5, 6)) << "the content offset less the position";
    Call(layer, "SHOW_GRABBED", {Int(0)});
    // Emptied so that the next draw shows the effect of SHOW_GRABBED 0 alone.
    host.drawn.clear();
    layer->Draw(nullptr);
    EXPECT_TRUE(host.drawn.empty());

    // While the effect runs: its frames between 0 and 100, then the end
    // picture at full opacity: the new one, reached at 100 forward and at
    // 0 backward.
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse);
        // A finished effect drops both pictures, so each direction needs a new grab.
        Call(layer, "GRAB");
        LAYER_SPRITE* grabbed = layer->GetGrabbed()->GetSprite();
        effect_->log.clear();
        host.drawn.clear();
        host.drawnAlpha.clear();
        host.progress.clear();
        Call(layer, "DO_ANIM", {Text("vert_scroll"), Int(reverse ? 1 : 0), Text(""), Int(100)});
        std::vector<std::string> frames;
        for (const std::string& line : effect_->log) {
            if (line.rfind("frame ", 0) == 0) frames.push_back(line);
        }
        // At 20 ms a step the frames fall at 25, 45, 65 and 85 ms of the 100. The fifth repaint is
        // the closing one, which draws a picture directly and asks the effect for no frame.
        ASSERT_EQ(frames.size(), host.progress.size() - 1);
        for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], "frame " + std::to_string(host.progress[i]));
        ASSERT_EQ(host.drawn.size(), 1u) << "the end picture only";
        // In both directions the run ends on the new picture; only the progress value it ends at
        // differs.
        EXPECT_NE(host.drawn[0], grabbed);
        EXPECT_EQ(host.progress.back(), reverse ? 0 : 100);
        // An opacity of 32 is the full one here.
        EXPECT_EQ(host.drawnAlpha[0], 32);
    }
}

}  // namespace
}  // namespace uieffect_layer_test
