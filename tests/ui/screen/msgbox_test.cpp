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
#include "tests/ui/screen/input_test_support.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/description/expressions/variant_printf.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/screen/msgbox/kvui_msgbox_manager.h"
#include "ui/screen/msgbox/messagebox.h"
#include "ui/screen/msgbox/msgbox_events.h"
#include "ui/screen/msgbox/msgbox_model.h"
#include "ui/screen/msgbox/msgboxes_object.h"
#include "ui/description/expressions/call_argument_view.h"
#include "ui/description/kvui_namespace.h"
#include "basic/untyped_model.h"
#include "databind/call_model.h"
#include "databind/ilist_model.h"
#include "databind/value_models.h"
#include "databind/variant_model.h"
#include "kvcore/interface/service_ref.h"
#include "tests/ui/screen/counting_viewer.h"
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
    // The values hold references to objects, such as a button array given to Object, and clearing
    // them lets those go together with the script object.
    ~MEMBERS() override {
        for (auto& member : members_) member.second.Clear();
    }
    // Returns the object itself so that calls can be chained right after the new. A name that was
    // used before is not replaced but gets a second member.
    MEMBERS* Int(const char* name, int32_t value) {
        Add(name).SetInt(value);
        return this;
    }
    MEMBERS* Text(const char* name, const char* value) {
        Add(name).SetString(value);
        return this;
    }
    // The value takes its own reference, so the caller still has to release the one it holds, as
    // the tests do with their button arrays.
    MEMBERS* Object(const char* name, DYNAMIC_OBJECT* value) {
        Add(name).SetObject(value);
        return this;
    }
    // The iterator reads the member list in place and keeps no reference to this object, so it
    // must not outlive it.
    MEMBER_ITERATOR* CreateIterator() override { return new ITERATOR(members_); }
    // Appends without searching for the name, because repeated names carry meaning here: two
    // "line" members give two lines, two "tag" members two tags. The returned reference is good
    // only until the next Add, which may move the vector's elements.
    VARIANT& Add(const char* name) {
        members_.emplace_back(GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false), VARIANT());
        return members_.back().second;
    }
    // Starts on the first member. Key and Current do not check the index, so they may be called
    // only while HasItem is true. Next steps on and tells in the same call whether a member is
    // left.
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
    // The caller owns the one reference to the returned array and releases it once a script object
    // holds the array.
    auto* array = new ARRAY_OBJECT();
    for (const auto& [action, text] : buttons) {
        auto* button = new ARRAY_OBJECT();
        // A button without an action still gets an empty first item, because the text is expected
        // in the second place.
        if (action != nullptr) {
            button->GetItems().AddObject(action);
        } else {
            button->GetItems().AddEmpty();
        }
        // With a null text the button has just one item, which is how the tests ask for the
        // default word.
        if (text != nullptr) button->GetItems().AddEmpty()->SetString(text);
        array->GetItems().AddObject(button);
        // The outer array holds its own reference by now, so the one from new is given up here.
        button->Release();
    }
    return array;
}

// Exact for ASCII only, since each wide character is cut to a char.
std::string Narrow(const WSTRING& text) {
    std::string narrow;
    for (int32_t i = 0; i < text.GetLength(); ++i) narrow += char(text.GetText()[i]);
    return narrow;
}

// Asks the program's own translation for the expected text, so the tests hold whatever the key
// translates to. Wide characters are narrowed one by one, as in Narrow, so both sides of a
// comparison lose the same.
std::string Translation(const char* key) {
    const std::u16string text = TranslateFormatKey(key);
    return std::string(text.begin(), text.end());
}

// The fixture keeps a manager of its own beside the one that belongs to the screen. Tests that
// need the link between screen and manager take the screen's, the others use this one. It is not
// ready until a test or a derived fixture calls OnLayerReady.
class MsgboxTest : public SCREEN_TEST {
protected:
    void SetUp() override {
        SCREEN_TEST::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the screen would be made on a setup that is incomplete.
        if (HasFatalFailure()) return;
        MakeScreen();
        defaultLayer = new KVUI_LAYER(std::make_unique<KVLAYER>());
        // The name matters to the phase test, where the layer is looked up in the global namespace
        // by exactly this name.
        defaultLayer->SetName(KVUI_MSGBOX_MANAGER::DEFAULT_LAYER_NAME);
    }
    // Runs from the users to what they use: the fixture's references to boxes, then the manager
    // with its queue, then the layer the boxes are shown on, and the base fixture's services last.
    void TearDown() override {
        for (MESSAGEBOX* box : boxes) box->Release();
        manager.reset();
        defaultLayer->Release();
        SCREEN_TEST::TearDown();
    }
    // A box of the manager (the fixture's by default) with that priority,
    // title and tag.
    MESSAGEBOX* Box(int32_t priority, const char* title = "", const char* tag = nullptr,
                    KVUI_MSGBOX_MANAGER* owner = nullptr) {
        auto* script = new MEMBERS();
        script->Int("priority", priority)->Text("title", title);
        // Without a tag the member is left out altogether, and the box then gets the default tag
        // "def".
        if (tag != nullptr) script->Text("tag", tag);
        MESSAGEBOX* box = MESSAGEBOX::FromScriptObject(owner != nullptr ? owner : manager.get(), *script);
        script->Release();
        // FromScriptObject hands out a reference that the fixture has to give back, so the box is
        // noted here and released in TearDown. The box is not queued yet; tests call Add or
        // SwitchTo for that.
        boxes.push_back(box);
        return box;
    }
    // Takes over the caller's reference to the script object, which lets a test pass a freshly
    // made one without keeping a pointer to it.
    MESSAGEBOX* FromScript(MEMBERS* script) {
        MESSAGEBOX* box = MESSAGEBOX::FromScriptObject(manager.get(), *script);
        script->Release();
        boxes.push_back(box);
        return box;
    }
    // The focused element the manager asks for.
    DYNAMIC_OBJECT* focused = nullptr;

    // Gives 0 both when there is no current box and when the current one is hidden. No box can be
    // mistaken for that, since ids start at 1 and wrap back to 1.
    int32_t ShownId() { return manager->IsOnScreen() && manager->GetCurrent() ? manager->GetCurrent()->GetId() : 0; }

    // Timeouts run on this loop's clock.
    input_test::MANUAL_INPUT_LOOP loop{1000};
    // Made together with the fixture, before SetUp runs. It is declared after the loop because it
    // is constructed with it.
    std::unique_ptr<KVUI_MSGBOX_MANAGER> manager = std::make_unique<KVUI_MSGBOX_MANAGER>(loop);
    KVUI_LAYER* defaultLayer = nullptr;
    std::vector<MESSAGEBOX*> boxes;
};

// The number 5 given as "layer" is no object, so the box falls back to the default layer. That
// layer has to be known first, which is why OnLayerReady comes before the box is read.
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

    // A null text stands for a button without one. The default word depends on the number of
    // buttons and on the position: a single button gets "OK", the first two of several get "Yes"
    // and "No", and a third stays empty. In the last row only the second button lacks a text, and
    // it still gets "No".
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
            // An empty word is compared with an empty text directly, so the test does not depend
            // on how an empty key is translated.
            EXPECT_EQ(Narrow(box->GetButton(int32_t(i)).text), word.empty() ? "" : Translation(word.c_str())) << i;
            // The name keeps the word as it was before translation, while the text holds the
            // translated form.
            EXPECT_EQ(box->GetButton(int32_t(i)).name, word) << i;
        }
    }
}

// A narrow line is a translation key, a wide line is kept; a third line
// is ignored. A
// button described by a name and a narrow caption calls the root object
// of that name and takes the caption as its id.
TEST_F(MsgboxTest, AScriptObjectGivesTwoLinesAndButtonsNamingRootObjects) {
    auto* later = new RECORDING_CALLABLE();
    // The name has to match the string in the button's first item, since that string is the only
    // link between the two.
    later->SetName("msgbox_test_later");
    screen->GetGlobalNamespace()->AddChild(later);   // takes the reference
    auto* buttons = new ARRAY_OBJECT();
    auto* button = new ARRAY_OBJECT();
    button->GetItems().AddEmpty()->SetString("msgbox_test_later");
    button->GetItems().AddEmpty()->SetString("Later");
    buttons->GetItems().AddObject(button);
    button->Release();
    auto* script = new MEMBERS();
    script->Text("line", "dlg~Translated");
    // Stored as a wide string under the same member name, so only the type of the value tells the
    // box to leave the text untranslated.
    script->Add("line").SetWString(u"dlg~Kept");
    script->Text("line", "dlg~Third");
    script->Object("button", buttons);
    MESSAGEBOX* box = FromScript(script);
    buttons->Release();
    EXPECT_EQ(Narrow(box->GetLine(1)), Translation("dlg~Translated"));
    EXPECT_EQ(Narrow(box->GetLine(2)), "dlg~Kept");
    EXPECT_EQ(Narrow(box->GetLine(3)), "");
    ASSERT_EQ(box->GetButtonCount(), 1);
    EXPECT_EQ(box->GetButton(0).name, "Later");
    EXPECT_EQ(Narrow(box->GetButton(0).text), Translation("Later"));
    ASSERT_NE(box->GetButton(0).action, nullptr);
    // Compares the pointers: the name was resolved to the registered object itself when the box
    // was read.
    EXPECT_EQ(box->GetButton(0).action->GetObject(), later);
    EXPECT_EQ(box->GetTags(), std::vector<std::string>{"def"});
}

// Each field is first given a value other than its default, so a field that Reset forgot would
// show up. After a reset the button count is 1, not 0, and the priority is 32767, the same as for
// a script object that names none.
TEST_F(MsgboxTest, AResetTemplateHoldsTheDefaults) {
    MESSAGEBOX_TEMPLATE& source = manager->GetTemplate();
    source.flags = MESSAGEBOX::PRIORITY_FROM_TITLE;
    source.priority = 3;
    source.buttonCount = 4;
    source.defaultAction = 2;
    source.timeout = 900;
    source.title = "T";
    source.tags = {"a"};
    source.SetLine(1, WSTRING::ConstructCopy(u"one"));
    source.buttons[0].name = "x";
    source.Reset();
    EXPECT_EQ(source.flags, 0);
    EXPECT_EQ(source.priority, 0x7FFF);
    EXPECT_EQ(source.buttonCount, 1);
    EXPECT_EQ(source.defaultAction, 1);
    EXPECT_EQ(source.timeout, 0);
    EXPECT_EQ(source.title, "");
    EXPECT_TRUE(source.tags.empty());
    EXPECT_EQ(source.GetLine(1).GetLength(), 0);
    EXPECT_EQ(source.buttons[0].name, "");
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
    // Both buttons call the same object, yet their actions compare unequal, and the next line
    // shows that an action is not even equal to itself. Code that looks for an action therefore
    // cannot rely on ==.
    EXPECT_FALSE(*first.action == *box->GetButton(1).action);
    EXPECT_FALSE(*first.action == *first.action);
    EXPECT_EQ(first.name, "A");
    // Gives up only the test's own reference. The box still holds the callable through its buttons
    // until the fixture releases the box.
    callable->Release();
}

// The counter is shared by the whole program, so the first two ids are compared with each other
// and not with fixed numbers.
TEST_F(MsgboxTest, IdsFollowEachOtherAndWrapToOne) {
    MESSAGEBOX* a = Box(1);
    MESSAGEBOX* b = Box(1);
    EXPECT_EQ(b->GetId(), a->GetId() + 1);
    // The counter holds the last id given out: from 2147483646 the next is 2147483647, the largest
    // int32_t, and the one after that starts again at 1 instead of overflowing. A negative counter
    // leads to 1 as well.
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
    // A null box is written as 0, which no real box has as its id.
    void Shown(const MESSAGEBOX* box) { calls.push_back("shown " + std::to_string(box ? box->GetId() : 0)); }
    // Hiding is announced without a box, so the tests expect "hidden 0" whichever box went away.
    void Hidden(const MESSAGEBOX* box) { calls.push_back("hidden " + std::to_string(box ? box->GetId() : 0)); }
    void Also(const MESSAGEBOX* box) { calls.push_back("also " + std::to_string(box ? box->GetId() : 0)); }
    // Records only how many tags came along, and needs a list that is not null.
    void Tags(const std::vector<std::string>* tags) { calls.push_back("tags " + std::to_string(tags->size())); }
    void Emptied(const MESSAGEBOX*) { calls.push_back("emptied"); }
};

// The expected log holds "early" twice and no "also" entry: one announcement for each successful
// switch, and none for the refused calls, whether the manager was not ready, the box was null,
// already shown or of equal priority.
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
    // The manager asks this source when it shows a box, to remember which element had the focus
    // until then.
    manager->SetFocusSource([this] { return focused; });
    // Hiding a box gives the remembered element the focus back.
    manager->SetFocusTarget([this](DYNAMIC_OBJECT* element) { focused = element; });
    MESSAGEBOX* first = Box(5);
    MESSAGEBOX* same = Box(5);
    MESSAGEBOX* higher = Box(6);
    EXPECT_EQ(manager->SwitchTo(first), 0) << "not ready";
    manager->OnLayerReady(defaultLayer);
    EXPECT_EQ(manager->SwitchTo(nullptr), 0);
    focused = focusA;
    EXPECT_EQ(manager->SwitchTo(first), 1);
    // The focus moves while the first box is up. Both refused switches that follow must leave the
    // remembered element alone.
    focused = focusB;
    EXPECT_EQ(manager->SwitchTo(first), 0);
    EXPECT_EQ(manager->SwitchTo(same), 0);
    EXPECT_EQ(ShownId(), first->GetId());
    // Showing the higher box first hides the one on screen, which sets the focus back to focusA.
    // Only then is the focus read for the new box, so focusA is remembered again although focusB
    // had the focus a moment ago.
    EXPECT_EQ(manager->SwitchTo(higher), 1);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"early", "early"}));
    EXPECT_EQ(manager->GetSavedFocus(), focusA);
    // Disconnects the listeners while the log they write to is still there.
    early.Reset(0);
    late.Reset(0);
    focusA->Release();
    focusB->Release();
}

TEST_F(MsgboxTest, ClosingLeavesStickyAndUnknownBoxesAlone) {
    manager->OnLayerReady(defaultLayer);
    MESSAGEBOX* sticky = Box(9, "Sticky");
    // A busy box is the one that sticks: closing it by title or by id leaves both the queue and
    // the screen as they were.
    sticky->SetBusy(1);
    MESSAGEBOX* plain = Box(3, "Plain");
    manager->Add(sticky);
    manager->Add(plain);
    ASSERT_EQ(ShownId(), sticky->GetId());
    manager->CloseByTitle("Sticky");
    manager->CloseById(sticky->GetId());
    // No box has the id -1, so this matches nothing, just like the unknown title after it.
    manager->CloseById(-1);
    manager->CloseByTitle("Nothing");
    EXPECT_EQ(manager->GetQueueLength(), 2);
    EXPECT_EQ(ShownId(), sticky->GetId());
    // The same call that was ignored above now succeeds, which shows that being busy was the only
    // obstacle. Closing the current box then brings up the next one without a further call.
    sticky->SetBusy(0);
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

    // With false the pause stops new boxes from coming up but leaves the current one on screen.
    manager->Pause(false);
    EXPECT_EQ(ShownId(), id);
    manager->Pause(true);
    EXPECT_EQ(ShownId(), 0);
    // One entry only: the pause that kept the box fired nothing, and the one that hid it fired
    // once.
    EXPECT_EQ(log.calls, std::vector<std::string>{"hidden 0"});
    manager->Resume();
    EXPECT_EQ(ShownId(), id);

    // Switching off takes the box away but keeps the queue, so both boxes are still counted.
    // ShowNext cannot bring one up in this state.
    manager->SwitchOff();
    EXPECT_EQ(ShownId(), 0);
    EXPECT_EQ(manager->GetQueueLength(), 2);
    manager->ShowNext();
    EXPECT_EQ(ShownId(), 0);
    hidden.Reset(0);
}

TEST_F(MsgboxTest, PausedTagsCollectAndHideABoxCarryingOne) {
    manager->OnLayerReady(defaultLayer);
    // Tags collect over the calls: "a,b" and then "b,c" give a, b and c, with b listed once. The
    // empty pieces of ",," add nothing.
    manager->PauseTags("a,b", false);
    manager->PauseTags("b,c", false);
    manager->PauseTags(",,", false);
    EXPECT_EQ(manager->GetPausedTags(), (std::vector<std::string>{"a", "b", "c"}));

    // A second manager is needed here, because the fixture's one already has b among its paused
    // tags.
    KVUI_MSGBOX_MANAGER fresh(loop);
    fresh.OnLayerReady(defaultLayer);
    MESSAGEBOX* tagged = Box(9, "", "b", &fresh);
    MESSAGEBOX* next = Box(3, "", "x", &fresh);
    fresh.Add(tagged);
    fresh.Add(next);
    ASSERT_EQ(fresh.GetCurrent(), tagged);
    // With true a box on screen is hidden if it carries a paused tag. Neither box carries "c", so
    // nothing moves. Pausing "b" then takes the better box away and lets the one with priority 3
    // up.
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
    // Fired directly on the signal, without a manager. Both listeners answer, unlike with the show
    // event, where the first one ends the round. The tags are passed as a pointer into the box,
    // which lives until TearDown.
    NOTIFICATION_TAGGED_MESSAGEBOX_EVENT::Fire(NOTIFICATION_TAGGED_MESSAGEBOX_EVENT::GetSignal(GetGlobalEventServer()),
                                               &box->GetTags());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"tags 1", "tags 1"}));
    first.Reset(0);
    second.Reset(0);
}

// The screen uses the registered manager service; a manager that outlives
// its screen shows and closes boxes without reaching back into it.
TEST_F(MsgboxTest, TheScreensManagerIsTheServiceAndOutlivesTheScreenSafely) {
    SERVICE_REF<IKVUI_MSGBOX_MANAGER> service;
    ASSERT_TRUE(service.Acquire());
    // This local name hides the fixture's list of boxes. Box still notes what it makes in the
    // fixture's list, so those references are released as usual.
    KVUI_MSGBOX_MANAGER& boxes = screen->GetMsgboxManager();
    // The cast yields the interface part of the manager, so that both sides are the same kind of
    // pointer.
    EXPECT_EQ(service.Get(), static_cast<IKVUI_MSGBOX_MANAGER*>(&boxes));
    boxes.OnLayerReady(defaultLayer);
    // From here on the service reference keeps the manager alive. The local reference to it must
    // not be used after service.Release at the end.
    screen.reset();

    MESSAGEBOX* box = Box(5, "after", nullptr, &boxes);
    boxes.Add(box);
    EXPECT_EQ(boxes.GetCurrent(), box);
    EXPECT_EQ(service->FindByTitle("after"), box);
    service->CloseByTitle("after");
    EXPECT_EQ(boxes.GetCurrent(), nullptr);
    EXPECT_EQ(boxes.GetQueueLength(), 0);
    service.Release();
}

// The program's phases: PrepareForUI adds "MsgBoxes", UIReady finds the
// default layer by name and shows what waits, CloseSignal empties the queue
// and resets the template.
TEST_F(MsgboxTest, ThePhaseStepsAddTheObjectFindTheLayerAndReleaseTheQueue) {
    KVUI_MSGBOX_MANAGER& boxes = screen->GetMsgboxManager();
    AddMsgBoxesObject(*screen);
    EXPECT_NE(screen->GetGlobalNamespace()->FindChild(Atom("MsgBoxes"), false), nullptr);
    // AddChild takes over a reference, and the fixture releases its own in TearDown, so one more
    // is needed for the namespace.
    defaultLayer->AddRef();
    screen->GetGlobalNamespace()->AddChild(defaultLayer);

    EXPECT_FALSE(boxes.IsReady());
    ResolveMsgBoxLayer(*screen);
    EXPECT_TRUE(boxes.IsReady());
    EXPECT_EQ(boxes.GetDefaultLayer(), defaultLayer);

    boxes.GetTemplate().title = "kept";
    // The manager is ready with a layer at this point, so the box is shown by the call that makes
    // it and no ShowNext is needed.
    ASSERT_GT(boxes.CreateNew(), 0);
    ASSERT_NE(boxes.GetCurrent(), nullptr);
    EXPECT_TRUE(boxes.IsOnScreen());
    ReleaseMsgBoxes(*screen);
    EXPECT_EQ(boxes.GetQueueLength(), 0);
    EXPECT_EQ(boxes.GetCurrent(), nullptr);
    EXPECT_FALSE(boxes.IsOnScreen());
    EXPECT_EQ(boxes.GetTemplate().title, "");
}

TEST_F(MsgboxTest, AStateChangeAnnouncesTheBoxOnScreenAgainOrShowsTheBest) {
    EVENT_LOG log;
    CALLBACK_HOLDER shown;
    SHOW_MESSAGEBOX_EVENT::Connect(GetGlobalEventServer(), &shown, NewCallback(&log, &EVENT_LOG::Shown), nullptr, 100);
    KVUI_MSGBOX_MANAGER& boxes = screen->GetMsgboxManager();
    boxes.OnLayerReady(defaultLayer);
    MESSAGEBOX* box = Box(5, "", nullptr, &boxes);
    boxes.Add(box);
    auto* first = new KVUI_STATE();
    auto* second = new KVUI_STATE();
    // The first of the two entries comes from Add, the second from this change of state, which
    // announces the same box again without hiding it.
    screen->GetStateManager().SwitchState(first);
    const std::string again = "shown " + std::to_string(box->GetId());
    EXPECT_EQ(log.calls, (std::vector<std::string>{again, again}));

    // While paused, a state change shows nothing.
    boxes.Pause(true);
    log.calls.clear();
    screen->GetStateManager().SwitchState(second);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_FALSE(boxes.IsOnScreen());
    // Resume adds exactly one entry, because the log was cleared after the pause and the state
    // change left nothing in it.
    boxes.Resume();
    EXPECT_EQ(log.calls, std::vector<std::string>{again});
    screen->GetStateManager().Close();
    first->Release();
    second->Release();
    // Closed while the listener's log still exists, and before the listener is disconnected.
    boxes.CloseById(box->GetId());
    shown.Reset(0);
}

// A box made the way scripts make them: its id, or -1.
int32_t Create(KVUI_MSGBOX_MANAGER& boxes, MEMBERS* script) {
    // The value holds its own reference to the script object, so the one from new can be released
    // before CreateFrom reads it. Clearing the value afterwards drops the last one this function
    // holds.
    VARIANT value;
    value.SetObject(script);
    script->Release();
    const int32_t id = boxes.CreateFrom(value);
    value.Clear();
    return id;
}

// A timeout of 0 means that no timer closes the box. The caller can chain further members onto the
// result before handing it to Create.
MEMBERS* Script(int32_t priority, const char* title, int32_t timeout = 0) {
    return (new MEMBERS())->Int("priority", priority)->Text("title", title)->Int("timeout", timeout);
}

// The layer is made ready in SetUp, so boxes created in these tests can be shown at once.
class MsgboxQueueTest : public MsgboxTest {
protected:
    void SetUp() override {
        MsgboxTest::SetUp();
        manager->OnLayerReady(defaultLayer);
    }
    int32_t New(int32_t priority, const char* title, int32_t timeout = 0) {
        return Create(*manager, Script(priority, title, timeout));
    }
    // Tells three states apart: no current box gives an empty string, a box on screen its title,
    // and a box that is current but hidden its title with " (hidden)" added.
    std::string Current() {
        MESSAGEBOX* box = manager->GetCurrent();
        return box == nullptr ? "" : box->GetTitle() + (manager->IsOnScreen() ? "" : " (hidden)");
    }
};

// The queue is sorted by priority, highest first, and boxes of equal priority keep the order in
// which they were made. That puts "a" before "b" and "low" last, where the index -1, counted from
// the end, finds it.
TEST_F(MsgboxQueueTest, EqualPrioritiesShowInCreationOrderAndAnUrgentBoxDisplacesTheCurrentOne) {
    const int32_t a = New(5, "a", 1000);
    New(5, "b");
    New(4, "low");
    EXPECT_EQ(Current(), "a");
    EXPECT_EQ(manager->GetQueued(0)->GetTitle(), "a");
    EXPECT_EQ(manager->GetQueued(-1)->GetTitle(), "low");
    loop.Advance(600);
    // Comes when "a" has used 600 of its 1000. The displaced box stays in the queue but its timer
    // stops, so 5000 more pass without closing it.
    const int32_t urgent = New(9, "urgent");
    EXPECT_EQ(Current(), "urgent");
    EXPECT_FALSE(manager->FindById(a)->IsOnScreen());
    EXPECT_FALSE(manager->FindById(a)->IsTimerRunning());
    loop.Advance(5000);
    EXPECT_EQ(manager->GetQueueLength(), 4) << "the displaced box's timer stopped";
    manager->CloseById(urgent);
    EXPECT_EQ(Current(), "a");
    // Its timeout starts again from the full value.
    loop.Advance(999);
    EXPECT_EQ(Current(), "a");
    loop.Advance(1);
    EXPECT_EQ(Current(), "b");
    manager->CloseByTitle("b");
    EXPECT_EQ(Current(), "low");
}

TEST_F(MsgboxQueueTest, AHiddenBoxStaysCurrentAndItsOwnShowDoesNothing) {
    VARIANT_ARRAY stack;
    // A call frame without arguments, used for all four method calls below.
    CALL_ARGS frame{&stack, 0, 0, -1};
    New(5, "a");
    New(5, "b");
    MESSAGEBOX* a = manager->GetCurrent();
    ASSERT_EQ(a->CallMethod(Atom("HIDE"), frame), 0);
    EXPECT_EQ(Current(), "a (hidden)");
    // The hidden box is still the current one, so ShowNext does not move on to "b", and the box's
    // own SHOW does not bring it back either. Only closing it frees the place.
    manager->ShowNext();
    a->CallMethod(Atom("SHOW"), frame);
    EXPECT_EQ(Current(), "a (hidden)");
    EXPECT_EQ(a->CallMethod(Atom("other"), frame), DYNAMIC_OBJECT::NO_SUCH_METHOD);
    ASSERT_EQ(a->CallMethod(Atom("close"), frame), 0);
    EXPECT_EQ(Current(), "b");
}

// Pausing, paused tags and switching off are separate brakes on the same choice. The test lifts
// one before it sets the next, so each check shows the effect of a single brake.
TEST_F(MsgboxQueueTest, PausesTagsAndSwitchingOffDecideWhatIsShown) {
    New(5, "a");
    manager->Pause(true);
    EXPECT_EQ(Current(), "");
    New(9, "b");
    EXPECT_EQ(Current(), "") << "nothing shows while paused";
    // Answers 2 with "a" and "b" in the queue. The box made during the pause was queued by
    // priority, so it is now the one that comes up.
    EXPECT_EQ(manager->Resume(), 2);
    EXPECT_EQ(Current(), "b");

    manager->Pause(false);
    EXPECT_EQ(manager->ResumeTags("none"), 2);
    EXPECT_FALSE(manager->IsPaused()) << "resume_tags ends a general pause";

    // Neither "a" nor "b" names a tag, so both carry the default "def" and this pause catches them
    // both.
    manager->PauseTags("def", true);
    EXPECT_EQ(Current(), "") << "every box carries the paused tag";
    // Its own tag "x" replaces "def", so it may be shown although its priority of 1 puts it last
    // in the queue. When the tag is released, "b" with priority 9 displaces it.
    const int32_t tagged = Create(*manager, Script(1, "tagged")->Text("tag", "x"));
    EXPECT_EQ(tagged, manager->GetQueued(-1)->GetId());
    EXPECT_EQ(Current(), "tagged");
    manager->ResumeTags("def");
    EXPECT_EQ(Current(), "b");

    manager->SwitchOff();
    EXPECT_EQ(Current(), "");
    // While switched off the manager turns new boxes away, even one with the highest priority so
    // far. This differs from a pause, during which they are queued.
    EXPECT_EQ(New(20, "refused"), -1);
    EXPECT_EQ(manager->GetQueueLength(), 3);
    manager->SwitchOn();
    EXPECT_EQ(Current(), "b");
}

TEST_F(MsgboxQueueTest, TimeoutsPressTheDefaultActionOnce) {
    auto* action = new RECORDING_CALLABLE();
    // Without a timeout nothing happens. With one the box closes in each case, but an action runs
    // only if the default number names a button: 1 is the first of the two, while 0 and 3 fall
    // outside.
    const struct {
        int32_t timeout;
        int32_t defaultAction;
        size_t calls;       // of the first button's action
        bool closed;
    } cases[] = {
        {0, 1, 0, false},
        {300, 1, 1, true},
        {300, 0, 0, true},
        {300, 3, 0, true},
    };
    for (const auto& c : cases) {
        action->calls.clear();
        ARRAY_OBJECT* buttons = Buttons({{action, "A"}, {action, "B"}});
        const int32_t id =
            Create(*manager, Script(5, "t", c.timeout)->Int("default", c.defaultAction)->Object("button", buttons));
        buttons->Release();
        // Far longer than the 300 of the timeout, so a timer that fired again would show up as a
        // second call.
        loop.Advance(10000);
        EXPECT_EQ(action->calls.size(), c.calls) << c.timeout << " " << c.defaultAction;
        EXPECT_EQ(manager->FindById(id) == nullptr, c.closed) << c.timeout << " " << c.defaultAction;
        // Needed for the row without a timeout, whose box would otherwise still be current for the
        // next row. For the others the id is already unknown and the call does nothing.
        manager->CloseById(id);
    }
    // No timer may stay behind in the loop, since each box that had one is closed.
    EXPECT_EQ(loop.GetTimerCount(), 0);
    action->Release();
}

TEST_F(MsgboxQueueTest, PressesAndClosingWhileAnActionRunsAreIgnored) {
    auto* action = new RECORDING_CALLABLE();
    int32_t id = 0;
    // The id is captured by reference, because the box that carries it can only be made after its
    // action exists.
    action->action = [this, &id](CALL_ARGS&) {
        MESSAGEBOX* box = manager->FindById(id);
        EXPECT_NE(box, nullptr);
        // Checked by hand, because ASSERT_NE cannot be used in a function that returns a value.
        if (box == nullptr) return 0;
        EXPECT_TRUE(box->IsBusy());
        // The box is busy while its action runs, so this inner press is dropped. Without that rule
        // it would start the action again from inside itself, and the count below would not be 1.
        box->PressButton(1);
        manager->CloseById(id);
        manager->CloseByTitle("t");
        EXPECT_EQ(manager->FindById(id), box);
        return 0;
    };
    ARRAY_OBJECT* buttons = Buttons({{action, "A"}});
    id = Create(*manager, Script(5, "t")->Object("button", buttons));
    buttons->Release();
    manager->GetCurrent()->PressButton(1);
    EXPECT_EQ(action->calls.size(), 1u);
    EXPECT_EQ(manager->FindById(id), nullptr) << "the press that ran the action removes the box";

    // A press while the box is not on screen closes it without its action.
    buttons = Buttons({{action, "A"}});
    id = Create(*manager, Script(5, "t")->Object("button", buttons));
    buttons->Release();
    // Hidden, the box is still current and still queued. The press then removes it without running
    // the action, so the count stays at the 1 from the first half.
    manager->GetCurrent()->Hide();
    manager->FindById(id)->PressButton(1);
    EXPECT_EQ(action->calls.size(), 1u);
    EXPECT_EQ(manager->FindById(id), nullptr);
    action->Release();
}

TEST_F(MsgboxQueueTest, RefusedBoxesAnswerMinusOne) {
    BOOL_VALUE_MODEL off;
    off.Set(false);
    VARIANT bound;
    // The value points to the model and the model is a local variable, so anything bound to it has
    // to be let go before the test ends.
    bound.SetPointer(&off);
    auto* withModel = Script(5, "m");
    withModel->Add("model").Assign(bound);
    EXPECT_EQ(Create(*manager, withModel), -1);
    manager->GetTemplate().model.Assign(bound);
    EXPECT_EQ(manager->CreateNew(), -1);
    // Drops the bound model from the template, which would otherwise keep pointing at it.
    manager->GetTemplate().Reset();
    bound.Clear();

    VARIANT number;
    number.SetInt(3);
    // A plain number describes no box, so it is refused like the boxes before it, and nothing
    // enters the queue.
    EXPECT_EQ(manager->CreateFrom(number), -1);
    EXPECT_EQ(manager->GetQueueLength(), 0);

    // The queue takes 51 boxes. The one after that gets -1 and is not kept, which the search for
    // its title confirms.
    for (int32_t i = 0; i < 51; ++i) ASSERT_GT(New(1, "n"), 0) << i;
    EXPECT_EQ(manager->GetQueueLength(), 51);
    EXPECT_EQ(New(1, "dropped"), -1);
    EXPECT_EQ(manager->GetQueueLength(), 51);
    EXPECT_EQ(manager->FindByTitle("dropped"), nullptr);
}

TEST_F(MsgboxQueueTest, EventsFollowTheBoxOnScreenAndTheFocusComesBack) {
    EVENT_LOG log;
    CALLBACK_HOLDER shown;
    CALLBACK_HOLDER hidden;
    CALLBACK_HOLDER tagged;
    CALLBACK_HOLDER emptied;
    SHOW_MESSAGEBOX_EVENT::Connect(GetGlobalEventServer(), &shown, NewCallback(&log, &EVENT_LOG::Shown), nullptr, 100);
    HIDE_MESSAGEBOX_EVENT::Connect(GetGlobalEventServer(), &hidden, NewCallback(&log, &EVENT_LOG::Hidden), nullptr, 100);
    NOTIFICATION_TAGGED_MESSAGEBOX_EVENT::Connect(GetGlobalEventServer(), &tagged, NewCallback(&log, &EVENT_LOG::Tags),
                                                  nullptr, 100);
    MESSAGEBOX_QUEUE_EMPTIED_EVENT::Connect(GetGlobalEventServer(), &emptied, NewCallback(&log, &EVENT_LOG::Emptied),
                                            nullptr, 100);
    auto* before = new RECORDING_CALLABLE();
    DYNAMIC_OBJECT* focusedNow = before;
    std::vector<DYNAMIC_OBJECT*> refocused;
    manager->SetFocusSource([&focusedNow] { return focusedNow; });
    manager->SetFocusTarget([&refocused](DYNAMIC_OBJECT* element) { refocused.push_back(element); });
    // Names the tags whose boxes are to be notified. The box below carries "n", so its creation
    // fires the tag event before it is shown.
    manager->SetNotificationTags("n");

    const int32_t first = Create(*manager, Script(5, "a")->Text("tag", "n"));
    // Changed on purpose before the state change. If announcing the box again also remembered the
    // focus again, null would be stored and the check of the refocused elements would fail.
    focusedNow = nullptr;
    manager->OnStateChanged();
    // Closing the last box gives "hidden 0" first and then "emptied". The focus goes back just
    // once, on this close, and not on the change of state.
    manager->CloseById(first);
    const std::string id = std::to_string(first);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"tags 1", "shown " + id, "shown " + id, "hidden 0", "emptied"}));
    EXPECT_EQ(refocused, std::vector<DYNAMIC_OBJECT*>{before});
    shown.Reset(0);
    hidden.Reset(0);
    tagged.Reset(0);
    emptied.Reset(0);
    before->Release();
}

// The manager has no layer yet when both boxes are made, so they wait in the queue whatever their
// priority.
TEST_F(MsgboxQueueTest, BoxesMadeBeforeTheLayerIsReadyWaitAndNeedALayer) {
    KVUI_MSGBOX_MANAGER early(loop);
    VARIANT layer;
    layer.SetObject(defaultLayer);
    auto* own = Script(5, "own");
    own->Add("layer").Assign(layer);
    // The script member keeps its own copy of the value by now, so the local one can be cleared.
    layer.Clear();
    Create(early, Script(9, "none"));
    Create(early, own);
    EXPECT_EQ(early.GetCurrent(), nullptr);
    // Ready, but without a default layer. The box with priority 9 is picked first, has no layer to
    // go to and is dropped, and the choice moves on to the box that brought its own.
    early.OnLayerReady(nullptr);
    EXPECT_EQ(early.FindByTitle("none"), nullptr) << "removed when picked";
    ASSERT_NE(early.GetCurrent(), nullptr);
    EXPECT_EQ(early.GetCurrent()->GetTitle(), "own");
    early.GetTemplate().title = "changed";
    early.Clear();
    EXPECT_EQ(early.GetQueueLength(), 0);
    EXPECT_EQ(early.GetCurrent(), nullptr);
    EXPECT_EQ(early.GetTemplate().title, "");
}

// The faces scripts see: the model node "screen.msgbox" and "MsgBoxes".
class MsgboxModelTest : public MsgboxQueueTest {
protected:
    // Walks the dotted path one name at a time and stops at the first name that is not found. For
    // "on_screen.id" the second name ends at 12, the length of the path, which sets start to 13
    // and ends the loop.
    IMODEL* Find(const std::string& path) {
        IMODEL* model = manager->GetModelNode();
        size_t start = 0;
        while (model != nullptr && start <= path.size()) {
            size_t end = path.find('.', start);
            if (end == std::string::npos) end = path.size();
            const std::string name = path.substr(start, end - start);
            model = model->GetMember(0, name.c_str(), int32_t(name.size()));
            start = end + 1;
        }
        EXPECT_NE(model, nullptr) << path;
        return model;
    }
    // Runs the command over the stack's values; the results stay on it.
    void Run(const std::string& path, VARIANT_ARRAY& stack) {
        auto* command = static_cast<CALL_MODEL*>(Find(path));
        if (command == nullptr) return;
        // All values on the stack become the arguments. Finish has to follow Invoke before the
        // stack is read for results.
        CALL_ARGUMENT_VIEW view(stack, stack.GetCount(), command->GetArgCount());
        command->Invoke(view);
        view.Finish();
    }
    // A command with integer arguments and an integer result (0 without).
    int32_t RunInts(const std::string& path, std::vector<int32_t> arguments = {}) {
        VARIANT_ARRAY stack;
        for (int32_t value : arguments) stack.PushInt(value);
        Run(path, stack);
        // The result is the topmost value, and an empty stack means that the command gave none.
        return stack.GetCount() > 0 ? stack[stack.GetCount() - 1].AsInt() : 0;
    }
    // A first value of 0 or more is pushed ahead of the texts, for commands that take a line or
    // button number first. The default of -1 leaves it out.
    void RunText(const std::string& path, std::vector<const char*> texts, int32_t first = -1) {
        VARIANT_ARRAY stack;
        if (first >= 0) stack.PushInt(first);
        for (const char* text : texts) stack.AddEmpty()->SetString(text);
        Run(path, stack);
    }
    int32_t Int(const std::string& path) { return static_cast<INT_MODEL*>(Find(path))->Get(); }
    std::string Text(const std::string& path) {
        const CSTRING text = static_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(Find(path))->Get();
        // An empty CSTRING may hold a null pointer, from which a std::string cannot be built.
        return text.GetText() != nullptr ? text.GetText() : "";
    }
    std::string WideText(const std::string& path) {
        return Narrow(static_cast<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>*>(Find(path))->Get());
    }
    std::string Caption(int32_t n) {
        VARIANT_ARRAY stack;
        stack.PushInt(n);
        Run("on_screen.button_caption", stack);
        WSTRING caption;
        if (stack.GetCount() > 0) stack[stack.GetCount() - 1].ToWString(caption);
        return Narrow(caption);
    }
};

TEST_F(MsgboxModelTest, TheTemplateMakesBoxesOfItsContent) {
    // A count of 11 is not taken as it stands but gives a single button, while 0 really gives
    // none.
    const struct {
        int32_t setup;
        int32_t buttons;
    } counts[] = {{11, 1}, {0, 0}, {3, 3}};
    for (const auto& c : counts) {
        RunInts("new.setup", {c.setup});
        const int32_t id = RunInts("new.create_new");
        ASSERT_GT(id, 0);
        EXPECT_EQ(manager->FindById(id)->GetButtonCount(), c.buttons) << c.setup;
        manager->CloseById(id);
    }

    RunInts("new.setup", {2});
    // Priority and timeout are kept as 16 bits without a sign: -1 becomes 65535, and 70000 becomes
    // 70000 - 65536 = 4464.
    RunInts("new.set_priority", {-1});
    RunInts("new.set_time_out", {70000});
    RunText("new.set_title", {"Question"});
    RunText("new.set_line", {"OK"}, 1);
    RunText("new.set_line", {"ignored"}, 3);
    VARIANT_ARRAY wide;
    wide.PushInt(2);
    wide.AddEmpty()->SetWString(u"OK");
    Run("new.set_line_wstr", wide);
    // The texts are the action, the caption and the speech text, and the number in front counts
    // buttons from 1, so this one is GetButton(0).
    RunText("new.setup_button", {"", "Yes", ""}, 1);
    RunText("new.setup_button", {"", "Go", "spoken"}, 2);
    RunText("new.add_tag", {"q"});
    const int32_t a = RunInts("new.create_new");
    // Made without setting anything again: the template keeps its content after a box is made, so
    // both boxes have to pass the same checks.
    const int32_t b = RunInts("new.create_new");
    EXPECT_NE(a, b);
    for (int32_t id : {a, b}) {
        MESSAGEBOX* box = manager->FindById(id);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetPriority(), 65535);
        EXPECT_EQ(box->GetTimeout(), uint16_t(70000));
        EXPECT_EQ(box->GetTitle(), "Question");
        EXPECT_EQ(Narrow(box->GetLine(1)), Translation("OK")) << "set_line translates";
        EXPECT_EQ(Narrow(box->GetLine(2)), "OK") << "set_line_wstr keeps the text";
        EXPECT_EQ(box->GetTags(), std::vector<std::string>{"q"});
        EXPECT_EQ(box->GetButton(0).name, "Yes") << "the caption stands in for an empty speech text";
        EXPECT_EQ(box->GetButton(1).name, "spoken");
        EXPECT_EQ(Narrow(box->GetButton(1).text), Translation("Go"));
    }
}

TEST_F(MsgboxModelTest, ATemplateButtonWithoutAnActionOnlyCloses) {
    RunInts("new.setup", {0});
    const int32_t id = RunInts("new.create_new");
    // The template has no buttons here, yet releasing button 1 still closes the box.
    RunInts("on_screen.button_released", {1});
    EXPECT_EQ(manager->FindById(id), nullptr);

    // A text action names an object of the global namespace.
    auto* action = new RECORDING_CALLABLE();
    action->SetName("msgbox_test_action");
    // The namespace takes over the reference from new, so this test does not release the action
    // itself.
    screen->GetGlobalNamespace()->AddChild(action);
    RunInts("new.setup", {1});
    RunText("new.setup_button", {"msgbox_test_action"}, 1);
    RunInts("new.create_new");
    RunInts("on_screen.button_released", {1});
    EXPECT_EQ(action->calls.size(), 1u);
}

TEST_F(MsgboxModelTest, OnScreenReadsTheCurrentBox) {
    // Without a current box the models read 0 or an empty text, and the commands close and
    // restart_timer do nothing.
    EXPECT_EQ(Int("on_screen.id"), 0);
    EXPECT_EQ(Text("on_screen.title"), "");
    EXPECT_EQ(WideText("on_screen.first_line"), "");
    EXPECT_EQ(Caption(1), "");
    RunInts("on_screen.close");
    RunInts("on_screen.restart_timer");

    auto* script = Script(5, "T", 800);
    script->Add("line").SetString("OK");
    script->Text("param", "payload");
    ARRAY_OBJECT* buttons = Buttons({{nullptr, "Go"}, {nullptr, nullptr}});
    script->Object("button", buttons);
    buttons->Release();
    const int32_t id = Create(*manager, script);
    EXPECT_EQ(Int("on_screen.id"), id);
    EXPECT_EQ(Text("on_screen.title"), "T");
    EXPECT_EQ(WideText("on_screen.first_line"), Translation("OK"));
    EXPECT_EQ(Int("on_screen.number_of_buttons"), 2);
    VARIANT param;
    static_cast<UNTYPED_MODEL*>(Find("on_screen.param"))->GetValue(param);
    EXPECT_STREQ(param.GetText(), "payload");
    param.Clear();
    EXPECT_EQ(Caption(2), Translation("No"));
    // Button numbers count from 1 here, so 0 lies outside as much as 3 does with two buttons. Such
    // a number gives an empty caption.
    for (int32_t outside : {0, 3, -1}) EXPECT_EQ(Caption(outside), "") << outside;
    EXPECT_TRUE((static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(Find("is_onscreen"))->Get()));

    loop.Advance(500);
    RunInts("on_screen.stop_timer");
    // Reads the full timeout of the box, not the 300 that were left when the timer was stopped.
    EXPECT_EQ(Int("on_screen.timeout"), 800);
    loop.Advance(5000);
    EXPECT_EQ(Int("on_screen.id"), id);
    // Starts over with the whole 800 and does not continue from 500: after 799 the box is still
    // there, and one more closes it.
    RunInts("on_screen.restart_timer");
    loop.Advance(799);
    EXPECT_EQ(Int("on_screen.id"), id);
    loop.Advance(1);
    EXPECT_EQ(Int("on_screen.id"), 0);
    EXPECT_EQ(Int("messages_waiting"), 0);
}

// A bound model that reads false refuses the box, in every kind of model.
TEST_F(MsgboxModelTest, ABoundModelReadingFalseRefusesTheBoxInEveryKind) {
    BOOL_VALUE_MODEL flag;
    INT_VALUE_MODEL number;
    QWORD_VALUE_MODEL wide;
    DOUBLE_VALUE_MODEL real;
    CSTRING_VALUE_MODEL text;
    // None of the models has been set yet, so they hold their initial values, and each of those
    // reads as false.
    for (IMODEL* model : std::vector<IMODEL*>{&flag, &number, &wide, &real, &text}) {
        VARIANT bound;
        bound.SetPointer(model);
        auto* script = Script(5, "refused");
        script->Add("model").Assign(bound);
        bound.Clear();
        EXPECT_EQ(Create(*manager, script), -1) << model->GetKind();
    }
    flag.Set(true);
    number.Set(2);
    wide.Set(3);
    // A fraction below 1 still counts as true, so the value is not cut to a whole number before it
    // is tested.
    real.Set(0.5);
    text.Set(CSTRING::ConstructCopy("x"));
    for (IMODEL* model : std::vector<IMODEL*>{&flag, &number, &wide, &real, &text}) {
        VARIANT bound;
        bound.SetPointer(model);
        auto* script = Script(5, "taken");
        script->Add("model").Assign(bound);
        bound.Clear();
        EXPECT_GT(Create(*manager, script), 0) << model->GetKind();
    }
    // The boxes taken above are bound to local models, so the queue is emptied before those go
    // away.
    manager->Clear();
}

// "ui_var_model" writes the truth into the bound model of the box on
// screen, whatever kind of model it is; a text model is left alone.
TEST_F(MsgboxModelTest, UiVarModelWritesTheTruthIntoTheBoundModel) {
    BOOL_VALUE_MODEL flag;
    flag.Set(true);
    INT_VALUE_MODEL number;
    number.Set(7);
    DOUBLE_VALUE_MODEL real;
    real.Set(2.5);
    VARIANT_MODEL untyped;
    VARIANT seven;
    seven.SetInt(7);
    untyped.SetValue(seven);
    seven.Clear();
    CSTRING_VALUE_MODEL text;
    text.Set(CSTRING::ConstructCopy("x"));
    // Each model starts with a value that reads true, since a box bound to a false one would be
    // refused and there would be nothing to write through.
    const struct {
        IMODEL* model;
        bool stores;
    } cases[] = {{&flag, true}, {&number, true}, {&real, true}, {&untyped, true}, {&text, false}};
    // Fetched once and used for every box, because it looks up the box on screen each time it is
    // read or written.
    auto* uiVar = static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(Find("on_screen.ui_var_model"));
    ASSERT_NE(uiVar, nullptr);
    uiVar->Set(true);  // no box: nothing to write into
    for (const auto& c : cases) {
        VARIANT bound;
        bound.SetPointer(c.model);
        auto* script = Script(5, "bound");
        script->Add("model").Assign(bound);
        bound.Clear();
        const int32_t id = Create(*manager, script);
        ASSERT_GT(id, 0) << c.model->GetKind();
        EXPECT_TRUE(uiVar->Get()) << c.model->GetKind();

        screen_test::COUNTING_VIEWER viewer(c.model);
        uiVar->Set(false);
        // A model that stores the truth reads false now. The text keeps its "x" and so goes on
        // reading true, and its viewer hears nothing.
        EXPECT_EQ(ModelReadsTrue(c.model), !c.stores) << c.model->GetKind();
        EXPECT_EQ(viewer.updates > 0, c.stores) << c.model->GetKind();
        uiVar->Set(true);
        EXPECT_TRUE(ModelReadsTrue(c.model)) << c.model->GetKind();
        manager->CloseById(id);
    }
    // The old values 7 and 2.5 do not come back: setting true writes 1, and setting false before
    // that had written 0.
    EXPECT_EQ(number.Get(), 1);
    EXPECT_EQ(real.Get(), 1.0);
    EXPECT_STREQ(text.Get().GetText(), "x");
}

TEST_F(MsgboxModelTest, ListItemsAndMsgBoxesShowTheQueue) {
    const int32_t a = Create(*manager, Script(5, "first")->Text("tag", "b")->Text("tag", "a"));
    Create(*manager, Script(5, "second"));
    IMODEL* list = Find("list");
    ASSERT_EQ(list->GetKind(), MODEL_KIND_LIST);
    auto* items = static_cast<ILIST_MODEL*>(list);
    ASSERT_EQ(items->GetSize(), 2);
    MODEL_NODE* item = static_cast<MODEL_NODE*>(items->GetItemModel(0));
    // Changes the box but not the list item, which took its title when the list was built. The
    // item therefore still reads "first".
    manager->FindById(a)->SetTitle("renamed");
    auto* title = static_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(item->FindChild("title", 5));
    EXPECT_STREQ(title->Get().GetText(), "first");
    VARIANT_ARRAY stack;
    auto* tags = static_cast<CALL_MODEL*>(item->FindChild("tags", 4));
    CALL_ARGUMENT_VIEW view(stack, 0, tags->GetArgCount());
    tags->Invoke(view);
    view.Finish();
    ASSERT_EQ(stack.GetCount(), 1);
    CSTRING joined;
    stack[0].ToString(joined);
    // The tags were given as "b" and then "a", and they come out sorted.
    EXPECT_STREQ(joined.GetText(), "a,b");
    // Closing through an item rebuilds the list under it.
    auto* close = static_cast<CALL_MODEL*>(item->FindChild("close", 5));
    VARIANT_ARRAY none;
    CALL_ARGUMENT_VIEW closeView(none, 0, close->GetArgCount());
    close->Invoke(closeView);
    closeView.Finish();
    EXPECT_EQ(items->GetSize(), 1);

    // MsgBoxes.
    AddMsgBoxesObject(*screen);
    DYNAMIC_OBJECT* object = screen->GetGlobalNamespace()->FindChild(Atom("MsgBoxes"), false);
    ASSERT_NE(object, nullptr);
    // This is the screen's own manager, the one that MsgBoxes works on. The boxes made above are
    // in the fixture's manager and do not count here.
    KVUI_MSGBOX_MANAGER& boxes = screen->GetMsgboxManager();
    boxes.OnLayerReady(defaultLayer);
    Create(boxes, Script(5, "one"));
    Create(boxes, Script(3, "last"));
    VARIANT value;
    ASSERT_TRUE(object->GetProperty(Atom("size"), value));
    EXPECT_EQ(value.AsInt(), static_cast<INT_MODEL&>(boxes.GetWaitingModel()).Get());
    // A number used as a property name picks a box from the queue, and -1 means the last one, as
    // with GetQueued.
    ASSERT_TRUE(object->GetProperty(ATOM_TABLE::NumberToAtom(-1), value));
    ASSERT_EQ(value.GetType(), VT_OBJECT);
    VARIANT lastTitle;
    value.GetObject()->GetProperty(Atom("title"), lastTitle);
    EXPECT_STREQ(lastTitle.GetText(), "last");
    lastTitle.Clear();
    value.Clear();
    VARIANT_ARRAY calls;
    CALL_ARGS frame{&calls, 0, 0, -1};
    // The call returns the number of results, which is 1 here. That result is -1, because without
    // an argument there is nothing to make a box of.
    ASSERT_EQ(object->CallMethod(Atom("create"), frame), 1);
    EXPECT_EQ(calls[calls.GetCount() - 1].AsInt(), -1);
    EXPECT_EQ(object->CallMethod(Atom("destroy"), frame), DYNAMIC_OBJECT::NO_SUCH_METHOD);
    boxes.Clear();
}

}  // namespace
}  // namespace msgbox_test
