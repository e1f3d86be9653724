/*
 * Checks how a model's viewer list packs itself into one word and in which order NotifyViewers
 * walks it. The word is 0 when empty, holds a single viewer's address under tag 1, and otherwise
 * points to a block of two viewers (tag 2) or a counted block (tag 3). The recording viewers of a
 * test share one LOG, so the order of calls can be compared as a list of names. The later tests
 * change the list from inside the viewers' own callbacks, while a notification or the model's
 * destruction is under way.
 */
#include "model_test_support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace databind_test;

namespace {

std::vector<VIEWER*> Entries(const VIEWER_LIST_WORD& list) {
    std::vector<VIEWER*> entries;
    for (int32_t i = 0; i < list.GetCount(); ++i) entries.push_back(list.GetAt(i));
    return entries;
}

const uintptr_t* RawBlock(const VIEWER_LIST_WORD& list) {
    // The low two bits hold the tag and are masked off. The result is a block only under tags 2
    // and 3; under tag 1 it would be the viewer itself.
    return reinterpret_cast<const uintptr_t*>(list.GetWord() & ~uintptr_t(3));
}

uintptr_t Address(VIEWER* viewer) { return reinterpret_cast<uintptr_t>(viewer); }

}  // namespace

TEST(ViewerList, AddAndRemoveScriptKeepsTheWordLayoutAndOrder) {
    LOG log;
    RECORDING_VIEWER a(&log, "A"), b(&log, "B"), c(&log, "C"), d(&log, "D");
    PLAIN_MODEL model;
    const VIEWER_LIST_WORD& list = model.GetViewerList();
    EXPECT_EQ(list.GetWord(), 0u);

    model.AddViewer(&a, false);
    EXPECT_EQ(list.GetTag(), 1u);
    // A lone viewer needs no block: its address and the tag share the word, which relies on viewer
    // addresses having their low two bits clear.
    EXPECT_EQ(list.GetWord(), Address(&a) | 1);
    EXPECT_EQ(Entries(list), (std::vector<VIEWER*>{&a}));

    model.AddViewer(&b, false);
    EXPECT_EQ(list.GetTag(), 2u);
    EXPECT_EQ(RawBlock(list)[0], Address(&a));
    EXPECT_EQ(RawBlock(list)[1], Address(&b));

    model.AddViewer(&c, false);
    EXPECT_EQ(list.GetTag(), 3u);
    EXPECT_EQ(RawBlock(list)[0], 3u) << "the count comes first";
    EXPECT_EQ(Entries(list), (std::vector<VIEWER*>{&a, &b, &c}));

    model.AddViewer(&d, false);
    EXPECT_EQ(list.GetTag(), 3u);
    EXPECT_EQ(RawBlock(list)[0], 4u);
    // Slot 0 is the count, so viewer i sits in slot i + 1: the fourth viewer, i = 3, is in slot 4.
    EXPECT_EQ(RawBlock(list)[4], Address(&d));
    EXPECT_EQ(Entries(list), (std::vector<VIEWER*>{&a, &b, &c, &d}));

    model.RemoveViewer(&b);
    EXPECT_EQ(list.GetTag(), 3u);
    EXPECT_EQ(RawBlock(list)[0], 3u);
    EXPECT_EQ(Entries(list), (std::vector<VIEWER*>{&a, &c, &d}));

    model.RemoveViewer(&c);
    EXPECT_EQ(list.GetTag(), 2u);
    // Back at two viewers the count is dropped, so slot 0 holds a viewer again.
    EXPECT_EQ(RawBlock(list)[0], Address(&a));
    EXPECT_EQ(RawBlock(list)[1], Address(&d));

    model.RemoveViewer(&a);
    EXPECT_EQ(list.GetTag(), 1u);
    EXPECT_EQ(list.GetWord(), Address(&d) | 1);

    model.RemoveViewer(&d);
    EXPECT_EQ(list.GetWord(), 0u);
    model.RemoveViewer(&d);   // absent: ignored
    EXPECT_EQ(list.GetWord(), 0u);
    EXPECT_TRUE(log.empty()) << "no viewer was asked to update";
}

TEST(ViewerList, ViewerAddedTwiceIsCalledTwiceAndRemovedOnce) {
    LOG log;
    RECORDING_VIEWER a(&log, "A"), b(&log, "B");
    PLAIN_MODEL model;
    model.AddViewer(&a, false);
    model.AddViewer(&b, false);
    model.AddViewer(&a, false);
    model.NotifyViewers();
    EXPECT_EQ(log, (LOG{"A", "B", "A"}));

    model.RemoveViewer(&a);
    // One removal takes out both entries of the viewer: A, B, A becomes B.
    EXPECT_EQ(Entries(model.GetViewerList()), (std::vector<VIEWER*>{&b}));
    log.clear();
    model.NotifyViewers();
    EXPECT_EQ(log, (LOG{"B"}));
}

TEST(ViewerList, UpdateThatRemovesTheNextViewerKeepsItFromBeingCalled) {
    LOG log;
    RECORDING_VIEWER a(&log, "A"), b(&log, "B"), c(&log, "C");
    PLAIN_MODEL model;
    model.AddViewer(&a, false);
    model.AddViewer(&b, false);
    model.AddViewer(&c, false);
    // Runs while the walk stands on the first entry. Removing the second shifts the third into its
    // place, and C must still be called.
    a.onUpdate = [&] { model.RemoveViewer(&b); };
    model.NotifyViewers();
    EXPECT_EQ(log, (LOG{"A", "C"}));
}

TEST(ViewerList, ViewerAddedDuringNotificationIsFirstCalledByTheNextOne) {
    LOG log;
    RECORDING_VIEWER a(&log, "A"), b(&log, "B"), late(&log, "late"), now(&log, "now");
    PLAIN_MODEL model;
    model.AddViewer(&a, false);
    model.AddViewer(&b, false);
    bool added = false;
    a.onUpdate = [&] {
        // The second notification calls this again; without the flag it would add both viewers
        // once more.
        if (added) return;
        added = true;
        model.AddViewer(&late, false);
        model.AddViewer(&now, true);
    };
    model.NotifyViewers();
    EXPECT_EQ(log, (LOG{"A", "now", "B"})) << "updateNow calls at once; the rest waits";
    log.clear();
    model.NotifyViewers();
    // Entries appended during the first walk lay beyond its end. Now they are called in the order
    // they were added, with or without updateNow.
    EXPECT_EQ(log, (LOG{"A", "B", "late", "now"}));
}

TEST(ViewerList, AddViewerWithoutUpdateNowWaitsForTheNextChange) {
    LOG log;
    RECORDING_VIEWER a(&log, "A");
    PLAIN_MODEL model;
    model.AddViewer(&a, false);
    EXPECT_EQ(a.updates, 0);
    model.NotifyViewers();
    EXPECT_EQ(a.updates, 1);
}

TEST(ViewerList, DeletingAModelUnbindsEveryViewerOnceInOrder) {
    LOG log;
    auto model = std::make_unique<PLAIN_MODEL>();
    // The callbacks run inside model.reset(), when the unique_ptr is already null, so they need
    // their own pointer.
    IMODEL* dying = model.get();
    RECORDING_VIEWER a(&log, "A"), b(&log, "B");
    a.BindAndAttach(dying);
    b.BindAndAttach(dying);
    log.clear();
    // Removing themselves, and even coming back, does no harm.
    a.onDestroyed = [&] {
        dying->RemoveViewer(&a);
        dying->AddViewer(&a, false);
        dying->AddViewer(&b, false);
    };
    b.onDestroyed = [&] { dying->RemoveViewer(&b); };
    model.reset();
    // One entry per viewer, although the first one registers both again while the model is dying.
    EXPECT_EQ(log, (LOG{"A:destroyed", "B:destroyed"}));
    for (RECORDING_VIEWER* viewer : {&a, &b}) {
        EXPECT_EQ(viewer->GetModel(), nullptr);
        EXPECT_FALSE(viewer->IsAttached());
    }
}
