// The program's own update screen, the bundled skin's UI files, on a test
// screen: the update skin itself, an engine section that records the calls
// made of it, stand-ins for the language's dictionary and the sound
// effects, and engine events fired by the test. One frame of the screen
// steps the script's delayed calls by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/engine/mergebox_events.h"
#include "app/engine/mergebox_results.h"
#include "app/shell/mergebox_screen.h"
#include "app/skin/generic_mergebox_skin.h"
#include "basic/atom_table.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/text_types.h"
#include "basic/variant.h"
#include "databind/call_model.h"
#include "databind/model_node.h"
#include "databind/value_models.h"
#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/ilua.h"
#include "kvcore/interface/isysmodel.h"
#include "regional/regional_commands.h"
#include "tests/kvcore/paths_only_theme_manager.h"
#include "tests/support/device_root.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"
#include "tests/ui/screen/manual_input_loop.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/elements/common.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/ui_event.h"
#include "ui/lists/containers/container_element_types.h"
#include "ui/lists/containers/smartscroll.h"
#include "ui/screen/kvui_input.h"
#include "ui/screen/msgbox/msgboxes_object.h"
#include "ui/screen/states/kvui_state_manager.h"

namespace update_screen_test {
namespace {

using screen_test::ELEMENT_LINK_SCOPE;
using screen_test::MANUAL_INPUT_LOOP;
using screen_test::SCREEN_TEST;

constexpr const char* SKIN_FOLDER = "skin";

// The skin's files under "skin\", as the program's folder holds them.
class SKIN_THEMES : public PATHS_ONLY_THEME_MANAGER {
public:
    void ResolvePath(WSTRING& out, const WSTRING& name, int32_t kind) override {
        std::string path = std::string(SKIN_FOLDER) + "\\";
        if (kind == 5) {
            path += "mergebox_scheme.ui";
        } else if (kind == 6) {
            path += "scheme.ui";
        } else {
            path += name.ToNarrow().GetText();
        }
        out = Utf8ToWString(path.data(), int32_t(path.size()));
    }
};

class SKIN_THEMES_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new SKIN_THEMES(); }
};
SKIN_THEMES_FACTORY g_themesFactory;

// The engine's section "mergebox" as the UI sees it: its four commands,
// each logged as "engine: <name>" when called, its result and error text.
class RECORDING_ENGINE {
public:
    explicit RECORDING_ENGINE(ISYSMODEL* registry) : registry_(registry) {
        for (const char* name : {"init_update", "init_store_status", "start_update", "start_store_status"}) {
            commands_.emplace_back(std::make_unique<COMMAND>());
            COMMAND& command = *commands_.back();
            command.name = name;
            command.model = std::make_unique<CALL_MODEL>(std::make_unique<VOID_CALL_FUNCTOR>(&command, &Called));
            section_.SetChild(command.model.get(), name);
        }
        section_.SetChild(&result, "result");
        section_.SetChild(&errorType, "error_type");
        registry_->SetChild(&section_, "mergebox");
    }
    ~RECORDING_ENGINE() {
        registry_->RemoveChild("mergebox");
        section_.Clear();
    }
    // The engine's result and the text of its error, as the engine sets
    // them.
    void Fail(int32_t code) {
        result.Set(code);
        errorType.Set(CSTRING::ConstructLiteral(GetMergeboxResultText(code)));
    }

    INT_VALUE_MODEL result;
    CSTRING_VALUE_MODEL errorType;

private:
    struct COMMAND {
        const char* name = nullptr;
        std::unique_ptr<CALL_MODEL> model;
    };
    static void Called(void* target) { LOG(mergebox, 3, "engine: %s", static_cast<COMMAND*>(target)->name); }

    ISYSMODEL* registry_;
    MODEL_NODE section_;
    std::vector<std::unique_ptr<COMMAND>> commands_;
};

// The regional section's "localize" and the sound section's "play_effect"
// as the skin calls them. The dictionary's keys are the skin's English
// texts: the stand-in answers a key as it stands (the bundled dictionaries
// are read in the end-to-end runs). An effect played is logged as
// "effect: <name>".
class LANGUAGE_AND_SOUND {
public:
    explicit LANGUAGE_AND_SOUND(ISYSMODEL* registry) : registry_(registry) {
        localize_ = std::make_unique<CALL_MODEL>(
            std::make_unique<regional_commands::LOCALIZE_COMMAND<LANGUAGE_AND_SOUND>>(this, &LANGUAGE_AND_SOUND::Localize));
        regional_.SetChild(localize_.get(), "localize");
        registry_->SetChild(&regional_, "regional");
        playEffect_ = std::make_unique<CALL_MODEL>(std::make_unique<PLAY_EFFECT>());
        sound_.SetChild(playEffect_.get(), "play_effect");
        registry_->SetChild(&sound_, "sound");
    }
    ~LANGUAGE_AND_SOUND() {
        registry_->RemoveChild("sound");
        registry_->RemoveChild("regional");
        sound_.Clear();
        regional_.Clear();
    }
    WSTRING Localize(const CSTRING& key) { return Utf8ToWString(key.GetText(), key.GetLength()); }

private:
    // One wide text argument, the effect's name.
    class PLAY_EFFECT : public CALL_FUNCTOR {
    public:
        void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
            *argCount = 1;
            *requiredCount = 1;
        }
        int32_t Invoke(CALL_ARGS& args) override {
            WSTRING name;
            if (args.GetWString(0, name)) LOG(mergebox, 3, "effect: %s", WideToUtf8(name).GetText());
            return 0;
        }
        int32_t GetArgType(int32_t index) override { return index == 0 ? 261 : 0; }
        const void* GetArgDefault(int32_t) override { return nullptr; }
    };

    ISYSMODEL* registry_;
    MODEL_NODE regional_;
    MODEL_NODE sound_;
    std::unique_ptr<CALL_MODEL> localize_;
    std::unique_ptr<CALL_MODEL> playEffect_;
};

// Where a run ends, before a button is pressed: an update done, a refused
// update, a failed initialisation.
enum class END { UPDATED, REFUSED, FAILED };

class UpdateScreenTest : public SCREEN_TEST {
protected:
    void RegisterServices() override {
        const IMPL_ENTRY themes{&g_themesFactory, &ITHEME_MANAGER::NAME(), "SKIN_THEMES", 0};
        repository_->RegisterImplementations(&executable_, &themes, 1);
        repository_->RegisterFactories(&themes, 1);
        repository_->PreferImplementation(ITHEME_MANAGER::NAME(), "SKIN_THEMES");
    }
    void SetUp() override {
        SCREEN_TEST::SetUp();
        if (HasFatalFailure()) return;
        fileSystem_->GetRoot("app")->Mount(new OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\"), false), 0);
        for (const char* file : {"mergebox_scheme.ui", "ui/mergebox.ui", "ui/mergebox.css", "ui/mergebox.lua"}) {
            device_.Write(std::string(SKIN_FOLDER) + "/" + file,
                          testing_support::ReadFile(std::string(MERGEBOX_SKIN_FOLDER) + "/" + file));
        }
        link_ = std::make_unique<ELEMENT_LINK_SCOPE>();
        // As the UI's preparation does in the program.
        EnterContainerElementTypes(nullptr);
    }
    void TearDown() override {
        if (screen != nullptr) {
            screen->GetInput().SetLoop(nullptr);
            screen->GetStateManager().Close();
        }
        screen.reset();
        skin_.reset();
        engine_.reset();
        languageAndSound_.reset();
        link_.reset();
        SCREEN_TEST::TearDown();
    }

    // The skin, the engine's section and the screen showing `state` of the
    // UI file; `settings` is the configuration ("[section]\nkey=value").
    void Start(const char* state, const std::string& settings = std::string()) {
        if (!settings.empty()) AddConfigText(settings, 1000);
        skin_ = std::make_unique<GENERIC_MERGEBOX_SKIN>();
        skin_->Init_ConfigReady();
        engine_ = std::make_unique<RECORDING_ENGINE>(sysModel_);
        languageAndSound_ = std::make_unique<LANGUAGE_AND_SOUND>(sysModel_);
        screen = std::make_unique<MERGEBOX_SCREEN>();
        screen->GetInput().SetLoop(&loop_);
        ASSERT_TRUE(screen->LoadUi()) << log_.Dump();
        // As the UI-ready phase does in the program: the message boxes find
        // their layer.
        ResolveMsgBoxLayer(*screen);
        screen->StartFirstState(state);
        ASSERT_NE(screen->GetStateManager().GetCurrentState(), nullptr);
        Frame();
    }
    // A frame as the program's main loop runs it: the screen's frame timer,
    // one logic tick of the scripts (their delayed calls count ticks), then
    // what the frame's drawing does first and last: the layout.
    void Frame() {
        const TIMER_PAYLOAD frame{loop_.Now(), 1, nullptr};
        screen->Tick(frame);
        if (ILUA* host = screen->GetScriptHost()) host->Tick(1);
        screen->OnBeforeRender();
        screen->OnAfterRender();
    }
    void SetInt(const char* name, int32_t value) {
        auto* model = dynamic_cast<INT_VALUE_MODEL*>(
            skin_->GetSection().FindChild(name, int32_t(std::strlen(name))));
        ASSERT_NE(model, nullptr) << name;
        model->Set(value);
    }

    // The calls made of the skin and the engine since the last look, in
    // order, by their names in the models.
    std::vector<std::string> TakeCalls() {
        std::vector<std::string> calls;
        const std::vector<std::string> texts = log_.Texts();
        for (size_t i = seenLines_; i < texts.size(); ++i) {
            const std::string& text = texts[i];
            if (text.rfind("engine: ", 0) == 0) calls.push_back(text.substr(8));
            if (text == "GENERIC_MERGEBOX_SKIN::ShutdownNavi()") calls.emplace_back("shutdown_navi");
            if (text == "Topmost set to 1") calls.emplace_back("focus_me");
            if (text == "Topmost set to 0") calls.emplace_back("on_exit");
            if (text.rfind("effect: ", 0) == 0) calls.push_back(text.substr(8));
        }
        seenLines_ = texts.size();
        return calls;
    }

    KVUI_LAYER* Layer(const char* name) {
        return dynamic_cast<KVUI_LAYER*>(screen->GetGlobalNamespace()->FindChild(Atom(name), false));
    }
    // The element of the layer "main", or of the layer given, by its name.
    COMMON* Element(const char* name, const char* layerName = "main") {
        KVUI_LAYER* layer = Layer(layerName);
        for (int32_t i = 0; layer != nullptr && i < layer->GetChildCount(); ++i) {
            if (layer->GetChild(i)->GetNameAtom() == Atom(name)) return dynamic_cast<COMMON*>(layer->GetChild(i));
        }
        return nullptr;
    }
    std::string TextOf(const char* name, const char* layerName = "main") {
        COMMON* element = Element(name, layerName);
        if (element == nullptr) return std::string("(no element ") + name + ")";
        VARIANT value;
        element->GetProperty(Atom("TEXT"), value);
        WSTRING text;
        value.ToWString(text);
        value.Clear();
        return WideToUtf8(text).GetText();
    }
    // The confirm button's caption, empty while it is hidden.
    std::string Button() {
        COMMON* button = Element("confirm");
        if (button == nullptr) return "(no button)";
        return button->IsVisible() ? TextOf("confirm") : std::string();
    }
    // The message box on the screen: "title | line 1 | line 2 | buttons",
    // its other button before its last one ("Store device status / Close"),
    // empty while no box is shown.
    std::string Box() {
        KVUI_LAYER* layer = Layer(BOX_LAYER);
        if (layer == nullptr) return "(no box layer)";
        if (!layer->IsVisible()) return std::string();
        std::string buttons;
        for (const char* name : {"boxOther", "boxLast"}) {
            COMMON* button = Element(name, BOX_LAYER);
            if (button == nullptr || !button->IsVisible()) continue;
            buttons += (buttons.empty() ? "" : " / ") + TextOf(name, BOX_LAYER);
        }
        return TextOf("boxTitle", BOX_LAYER) + " | " + TextOf("boxLine1", BOX_LAYER) + " | " +
               TextOf("boxLine2", BOX_LAYER) + " | " + buttons;
    }
    int32_t Bar() {
        auto* bar = dynamic_cast<SMARTSCROLL*>(Element("bar"));
        return bar != nullptr ? bar->GetValue() : -1;
    }
    // Whether the program was asked to close since the last look.
    bool TakeCloseRequest() {
        bool asked = false;
        for (const auto& posted : TakePosted()) asked = asked || posted.first == KVUI_SCREEN::CLOSE_MESSAGE;
        return asked;
    }

    void InitDone(int32_t code) { MERGEBOX_INIT_DONE_EVENT::Fire(MERGEBOX_INIT_DONE_EVENT::GetSignal(events_), &code); }
    void Progress(int32_t percent) {
        MERGEBOX_PROGRESS_EVENT::Fire(MERGEBOX_PROGRESS_EVENT::GetSignal(events_), &percent);
    }
    void UpdateDone(int32_t result) {
        const MERGEBOX_UPDATE_DONE_PAYLOAD payload{result, false};
        MERGEBOX_UPDATE_DONE_EVENT::Fire(MERGEBOX_UPDATE_DONE_EVENT::GetSignal(events_), &payload);
    }
    void StoreStatusDone(int32_t result) {
        MERGEBOX_STORESTATUS_DONE_EVENT::Fire(MERGEBOX_STORESTATUS_DONE_EVENT::GetSignal(events_), &result);
    }
    // A press and a release at the point, through the input dispatcher.
    void Click(int32_t x, int32_t y) {
        screen->GetInput().InjectEvent(UI_EVENT_PRESS, x, y);
        loop_.Advance(50);
        screen->GetInput().InjectEvent(UI_EVENT_RELEASE, x, y);
        loop_.RunPosted();
    }
    // The centre of the element on the screen.
    std::pair<int32_t, int32_t> CentreOf(const char* name, const char* layerName = "main") {
        int32_t rect[4] = {0, 0, 0, 0};
        if (COMMON* element = Element(name, layerName)) element->GetScreenRect(rect);
        return {(rect[0] + rect[2]) / 2, (rect[1] + rect[3]) / 2};
    }

    void RunToTheEnd(END end);

    test_support::LOG_CAPTURE log_;
    testing_support::DEVICE_ROOT device_;
    MANUAL_INPUT_LOOP loop_{1000};
    std::unique_ptr<GENERIC_MERGEBOX_SKIN> skin_;
    std::unique_ptr<RECORDING_ENGINE> engine_;
    std::unique_ptr<LANGUAGE_AND_SOUND> languageAndSound_;

    static constexpr const char* BOX_LAYER = "ui_MessageBox";

private:
    std::unique_ptr<ELEMENT_LINK_SCOPE> link_;
    size_t seenLines_ = 0;
};

// What happens in a step of the flow.
enum class EVENT { INIT_STATUS, MODE, INIT_DONE, PROGRESS, UPDATE_DONE, STORE_DONE, ENGINE_FAILS, FRAME };

struct STEP {
    EVENT event;
    int32_t value;
    std::vector<std::string> calls;   // made during the step, in order
    std::string status;
    std::string button;   // the confirm button's caption; empty: hidden
    std::string box;      // as Box() tells it; empty: none
    int32_t bar;
};

struct RUN {
    const char* name;
    std::vector<STEP> steps;
};

class UpdateFlowTest : public UpdateScreenTest, public ::testing::WithParamInterface<RUN> {};

// The dictionary's keys, which the stand-in answers as they stand.
const std::string CHECKING = "Checking the update medium...";
const std::string CLOSING = "Closing the navigation program...";
const std::string UPDATING = "Updating...";
const std::string STORING = "Storing the device status...";

// Each run starts on the state "flow" with the mode undecided.
const RUN RUNS[] = {
    {"Update",
     {
         {EVENT::INIT_STATUS, 6, {}, "Waiting for the update medium...", "", "", 0},
         {EVENT::INIT_STATUS, 7, {}, "Update medium found.", "", "", 0},
         {EVENT::MODE, 2, {"init_update"}, CHECKING, "", "", 0},
         {EVENT::FRAME, 0, {}, CHECKING, "", "", 0},
         // The closing text is shown for a frame before the calls.
         {EVENT::INIT_DONE, 0, {}, CLOSING, "", "", 0},
         {EVENT::FRAME, 0, {}, CLOSING, "", "", 0},
         {EVENT::FRAME, 0, {"shutdown_navi", "start_update"}, UPDATING, "", "", 0},
         {EVENT::FRAME, 0, {}, UPDATING, "", "", 0},
         // The engine's 50 % is the bar's 35 with the default share.
         {EVENT::PROGRESS, 50, {}, UPDATING, "", "", 35},
         {EVENT::UPDATE_DONE, 0, {}, "Update complete.", "OK", "", 100},
         {EVENT::FRAME, 0, {}, "Update complete.", "OK", "", 100},
     }},
    {"StoreStatus",
     {
         {EVENT::MODE, 1, {"init_store_status"}, CHECKING, "", "", 0},
         {EVENT::INIT_DONE, 0, {}, CLOSING, "", "", 0},
         {EVENT::FRAME, 0, {}, CLOSING, "", "", 0},
         {EVENT::FRAME, 0, {"shutdown_navi", "start_store_status"}, STORING, "", "", 0},
         {EVENT::PROGRESS, 100, {}, STORING, "", "", 66},
         {EVENT::STORE_DONE, 0, {}, "Device status stored.", "OK", "", 100},
     }},
    // Every failure comes in a message box whose one button leaves.
    {"NothingToDo",
     {
         {EVENT::ENGINE_FAILS, 5, {}, CHECKING, "", "", 0},
         {EVENT::MODE, 3, {}, "Content error.", "", "Update failed. | Content error. |  | OK", 0},
         {EVENT::FRAME, 0, {}, "Content error.", "", "Update failed. | Content error. |  | OK", 0},
     }},
    {"FailedInitialisation",
     {
         {EVENT::MODE, 2, {"init_update"}, CHECKING, "", "", 0},
         {EVENT::ENGINE_FAILS, 10, {}, CHECKING, "", "", 0},
         {EVENT::INIT_DONE, 10, {}, "Not enough space on device.", "",
          "Update failed. | Not enough space on device. |  | OK", 0},
         {EVENT::FRAME, 0, {}, "Not enough space on device.", "",
          "Update failed. | Not enough space on device. |  | OK", 0},
     }},
    {"RefusedUpdate",
     {
         {EVENT::MODE, 2, {"init_update"}, CHECKING, "", "", 0},
         {EVENT::ENGINE_FAILS, 7, {}, CHECKING, "", "", 0},
         {EVENT::INIT_DONE, 7, {}, "Update package is invalid.", "",
          "The update cannot be applied. | Update package is invalid. | Store the device status instead? | "
          "Store device status / Close",
          0},
         {EVENT::FRAME, 0, {}, "Update package is invalid.", "",
          "The update cannot be applied. | Update package is invalid. | Store the device status instead? | "
          "Store device status / Close",
          0},
     }},
    {"FailedStore",
     {
         {EVENT::MODE, 1, {"init_store_status"}, CHECKING, "", "", 0},
         {EVENT::INIT_DONE, 0, {}, CLOSING, "", "", 0},
         {EVENT::FRAME, 0, {}, CLOSING, "", "", 0},
         {EVENT::FRAME, 0, {"shutdown_navi", "start_store_status"}, STORING, "", "", 0},
         {EVENT::ENGINE_FAILS, 10, {}, STORING, "", "", 0},
         {EVENT::STORE_DONE, 10, {}, "Not enough space on device.", "",
          "Storing the device status failed. | Not enough space on device. |  | OK", 100},
     }},
    {"FailedPass",
     {
         {EVENT::MODE, 2, {"init_update"}, CHECKING, "", "", 0},
         {EVENT::INIT_DONE, 0, {}, CLOSING, "", "", 0},
         {EVENT::FRAME, 0, {}, CLOSING, "", "", 0},
         {EVENT::FRAME, 0, {"shutdown_navi", "start_update"}, UPDATING, "", "", 0},
         {EVENT::ENGINE_FAILS, 11, {}, UPDATING, "", "", 0},
         {EVENT::UPDATE_DONE, 11, {}, "Storage media not found.", "",
          "Update failed. | Storage media not found. |  | OK", 100},
     }},
};

const char* NameOf(EVENT event) {
    switch (event) {
    case EVENT::INIT_STATUS: return "init_status";
    case EVENT::MODE: return "current_mode";
    case EVENT::INIT_DONE: return "INIT_DONE";
    case EVENT::PROGRESS: return "PROGRESS";
    case EVENT::UPDATE_DONE: return "UPDATE_DONE";
    case EVENT::STORE_DONE: return "STORESTATUS_DONE";
    case EVENT::ENGINE_FAILS: return "the engine's result";
    case EVENT::FRAME: return "a frame";
    }
    return "";
}

TEST_P(UpdateFlowTest, TheFlowAnswersTheSkinAndTheEngineWithCallsTextsButtonsAndMessageBoxes) {
    Start("flow");
    if (HasFatalFailure()) return;
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"focus_me"});
    EXPECT_EQ(TextOf("title"), "Content update");
    EXPECT_EQ(TextOf("status"), CHECKING);
    EXPECT_EQ(Button(), "");
    EXPECT_EQ(Box(), "");
    EXPECT_EQ(Bar(), 0);
    const std::vector<STEP>& steps = GetParam().steps;
    for (size_t i = 0; i < steps.size(); ++i) {
        const STEP& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + ": " + NameOf(step.event) + " " + std::to_string(step.value));
        switch (step.event) {
        case EVENT::INIT_STATUS: SetInt("init_status", step.value); break;
        case EVENT::MODE: SetInt("current_mode", step.value); break;
        case EVENT::INIT_DONE: InitDone(step.value); break;
        case EVENT::PROGRESS: Progress(step.value); break;
        case EVENT::UPDATE_DONE: UpdateDone(step.value); break;
        case EVENT::STORE_DONE: StoreStatusDone(step.value); break;
        case EVENT::ENGINE_FAILS: engine_->Fail(step.value); break;
        case EVENT::FRAME: Frame(); break;
        }
        EXPECT_EQ(TakeCalls(), step.calls) << log_.Dump();
        EXPECT_EQ(TextOf("status"), step.status);
        EXPECT_EQ(Button(), step.button);
        EXPECT_EQ(Box(), step.box);
        EXPECT_EQ(Bar(), step.bar);
        EXPECT_EQ(TextOf("percent"), std::to_string(step.bar) + " %");
    }
    EXPECT_FALSE(TakeCloseRequest()) << "nothing closes before a button is pressed";
}

INSTANTIATE_TEST_SUITE_P(Runs, UpdateFlowTest, ::testing::ValuesIn(RUNS),
                         [](const ::testing::TestParamInfo<RUN>& info) { return std::string(info.param.name); });

void UpdateScreenTest::RunToTheEnd(END end) {
    SetInt("current_mode", 2);
    if (end == END::UPDATED) {
        InitDone(0);
        Frame();
        Frame();
        UpdateDone(0);
    } else {
        const int32_t code = end == END::REFUSED ? 7 : 10;
        engine_->Fail(code);
        InitDone(code);
    }
    Frame();
}

// A press on a button of the end screen: the click, then what the button
// does; a press beside it does nothing.
struct PRESS {
    const char* name;
    END end;
    const char* layer;
    const char* button;
    std::pair<int32_t, int32_t> centre;   // where the style sheet puts it
    std::vector<std::string> calls;
    bool closes;
};

const std::string CLICK = "effects.ui.button";

const PRESS PRESSES[] = {
    {"OkAfterAnUpdate", END::UPDATED, "main", "confirm", {400, 372}, {CLICK, "on_exit"}, true},
    {"OkOfAFailure", END::FAILED, "ui_MessageBox", "boxLast", {565, 358}, {CLICK, "on_exit"}, true},
    {"CloseOfARefusal", END::REFUSED, "ui_MessageBox", "boxLast", {565, 358}, {CLICK, "on_exit"}, true},
    {"StoreDeviceStatusOfARefusal", END::REFUSED, "ui_MessageBox", "boxOther", {235, 358},
     {CLICK, "init_store_status"}, false},
};

class PressTest : public UpdateScreenTest, public ::testing::WithParamInterface<PRESS> {};

TEST_P(PressTest, APressClicksAndDoesWhatTheButtonSaysOnce) {
    const PRESS& press = GetParam();
    Start("flow");
    if (HasFatalFailure()) return;
    RunToTheEnd(press.end);
    TakeCalls();
    const std::pair<int32_t, int32_t> centre = CentreOf(press.button, press.layer);
    ASSERT_EQ(centre, press.centre);

    // Beside the buttons (on the panel or the background) nothing happens.
    Click(centre.first, 450);
    Click(400, 150);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_FALSE(TakeCloseRequest());

    Click(centre.first, centre.second);
    EXPECT_EQ(TakeCalls(), press.calls) << log_.Dump();
    EXPECT_EQ(TakeCloseRequest(), press.closes);
    if (press.closes) {
        // Shown until the program has closed, but pressed once only.
        Click(centre.first, centre.second);
        Frame();
        const std::vector<std::string> again = TakeCalls();
        EXPECT_TRUE(std::find(again.begin(), again.end(), "on_exit") == again.end());
        EXPECT_FALSE(TakeCloseRequest());
    }
}

INSTANTIATE_TEST_SUITE_P(Presses, PressTest, ::testing::ValuesIn(PRESSES),
                         [](const ::testing::TestParamInfo<PRESS>& info) { return std::string(info.param.name); });

TEST_F(UpdateScreenTest, StoringTheDeviceStatusInsteadOfARefusedUpdateRunsTheStorePass) {
    Start("flow");
    if (HasFatalFailure()) return;
    RunToTheEnd(END::REFUSED);
    const std::pair<int32_t, int32_t> other = CentreOf("boxOther", BOX_LAYER);
    Click(other.first, other.second);
    EXPECT_EQ(skin_->GetInitStatus(), GENERIC_MERGEBOX_SKIN::INIT_STORE_INSTEAD);
    EXPECT_EQ(skin_->GetCurrentMode(), GENERIC_MERGEBOX_SKIN::MODE_STORE_STATUS);
    EXPECT_EQ(Box(), "") << "the box goes with the press";
    EXPECT_EQ(engine_->result.Get(), 7) << "the refusal's code stays the run's";
    TakeCalls();
    // The store pass runs as ever.
    engine_->result.Set(0);
    InitDone(0);
    Frame();
    Frame();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"shutdown_navi", "start_store_status"}));
    EXPECT_EQ(TextOf("status"), STORING);
    EXPECT_FALSE(TakeCloseRequest());
}

TEST_F(UpdateScreenTest, TheEndShowsTheContentServiceAddressWhenTheSettingsGiveOne) {
    Start("flow", "[generic_mergebox]\ntessaport_url=https://content.example.com\n");
    if (HasFatalFailure()) return;
    EXPECT_FALSE(Element("service")->IsVisible()) << "not before the end";
    RunToTheEnd(END::UPDATED);
    EXPECT_TRUE(Element("service")->IsVisible());
    EXPECT_EQ(TextOf("service"), "Content service: https://content.example.com");
}

// Start-up's folder listings go right after the screen's first step at
// Running: a call asked for runs at the end of the next step, once.
TEST_F(UpdateScreenTest, ACallAskedForAfterTheNextStepRunsOnceAtItsEnd) {
    Start("flow");
    if (HasFatalFailure()) return;
    int calls = 0;
    MERGEBOX_SCREEN& mergebox = static_cast<MERGEBOX_SCREEN&>(*screen);
    mergebox.CallAfterNextTick([&] { ++calls; });
    EXPECT_EQ(calls, 0) << "not before the step";
    Frame();
    EXPECT_EQ(calls, 1);
    Frame();
    EXPECT_EQ(calls, 1) << "once";
    mergebox.CallAfterNextTick([&] { calls += 10; });
    Frame();
    EXPECT_EQ(calls, 11) << "asked for again";
}

}  // namespace
}  // namespace update_screen_test
