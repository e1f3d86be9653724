// The object-cache entries of drawn layers: made after a frame, taken back
// before the next, freed by the cache when it needs room.
#include <gtest/gtest.h>

#include "graphics/core/kvlayer.h"
#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/cache_imp.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/icache.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/layer/layer_cache_entry.h"

#include <functional>
#include <memory>
#include <vector>

namespace layer_cache_entry_test {

// Counts what the screen and the cache ask of it.
class COUNTING_LAYER : public KVUI_LAYER {
public:
    // Each layer gets its own fresh KVLAYER, so a test can switch one graphic layer's visible bit
    // through GetGraphicLayer without touching the others.
    COUNTING_LAYER() : KVUI_LAYER(std::make_unique<KVLAYER>()) {}
    // Reports the death through a pointer because the layer's own counters are gone by then. The
    // counter must outlive the layer; a layer with no counter set dies silently.
    ~COUNTING_LAYER() override {
        if (deaths != nullptr) ++*deaths;
    }
    // Stands in for the base's layout without calling it: the count goes up first, then the hook
    // runs, so a hook that drops layers already finds this call counted.
    void Relayout() override {
        ++relayouts;
        if (onRelayout) onRelayout();
    }
    std::function<void()> onRelayout;
    int* deaths = nullptr;
    // Counts and then forwards to the base, so the layer still loses its cache entry as an
    // uncounted one would.
    void DropRendered() override {
        ++drops;
        KVUI_LAYER::DropRendered();
    }
    int relayouts = 0;
    int drops = 0;
};

// Collects the idle objects in the order the cache visits them. The pointers are borrowed and go
// stale as soon as the cache frees an entry, so a visitor is read before the next purge.
class IDLE_ORDER : public CACHE_IDLE_VISITOR {
public:
    int Test(CACHEOBJ* object) override {
        objects.push_back(object);
        // The same answer for each object: the tests that expect two entries need the walk to go
        // on after the first.
        return 1;
    }
    std::vector<CACHEOBJ*> objects;
};

class LayerCacheEntryTest : public screen_test::SCREEN_TEST {
protected:
    // Uses the global cache if one exists and makes one only otherwise. The pointer is read again
    // afterwards, so a CACHE_IMP made here has to show up as the global cache; several tests
    // assert that first.
    void SetUp() override {
        SCREEN_TEST::SetUp();
        if (GetGlobalCache() == nullptr) ownCache_ = std::make_unique<CACHE_IMP>();
        cache = GetGlobalCache();
        MakeScreen();
        link_ = std::make_unique<screen_test::ELEMENT_LINK_SCOPE>();
    }
    // Goes from user to used: the layers are let go while the screen and the cache still exist,
    // because a dying layer takes its entry out of the cache. The cache goes only after the
    // screen, whose end deletes entries too.
    void TearDown() override {
        held_.clear();
        link_.reset();
        screen.reset();
        ownCache_.reset();
        SCREEN_TEST::TearDown();
    }

    // The reference from new is given up once held_ has its own, so the fixture's hold is the one
    // in held_ and Release below can end the layer. The returned pointer is borrowed.
    COUNTING_LAYER* MakeLayer(bool shown) {
        auto* layer = new COUNTING_LAYER();
        held_.emplace_back(layer);
        layer->Release();
        if (shown) layer->Show();
        return layer;
    }
    // The entries on the cache's idle list, from the head.
    std::vector<KVUI_LAYER*> IdleLayers() {
        IDLE_ORDER order;
        cache->ForEachIdle(&order);
        std::vector<KVUI_LAYER*> layers;
        for (CACHEOBJ* object : order.objects) {
            // The idle list may hold objects of other kinds, above all in a cache that existed
            // before the test; the cast leaves them out. For the same reason the tests compare
            // idle bytes with an earlier reading, not with zero.
            if (auto* entry = dynamic_cast<LAYER_CACHE_ENTRY*>(object)) layers.push_back(entry->GetLayer());
        }
        return layers;
    }
    // Drops the fixture's hold on one layer, which destroys it if nobody else holds it. It returns
    // right after the erase, which invalidates the iterator; a layer that is not held changes
    // nothing.
    void Release(KVUI_LAYER* layer) {
        for (auto it = held_.begin(); it != held_.end(); ++it) {
            if (it->Get() != layer) continue;
            held_.erase(it);
            return;
        }
    }

    // Borrowed: either ownCache_ or the global cache found in SetUp.
    CACHE_IMP* cache = nullptr;

private:
    std::unique_ptr<CACHE_IMP> ownCache_;
    std::vector<DYNAMIC_OBJECT_REF> held_;
    std::unique_ptr<screen_test::ELEMENT_LINK_SCOPE> link_;
};

TEST_F(LayerCacheEntryTest, ShownVisibleLayersGetAnEntryAfterEachFrame) {
    ASSERT_NE(cache, nullptr);
    COUNTING_LAYER* shown = MakeLayer(true);
    COUNTING_LAYER* hidden = MakeLayer(false);
    COUNTING_LAYER* undrawn = MakeLayer(true);
    // Shown as a UI layer, yet its graphic layer is not visible: both are needed for an entry.
    undrawn->GetGraphicLayer()->SetVisibleBit(false);
    const int32_t idleBefore = cache->GetIdleBytes();

    screen->OnAfterRender();
    EXPECT_TRUE(shown->HasCacheEntry());
    EXPECT_FALSE(hidden->HasCacheEntry());
    EXPECT_FALSE(undrawn->HasCacheEntry());
    // Three layers but one accounted size: only the shown and visible one adds to the idle bytes.
    EXPECT_EQ(cache->GetIdleBytes() - idleBefore, int32_t(LAYER_CACHE_ENTRY::ACCOUNTED_SIZE));
    // A second call with no OnBeforeRender between them must find the existing entry and add none.
    screen->OnAfterRender();
    EXPECT_EQ(IdleLayers().size(), 1u) << "one entry per layer";

    // Before the next frame the entry goes and a pending relayout runs once.
    EXPECT_TRUE(shown->IsRelayoutPending()) << "Show asks for a relayout";
    screen->OnBeforeRender();
    EXPECT_FALSE(shown->HasCacheEntry());
    EXPECT_EQ(shown->relayouts, 1);
    EXPECT_FALSE(shown->IsRelayoutPending());
    EXPECT_EQ(undrawn->relayouts, 0) << "an invisible graphic layer is left alone";
    EXPECT_EQ(cache->GetIdleBytes(), idleBefore);
    // The pending mark was cleared by the first call, so the count stays at 1.
    screen->OnBeforeRender();
    EXPECT_EQ(shown->relayouts, 1);
    EXPECT_EQ(shown->drops, 0) << "taking the entry back is no drop";
}

TEST_F(LayerCacheEntryTest, AFrameTakesTheEntryFromTheCacheAndGivesTheSameOneBack) {
    ASSERT_NE(cache, nullptr);
    COUNTING_LAYER* kept = MakeLayer(true);
    COUNTING_LAYER* hiddenWhileDrawn = MakeLayer(true);
    screen->OnAfterRender();
    // A mark on the kept layer's entry tells it from a new one.
    constexpr uint32_t MARKED_SIZE = LAYER_CACHE_ENTRY::ACCOUNTED_SIZE + 1;
    IDLE_ORDER before;
    cache->ForEachIdle(&before);
    for (CACHEOBJ* object : before.objects) {
        auto* entry = dynamic_cast<LAYER_CACHE_ENTRY*>(object);
        // The mark is one byte more than a new entry's size, so an entry made afresh after the
        // frame would show the plain ACCOUNTED_SIZE.
        if (entry != nullptr && entry->GetLayer() == kept) entry->SetSize(MARKED_SIZE);
    }
    // Read after the marking, so the extra byte is in this value and in the later one, and their
    // difference is exactly one plain entry.
    const int32_t idleBetweenFrames = cache->GetIdleBytes();

    screen->OnBeforeRender();
    EXPECT_TRUE(IdleLayers().empty()) << "nothing the cache could free while a frame renders";
    // Purges everything while the entries are out of the idle list: no layer may be told to drop
    // what it is just drawing.
    cache->Purge(ICACHE::PURGE_ALL, 0);
    EXPECT_EQ(kept->drops + hiddenWhileDrawn->drops, 0);
    // Hidden in mid-frame, so OnAfterRender gives back the entry of the other layer only.
    hiddenWhileDrawn->GetGraphicLayer()->SetVisibleBit(false);
    screen->OnAfterRender();

    IDLE_ORDER after;
    cache->ForEachIdle(&after);
    ASSERT_EQ(IdleLayers(), std::vector<KVUI_LAYER*>{kept});
    // Relies on a returned entry being put at the tail of the idle list.
    EXPECT_EQ(after.objects.back()->GetSize(), MARKED_SIZE) << "the entry the layer had before the frame";
    EXPECT_EQ(cache->GetIdleBytes(), idleBetweenFrames - int32_t(LAYER_CACHE_ENTRY::ACCOUNTED_SIZE));
    EXPECT_FALSE(hiddenWhileDrawn->HasCacheEntry());

    // The one kept back is neither marked used nor freed by the cache; it
    // comes back once the layer is drawn again, and is then freed as usual.
    hiddenWhileDrawn->Tick(TIMER_PAYLOAD{0, 0, nullptr});
    EXPECT_EQ(IdleLayers(), std::vector<KVUI_LAYER*>{kept});
    hiddenWhileDrawn->GetGraphicLayer()->SetVisibleBit(true);
    screen->OnAfterRender();
    // The entry that comes back later stands behind the one that was already idle.
    EXPECT_EQ(IdleLayers(), (std::vector<KVUI_LAYER*>{kept, hiddenWhileDrawn}));
    cache->Purge(ICACHE::PURGE_ALL, 0);
    EXPECT_EQ(kept->drops, 1);
    EXPECT_EQ(hiddenWhileDrawn->drops, 1);
    EXPECT_TRUE(IdleLayers().empty());
}

TEST_F(LayerCacheEntryTest, DroppingWhatALayerRenderedMidFrameDeletesItsKeptEntry) {
    ASSERT_NE(cache, nullptr);
    COUNTING_LAYER* layer = MakeLayer(true);
    screen->OnAfterRender();
    // From here the layer's entry is out of the idle list and kept aside for the frame, so
    // DropRendered has to delete it there and not through the cache.
    screen->OnBeforeRender();
    layer->DropRendered();
    EXPECT_FALSE(layer->HasCacheEntry());
    screen->OnAfterRender();
    EXPECT_EQ(IdleLayers(), std::vector<KVUI_LAYER*>{layer}) << "a new entry after the frame";
}

TEST_F(LayerCacheEntryTest, TheCacheFreeingAnEntryTellsItsLayer) {
    ASSERT_NE(cache, nullptr);
    COUNTING_LAYER* first = MakeLayer(true);
    COUNTING_LAYER* second = MakeLayer(true);
    screen->OnAfterRender();
    ASSERT_EQ(IdleLayers().size(), 2u);

    // The per-frame step marks the entry used: it moves to the tail.
    const std::vector<KVUI_LAYER*> before = IdleLayers();
    // Whichever layer is at the head is taken, so the test does not depend on the order in which
    // the screen made the two entries.
    KVUI_LAYER* head = before.front();
    head->Tick(TIMER_PAYLOAD{0, 0, nullptr});
    EXPECT_EQ(IdleLayers().back(), head);

    cache->Purge(ICACHE::PURGE_ALL, 0);
    EXPECT_FALSE(first->HasCacheEntry());
    EXPECT_FALSE(second->HasCacheEntry());
    EXPECT_EQ(first->drops, 1);
    EXPECT_EQ(second->drops, 1);
    EXPECT_TRUE(IdleLayers().empty());
    screen->OnAfterRender();
    EXPECT_TRUE(first->HasCacheEntry()) << "the next frame makes a new one";
}

TEST_F(LayerCacheEntryTest, ALayerTakesItsEntryAlongWhenDestroyed) {
    ASSERT_NE(cache, nullptr);
    COUNTING_LAYER* layer = MakeLayer(true);
    const int32_t idleBefore = cache->GetIdleBytes();
    screen->OnAfterRender();
    ASSERT_TRUE(layer->HasCacheEntry());
    // Drops the last reference, so the layer dies here and the pointer must not be used below;
    // only the cache is asked.
    Release(layer);
    EXPECT_TRUE(IdleLayers().empty());
    EXPECT_EQ(cache->GetIdleBytes(), idleBefore);

    // The screen's end deletes the entries that are left.
    MakeLayer(true);
    screen->OnAfterRender();
    ASSERT_EQ(IdleLayers().size(), 1u);
    // The layer itself lives on in held_, so its entry goes because of the screen and not because
    // the layer died. The reset in TearDown then finds nothing to do.
    screen.reset();
    EXPECT_TRUE(IdleLayers().empty());
}

TEST_F(LayerCacheEntryTest, ARelayoutMayDropALayerStillToCome) {
    COUNTING_LAYER* a = MakeLayer(true);
    COUNTING_LAYER* b = MakeLayer(true);
    // The layers are walked by address: the first one drops the second.
    COUNTING_LAYER* first = a < b ? a : b;
    COUNTING_LAYER* second = a < b ? b : a;
    int deaths = 0;
    second->deaths = &deaths;
    // Drops the fixture's hold on the second layer while the screen is still walking towards it;
    // without a hold of its own the walk would reach a dead object.
    first->onRelayout = [this, second]() { Release(second); };
    screen->OnBeforeRender();
    // The second layer is gone by now, so only the counter outside it can be read.
    EXPECT_EQ(deaths, 1) << "the dropped layer goes once the walk is done";
    EXPECT_EQ(first->relayouts, 1);
}

// A theme change: what every layer drew goes; a shown visible layer that
// waits for a relayout lays out at once and gets a new entry.
TEST_F(LayerCacheEntryTest, AThemeChangeDropsWhatLayersDrewAndLaysOutThePendingOnes) {
    ASSERT_NE(cache, nullptr);
    COUNTING_LAYER* pending = MakeLayer(true);
    COUNTING_LAYER* settled = MakeLayer(true);
    COUNTING_LAYER* hidden = MakeLayer(false);
    COUNTING_LAYER* undrawn = MakeLayer(true);
    screen->OnAfterRender();
    // Show left a relayout pending; clearing it makes this the layer that has an entry but nothing
    // to lay out.
    settled->ClearRelayoutPending();
    // Never shown, so the mark that Show would set is set by hand.
    hidden->SetRelayoutPending();
    // Made invisible only after the frame, so this layer does have an entry that the theme change
    // must take away.
    undrawn->GetGraphicLayer()->SetVisibleBit(false);
    ASSERT_TRUE(settled->HasCacheEntry());
    const int32_t idleBefore = cache->GetIdleBytes();

    const uint8_t reloadCss = 1;
    THEME_CHANGED_EVENT::Fire(THEME_CHANGED_EVENT::GetSignal(GetGlobalEventServer()), &reloadCss);

    // The hidden layer is told as well, although it never had an entry.
    for (COUNTING_LAYER* layer : {pending, settled, hidden, undrawn}) EXPECT_EQ(layer->drops, 1);
    EXPECT_EQ(pending->relayouts, 1);
    EXPECT_FALSE(pending->IsRelayoutPending());
    EXPECT_EQ(settled->relayouts, 0);
    EXPECT_EQ(hidden->relayouts, 0);
    EXPECT_TRUE(hidden->IsRelayoutPending()) << "a hidden layer lays out when shown";
    EXPECT_EQ(undrawn->relayouts, 0);
    EXPECT_EQ(IdleLayers(), std::vector<KVUI_LAYER*>{pending});
    EXPECT_FALSE(settled->HasCacheEntry());
    // Three entries were idle before (pending, settled, undrawn). All three go and pending gets a
    // new one, so 3 - 3 + 1 leaves one, two sizes less.
    EXPECT_EQ(cache->GetIdleBytes(), idleBefore - 2 * int32_t(LAYER_CACHE_ENTRY::ACCOUNTED_SIZE));

    // The screen's end ends the listener.
    screen.reset();
    // Read after the screen's end, so drops caused by the end itself do not count; held_ keeps the
    // layer alive to be asked.
    const int dropsAfterTheScreen = pending->drops;
    THEME_CHANGED_EVENT::Fire(THEME_CHANGED_EVENT::GetSignal(GetGlobalEventServer()), &reloadCss);
    EXPECT_EQ(pending->drops, dropsAfterTheScreen);
}

}  // namespace layer_cache_entry_test
