// Message boxes: boxes read from script objects with their default
// buttons, tags and layer; the program-wide ids; the manager switching,
// closing, pausing and switching off; and the three events.
#include "basic/array_object.h"
#include "basic/atom_table.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "graphics/core/kvlayer.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/callback_object.h"
#include "kvcore/interface/ievent_server.h"
#include "tests/basic/script_object_fakes.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/description/variant_printf.h"
#include "ui/elements/kvui_layer.h"
#include "ui/screen/msgbox/kvui_msgbox_manager.h"
#include "ui/screen/msgbox/messagebox.h"
#include "ui/screen/msgbox/msgbox_events.h"
#include "ui/screen/states/kvui_state.h"
#include "ui/screen/states/kvui_state_manager.h"
#include "ui/screen/kvui_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace msgbox_test {
namespace {

using screen_test::SCREEN_TEST;
using script_fakes::RECORDING_CALLABLE;

// A script object: its members in the order given.
class MEMBERS : public DYNAMIC_OBJECT {
public:
    MEMBERS() : DYNAMIC_OBJECT(6) {}
    ~MEMBERS() override {
        for (auto& member : members_) member.second.Clear();
    }
    MEMBERS* Int(const char* name, int32_t value) {
        Add(name).SetInt(value);
        return this;
    }
    MEMBERS* Text(const char* name, const char* value) {
        Add(name).SetString(value);
        return this;
    }
    MEMBERS* Object(const char* name, DYNAMIC_OBJECT* value) {
        Add(name).SetObject(value);
        return this;
    }
    MEMBER_ITERATOR* CreateIterator() override { return new ITERATOR(members_); }

private:
    VARIANT& Add(const char* name) {
        members_.emplace_back(GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false), VARIANT());
        return members_.back().second;
    }
    class ITERATOR : public MEMBER_ITERATOR {
    public:
        explicit ITERATOR(const std::vector<std::pair<uint32_t, VARIANT>>& members) : members_(members) {}
        bool HasItem() override { return index_ < members_.size(); }
        void Key(uint32_t& atom) override { atom = members_[index_].first; }
        void Current(VARIANT& out) override { out.Assign(members_[index_].second); }
        bool Next() override { return ++index_ < members_.size(); }

    private:
        const std::vector<std::pair<uint32_t, VARIANT>>& members_;
        size_t index_ = 0;
    };
    std::vector<std::pair<uint32_t, VARIANT>> members_;
};

// An array of buttons, each an array {action[, text]}.
ARRAY_OBJECT* Buttons(std::vector<std::pair<DYNAMIC_OBJECT*, const char*>> buttons) {
    auto* array = new ARRAY_OBJECT();
    for (const auto& [action, text] : buttons) {
        auto* button = new ARRAY_OBJECT();
        if (action != nullptr) {
            button->GetItems().AddObject(action);
        } else {
            button->GetItems().AddEmpty();
        }
        if (text != nullptr) button->GetItems().AddEmpty()->SetString(text);
        array->GetItems().AddObject(button);
        button->Release();
    }
    return array;
}

std::string Narrow(const WSTRING& text) {
    std::string narrow;
    for (int32_t i = 0; i < text.GetLength(); ++i) narrow += char(text.GetText()[i]);
    return narrow;
}

std::string Translation(const char* key) {
    const std::u16string text = TranslateFormatKey(key);
    return std::string(text.begin(), text.end());
}

class MsgboxTest : public SCREEN_TEST {
protected:
    void SetUp() override {
        SCREEN_TEST::SetUp();
        if (HasFatalFailure()) return;
        MakeScreen();
        defaultLayer = new KVUI_LAYER(std::make_unique<KVLAYER>());
        defaultLayer->SetName(KVUI_MSGBOX_MANAGER::DEFAULT_LAYER_NAME);
    }
    void TearDown() override {
        for (MESSAGEBOX* box : boxes) box->Release();
        manager.reset();
        defaultLayer->Release();
        SCREEN_TEST::TearDown();
    }
    // A box of the manager with that priority, title and tag.
    MESSAGEBOX* Box(int32_t priority, const char* title = "", const char* tag = nullptr) {
        auto* script = new MEMBERS();
        script->Int("priority", priority)->Text("title", title);
        if (tag != nullptr) script->Text("tag", tag);
        MESSAGEBOX* box = MESSAGEBOX::FromScriptObject(manager.get(), *script);
        script->Release();
        boxes.push_back(box);
        return box;
    }
    MESSAGEBOX* FromScript(MEMBERS* script) {
        MESSAGEBOX* box = MESSAGEBOX::FromScriptObject(manager.get(), *script);
        script->Release();
        boxes.push_back(box);
        return box;
    }
    // The focused element the manager asks for.
    DYNAMIC_OBJECT* focused = nullptr;

    int32_t ShownId() { return manager->IsOnScreen() && manager->GetCurrent() ? manager->GetCurrent()->GetId() : 0; }

    std::unique_ptr<KVUI_MSGBOX_MANAGER> manager = std::make_unique<KVUI_MSGBOX_MANAGER>();
    KVUI_LAYER* defaultLayer = nullptr;
    std::vector<MESSAGEBOX*> boxes;
};

TEST_F(MsgboxTest, ABoxFromAScriptObjectGetsTheDefaults) {
    manager->OnLayerReady(defaultLayer);
    EXPECT_EQ(KVUI_MSGBOX_MANAGER::GetDefaultLayerName(), "ui_MessageBox");
    MESSAGEBOX* plain = FromScript((new MEMBERS())->Int("layer", 5)->Text("title", "T"));
    EXPECT_EQ(plain->GetTags(), std::vector<std::string>{"def"});
    EXPECT_TRUE(plain->HasTag("def"));
    EXPECT_EQ(plain->GetLayer(), defaultLayer);
    EXPECT_EQ(plain->GetPriority(), 32767);
    EXPECT_EQ(plain->GetDefaultButton(), 1);
    EXPECT_EQ(plain->GetTitle(), "T");
    EXPECT_EQ(plain->GetButtonCount(), 0);

    const struct {
        std::vector<const char*> texts;
        std::vector<std::string> expected;
    } cases[] = {
        {{nullptr}, {"OK"}},
        {{nullptr, nullptr}, {"Yes", "No"}},
        {{nullptr, nullptr, nullptr}, {"Yes", "No", ""}},
        {{"Go", nullptr}, {"Go", "No"}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<DYNAMIC_OBJECT*, const char*>> spec;
        for (const char* text : c.texts) spec.emplace_back(nullptr, text);
        ARRAY_OBJECT* buttons = Buttons(spec);
        MESSAGEBOX* box = FromScript((new MEMBERS())->Object("button", buttons)->Text("tag", "t"));
        buttons->Release();
        EXPECT_EQ(box->GetTags(), std::vector<std::string>{"t"});
        ASSERT_EQ(box->GetButtonCount(), int32_t(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const std::string& word = c.expected[i];
            EXPECT_EQ(Narrow(box->GetButton(int32_t(i)).text), word.empty() ? "" : Translation(word.c_str())) << i;
            EXPECT_EQ(box->GetButton(int32_t(i)).name, word) << i;
        }
    }
}

TEST_F(MsgboxTest, AButtonActionCallsItsObjectWithNoArguments) {
    auto* callable = new RECORDING_CALLABLE();
    ARRAY_OBJECT* buttons = Buttons({{callable, "A"}, {callable, "B"}});
    MESSAGEBOX* box = FromScript((new MEMBERS())->Object("button", buttons));
    buttons->Release();
    const MESSAGEBOX_BUTTON& first = box->GetButton(0);
    ASSERT_NE(first.action, nullptr);
    (*first.action)();
    ASSERT_EQ(callable->calls.size(), 1u);
    EXPECT_TRUE(callable->calls[0].empty());
    EXPECT_FALSE(*first.action == *box->GetButton(1).action);
    EXPECT_FALSE(*first.action == *first.action);
    EXPECT_EQ(first.name, "A");
    callable->Release();
}

TEST_F(MsgboxTest, IdsFollowEachOtherAndWrapToOne) {
    MESSAGEBOX* a = Box(1);
    MESSAGEBOX* b = Box(1);
    EXPECT_EQ(b->GetId(), a->GetId() + 1);
    SetMessageBoxIdCounter(2147483646);
    EXPECT_EQ(Box(1)->GetId(), 2147483647);
    EXPECT_EQ(Box(1)->GetId(), 1);
    EXPECT_EQ(Box(1)->GetId(), 2);
    EXPECT_EQ(NextMessageBoxIdAfter(-5), 1);
}

// Records the boxes the events carry, labelled by listener.
struct EVENT_LOG {
    std::vector<std::string> calls;
    void Early() { calls.push_back("early"); }
    void Shown(const MESSAGEBOX* box) { calls.push_back("shown " + std::to_string(box ? box->GetId() : 0)); }
    void Hidden(const MESSAGEBOX* box) { calls.push_back("hidden " + std::to_string(box ? box->GetId() : 0)); }
    void Also(const MESSAGEBOX* box) { calls.push_back("also " + std::to_string(box ? box->GetId() : 0)); }
    void Tags(const std::vector<std::string>* tags) { calls.push_back("tags " + std::to_string(tags->size())); }
};

TEST_F(MsgboxTest, SwitchToRefusesAndAnnouncesOnlyToTheFirstListener) {
    EVENT_LOG log;
    // The first listener connects before any sender made the event.
    CALLBACK_HOLDER early;
    GetGlobalEventServer()->Connect(&early, CSTRING::ConstructLiteral("SHOW_MESSAGEBOX_EVENT"),
                                    NewCallback(&log, &EVENT_LOG::Early), nullptr, 100);
    CALLBACK_HOLDER late;
    SHOW_MESSAGEBOX_EVENT::Connect(GetGlobalEventServer(), &late, NewCallback(&log, &EVENT_LOG::Also), nullptr, 200);

    auto* focusA = new RECORDING_CALLABLE();
    auto* focusB = new RECORDING_CALLABLE();
    manager->SetFocusSource([this] { return focused; });
    MESSAGEBOX* first = Box(5);
    MESSAGEBOX* same = Box(5);
    MESSAGEBOX* higher = Box(6);
    EXPECT_EQ(manager->SwitchTo(first), 0) << "not ready";
    manager->OnLayerReady(defaultLayer);
    EXPECT_EQ(manager->SwitchTo(nullptr), 0);
    focused = focusA;
    EXPECT_EQ(manager->SwitchTo(first), 1);
    focused = focusB;
    EXPECT_EQ(manager->SwitchTo(first), 0);
    EXPECT_EQ(manager->SwitchTo(same), 0);
    EXPECT_EQ(ShownId(), first->GetId());
    EXPECT_EQ(manager->SwitchTo(higher), 1);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"early", "early"}));
    EXPECT_EQ(manager->GetSavedFocus(), focusA);
    early.Reset(0);
    late.Reset(0);
    focusA->Release();
    focusB->Release();
}

TEST_F(MsgboxTest, ClosingLeavesStickyAndUnknownBoxesAlone) {
    manager->OnLayerReady(defaultLayer);
    MESSAGEBOX* sticky = Box(9, "Sticky");
    sticky->SetSticky(1);
    MESSAGEBOX* plain = Box(3, "Plain");
    manager->Add(sticky);
    manager->Add(plain);
    ASSERT_EQ(ShownId(), sticky->GetId());
    manager->CloseByTitle("Sticky");
    manager->CloseById(sticky->GetId());
    manager->CloseById(-1);
    manager->CloseByTitle("Nothing");
    EXPECT_EQ(manager->GetQueueLength(), 2);
    EXPECT_EQ(ShownId(), sticky->GetId());
    sticky->SetSticky(0);
    manager->CloseByTitle("Sticky");
    EXPECT_EQ(manager->GetQueueLength(), 1);
    EXPECT_EQ(ShownId(), plain->GetId());
    manager->CloseById(plain->GetId());
    EXPECT_EQ(manager->GetQueueLength(), 0);
    EXPECT_EQ(manager->GetCurrent(), nullptr);
}

TEST_F(MsgboxTest, PausingHidesTheBoxUntilResumeAndSwitchingOffShowsNone) {
    EVENT_LOG log;
    CALLBACK_HOLDER hidden;
    HIDE_MESSAGEBOX_EVENT::Connect(GetGlobalEventServer(), &hidden, NewCallback(&log, &EVENT_LOG::Hidden), nullptr, 100);
    manager->OnLayerReady(defaultLayer);
    MESSAGEBOX* best = Box(9);
    MESSAGEBOX* other = Box(3);
    manager->Add(best);
    manager->Add(other);
    const int32_t id = best->GetId();
    ASSERT_EQ(ShownId(), id);

    manager->Pause(false);
    EXPECT_EQ(ShownId(), id);
    manager->Pause(true);
    EXPECT_EQ(ShownId(), 0);
    EXPECT_EQ(log.calls, std::vector<std::string>{"hidden 0"});
    manager->Resume();
    EXPECT_EQ(ShownId(), id);

    manager->SwitchOff();
    EXPECT_EQ(ShownId(), 0);
    EXPECT_EQ(manager->GetQueueLength(), 2);
    manager->ShowNext();
    EXPECT_EQ(ShownId(), 0);
    hidden.Reset(0);
}

TEST_F(MsgboxTest, PausedTagsCollectAndHideABoxCarryingOne) {
    manager->OnLayerReady(defaultLayer);
    manager->PauseTags("a,b", false);
    manager->PauseTags("b,c", false);
    manager->PauseTags(",,", false);
    EXPECT_EQ(manager->GetPausedTags(), (std::vector<std::string>{"a", "b", "c"}));

    KVUI_MSGBOX_MANAGER fresh;
    fresh.OnLayerReady(defaultLayer);
    MESSAGEBOX* tagged = Box(9, "", "b");
    MESSAGEBOX* next = Box(3, "", "x");
    fresh.Add(tagged);
    fresh.Add(next);
    ASSERT_EQ(fresh.GetCurrent(), tagged);
    fresh.PauseTags("c", true);
    EXPECT_EQ(fresh.GetCurrent(), tagged);
    fresh.PauseTags("b", true);
    EXPECT_EQ(fresh.GetCurrent(), next);
    EXPECT_TRUE(fresh.IsOnScreen());
}

TEST_F(MsgboxTest, TheNotificationReachesEveryListener) {
    EVENT_LOG log;
    CALLBACK_HOLDER first;
    CALLBACK_HOLDER second;
    NOTIFICATION_TAGGED_MESSAGEBOX_EVENT::Connect(GetGlobalEventServer(), &first, NewCallback(&log, &EVENT_LOG::Tags),
                                                  nullptr, 100);
    NOTIFICATION_TAGGED_MESSAGEBOX_EVENT::Connect(GetGlobalEventServer(), &second, NewCallback(&log, &EVENT_LOG::Tags),
                                                  nullptr, 200);
    MESSAGEBOX* box = Box(1, "", "n");
    NOTIFICATION_TAGGED_MESSAGEBOX_EVENT::Fire(NOTIFICATION_TAGGED_MESSAGEBOX_EVENT::GetSignal(GetGlobalEventServer()),
                                               &box->GetTags());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"tags 1", "tags 1"}));
    first.Reset(0);
    second.Reset(0);
}

TEST_F(MsgboxTest, AStateChangeAnnouncesTheBoxOnScreenAgainOrShowsTheBest) {
    EVENT_LOG log;
    CALLBACK_HOLDER shown;
    SHOW_MESSAGEBOX_EVENT::Connect(GetGlobalEventServer(), &shown, NewCallback(&log, &EVENT_LOG::Shown), nullptr, 100);
    KVUI_MSGBOX_MANAGER& boxes = screen->GetMsgboxManager();
    boxes.OnLayerReady(defaultLayer);
    MESSAGEBOX* box = Box(5);
    boxes.Add(box);
    auto* first = new KVUI_STATE();
    auto* second = new KVUI_STATE();
    screen->GetStateManager().SwitchState(first);
    const std::string again = "shown " + std::to_string(box->GetId());
    EXPECT_EQ(log.calls, (std::vector<std::string>{again, again}));

    // While paused, a state change shows nothing.
    boxes.Pause(true);
    log.calls.clear();
    screen->GetStateManager().SwitchState(second);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_FALSE(boxes.IsOnScreen());
    boxes.Resume();
    EXPECT_EQ(log.calls, std::vector<std::string>{again});
    screen->GetStateManager().Close();
    first->Release();
    second->Release();
    boxes.CloseById(box->GetId());
    shown.Reset(0);
}

}  // namespace
}  // namespace msgbox_test
