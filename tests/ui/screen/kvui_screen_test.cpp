// The screen: its construction and release, its script members and
// methods, and the commands of its "ui" node.
#include "basic/array_object.h"
#include "basic/atom_table.h"
#include "basic/implementation_registry.h"
#include "basic/listener_table.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "config/autoconfig_store.h"
#include "graphics/core/kvlayer.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/isysmodel.h"
#include "platform/window.h"
#include "kvcore/implementation/event_server.h"
#include "kvcore/implementation/window_events.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/director_phase.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/description/kvui_global_namespace.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/description/slots.h"
#include "ui/elements/current_namespace.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/property_table.h"
#include "ui/elements/sprite/sprite_atoms.h"
#include "ui/elements/sprite/sprite_element.h"
#include "ui/screen/states/kvui_state.h"
#include "ui/screen/states/kvui_state_manager.h"
#include "ui/screen/screen_atoms.h"
#include "ui/screen/settings_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kvui_screen_test {
namespace {

using screen_test::SCREEN_TEST;

// Counts its destructions; a child that only the namespace holds.
class COUNTED_CHILD : public DYNAMIC_OBJECT {
public:
    // The counter is borrowed and written to in the destructor, so it has to outlive the child,
    // also when the child only dies with the screen.
    explicit COUNTED_CHILD(int32_t* destroyed) : DYNAMIC_OBJECT(6), destroyed_(destroyed) { SetName("counted"); }
    ~COUNTED_CHILD() override { ++*destroyed_; }

private:
    int32_t* destroyed_;
};

class KvuiScreenTest : public SCREEN_TEST {};

TEST_F(KvuiScreenTest, ConstructionFillsTheGlobalNamespaceAndMakesTheScreenCurrent) {
    MakeScreen();
    KVUI_NAMESPACE* global = screen->GetGlobalNamespace();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(GetCurrentScreen(), screen.get());
    EXPECT_EQ(screen->GetCurrentNamespace(), global);
    EXPECT_EQ(GetCurrentUiNamespace(), global);
    EXPECT_EQ(GetGlobalUiNamespace(), global);
    // The cast gives the screen's KVUI_OBJECT base, so that both sides are compared as pointers to
    // the same object hierarchy.
    EXPECT_EQ(global->FindChild(Atom("screen"), false), static_cast<KVUI_OBJECT*>(screen.get()));
    EXPECT_EQ(global->FindChild(Atom("States"), false), &screen->GetStateManager());
    EXPECT_EQ(global->FindChild(Atom("Settings"), false), &screen->GetSettings());
    DYNAMIC_OBJECT* sysConfig = global->FindChild(Atom("SysConfig"), false);
    ASSERT_NE(sysConfig, nullptr);
    EXPECT_STREQ(sysConfig->GetName(), "SysConfig");
    // The scripts' sprite, in no layer.
    DYNAMIC_OBJECT* sprite = global->FindChild(Atom("__SprDisp"), false);
    ASSERT_NE(sprite, nullptr);
    // The sprite answers this query with its own address. That confirms it really is a SPRITE,
    // which the static_cast on the next line takes for granted.
    EXPECT_EQ(DYNAMIC_OBJECT::GetPointerProp(sprite, SPRITE_QUERY_ID), static_cast<void*>(sprite));
    EXPECT_EQ(static_cast<SPRITE*>(sprite)->GetOwnerLayer(), nullptr);
    // The test's reference and the namespace's entry.
    EXPECT_EQ(screen->GetRefCount(), 2u);
    ASSERT_NE(FindPropertyBindings(), nullptr);
    EXPECT_EQ(FindPropertyBindings()->GetBucketCount(), 193u);
    EXPECT_TRUE(screen->IsEnabled());
    EXPECT_TRUE(screen->RunsUi());
    EXPECT_EQ(std::string(screen->GetSafetyModeClickHandler().GetText()), "sc_separated_safety_mode_click");
    // Looks the screen's "ui" model up in the system model. The release test makes the same lookup
    // after the screen's destruction and expects null.
    EXPECT_NE(sysModel_->FindModel(0, "ui", 2, 0), nullptr);
}

TEST_F(KvuiScreenTest, ReleaseUiTwiceThenDestructionReleasesChildrenOnce) {
    MakeScreen();
    int32_t destroyed = 0;
    // The namespace takes over the creation reference, so the child dies as soon as the namespace
    // lets go of it.
    screen->GetGlobalNamespace()->AddChild(new COUNTED_CHILD(&destroyed));

    screen->ReleaseUi();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(GetCurrentScreen(), nullptr);
    // The namespace object itself outlives ReleaseUi and is only emptied, so it can still be asked
    // for its count.
    EXPECT_EQ(screen->GetGlobalNamespace()->GetChildCount(), 0);
    EXPECT_EQ(screen->GetRefCount(), 1u) << "the namespace's reference on the screen went once";

    // A second call must change nothing. Were the screen's entry released again, the count of 1
    // would fall to 0 while the test still owns the screen.
    screen->ReleaseUi();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(screen->GetRefCount(), 1u);
    EXPECT_EQ(GetCurrentScreen(), nullptr);

    // The destructor releases the UI too, here for the third time, and again without counting the
    // child twice. Only now does the "ui" model leave the system model.
    screen.reset();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(sysModel_->FindModel(0, "ui", 2, 0), nullptr);
}

TEST_F(KvuiScreenTest, DestructionWithoutReleaseReleasesTheUiAndUnhooksTheBindings) {
    MakeScreen();
    int32_t destroyed = 0;
    screen->GetGlobalNamespace()->AddChild(new COUNTED_CHILD(&destroyed));
    // Nobody called ReleaseUi, so the destructor has to do all of it: empty the namespace, give up
    // being the current screen, and clear the binding registry and both namespace pointers.
    screen.reset();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(GetCurrentScreen(), nullptr);
    EXPECT_EQ(FindPropertyBindings(), nullptr);
    EXPECT_EQ(GetCurrentUiNamespace(), nullptr);
    EXPECT_EQ(GetGlobalUiNamespace(), nullptr);
}

// Notes every object that dies while it listens.
class DEATH_RECORDER : public LISTENER_HOOK {
public:
    explicit DEATH_RECORDER(std::vector<const void*>* died) : died_(died) {}
    // Only the address is kept. It may be compared later but not followed, since the object is on
    // its way out.
    void ObjectDied(DYNAMIC_OBJECT* object) override { died_->push_back(object); }

private:
    std::vector<const void*>* died_;
};

TEST_F(KvuiScreenTest, TheObjectsTheScreenHoldsDieWithIt) {
    MakeScreen();
    // The addresses are collected while the screen lives. After the reset they serve only as
    // values to search for.
    DYNAMIC_OBJECT* held[] = {&screen->GetStateManager(), &screen->GetSettings(), screen->GetGlobal()};
    std::vector<const void*> died;
    for (DYNAMIC_OBJECT* object : held) GetListenerTable()->Add(object, new DEATH_RECORDER(&died), true);
    screen.reset();
    const char* const names[] = {"States", "Settings", "global namespace"};
    // Exactly one entry per object is wanted: 0 would mean that something still holds it after the
    // screen has gone, 2 that its death was announced twice.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(std::count(died.begin(), died.end(), held[i]), 1) << names[i];
}

TEST_F(KvuiScreenTest, TheUiSetUpAddsDestroyHandlerToARunningScreen) {
    IMPLEMENTATION_REGISTRY* setUp = GetImplementationRegistry(PHASE_PREPARE_FOR_UI, true);
    ASSERT_NE(setUp, nullptr);
    setUp->RunHooks(nullptr);   // no screen yet: nothing to add to
    MakeScreen();
    // Building the screen doesn't add DestroyHandler. It appears only when the hooks of this phase
    // run while a screen exists, so the order of the two steps matters.
    EXPECT_EQ(screen->GetGlobalNamespace()->FindChild(Atom("DestroyHandler"), false), nullptr);
    setUp->RunHooks(nullptr);
    DYNAMIC_OBJECT* handlers = screen->GetGlobalNamespace()->FindChild(Atom("DestroyHandler"), false);
    ASSERT_NE(handlers, nullptr);
    EXPECT_EQ(handlers->GetKind(), 6u);
    EXPECT_EQ(handlers->GetRefCount(), 1u) << "the namespace holds the only reference";
}

TEST_F(KvuiScreenTest, PropertiesReachTheGlobalNamespace) {
    MakeScreen();
    VARIANT value;
    // The screen has no property of this name in its own table, which holds just W and H. The
    // answer comes from the child of that name in the global namespace.
    ASSERT_TRUE(screen->GetProperty(Atom("States"), value));
    ASSERT_EQ(value.GetType(), VT_OBJECT);
    EXPECT_EQ(value.GetObject(), &screen->GetStateManager());
    value.Clear();
    EXPECT_FALSE(screen->GetProperty(Atom("no_such_object"), value));
    // A failed lookup has to leave the cleared variant at nil, so a caller never sees the object
    // from the read before.
    EXPECT_EQ(value.GetType(), VT_NIL);

    // "Settings".anim_time through the screen.
    ASSERT_TRUE(screen->GetProperty(Atom("Settings"), value));
    // A raw pointer taken out of `value`, which is therefore cleared only at the end of the test,
    // after the last use of `settings`.
    DYNAMIC_OBJECT* settings = value.GetObject();
    VARIANT time;
    ASSERT_TRUE(settings->GetProperty(ATOM_UI_ANIM_TIME, time));
    EXPECT_EQ(time.GetInt(), 400);
    // The time is given as text on purpose: the write must convert "250" to the number 250 that
    // GetAnimTime returns.
    time.SetString("250");
    EXPECT_TRUE(settings->SetProperty(ATOM_UI_ANIM_TIME, time));
    EXPECT_EQ(screen->GetSettings().GetAnimTime(), 250);
    time.Clear();
    value.Clear();
}

TEST_F(KvuiScreenTest, MemberFlags) {
    MakeScreen();
    // The two method names answer 4, the two state queries 1, and everything else 32. An unknown
    // name gets the same 32 as STATE and W, so that value doesn't prove that a member exists.
    const struct {
        uint32_t member;
        uint32_t flags;
    } cases[] = {
        {ATOM_SCREEN_SETMARKER, 4},  {ATOM_SCREEN_CAN_SWITCH_STATE, 4}, {ATOM_SCREEN_ISVISIBLE, 1},
        {ATOM_SCREEN_ISENABLED, 1},  {ATOM_SCREEN_STATE, 32},           {ATOM_SCREEN_W, 32},
        {Atom("anything"), 32},
    };
    for (const auto& c : cases) EXPECT_EQ(screen->QueryCapability(c.member), c.flags) << c.member;
    // The names have their fixed ids.
    EXPECT_EQ(Atom("SETMARKER"), 157u);
    EXPECT_EQ(Atom("ISENABLED"), 513u);
    EXPECT_EQ(Atom("get_nodes_by_tag_name"), 854u);
}

TEST_F(KvuiScreenTest, WidthAndHeightResizeTheDisplayKeepingTheOtherSide) {
    MakeScreen();
    ASSERT_NE(gui, nullptr);
    // Read before the first change, because setting W must pass the present height on unchanged:
    // the display is asked for 320 by this height.
    const int32_t height = screen->GetScreenHeight();
    VARIANT size;
    size.SetInt(320);
    EXPECT_TRUE(screen->SetProperty(ATOM_SCREEN_W, size));
    ASSERT_EQ(gui->resizes.size(), 1u);
    EXPECT_EQ(gui->resizes[0], std::make_pair(320, height));
    EXPECT_EQ(screen->GetScreenWidth(), 320);
    size.SetInt(200);
    EXPECT_TRUE(screen->SetProperty(ATOM_SCREEN_H, size));
    ASSERT_EQ(gui->resizes.size(), 2u);
    // The second resize has to carry the 320 set just before. A width remembered from construction
    // would show up here.
    EXPECT_EQ(gui->resizes[1], std::make_pair(320, 200));
    // The table holds those two names, with their fixed ids.
    const PROPERTY_TABLE<KVUI_SCREEN>& table = KVUI_SCREEN::Properties();
    ASSERT_EQ(table.GetCount(), 2u);
    EXPECT_EQ(table.AtomNamed("W"), ATOM_SCREEN_W);
    EXPECT_EQ(table.AtomNamed("H"), ATOM_SCREEN_H);
}

TEST_F(KvuiScreenTest, SysConfigGetTypesByTheDefault) {
    MakeScreen();
    DYNAMIC_OBJECT* sysConfig = screen->GetGlobalNamespace()->FindChild(Atom("SysConfig"), false);
    ASSERT_NE(sysConfig, nullptr);
    VARIANT_ARRAY stack;
    stack.AddEmpty()->SetString("nowhere");
    stack.AddEmpty()->SetString("missing");
    // The third argument is the default, and it also decides the type. Section and key don't
    // exist, so the default 2.5 comes back, but as the integer 2: a number loses its fraction
    // here.
    stack.AddEmpty()->SetDouble(2.5);
    CALL_ARGS frame{&stack, 0, 3, -1};
    const int32_t answer = sysConfig->CallMethod(Atom("get"), frame);
    // Takes the three arguments off the stack and leaves the result in their place, which is why
    // the answer is then found at index 0 of a stack with one entry.
    VARIANT_ARRAY::PopCallArgs(frame, answer);
    ASSERT_EQ(stack.GetCount(), 1);
    EXPECT_EQ(stack[0].GetType(), VT_INT);
    EXPECT_EQ(stack[0].GetInt(), 2);
}

TEST_F(KvuiScreenTest, CreateChecksItsArguments) {
    MakeScreen();
    struct CASE {
        const char* what;
        int32_t arguments;
        uint8_t typeKind;   // of the second argument
        int32_t answer;
        bool firstEmptied;
    };
    // Two kinds of failure are kept apart: -1 for arguments of the wrong number or type, -5 for a
    // well-formed type that no factory knows. Only the row with a number as type also empties the
    // first argument.
    const CASE cases[] = {
        {"one argument", 1, VT_NIL, -1, false},
        {"a number as type", 2, VT_INT, -1, true},
        {"a type no factory makes", 2, VT_TEXT, -5, false},
        {"an atom no factory makes", 2, VT_ATOM, -5, false},
    };
    for (const CASE& c : cases) {
        VARIANT_ARRAY stack;
        stack.AddEmpty()->SetString("layer_name");
        if (c.arguments == 2) {
            VARIANT* type = stack.AddEmpty();
            if (c.typeKind == VT_INT) type->SetInt(3);
            if (c.typeKind == VT_TEXT) type->SetString("nosuchlayer");
            if (c.typeKind == VT_ATOM) type->SetAtom(Atom("NOSUCHLAYER"));
        }
        EXPECT_EQ(Call(ATOM_SCREEN_CREATE, stack), c.answer) << c.what;
        // The first argument starts as text, so nil here can only come from the call.
        EXPECT_EQ(stack[0].GetType() == VT_NIL, c.firstEmptied) << c.what;
    }
    // None of the failed calls may leave a half-made layer under the requested name.
    EXPECT_EQ(screen->GetGlobalNamespace()->FindChild(Atom("layer_name"), false), nullptr);
}

TEST_F(KvuiScreenTest, MethodsWithoutEffectAnswerZeroAndOthersAreNotHandled) {
    MakeScreen();
    const struct {
        uint32_t method;
        int32_t answer;
    } cases[] = {
        {ATOM_SCREEN_PLAYSOUND, 0},
        {ATOM_SCREEN_POPUP, 0},
        {ATOM_SCREEN_DO_MEMDUMP, 0},
        {ATOM_SCREEN_DISABLEKBKEYS, 0},
        {ATOM_SCREEN_UPDATE_MAPLAYER_EXCLUSIONS, 0},
        {Atom("no_such_method"), DYNAMIC_OBJECT::NO_SUCH_METHOD},
    };
    for (const auto& c : cases) {
        VARIANT_ARRAY stack;
        stack.PushInt(1);
        EXPECT_EQ(Call(c.method, stack), c.answer) << c.method;
        // The one argument must still be there afterwards and nothing may have been added, both
        // for the methods that do nothing and for the unknown name.
        EXPECT_EQ(stack.GetCount(), 1) << c.method;
    }
    // The global namespace hands its method calls to the screen.
    VARIANT_ARRAY stack;
    CALL_ARGS frame{&stack, 0, 0, -1};
    EXPECT_EQ(screen->GetGlobalNamespace()->CallMethod(ATOM_SCREEN_POPUP, frame), 0);
    EXPECT_EQ(screen->GetGlobalNamespace()->CallMethod(Atom("no_such_method"), frame), DYNAMIC_OBJECT::NO_SUCH_METHOD);
    // While the UI is taken down (frozen) it passes none on.
    screen->GetGlobal()->SetFrozen(true);
    // Frozen, the namespace answers 2 for a known and an unknown method alike, so the name is
    // never looked up on the screen. Before, the same two calls gave 0 and NO_SUCH_METHOD.
    EXPECT_EQ(screen->GetGlobalNamespace()->CallMethod(ATOM_SCREEN_POPUP, frame), 2);
    EXPECT_EQ(screen->GetGlobalNamespace()->CallMethod(Atom("no_such_method"), frame), 2);
    screen->GetGlobal()->SetFrozen(false);
    // An imported file's namespace leaves them to others.
    KVUI_GLOBAL_NAMESPACE* nested = new KVUI_GLOBAL_NAMESPACE(*screen->GetGlobal(), Atom("imported"));
    EXPECT_EQ(nested->CallMethod(ATOM_SCREEN_POPUP, frame), 2);
    VARIANT self;
    ASSERT_TRUE(nested->GetProperty(KVUI_GLOBAL_NAMESPACE::SELF_QUERY, self));
    EXPECT_EQ(self.GetType(), VT_RAW_POINTER);
    // The query hands back the namespace's own address as a raw pointer, by which a caller holding
    // only a general object can recognise this type.
    EXPECT_EQ(reinterpret_cast<void*>(self.GetPayload()), static_cast<void*>(nested));
    nested->Release();
}

TEST_F(KvuiScreenTest, ExitPostsTheCloseRequestUnlessForbidden) {
    MakeScreen();
    VARIANT_ARRAY stack;
    EXPECT_EQ(Call(ATOM_SCREEN_EXIT, stack), 0);
    // Queued, not handled within the call.
    const auto posted = TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].first, 0x2B11u);
    EXPECT_EQ(posted[0].second, 3u);

    AddConfigText("[debug]\nallowexit=0\n", 50);
    EXPECT_EQ(Call(ATOM_SCREEN_EXIT, stack), 0);
    // The method still answers 0 when exit is forbidden, so a script can't tell the difference.
    // Only the missing post shows it. The check relies on the first TakePosted having emptied the
    // queue.
    EXPECT_TRUE(TakePosted().empty());
}

TEST_F(KvuiScreenTest, HideHidesTheMainWindow) {
    MakeScreen();
    // The window is shown first, so that the check at the end sees a change and not a window that
    // was never visible.
    platform::ShowWindow(window, platform::SW_SHOW);
    VARIANT_ARRAY stack;
    EXPECT_EQ(Call(ATOM_SCREEN_HIDE, stack), 0);
    EXPECT_TRUE(screen->IsWindowHidden());
    EXPECT_FALSE(platform::IsWindowVisible(window));
}

TEST_F(KvuiScreenTest, NodesByTagNameNeedAKnownTagText) {
    MakeScreen();
    // The test means something only if the atom doesn't exist beforehand. It is looked up with
    // Find, which doesn't add the name.
    const uint32_t before = GetGlobalAtomTable()->Find("NO_SUCH_TAG_ANYWHERE");
    ASSERT_EQ(before, 0u);
    struct CASE {
        const char* what;
        bool text;
        const char* tag;
    };
    // All three rows end in an empty list, not in an error or nil, so a script can loop over the
    // answer without checking it first.
    const CASE cases[] = {
        {"a number", false, nullptr},
        {"a tag that is no atom", true, "no_such_tag_anywhere"},
        {"a known tag without layers", true, "screen"},
    };
    for (const CASE& c : cases) {
        VARIANT_ARRAY stack;
        if (c.text) {
            stack.AddEmpty()->SetString(c.tag);
        } else {
            stack.PushInt(5);
        }
        CALL_ARGS frame{&stack, 0, stack.GetCount(), -1};
        const int32_t answer = screen->CallMethod(ATOM_SCREEN_GET_NODES_BY_TAG_NAME, frame);
        EXPECT_EQ(answer, 1) << c.what;
        VARIANT_ARRAY::PopCallArgs(frame, answer);
        ASSERT_EQ(stack.GetCount(), 1) << c.what;
        ASSERT_EQ(stack[0].GetType(), VT_OBJECT) << c.what;
        ARRAY_OBJECT* list = static_cast<ARRAY_OBJECT*>(stack[0].GetObject());
        EXPECT_EQ(list->GetCount(), 0) << c.what;
        // The stack's entry must be the only owner of the list. One more reference would keep
        // every returned list alive for good.
        EXPECT_EQ(list->GetRefCount(), 1u) << c.what << ": the screen kept no reference";
    }
    // A search for an unknown tag must not enter it in the atom table, neither as given nor in
    // upper case. Otherwise every misspelt tag would stay in the table.
    EXPECT_EQ(GetGlobalAtomTable()->Find("NO_SUCH_TAG_ANYWHERE"), 0u);
    EXPECT_EQ(GetGlobalAtomTable()->Find("no_such_tag_anywhere"), 0u);
}

TEST_F(KvuiScreenTest, NodesByTagNameCollectFromTheLayers) {
    MakeScreen();
    // SetTag is given the address of the atom, not its value, so the variable has to live as long
    // as a layer may read it. Being static, it outlasts the layers.
    static const uint32_t tag = Atom("PANEL");
    // Layers join the running screen's lists themselves.
    screen_test::ELEMENT_LINK_SCOPE link;
    DYNAMIC_OBJECT_REF shownRef;
    DYNAMIC_OBJECT_REF hiddenRef;
    // Both layers join the list of all layers on construction. Only the one that is shown also
    // joins the shown list, which gives the sizes 2 and 1 checked below.
    auto* shown = new KVUI_LAYER(nullptr);
    auto* hidden = new KVUI_LAYER(nullptr);
    shownRef.Assign(shown);
    hiddenRef.Assign(hidden);
    shown->Release();
    hidden->Release();
    shown->SetTag(&tag);
    hidden->SetTag(&tag);
    shown->Show();
    ASSERT_EQ(screen->GetAllLayers().size(), 2u);
    ASSERT_EQ(screen->GetShownLayers().size(), 1u);
    const struct {
        const char* which;
        int32_t found;
    } cases[] = {{nullptr, 2}, {"visible_layers", 1}, {"all", 2}};
    for (const auto& c : cases) {
        VARIANT_ARRAY stack;
        // The tag was set as "PANEL" and is asked for in lower case, so the search must not depend
        // on how a script spells it. Without a second argument it covers all layers, just as "all"
        // does.
        stack.AddEmpty()->SetString("panel");
        if (c.which != nullptr) stack.AddEmpty()->SetString(c.which);
        CALL_ARGS frame{&stack, 0, stack.GetCount(), -1};
        const int32_t answer = screen->CallMethod(ATOM_SCREEN_GET_NODES_BY_TAG_NAME, frame);
        VARIANT_ARRAY::PopCallArgs(frame, answer);
        ASSERT_EQ(stack.GetCount(), 1);
        EXPECT_EQ(static_cast<ARRAY_OBJECT*>(stack[0].GetObject())->GetCount(), c.found) << (c.which ? c.which : "");
    }
}

TEST_F(KvuiScreenTest, MapExclusionCommandsKeepAreasByTheirIds) {
    MakeScreen();
    // Sends the command with five arguments, `top` being the one that tells the areas apart, and
    // returns the id that the command leaves on the stack. If it leaves nothing, the result is -1,
    // which the comparison of the two ids then catches.
    auto add = [this](int32_t top) {
        VARIANT_ARRAY stack;
        for (int32_t value : {top, 2, 30, 40}) stack.PushInt(value);
        stack.AddEmpty()->SetInt(1);
        Command("__add_map_exclusion_area", stack, 5);
        EXPECT_EQ(stack.GetCount(), 1);
        return stack.GetCount() == 1 ? stack[0].AsInt() : -1;
    };
    const int32_t first = add(1);
    const int32_t second = add(5);
    EXPECT_EQ(second, first + 1);
    // A copy, since the commands below work on the very vector GetAreas refers to. With a
    // reference, before and after would be the same data and the comparison could not fail.
    const std::vector<MAP_EXCLUSION_AREA> before = screen->GetMapExclusions().GetAreas();

    VARIANT_ARRAY stack;
    // An id 100 above the last one given out belongs to no area. The update and the removal must
    // both leave the stored areas as they are, so a stale id in a script does no harm.
    for (int32_t value : {second + 100, 9, 9, 9, 9, 0}) stack.PushInt(value);
    Command("__update_map_exclusion_area", stack, 6);
    stack.PushInt(second + 100);
    Command("__remove_map_exclusion_area", stack, 1);
    const std::vector<MAP_EXCLUSION_AREA>& after = screen->GetMapExclusions().GetAreas();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].top, before[i].top);
        EXPECT_EQ(after[i].present, before[i].present);
    }

    stack.PushInt(first);
    Command("__remove_map_exclusion_area", stack, 1);
    ASSERT_EQ(screen->GetMapExclusions().GetAreas().size(), 1u);
    // Areas are found by id and not by position: after the first is removed, the second moves to
    // index 0 but keeps its id and its top of 5.
    EXPECT_EQ(screen->GetMapExclusions().GetAreas()[0].id, second);
    EXPECT_EQ(screen->GetMapExclusions().GetAreas()[0].top, 5);
}

// An element whose place on screen the test sets.
class PLACED_ELEMENT : public KVUI_OBJECT {
public:
    PLACED_ELEMENT() : KVUI_OBJECT(5) {}
    // The outputs come in the order top, left, so y goes out first and x second. They are filled
    // even when the answer is false, which lets the off-screen row check that the answer counts
    // and not the numbers.
    bool GetExclusionArea(int32_t& top, int32_t& left, int32_t& width, int32_t& height) override {
        top = y, left = x, width = w, height = h;
        return onScreen;
    }
    bool onScreen = true;
    int32_t x = 0, y = 0, w = 0, h = 0;
};

TEST_F(KvuiScreenTest, UpdateMaplayerExclusionsRefillsTheElementAreas) {
    MakeScreen();
    // Lives on the test's stack and dies before the fixture's screen does, so the screen must be
    // told to forget it at the end.
    PLACED_ELEMENT element;
    element.x = 10, element.y = 20, element.w = 30, element.h = 40;
    screen->UpdateMapExclusionAreas(&element);
    // Added after the element's area, so the element sits at index 0 and the script's area at
    // index 1 in the checks below.
    const int32_t id = screen->AddMapExclusionArea(1, 2, 3, 4, true);
    // Each row first changes the element and then asks for a refill. An area without height counts
    // as not present, and so does one whose element is off screen, but its entry stays in the
    // list, so the "back" row can make it present again.
    const struct {
        const char* what;
        bool onScreen;
        int32_t x, y, w, h;
        bool present;
    } cases[] = {
        {"moved and resized", true, 50, 60, 70, 80, true},
        {"no height", true, 50, 60, 70, 0, false},
        {"off screen", false, 5, 6, 7, 8, false},
        {"back", true, 5, 6, 7, 8, true},
    };
    for (const auto& c : cases) {
        element.onScreen = c.onScreen;
        element.x = c.x, element.y = c.y, element.w = c.w, element.h = c.h;
        VARIANT_ARRAY stack;
        EXPECT_EQ(Call(ATOM_SCREEN_UPDATE_MAPLAYER_EXCLUSIONS, stack), 0) << c.what;
        const std::vector<MAP_EXCLUSION_AREA>& areas = screen->GetMapExclusions().GetAreas();
        ASSERT_EQ(areas.size(), 2u) << c.what;
        const MAP_EXCLUSION_AREA& area = areas[0];
        EXPECT_EQ(area.element, &element) << c.what;
        EXPECT_EQ(area.present, c.present) << c.what;
        // Position and size are compared only for a present area. What an absent one holds is left
        // open.
        if (c.present) {
            EXPECT_EQ(area.left, c.x) << c.what;
            EXPECT_EQ(area.top, c.y) << c.what;
            EXPECT_EQ(area.width, c.w) << c.what;
            EXPECT_EQ(area.height, c.h) << c.what;
        }
        // The script's area keeps what its command stored.
        EXPECT_EQ(areas[1].id, id) << c.what;
        EXPECT_EQ(areas[1].top, 1) << c.what;
        EXPECT_TRUE(areas[1].present) << c.what;
    }
    // Takes out the area that points to the local element before that element is destroyed.
    screen->RemoveMapExclusionArea(&element);
}

struct SEEN_REQUEST {
    bool withNamer;
    bool emptyName;
    uint8_t flag;
    std::string label;
};

TEST_F(KvuiScreenTest, ScreenshotCommandFiresRequests) {
    MakeScreen();
    std::vector<SEEN_REQUEST> seen;
    struct RECORDER {
        std::vector<SEEN_REQUEST>* seen;
        // Copies what the checks need, so that nothing of the request is used once the callback
        // has returned.
        void On(const SCREENSHOT_REQUEST* request) {
            seen->push_back({request->namer != nullptr, request->fileName.GetLength() == 0, request->flag,
                             request->namer != nullptr ? request->namer->GetId() : std::string()});
        }
    } recorder{&seen};
    CALLBACK_HOLDER holder;
    SCREENSHOT_REQUEST_EVENT::Connect(events_, &holder, NewCallback(&recorder, &RECORDER::On), nullptr, 100);
    // An empty path fires a request without a namer, "shots/menu" one with a namer of that label,
    // and "../up" none, so three commands give two requests.
    for (const char* path : {"", "shots/menu", "../up"}) {
        VARIANT_ARRAY stack;
        stack.AddEmpty()->SetString(path);
        Command("__screenshot", stack, 1);
    }
    holder.Reset(0);
    ASSERT_EQ(seen.size(), 2u) << "a path with '..' fires nothing";
    EXPECT_FALSE(seen[0].withNamer);
    EXPECT_TRUE(seen[1].withNamer);
    EXPECT_EQ(seen[1].label, "shots/menu");
    for (const SEEN_REQUEST& request : seen) {
        EXPECT_TRUE(request.emptyName);
        EXPECT_EQ(request.flag, 1);
    }
    screen->GetScreenshotNamer().Advance();
    // Advancing puts a counter in front of the label, so "shots/menu" becomes "1_shots/menu". The
    // label is still that of the second command, which shows that the refused path didn't replace
    // it.
    EXPECT_EQ(screen->GetScreenshotNamer().GetId(), "1_shots/menu");
}

// A layer that counts its steps; it may hide itself during its step, which
// takes it off the screen's shown layers.
class STEPPING_LAYER : public KVUI_LAYER {
public:
    // Gets a real graphic layer, because the test switches one layer's visible bit off through it.
    explicit STEPPING_LAYER(bool leaves) : KVUI_LAYER(std::make_unique<KVLAYER>()), leaves_(leaves) {}
    void Tick(const TIMER_PAYLOAD& /*frame*/) override {
        // Counted before Hide, so the step in which the layer leaves is included.
        ++steps;
        if (leaves_) Hide();
    }
    int32_t steps = 0;

private:
    bool leaves_;
};

TEST_F(KvuiScreenTest, TickStepsTheVisibleShownLayersWhileOneLeaves) {
    MakeScreen();
    screen_test::ELEMENT_LINK_SCOPE link;
    std::vector<DYNAMIC_OBJECT_REF> held;
    // The references in `held` keep the layers alive after they leave the screen, so their step
    // counts can be read in every frame.
    auto make = [&held](bool leaves, int32_t z) {
        auto* layer = new STEPPING_LAYER(leaves);
        held.emplace_back(layer);
        layer->Release();
        layer->SetZ(z);
        return layer;
    };
    STEPPING_LAYER* leaving = make(true, 4);
    STEPPING_LAYER* next = make(false, 3);
    STEPPING_LAYER* hidden = make(false, 2);     // listed, its graphic layer invisible
    STEPPING_LAYER* unlisted = make(false, 1);   // live, not on screen
    for (STEPPING_LAYER* layer : {leaving, next, hidden}) layer->Show();
    // The layer stays in the shown list but its graphic layer is now invisible. That is a
    // different case from `unlisted`, which was never shown, and neither may step.
    hidden->GetGraphicLayer()->SetVisibleBit(false);
    ASSERT_EQ(screen->GetShownLayers(), (std::vector<KVUI_LAYER*>{leaving, next, hidden}));
    ASSERT_EQ(screen->GetAllLayers().size(), 4u);
    // The layer that moves into the leaving one's place steps from the
    // next frame on; the hidden and the unlisted one never.
    const struct {
        int32_t leaving, next, hidden, unlisted;
        size_t listed;
    } frames[] = {{1, 0, 0, 0, 2}, {1, 1, 0, 0, 2}, {1, 2, 0, 0, 2}};
    TIMER_PAYLOAD frame{0, 1, nullptr};
    for (size_t i = 0; i < 3; ++i) {
        screen->Tick(frame);
        EXPECT_EQ(leaving->steps, frames[i].leaving) << "frame " << i;
        EXPECT_EQ(next->steps, frames[i].next) << "frame " << i;
        EXPECT_EQ(hidden->steps, frames[i].hidden) << "frame " << i;
        EXPECT_EQ(unlisted->steps, frames[i].unlisted) << "frame " << i;
        EXPECT_EQ(screen->GetShownLayers().size(), frames[i].listed) << "frame " << i;
    }
}

TEST_F(KvuiScreenTest, TickMovesTheStateChangeToTheInputDispatcher) {
    MakeScreen();
    TIMER_PAYLOAD frame{0, 1, nullptr};
    // A tick without a state change gives the starting point: nothing asks for a new focus.
    screen->Tick(frame);
    EXPECT_FALSE(screen->GetInput().IsRefocusRequested());
    KVUI_STATE* state = new KVUI_STATE();
    screen->GetStateManager().SetPendingInputDropper(nullptr);
    screen->GetStateManager().SwitchState(state);
    EXPECT_EQ(screen->GetCurrentState(), state);
    // The transition itself clears the flag; the next frame sets it.
    EXPECT_FALSE(screen->GetInput().IsRefocusRequested());
    screen->Tick(frame);
    // TakeRefocus reads the request and clears it. The tick after that must not raise it again,
    // which shows that the state change was moved over once and not merely copied.
    EXPECT_TRUE(screen->GetInput().TakeRefocus());
    screen->Tick(frame);
    EXPECT_FALSE(screen->GetInput().IsRefocusRequested());
    // The manager is closed while the test still holds its reference, so the state can't die in
    // the middle of it. Only then is that reference dropped.
    screen->GetStateManager().Close();
    state->Release();
}

}  // namespace
}  // namespace kvui_screen_test
