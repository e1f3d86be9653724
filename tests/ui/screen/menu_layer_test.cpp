// Menu and composite layers: the strip of pages that scripts open, insert,
// fold, select, save and restore, and how its changes play.
#include "ui/screen/layers/menu_layer.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/member_table.h"
#include "graphics/core/kvlayer.h"
#include "tests/ui/screen/vector_layer_fixture.h"
#include "basic/base_atoms.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/property_table.h"
#include "ui/screen/kvui_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace menu_layer_test {
namespace {

using animation_test::RECORDING_SCHEDULER;

// One script argument.
struct ARG {
    // The kind tells which of the fields below holds the value; the others keep their defaults.
    // The constructors are implicit so that a call can mix kinds in one braced list, such as {d,
    // 10, b, 150}.
    enum KIND { INT, OBJECT, DOUBLE, TEXT, NIL } kind;
    int32_t number = 0;
    DYNAMIC_OBJECT* object = nullptr;
    double real = 0;
    const char* text = nullptr;

    ARG(int32_t value) : kind(INT), number(value) {}
    ARG(KVUI_LAYER* value) : kind(OBJECT), object(value) {}
    ARG(COMMON* value) : kind(OBJECT), object(value) {}
    ARG(double value) : kind(DOUBLE), real(value) {}
    ARG(const char* value) : kind(TEXT), text(value) {}
    static ARG Nil() {
        // No constructor makes an empty argument, so one is built from an integer and then marked
        // NIL; its number is not read.
        ARG nil(0);
        nil.kind = NIL;
        return nil;
    }
};

class MenuLayerTest : public screen_test::VECTOR_LAYER_TEST {
protected:
    void TearDown() override {
        // The references go before the base fixture is torn down, so that menus held only here do
        // not outlive what the fixture provides.
        menus_.clear();
        // The focus settings are shared by the tests, and some of them change these. Putting the
        // defaults back keeps a test from depending on which one ran before it.
        KVUI_INPUT::GetFocusSettings() = FOCUS_SETTINGS();
        VECTOR_LAYER_TEST::TearDown();
    }

    // A menu at x 0 of the width, z 10.
    MENU_LAYER* MakeMenu(bool composite, int32_t width = 320) {
        auto* menu = new MENU_LAYER(composite);
        menus_.emplace_back(menu);
        // The list now holds a reference of its own. Giving up the one from creation leaves the
        // list as the holder until TearDown.
        menu->Release();
        menu->GetGraphicLayer()->SetPosition(0, 0);
        menu->GetGraphicLayer()->SetSize(width, 200);
        // Tests below count on this value: the first page's z base is the menu's z + 1, hence 11.
        menu->SetZ(10);
        menu->SetScheduleController(&scheduler);
        return menu;
    }
    // A page layer of the width.
    VECTOR_LAYER* Page(int32_t width) { return MakeVector(width, 100); }

    // Calls a script method by name, the way a script would: the arguments are laid on a stack in
    // order and the frame covers them from index 0. Returns what CallMethod answers.
    static int32_t Call(MENU_LAYER& menu, const char* method, const std::vector<ARG>& args) {
        VARIANT_ARRAY stack;
        for (const ARG& arg : args) {
            VARIANT* slot = stack.AddEmpty();
            switch (arg.kind) {
            case ARG::INT: slot->SetInt(arg.number); break;
            case ARG::OBJECT: slot->SetObject(arg.object); break;
            case ARG::DOUBLE: slot->SetDouble(arg.real); break;
            case ARG::TEXT: slot->SetString(arg.text); break;
            // The slot was added empty and stays so, which is how nil reaches the method.
            case ARG::NIL: break;
            }
        }
        CALL_ARGS frame{&stack, 0, stack.GetCount(), -1};
        return menu.CallMethod(Atom(method), frame);
    }
    static int32_t Read(MENU_LAYER& menu, const char* name) {
        VARIANT out;
        EXPECT_TRUE(menu.GetProperty(Atom(name), out)) << name;
        return out.AsInt();
    }
    static void SetInt(MENU_LAYER& menu, const char* name, int32_t value) {
        VARIANT number;
        number.SetInt(value);
        menu.SetProperty(Atom(name), number);
    }
    // Plays every queued transition frame by frame; answers the frames.
    static int32_t Play(MENU_LAYER& menu) {
        int32_t frames = 0;
        // The limit ends the loop if a transition does not finish, so that a fault shows as a
        // failed check and not as a hanging test.
        while (menu.GetQueuedCount() > 0 && frames < 10000) {
            menu.AdvanceTransitions(false);
            ++frames;
        }
        return frames;
    }
    // "x:width" of each entry, back pages marked "b", external "e".
    static std::string Strip(const MENU_LAYER& menu) {
        // Entries are written in strip order, covered ones included, so "0:100 0:30b 30:100" is a
        // page at 0, a back page over it and a page beside that. The x is the entry's place in the
        // strip, which a sliding layer may not have reached yet; X() answers where a layer is now.
        std::string text;
        for (const MENU_PAGE_ENTRY& entry : menu.GetStrip()) {
            if (!text.empty()) text += " ";
            text += std::to_string(entry.x) + ":" + std::to_string(entry.group->GetWidth());
            if (entry.IsBack()) text += "b";
            if (entry.IsExternal()) text += "e";
        }
        return text;
    }
    static int32_t X(KVUI_LAYER* layer) { return layer->GetGraphicLayer()->GetPosition().x; }
    static size_t IndexOf(const MENU_LAYER& menu, KVUI_LAYER* layer) {
        for (size_t i = 0; i < menu.GetStrip().size(); ++i) {
            if (menu.GetStrip()[i].group->HasLayer(layer)) return i;
        }
        // A layer on no page gives the strip's size, one past the last index, so a comparison with
        // a real index fails.
        return menu.GetStrip().size();
    }
    // A focus-taking element of the layer.
    COMMON* Focusable(KVUI_LAYER& layer, int16_t rawKey = 0) {
        // The raw key is what SimulateRawKey looks for; the default 0 leaves the element without a
        // key of its own.
        COMMON* element = AddElement(layer, 0, 0, 10, 10);
        element->SetDisplayBits(COMMON::USEFOCUS);
        element->rawKey = rawKey;
        return element;
    }
    static IMODEL* Member(MENU_LAYER& menu, const char* name) {
        IMODEL* node = menu.GetModel();
        return node != nullptr ? node->GetMember(0, name, int32_t(std::strlen(name))) : nullptr;
    }

    RECORDING_SCHEDULER scheduler;

private:
    // Keeps the menus alive through a test, which itself works with plain pointers.
    std::vector<DYNAMIC_OBJECT_REF> menus_;
};

// Walks the cases and the menu's property table side by side, so a case must stand at the same
// position as its entry. A property added to the table needs a case here, or the count check stops
// the test.
TEST_F(MenuLayerTest, EveryPropertyOfTheTableIsTakenOrReadAndTheRestGoesToTheLayerBase) {
    using SELF = std::remove_reference_t<decltype(*this)>;
    struct CASE {
        const char* name;
        // A name with a fixed id must give that very number when looked up as an atom; the others
        // are compared by name alone.
        uint32_t fixedId;   // 0: none
        // Sets the property (when the table writes it) on a menu and
        // answers what it shows; -1 where nothing else shows it.
        int32_t (*act)(SELF& test, MENU_LAYER& menu);
        int32_t expected;
    };
    const CASE cases[] = {
        {"RIGHT", ATOM_EL_RIGHT,
         [](SELF&, MENU_LAYER& m) {
             SetInt(m, "RIGHT", 1);
             return int32_t(m.IsRightAligned());
         },
         1},
        {"CELLW", 0, [](SELF&, MENU_LAYER&) { return -1; }, -1},
        {"CELLH", 0, [](SELF&, MENU_LAYER&) { return -1; }, -1},
        {"MAXLENGTH", 0,
         [](SELF&, MENU_LAYER& m) {
             SetInt(m, "MAXLENGTH", 250);
             return m.GetMaxLength();
         },
         250},
        {"BLENDSPEED", 0,
         [](SELF&, MENU_LAYER& m) {
             // 70000 - 65536 = 4464 is what remains in the low 16 bits.
             SetInt(m, "BLENDSPEED", 70000);   // kept in 16 bits
             return int32_t(m.GetSpeed());
         },
         70000 & 0xFFFF},
        // The strip becomes the one page given, replacing what it held.
        {"SETLAYERS", 0,
         [](SELF& t, MENU_LAYER& m) {
             // Two pages are opened first so that the result can tell replacing, which leaves 1,
             // from appending, which would leave 3.
             Call(m, "OPENMENU", {t.Page(100)});
             Call(m, "OPENMENU", {t.Page(100)});
             VARIANT page;
             page.SetObject(t.Page(120));
             m.SetProperty(Atom("SETLAYERS"), page);
             page.Clear();
             return int32_t(m.GetStrip().size());
         },
         1},
        {"__len", ATOM_META_LEN,
         [](SELF& t, MENU_LAYER& m) {
             Call(m, "OPENMENU", {t.Page(100)});
             return t.Read(m, "__len");
         },
         1},
        {"size", ATOM_SIZE, [](SELF& t, MENU_LAYER& m) { return t.Read(m, "size"); }, 0},
    };
    const PROPERTY_TABLE<MENU_LAYER>& table = MENU_LAYER::Properties();
    // The loop indexes the cases with the table's count, so a difference must end the test before
    // it reads past the array.
    ASSERT_EQ(std::size(cases), table.GetCount());
    for (size_t i = 0; i < table.GetCount(); ++i) {
        const CASE& c = cases[i];
        const PROPERTY<MENU_LAYER>& entry = table.At(i);
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.name, entry.name);
        // The addresses are compared, so finding another entry with the same name would fail too.
        EXPECT_EQ(&entry, table.Find(Atom(c.name)));
        if (c.fixedId != 0) {
            EXPECT_EQ(c.fixedId, Atom(c.name));
        }
        MENU_LAYER* menu = MakeMenu(true, 1000);
        if (entry.set != nullptr) {
            VARIANT number;
            number.SetInt(1);
            // The value goes to a menu of its own, so it cannot disturb the one that the case
            // measures. For CELLW and CELLH this is the only check of a write, as their cases
            // merely return -1.
            EXPECT_TRUE(MakeMenu(true)->SetProperty(Atom(c.name), number));
        }
        EXPECT_EQ(c.expected, c.act(*this, *menu));
    }

    // Read-only names are written by the layer base, and names outside the
    // table go there both ways.
    for (const char* name : {"__len", "size", "VISIBLE", "MENU_TEST_UNKNOWN"}) {
        SCOPED_TRACE(name);
        MENU_LAYER* menu = MakeMenu(true);
        // A second, equal menu takes the qualified calls, which go straight to KVUI_LAYER past the
        // menu's override. Its answers are what the override must pass on.
        MENU_LAYER* base = MakeMenu(true);
        VARIANT value;
        value.SetInt(1);
        EXPECT_EQ(base->KVUI_LAYER::SetProperty(Atom(name), value), menu->SetProperty(Atom(name), value));
        // "__len" and "size" are in the table, so the menu answers their reads itself and a
        // comparison with the base would mean nothing. Their writes were compared above.
        if (table.Find(Atom(name)) != nullptr) continue;
        VARIANT fromMenu;
        VARIANT fromBase;
        EXPECT_EQ(base->KVUI_LAYER::GetProperty(Atom(name), fromBase), menu->GetProperty(Atom(name), fromMenu));
        EXPECT_EQ(fromBase.GetType(), fromMenu.GetType());
        fromMenu.Clear();
        fromBase.Clear();
    }
}

// The flag given to MakeMenu decides when changes take effect: true applies them within the call,
// false queues them as transitions that need the menu to be shown and frames to pass. The strip's
// layout comes out the same way in both.
TEST_F(MenuLayerTest, ACompositeAppliesAtOnceAMenuPlaysWhenShownAndFinishesWhenHidden) {
    // COMPOSITE: at once, also while hidden.
    MENU_LAYER* composite = MakeMenu(true);
    VECTOR_LAYER* a = Page(100);
    VECTOR_LAYER* b = Page(120);
    // The first argument names the page after which the new one goes. -1 names none, so a becomes
    // the first page.
    Call(*composite, "OPEN_MENU_FROM", {-1, a});
    Call(*composite, "OPEN_MENU_FROM", {a, b});
    EXPECT_EQ(composite->GetQueuedCount(), 0u);
    EXPECT_EQ(Strip(*composite), "0:100 100:120");
    EXPECT_EQ(X(a), 0);
    EXPECT_EQ(X(b), 100);
    EXPECT_EQ(a->ShowState(), 0u) << "not activated while the composite is hidden";

    // MENU: kept while hidden, played when shown.
    MENU_LAYER* menu = MakeMenu(false);
    VECTOR_LAYER* c = Page(320);
    Call(*menu, "OPEN_MENU_FROM", {-1, c});
    EXPECT_GT(menu->GetQueuedCount(), 0u);
    // The work is queued but nothing plays it yet; Show below is what starts it.
    EXPECT_EQ(menu->GetAdvanceState(), MENU_LAYER::IDLE);
    menu->Show();
    // The page is 320 wide and its place is 0, so it starts at 0 - 320.
    EXPECT_EQ(X(c), -320) << "the page is placed beside the strip, then slides";
    // A distance of 320 in 32 frames is 10 a frame on average.
    EXPECT_EQ(Play(*menu), 32);
    EXPECT_EQ(X(c), 0);
    EXPECT_NE(c->ShowState(), 0u);

    // Hiding while pages slide completes every queued transition at once.
    VECTOR_LAYER* d = Page(320);
    VECTOR_LAYER* e = Page(320);
    Call(*menu, "OPEN_MENU_FROM", {c, e});
    // The strip must be at rest with e in it, so that the next change has a page to replace and a
    // slide of its own.
    Play(*menu);
    Call(*menu, "OPEN_MENU_FROM", {c, d});   // replaces e: the pages slide
    menu->AdvanceTransitions(false);
    // Without something still queued, the checks after Hide would pass without testing anything.
    ASSERT_GT(menu->GetQueuedCount(), 0u);
    menu->Hide();
    EXPECT_EQ(menu->GetQueuedCount(), 0u);
    EXPECT_EQ(Strip(*menu), "0:320 320:320");
    EXPECT_EQ(X(c), 0);
    EXPECT_EQ(X(d), 320);
    // Finishing early must also do the end work of the transitions: the replaced page is hidden,
    // not just moved away.
    EXPECT_EQ(e->ShowState(), 0u);
}

// The queue plays in order, and a transition at its head holds back those behind it until its last
// frame. The scheduler records what the menu asks of it, which shows that frames are requested
// while something plays and that this ends with the queue.
TEST_F(MenuLayerTest, TransitionsPlayOneAfterTheOtherAndAskTheScheduleForFrames) {
    MENU_LAYER* menu = MakeMenu(false);
    menu->Show();
    VECTOR_LAYER* a = Page(320);
    Call(*menu, "OPEN_MENU_FROM", {-1, a});
    // The page's insertion (no slide) ran in the frame it was reached; the
    // slide waits for the next frames.
    EXPECT_EQ(a->ShowState(), 1u);
    EXPECT_EQ(scheduler.holdBacks, (std::vector<int32_t>{2, 2}));
    ASSERT_NE(menu->GetPlaying(), nullptr);
    EXPECT_EQ(menu->GetPlaying()->GetTotal(), 32);

    // A second change queues behind the first.
    VECTOR_LAYER* b = Page(200);
    Call(*menu, "OPEN_MENU_FROM", {a, b});
    // The count is kept rather than fixed, because one script call may queue more than one
    // transition. What matters is when it shrinks.
    const size_t queued = menu->GetQueuedCount();
    EXPECT_GE(queued, 2u);
    // One frame short of the 32 that the first slide takes, so nothing may have left the queue.
    // The single frame after the next check completes it.
    for (int32_t frame = 0; frame < 31; ++frame) menu->AdvanceTransitions(false);
    EXPECT_EQ(menu->GetQueuedCount(), queued) << "the first slide is still playing";
    menu->AdvanceTransitions(false);
    EXPECT_LT(menu->GetQueuedCount(), queued);
    Play(*menu);
    EXPECT_EQ(scheduler.holdBacks.back(), 3);
    // With the queue empty the last report says that nothing is animating, and the model and the
    // tween query below must agree with it.
    EXPECT_EQ(scheduler.animatingCalls.back(), false);
    EXPECT_FALSE(menu->GetHasAnimationModel().Get());
    EXPECT_FALSE(menu->AreTweensRunning());
    EXPECT_EQ(Strip(*menu), "0:320 320:200");
    EXPECT_EQ(X(b), 320);
}

// Opening from a page keeps the strip up to that page and puts the new one in place of what
// followed. The steps build on each other, so each expected strip starts from the one before. A
// composite is used so that results can be read without playing frames.
TEST_F(MenuLayerTest, OpeningReplacesTheFollowingPagesOnceAndSetsWidths) {
    MENU_LAYER* menu = MakeMenu(true, 1000);
    VECTOR_LAYER* a = Page(100);
    VECTOR_LAYER* b = Page(100);
    VECTOR_LAYER* c = Page(100);
    VECTOR_LAYER* d = Page(100);
    Call(*menu, "OPEN_MENU_FROM", {-1, a});
    Call(*menu, "OPEN_MENU_FROM", {a, b});
    Call(*menu, "OPEN_MENU_FROM", {b, c});
    EXPECT_EQ(Strip(*menu), "0:100 100:100 200:100");
    // From page 0: pages 1 to the end are replaced.
    Call(*menu, "OPEN_MENU_FROM", {a, d});
    EXPECT_EQ(Strip(*menu), "0:100 100:100");
    EXPECT_EQ(IndexOf(*menu, d), 1u);
    // The group's address stands for the page's identity. If the same call built an equal page
    // anew, the strip's text could not show it.
    const LAYER_GROUP* shown = menu->GetStrip()[1].group.get();
    // Again with the same layer there: nothing changes.
    Call(*menu, "OPEN_MENU_FROM", {a, d});
    EXPECT_EQ(menu->GetStrip()[1].group.get(), shown);
    // A gap before a layer and a last integer as the page's width.
    Call(*menu, "OPEN_MENU_FROM", {d, 10, b, 150});
    EXPECT_EQ(Strip(*menu), "0:100 100:100 200:150");
    // The page starts at 200 and the gap of 10 puts the layer at 210. The explicit 150 is the
    // width of the whole page; without it, gap and layer would make 110.
    EXPECT_EQ(X(b), 210);
    // "W": an integer, a factor of the layer's width, one argument alone.
    Call(*menu, "W", {d, 0.5});
    EXPECT_EQ(menu->GetStrip()[1].group->GetWidth(), 50);
    // Half of the layer's 100 is 50, so the page after it moves from 200 to 150.
    EXPECT_EQ(Strip(*menu), "0:100 100:50 150:150");
    Call(*menu, "W", {d, 70});
    EXPECT_EQ(menu->GetStrip()[1].group->GetWidth(), 70);
    EXPECT_EQ(Call(*menu, "W", {d}), -2);
    // "HIDE" with one text sets only the back template.
    Call(*menu, "HIDE", {"backpage"});
    // Given one text, the call leaves the three pages alone.
    EXPECT_EQ(menu->GetStrip().size(), 3u);
    ASSERT_EQ(menu->GetBackTemplate().GetCount(), 1);
    EXPECT_STREQ(menu->GetBackTemplate()[0].GetText(), "backpage");
    // A page description that yields nothing only removes.
    Call(*menu, "OPEN_MENU_FROM", {a, ARG::Nil()});
    // The pages after a go although nothing takes their place, so nil is the way to close what
    // follows a page.
    EXPECT_EQ(Strip(*menu), "0:100");
}

// Pages that together exceed MAXLENGTH are folded from the front: a narrow back page is laid over
// the old one, which stays in the strip marked as covered. Folding is undone when enough pages
// have gone for the strip to fit again.
TEST_F(MenuLayerTest, FoldingHidesOlderPagesBehindBackPagesAndPrevMenuBringsThemBack) {
    MENU_LAYER* menu = MakeMenu(true, 1000);
    VECTOR_LAYER* back = Page(30);
    VECTOR_LAYER* pages[] = {Page(100), Page(100), Page(100)};
    SetInt(*menu, "MAXLENGTH", 250);
    // The template must be set before the strip grows too long, as it supplies the page that
    // covers the folded one. Here it is a layer 30 wide.
    Call(*menu, "BACK_TEMPLATE", {back});
    Call(*menu, "OPEN_MENU_FROM", {-1, pages[0]});
    Call(*menu, "OPEN_MENU_FROM", {pages[0], pages[1]});
    // 200 is within 250, so nothing is folded yet.
    EXPECT_EQ(Strip(*menu), "0:100 100:100");
    Call(*menu, "OPEN_MENU_FROM", {pages[1], pages[2]});
    // The first page is folded behind a back page (flag 8) that covers it.
    ASSERT_EQ(menu->GetStrip().size(), 4u);
    // Both bits are needed: the entry is a back page, and it is one that came from folding.
    EXPECT_EQ(menu->GetStrip()[1].flags & (MENU_PAGE_ENTRY::BACK | MENU_PAGE_ENTRY::FOLDED_BACK),
              MENU_PAGE_ENTRY::BACK | MENU_PAGE_ENTRY::FOLDED_BACK);
    EXPECT_NE(menu->GetStrip()[0].flags & MENU_PAGE_ENTRY::COVERED, 0u);
    // Three pages of 100 exceed 250. With the first folded, 30 + 100 + 100 = 230 fits. The covered
    // page keeps x 0, where the back page now lies over it.
    EXPECT_EQ(Strip(*menu), "0:100 0:30b 30:100 130:100");
    // The strip has four entries, but the back page is not a menu level, so the last of the three
    // levels has index 2.
    EXPECT_EQ(menu->GetLastLayerIndexModel().Get(), 2);
    EXPECT_FALSE(menu->GetHasExternalModel().Get());

    // Without the third page the strip needs 200, which fits, so the back page goes and the first
    // page is uncovered in the same step.
    Call(*menu, "PREVMENU", {});
    EXPECT_EQ(Strip(*menu), "0:100 100:100") << "the folded page is back";
    EXPECT_EQ(menu->GetLastLayerIndexModel().Get(), 1);
    Call(*menu, "PREVMENU", {});
    Call(*menu, "PREVMENU", {});
    EXPECT_EQ(Strip(*menu), "");
    // An empty strip has no last level, which the model shows as -1.
    EXPECT_EQ(menu->GetLastLayerIndexModel().Get(), -1);

    // An external page is not a menu level.
    Call(*menu, "OPEN_MENU_FROM", {-1, pages[0]});
    Call(*menu, "INSERT_EXTERNAL_MENU", {0, pages[1]});
    EXPECT_TRUE(menu->GetHasExternalModel().Get());
    EXPECT_EQ(menu->GetLastLayerIndexModel().Get(), 0);
}

// Each step back removes the last page and then uncovers the newest folded page if the strip would
// still fit. A covered page takes no room of its own, so its full width must be weighed before it
// is uncovered.
TEST_F(MenuLayerTest, GoingBackUncoversAFoldedPageOnlyWhileTheStripStillFits) {
    // Pages opened one after the other past MAXLENGTH 250 (back pages 30
    // wide), then "PREVMENU" twice.
    const struct {
        // With four pages of 100, the newest two beside one back page need 230. After one step
        // back, uncovering the second page again gives 30 + 100 + 100 = 230, but uncovering the
        // first too would need 300. With 200, 100, 100, the first step leaves 200 + 100 = 300,
        // above 250, so the wide page stays covered.
        std::vector<int32_t> widths;
        std::string opened;
        std::string back;
        std::string backAgain;
    } cases[] = {
        // Two folded pages; each step back uncovers one of them.
        {{100, 100, 100, 100},
         "0:100 0:30b 0:100 0:30b 30:100 130:100",
         "0:100 0:30b 30:100 130:100",
         "0:100 100:100"},
        // A wide folded page would not fit again: it stays behind its back
        // page until the page beside it goes too.
        {{200, 100, 100}, "0:200 0:30b 30:100 130:100", "0:200 0:30b 30:100", "0:200"},
    };
    for (const auto& c : cases) {
        MENU_LAYER* menu = MakeMenu(true, 1000);
        // Limit and template come before the pages, since folding is decided as each page opens.
        SetInt(*menu, "MAXLENGTH", 250);
        Call(*menu, "BACK_TEMPLATE", {Page(30)});
        KVUI_LAYER* previous = nullptr;
        for (int32_t width : c.widths) {
            VECTOR_LAYER* page = Page(width);
            if (previous == nullptr) {
                Call(*menu, "OPEN_MENU_FROM", {-1, page});
            } else {
                Call(*menu, "OPEN_MENU_FROM", {previous, page});
            }
            previous = page;
        }
        EXPECT_EQ(Strip(*menu), c.opened);
        Call(*menu, "PREVMENU", {});
        EXPECT_EQ(Strip(*menu), c.back) << c.opened;
        // The back page left covers the first page; no other page is
        // covered any more.
        const MENU_LAYER::STRIP& strip = menu->GetStrip();
        // The flag checks read the first three entries, so a shorter strip has to stop the test
        // here.
        ASSERT_GE(strip.size(), 3u);
        EXPECT_NE(strip[0].flags & MENU_PAGE_ENTRY::COVERED, 0u);
        EXPECT_NE(strip[1].flags & MENU_PAGE_ENTRY::FOLDED_BACK, 0u);
        EXPECT_EQ(strip[2].flags & MENU_PAGE_ENTRY::COVERED, 0u);
        // n pages have last index n - 1, and one step back takes away one level: with four pages 2
        // remains, with three pages 1. Back pages and covered pages in the strip must not shift
        // this number.
        EXPECT_EQ(menu->GetLastLayerIndexModel().Get(), int32_t(c.widths.size()) - 2);
        Call(*menu, "PREVMENU", {});
        EXPECT_EQ(Strip(*menu), c.backAgain) << c.opened;
        EXPECT_EQ(menu->GetLastLayerIndexModel().Get(), int32_t(c.widths.size()) - 3);
    }
}

// The strip's entries take their new places as soon as the script call returns, while the layers
// slide there over the next frames. The edge that the strip is aligned to stays fixed, which
// decides the direction in which the removed page leaves.
TEST_F(MenuLayerTest, GoingBackKeepsTheStripAtItsEdgeAndSlidesTheLastPageOut) {
    // Pages of 200 and 300 in a MENU 1000 wide, then "PREVMENU".
    const struct {
        // Aligned right, the pages end at 1000: 1000 - 500 puts them at 500 and 700. Without the
        // page of 300, the remaining one belongs at 1000 - 200 = 800.
        bool right;
        std::string opened;
        std::string back;
    } cases[] = {
        {false, "0:200 200:300", "0:200"},
        {true, "500:200 700:300", "800:200"},
    };
    for (const auto& c : cases) {
        MENU_LAYER* menu = MakeMenu(false, 1000);
        if (c.right) SetInt(*menu, "RIGHT", 1);
        // The menu must be shown for its slides to play; hidden, it would just keep them queued.
        menu->Show();
        VECTOR_LAYER* a = Page(200);
        VECTOR_LAYER* b = Page(300);
        Call(*menu, "OPEN_MENU_FROM", {-1, a});
        Call(*menu, "OPEN_MENU_FROM", {a, b});
        Play(*menu);
        EXPECT_EQ(Strip(*menu), c.opened);
        Call(*menu, "PREVMENU", {});
        // No frame has passed since the call, so this reads the destination and not where the
        // layer is.
        EXPECT_EQ(Strip(*menu), c.back) << c.right;
        // Ten frames stop in the middle of the slide, with the removed page still on its way and
        // its direction visible.
        for (int32_t frame = 0; frame < 10; ++frame) menu->AdvanceTransitions(false);
        // Left-aligned the page leaves to the left, right-aligned to the
        // right of the layer.
        EXPECT_EQ(X(b) > (c.right ? 700 : 200), c.right) << X(b);
        Play(*menu);
        EXPECT_EQ(X(a), c.right ? 800 : 0);
        EXPECT_EQ(b->ShowState(), 0u) << "hidden at the end";
        // The menu lives on until TearDown, so it is hidden to keep it off the screen during the
        // next case.
        menu->Hide();
    }
}

// The graphic layer is moved directly, without a script call, and the menu has to carry its pages
// and the base group along. They shift by the change in x, so gaps within a page are kept.
TEST_F(MenuLayerTest, PagesAndTheBaseGroupFollowTheMenuWhenItMoves) {
    MENU_LAYER* menu = MakeMenu(true, 1000);
    VECTOR_LAYER* under = Page(10);
    under->AddRef();
    menu->AddChild(under);
    VECTOR_LAYER* a = Page(100);
    VECTOR_LAYER* b = Page(100);
    Call(*menu, "OPEN_MENU_FROM", {-1, a});
    Call(*menu, "OPEN_MENU_FROM", {a, 10, b});
    // Taken before the move, so the check below measures the shift and does not depend on where
    // the base group was laid out.
    const int32_t underX = X(under);
    menu->GetGraphicLayer()->SetPosition(50, 7);
    // The second page is 110 wide: a gap of 10 and a layer of 100. It moves from 100 to 150, and
    // its layer, past the gap, to 160.
    EXPECT_EQ(Strip(*menu), "50:100 150:110");
    EXPECT_EQ(X(a), 50);
    EXPECT_EQ(X(b), 160) << "the layer keeps its gap";
    EXPECT_EQ(X(under), underX + 50);
    EXPECT_EQ(a->GetGraphicLayer()->GetPosition().y, 0) << "only x follows";
    // Later changes place the pages from the new left edge.
    Call(*menu, "PREVMENU", {});
    EXPECT_EQ(Strip(*menu), "50:100");
    Call(*menu, "OPEN_MENU_FROM", {a, b});
    // Opened again without the gap, the page is 100 wide and starts at 50 + 100.
    EXPECT_EQ(Strip(*menu), "50:100 150:100");
}

// Placing a page writes its z base into its layers as their menu order, and a group can be
// selected only when its layers have such an order. Both halves are checked: that the order
// follows the z base, and that focus depends on it.
TEST_F(MenuLayerTest, PagesGiveTheirLayersTheZBaseAsMenuOrderWhichSelectingNeeds) {
    FOCUS_SETTINGS& focus = KVUI_INPUT::GetFocusSettings();
    focus.visible = true;
    focus.type = FOCUS_SETTINGS::TYPE_COLOR;
    MENU_LAYER* menu = MakeMenu(true, 1000);
    menu->Show();
    VECTOR_LAYER* a = Page(100);
    VECTOR_LAYER* b = Page(100);
    VECTOR_LAYER* c = Page(100);
    Call(*menu, "OPEN_MENU_FROM", {-1, a});
    Call(*menu, "OPEN_MENU_FROM", {a, b});
    // The menu's z is 10, so the first page starts at 11.
    EXPECT_EQ(a->GetMenuOrder(), 11);
    EXPECT_EQ(b->GetMenuOrder(), menu->GetStrip()[1].zBase);
    // A page inserted in front moves the others' z bases and menu orders.
    Call(*menu, "INSERT_MENU", {0, c});
    // The new page takes over 11, so the pages behind it must get higher values than before. A
    // stale order on a or b would show in the next lines.
    ASSERT_EQ(IndexOf(*menu, c), 0u);
    EXPECT_EQ(c->GetMenuOrder(), 11);
    EXPECT_EQ(a->GetMenuOrder(), menu->GetStrip()[1].zBase);
    EXPECT_EQ(b->GetMenuOrder(), menu->GetStrip()[2].zBase);
    EXPECT_GT(b->GetMenuOrder(), a->GetMenuOrder());

    // A group of a layer that no page placed offers no element to focus.
    VECTOR_LAYER* loose = Page(100);
    loose->Show();
    COMMON* element = Focusable(*loose);
    element->Show();
    // Layer and element are both shown, so the missing menu order is what keeps the element from
    // the focus below.
    ASSERT_NE(element->GetState() & COMMON::SHOWN, 0u);
    LAYER_GROUP group;
    group.Add(loose, 0);
    group.Select();
    EXPECT_FALSE(group.IsSelected());
    EXPECT_NE(screen->GetInput().GetFocused(), element);
    // The same group with the same element succeeds once it has an order. The value 40 is
    // arbitrary here, as no other page competes with it.
    group.SetMenuOrder(40);
    group.Select();
    EXPECT_TRUE(group.IsSelected());
    EXPECT_EQ(screen->GetInput().GetFocused(), element);
    loose->Hide();
}

// The page argument may be a number or an object. A number counts menu levels, with -1 for the
// strip's very first entry; an object is searched for among the pages.
TEST_F(MenuLayerTest, PageQueriesAnswerPositionsWidthsAndPressTheRawKey) {
    MENU_LAYER* menu = MakeMenu(true, 1000);
    VECTOR_LAYER* a = Page(100);
    VECTOR_LAYER* b = Page(140);
    Call(*menu, "OPEN_MENU_FROM", {-1, a});
    Call(*menu, "OPEN_MENU_FROM", {a, b});
    menu->Show();
    // This element comes first on the page and has no key, so pressing 42 has to pass over it to
    // reach the right one.
    COMMON* plain = Focusable(*b, 0);
    COMMON* keyed = Focusable(*b, 42);
    (void)plain;
    const struct {
        // Without external pages, -1 and 0 name the same page. A number past the end, here 2, and
        // a text that is no page both answer x 0 and width -1, so the width is what tells a
        // missing page from one at 0.
        ARG page;
        int32_t x;
        int32_t width;
    } cases[] = {
        {-1, 0, 100}, {0, 0, 100}, {1, 100, 140}, {2, 0, -1}, {b, 100, 140}, {"nothing", 0, -1},
    };
    for (const auto& c : cases) {
        VARIANT page;
        if (c.page.kind == ARG::INT) page.SetInt(c.page.number);
        if (c.page.kind == ARG::OBJECT) page.SetObject(c.page.object);
        if (c.page.kind == ARG::TEXT) page.SetString(c.page.text);
        VARIANT_SLOT slot;
        slot.value.InitCopy(page);
        // -99 is no expected answer, so a command that left an output unwritten would fail, even
        // for a missing page.
        int32_t x = -99;
        int32_t width = -99;
        menu->TargetPosCommand(slot, x);
        menu->LayerWidthCommand(slot, width);
        EXPECT_EQ(x, c.x) << Strip(*menu);
        EXPECT_EQ(width, c.width);
        page.Clear();
    }
    VARIANT second;
    second.SetInt(1);
    EXPECT_EQ(menu->SimulateRawKey(second, 42), keyed);
    // No element of the page has this key, and the answer is null rather than some other element.
    EXPECT_EQ(menu->SimulateRawKey(second, 7), nullptr);
    // An external page first: -1 finds it, 0 the first menu level.
    VECTOR_LAYER* outside = Page(50);
    // The external page takes strip index 0 and moves the first menu level to index 1. From here
    // on, -1 and 0 name different entries.
    Call(*menu, "INSERT_EXTERNAL_MENU", {0, outside});
    VARIANT first;
    first.SetInt(-1);
    EXPECT_EQ(menu->FindPage(first), 0u);
    first.SetInt(0);
    EXPECT_EQ(menu->FindPage(first), 1u);
    // The model view answers the ten members.
    for (const char* name : {"has_external", "last_layer_index", "focuslayer", "has_invisible", "has_animation",
                             "max_menus", "selectprevious_closes", "get_layer_targetpos", "get_layer_width",
                             "simulate_rawkey"}) {
        EXPECT_NE(Member(*menu, name), nullptr) << name;
    }
    EXPECT_EQ(Member(*menu, "has_external"), Member(*menu, "has_external")) << "made once, then kept";
}

// Runs the same steps with closing on and off, on a new menu each time. Selecting the previous
// page selects it either way; the setting decides whether the pages after it are removed or stay
// open without the selection.
TEST_F(MenuLayerTest, SelectPreviousClosesOrOnlyDeselectsAndFocusLayerFollowsTheFocus) {
    FOCUS_SETTINGS& focus = KVUI_INPUT::GetFocusSettings();
    focus.visible = true;
    focus.type = FOCUS_SETTINGS::TYPE_COLOR;
    for (const bool closes : {true, false}) {
        MENU_LAYER* menu = MakeMenu(true, 1000);
        menu->Show();
        VECTOR_LAYER* pages[] = {Page(100), Page(100), Page(100)};
        COMMON* elements[3];
        // One element per page lets the focused element stand for its page, so index i must come
        // back as the focus layer.
        for (int32_t i = 0; i < 3; ++i) elements[i] = Focusable(*pages[i]);
        Call(*menu, "OPEN_MENU_FROM", {-1, pages[0]});
        Call(*menu, "OPEN_MENU_FROM", {pages[0], pages[1]});
        Call(*menu, "OPEN_MENU_FROM", {pages[1], pages[2]});
        for (int32_t i = 0; i < 3; ++i) {
            screen->GetInput().SetFocus(elements[i]);
            // The menu is told of the focus by hand here, since SetFocus alone is not relied on to
            // update the model.
            menu->UpdateFocusLayer(screen->GetInput().GetFocused());
            EXPECT_EQ(menu->GetFocusLayerModel().Get(), i);
        }
        menu->UpdateFocusLayer(nullptr);
        EXPECT_EQ(menu->GetFocusLayerModel().Get(), -1);

        menu->SetSelectPreviousCloses(closes);
        // The second of three pages is made current, so a page follows it and closing has more
        // than one page to remove.
        screen->GetInput().SetFocus(elements[1]);
        menu->GetStrip()[1].group->Select();
        Call(*menu, "SELECTPREVIOUS", {elements[0]});
        // Going back to page 0 closes pages 1 and 2 together, not just the one that was selected.
        EXPECT_EQ(menu->GetStrip().size(), closes ? 1u : 3u) << closes;
        EXPECT_TRUE(menu->GetStrip()[0].group->IsSelected()) << closes;
        if (!closes) {
            EXPECT_FALSE(menu->GetStrip()[1].group->IsSelected());
        }
        EXPECT_EQ(menu->GetLastLayerIndexModel().Get(), closes ? 0 : 2);
        menu->Hide();
    }
}

// Unnamed saves take the next free number as their key, and an unnamed restore takes the highest
// number. Keys that are not numbers are left out of both. A restored snapshot is used up.
TEST_F(MenuLayerTest, SnapshotsAreNumberedByValueAndRestoreTheStrip) {
    MENU_LAYER* menu = MakeMenu(true, 1000);
    VECTOR_LAYER* a = Page(100);
    VECTOR_LAYER* b = Page(100);
    const struct {
        // Twelve unnamed saves get "0" to "11". The highest by value is "11", whereas ordered as
        // text "9" would come last, which is why a run past ten is needed. "a" and "5x" are not
        // numbers: after "5x" alone, an unnamed restore finds nothing and the next key is "0".
        std::vector<const char*> saves;   // null: unnamed
        const char* restored;             // the key an unnamed restore takes, or null
        std::string next;                 // the key of the next unnamed save
    } cases[] = {
        {{nullptr, nullptr}, "1", "2"},
        {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
         "11", "12"},
        {{nullptr, "a"}, "0", "1"},
        {{"5x"}, nullptr, "0"},
    };
    for (const auto& c : cases) {
        for (const char* key : c.saves) {
            if (key == nullptr) {
                Call(*menu, "SAVE_LAYERS", {});
            } else {
                Call(*menu, "SAVE_LAYERS", {key});
            }
        }
        const size_t count = menu->GetSavedStrips().GetCount();
        EXPECT_EQ(count, c.saves.size()) << "each save is kept";
        // Read before the restore, which removes the highest key and could change the answer.
        EXPECT_EQ(menu->GetSavedStrips().NextUnnamedKey(), c.next);
        Call(*menu, "RESTORE_LAYERS", {});
        // An unnamed restore with no numbered snapshot leaves the named one where it is.
        EXPECT_EQ(menu->GetSavedStrips().GetCount(), c.restored != nullptr ? count - 1 : count);
        if (c.restored != nullptr) {
            EXPECT_FALSE(menu->GetSavedStrips().Has(c.restored));
        }
        // DROP_STATE erases one snapshot by name.
        while (menu->GetSavedStrips().GetCount() > 0) {
            // The cases share one menu, so its snapshots are emptied before the next case. Named
            // ones must be dropped by name; the call without arguments handles the numbered ones.
            const size_t before = menu->GetSavedStrips().GetCount();
            if (menu->GetSavedStrips().Has("a")) {
                Call(*menu, "DROP_STATE", {"a"});
            } else if (menu->GetSavedStrips().Has("5x")) {
                Call(*menu, "DROP_STATE", {"5x"});
            } else {
                Call(*menu, "DROP_STATE", {});
            }
            // A drop that removed nothing would keep the loop going without end, so this check has
            // to stop the test.
            ASSERT_EQ(menu->GetSavedStrips().GetCount(), before - 1);
        }
    }

    // A restore brings the saved pages back where they were.
    Call(*menu, "OPEN_MENU_FROM", {-1, a});
    Call(*menu, "OPEN_MENU_FROM", {a, b});
    Call(*menu, "SAVE_LAYERS", {"two"});
    // The strip is changed after the save, so the restore has something to bring back.
    Call(*menu, "PREVMENU", {});
    EXPECT_EQ(Strip(*menu), "0:100");
    Call(*menu, "RESTORE_LAYERS", {"two"});
    EXPECT_EQ(Strip(*menu), "0:100 100:100");
    EXPECT_EQ(X(b), 100);
    EXPECT_FALSE(menu->GetSavedStrips().Has("two"));
}

// Each page gets a z base above the span of the page before it, and its layers are raised to that
// base while keeping their distances. A change of the menu's z shifts the whole stack.
TEST_F(MenuLayerTest, ZBasesStackThePagesAndFollowTheMenu) {
    MENU_LAYER* menu = MakeMenu(true, 1000);
    VECTOR_LAYER* a = Page(100);
    VECTOR_LAYER* b = Page(100);
    VECTOR_LAYER* b2 = Page(100);
    // The layers get different z values before they are opened, and b2 is given as the second
    // layer although the test sets it first. The distance of 3 between them must survive.
    b2->SetZ(4);
    b->SetZ(1);
    Call(*menu, "OPEN_MENU_FROM", {-1, a});
    Call(*menu, "OPEN_MENU_FROM", {a, b, b2});
    ASSERT_EQ(menu->GetStrip().size(), 2u);
    EXPECT_EQ(menu->GetStrip()[0].zBase, 11) << "the menu's z + 1";
    EXPECT_EQ(a->GetZ(), 11);
    EXPECT_EQ(menu->GetStrip()[1].zBase, 11 + 2) << "plus the first group's span";
    EXPECT_EQ(b->GetZ(), 13);
    // The group's lowest layer, with z 1, lands on the base 13; b2, three above it, lands on 13 +
    // 3 = 16.
    EXPECT_EQ(b2->GetZ(), 16);
    menu->SetZ(20);
    EXPECT_EQ(menu->GetStrip()[0].zBase, 21);
    EXPECT_EQ(menu->GetStrip()[1].zBase, 23);
    EXPECT_EQ(a->GetZ(), 21);
    // The second base is now 23, so b2 lies at 23 + 3.
    EXPECT_EQ(b2->GetZ(), 26);
    int32_t low = 0;
    int32_t high = 0;
    menu->GetZRange(&low, &high);
    // The range starts at the menu's own z, not at the first page's base of 21.
    EXPECT_EQ(low, 20);
    // The top is the last page's base plus its span, which is 5 for two layers three apart; the
    // single layer of the first page has a span of 2.
    EXPECT_EQ(high, 23 + 5);
}

// Children added with AddChild form a base group that lies below the menu's z and is no part of
// the strip. While pages slide, it is resized with them so that it reaches under the area they
// cover.
TEST_F(MenuLayerTest, TheBaseGroupStretchesUnderTheActivePages) {
    MENU_LAYER* menu = MakeMenu(false, 1000);
    VECTOR_LAYER* under = Page(10);
    VECTOR_LAYER* left = Page(10);
    under->AddRef();
    menu->AddChild(under);
    left->AddRef();
    menu->AddChild(left);
    ASSERT_NE(menu->GetBaseGroup(), nullptr);
    EXPECT_EQ(menu->GetBaseGroup()->GetCount(), 2);
    EXPECT_TRUE(menu->Contains(under));
    EXPECT_LT(under->GetZ(), menu->GetZ());
    // "ALIGN"(layer, nil) stores mode 3 on both sides.
    Call(*menu, "ALIGN", {left, ARG::Nil()});
    // There is one alignment per child, in the order they were added, so index 1 belongs to left.
    ASSERT_EQ(menu->GetAlignments().size(), 2u);
    EXPECT_EQ(menu->GetAlignments()[1].left, 3);
    EXPECT_EQ(menu->GetAlignments()[1].right, 3);
    menu->Show();
    VECTOR_LAYER* a = Page(300);
    Call(*menu, "OPEN_MENU_FROM", {-1, a});
    // While the page slides in from the left, the base group reaches from
    // the page's left edge to its right edge.
    menu->AdvanceTransitions(false);
    menu->AdvanceTransitions(false);
    // The group's present x, which changes from frame to frame, is read so that the expected
    // values need not assume a speed.
    const int32_t pageX = menu->GetStrip()[0].group->GetX();
    EXPECT_LT(pageX, 0);
    EXPECT_EQ(X(under), pageX);
    // Right minus left. With the page at -280, say, the group would start at -280, be 580 wide and
    // end at 300, where the page's right edge will be once it rests.
    EXPECT_EQ(under->GetGraphicLayer()->GetSize().width, 0 + 300 - pageX);
    Play(*menu);
    EXPECT_EQ(X(under), 0);
    // At rest the page starts at 0, so the same sum gives 300.
    EXPECT_EQ(under->GetGraphicLayer()->GetSize().width, 300);
}

// The member table itself: kept members are the same object each time,
// made ones new and the caller's; names match with their case.
TEST_F(MenuLayerTest, MemberTableKeepsEmbeddedMembersAndMakesProxiesAnew) {
    MENU_LAYER* menu = MakeMenu(true, 1000);
    MEMBER_TABLE& table = MENU_LAYER::GetMemberTable();
    // The flag is reset before each call, so what it holds afterwards comes from that lookup and
    // not from an earlier one. A failed lookup returns null.
    auto create = [&](const char* name, bool* isNew) {
        IMODEL* model = nullptr;
        *isNew = false;
        return table.CreateMember(menu, name, int32_t(std::strlen(name)), &model, isNew) ? model : nullptr;
    };
    bool firstNew = true;
    bool secondNew = true;
    // This points into the menu itself, so it must not be deleted, which is why it is kept as a
    // plain pointer.
    IMODEL* embedded = create("has_external", &firstNew);
    EXPECT_EQ(embedded, &menu->GetHasExternalModel());
    EXPECT_EQ(create("has_external", &secondNew), embedded);
    EXPECT_FALSE(firstNew || secondNew);

    // A member reported as new belongs to the caller, so these two are put in owning pointers.
    // Both must be alive when they are compared, or one could reuse the other's address.
    std::unique_ptr<IMODEL> first(create("selectprevious_closes", &firstNew));
    std::unique_ptr<IMODEL> second(create("selectprevious_closes", &secondNew));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(firstNew && secondNew);

    // The first two are real members in the wrong case, and the third is no member of the table.
    for (const char* name : {"Has_External", "SIMULATE_RAWKEY", "step_down"}) {
        EXPECT_EQ(create(name, &firstNew), nullptr) << name;
    }
}

TEST_F(MenuLayerTest, SelectPreviousClosesKeepsTheLowByteAndSimulateRawKeyPressesThroughTheModel) {
    MENU_LAYER* menu = MakeMenu(true, 1000);
    // 0x100 is not zero, but its low byte is, so it counts as false; 0x101 has low byte 1 and
    // counts as true. A plain test for non-zero would get the second case wrong.
    const struct {
        int32_t value;
        bool closes;
    } cases[] = {{1, true}, {0x100, false}, {0x101, true}, {0, false}};
    for (const auto& c : cases) {
        menu->SetSelectPreviousCloses(c.value);
        EXPECT_EQ(menu->GetSelectPreviousCloses(), c.closes) << c.value;
    }

    VECTOR_LAYER* a = Page(100);
    Call(*menu, "OPEN_MENU_FROM", {-1, a});
    menu->Show();
    COMMON* keyed = Focusable(*a, 42);
    bool isNew = false;
    IMODEL* model = nullptr;
    // 15 is the length of the name, which is passed along with it.
    ASSERT_TRUE(MENU_LAYER::GetMemberTable().CreateMember(menu, "simulate_rawkey", 15, &model, &isNew));
    // The table made this proxy for the caller, who must delete it.
    std::unique_ptr<IMODEL> command(model);
    // The cast below is not checked at run time, so the kind has to be confirmed first and a
    // mismatch must end the test.
    ASSERT_EQ(command->GetKind(), MODEL_KIND_CALL);
    VARIANT_ARRAY stack;
    // The stack holds the page 0, the raw key 42 and an empty third slot. Invoke writes its answer
    // there, so the frame has to span three slots and not just the two inputs.
    stack.PushInt(0);
    stack.PushInt(42);
    stack.AddEmpty();
    CALL_ARGS args(&stack, 0, 3, -1);
    static_cast<CALL_MODEL*>(command.get())->Invoke(args);
    EXPECT_EQ(stack[2].GetObject(), static_cast<DYNAMIC_OBJECT*>(keyed));
}

}  // namespace
}  // namespace menu_layer_test
