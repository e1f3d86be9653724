/*
 * Follows bitmaps through the cache from first load to eviction and reload. The provider double
 * supplies pixels and counts loads, while a drawer double records the address of each bitmap it is
 * told to forget, which is how the tests see a destruction. Tickets, read through GetIdLow, tell a
 * newly loaded bitmap from one that was found again. Release and Detach clear the caller's
 * pointer, so the tests keep a second copy of an address they need later.
 */
#include "graphics/core/kvbitmap_cache.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/core/sprite_drawer.h"
#include "kvcore/implementation/cache_imp.h"
#include "tests/graphics/core/image_cache_fixture.h"

namespace {

using graphics_test::ImageCacheTest;

// Tells which bitmaps were destroyed.
class FORGETTING_DRAWER : public ISPRITE_DRAWER {
public:
    void ForgetBitmap(const KVBITMAP* bitmap) override { gone.push_back(bitmap); }
    // Compares addresses without following them, since the recorded bitmaps no longer exist.
    bool Gone(const KVBITMAP* bitmap) const {
        for (const KVBITMAP* each : gone) {
            if (each == bitmap) return true;
        }
        return false;
    }
    std::vector<const KVBITMAP*> gone;
};

class BitmapCacheTest : public ImageCacheTest {
protected:
    void SetUp() override {
        ImageCacheTest::SetUp();
        provider_.pictures[u"a.bmp"] = {4, 3, 0x1000, false};
        provider_.pictures[u"b.bmp"] = {2, 2, 0x2000, false};
        SetSpriteDrawer(&drawer_);
    }
    void TearDown() override {
        // Unset before the base tears the caches down, so bitmaps destroyed there no longer reach
        // drawer_, and the global pointer does not outlive this fixture's member.
        SetSpriteDrawer(nullptr);
        ImageCacheTest::TearDown();
    }

    static WSTRING Name(const char16_t* text) { return WSTRING::ConstructLiteral(text); }

    FORGETTING_DRAWER drawer_;
};

TEST_F(BitmapCacheTest, OneNameAndFlagsShareOneBitmapUnderOneTicket) {
    KVBITMAP* first = bitmaps_->Get(Name(u"a.bmp"), 0);
    KVBITMAP* second = bitmaps_->Get(Name(u"a.bmp"), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(provider_.loads, 1);
    EXPECT_EQ(first->GetIdLow(), 1u) << "tickets start at 1";
    // The high id word holds the provider index in its top 8 bits and ones in the 24 bits below.
    EXPECT_EQ(first->GetIdHigh() >> 24, static_cast<uint32_t>(bitmaps_->GetProviderIndex()));
    EXPECT_EQ(first->GetIdHigh() & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_TRUE(bitmaps_->Contains(Name(u"a.bmp"), 0));

    // Another hue, or the doubled flag: another bitmap with its own ticket.
    KVBITMAP* hue = bitmaps_->Get(Name(u"a.bmp"), 5);
    KVBITMAP* doubled = bitmaps_->Get(Name(u"a.bmp"), KVBITMAP::FLAG_DOUBLED);
    ASSERT_NE(hue, nullptr);
    ASSERT_NE(doubled, nullptr);
    EXPECT_NE(hue, first);
    EXPECT_NE(doubled, first);
    EXPECT_NE(doubled, hue);
    EXPECT_EQ(hue->GetIdLow(), 2u);
    EXPECT_EQ(doubled->GetIdLow(), 3u);
    EXPECT_EQ(FirstPixel(hue), 0x1005);
    EXPECT_EQ(doubled->GetWidth(), 8);

    // first and second are the same bitmap, listed twice because each Get took a reference.
    // Release clears the loop's own copy, not the four variables.
    for (KVBITMAP* held : {first, second, hue, doubled}) EXPECT_TRUE(bitmaps_->Release(held));
}

TEST_F(BitmapCacheTest, AFailedLoadChangesNeitherTheMapNorTheNextTicket) {
    EXPECT_EQ(bitmaps_->Get(Name(u"missing.bmp"), 0), nullptr);
    EXPECT_FALSE(bitmaps_->Contains(Name(u"missing.bmp"), 0));
    KVBITMAP* loaded = bitmaps_->Get(Name(u"b.bmp"), 0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetIdLow(), 1u) << "the failed load took no ticket";
    // A second failure between two good loads: the next ticket must be 2, with no gap.
    EXPECT_EQ(bitmaps_->Get(Name(u"missing.bmp"), 7), nullptr);
    KVBITMAP* next = bitmaps_->Get(Name(u"a.bmp"), 0);
    EXPECT_EQ(next->GetIdLow(), 2u);
    bitmaps_->Release(loaded);
    bitmaps_->Release(next);
}

TEST_F(BitmapCacheTest, ReleaseAndDetachTellCachedBitmapsFromPrivateOnes) {
    KVBITMAP* cached = bitmaps_->Get(Name(u"a.bmp"), 0);
    ASSERT_NE(cached, nullptr);

    // A clone is in no cache: released means destroyed.
    KVBITMAP* clone = cached->Clone().release();
    // An id of all ones marks a bitmap that belongs to no cache; Release and Detach treat such a
    // bitmap differently.
    EXPECT_EQ(clone->GetIdLow(), 0xFFFFFFFFu);
    const KVBITMAP* cloneAddress = clone;
    EXPECT_FALSE(bitmaps_->Release(clone));
    EXPECT_EQ(clone, nullptr);
    EXPECT_TRUE(drawer_.Gone(cloneAddress));

    // Detach: a private copy, the cached one given back.
    KVBITMAP* held = bitmaps_->Get(Name(u"a.bmp"), 0);
    EXPECT_EQ(cached->GetRefCount(), 2);
    // Detach hands out a copy, clears held and gives its reference back, so the count falls from 2
    // to 1 and cached stays valid.
    KVBITMAP* own = bitmaps_->Detach(held);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, cached);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(cached->GetRefCount(), 1);
    EXPECT_EQ(FirstPixel(own), FirstPixel(cached));
    EXPECT_EQ(own->GetIdLow(), 0xFFFFFFFFu);
    // A private bitmap is returned as it is.
    KVBITMAP* again = own;
    EXPECT_EQ(bitmaps_->Detach(again), own);
    EXPECT_EQ(again, own);
    // False means the bitmap was not a cached one; it is destroyed, as the clone was above.
    EXPECT_FALSE(bitmaps_->Release(own));

    // The cached bitmap: a reference goes back, the bitmap stays cached.
    KVBITMAP* last = cached;
    // Release clears last, while cached keeps the address. The object may still be read at a count
    // of 0, because nothing has freed unused bitmaps yet.
    EXPECT_TRUE(bitmaps_->Release(last));
    EXPECT_EQ(last, nullptr);
    EXPECT_FALSE(drawer_.Gone(cached));
    EXPECT_EQ(cached->GetRefCount(), 0);
    KVBITMAP* none = nullptr;
    // Null is accepted by both calls: nothing is released and nothing is detached.
    EXPECT_FALSE(bitmaps_->Release(none));
    EXPECT_EQ(bitmaps_->Detach(none), nullptr);
}

TEST_F(BitmapCacheTest, AnEvictedBitmapLeavesTheMapAndItsNameGetsANewTicket) {
    KVBITMAP* bitmap = bitmaps_->Get(Name(u"a.bmp"), 0);
    ASSERT_NE(bitmap, nullptr);
    const KVBITMAP* address = bitmap;
    bitmaps_->Release(bitmap);
    EXPECT_TRUE(bitmaps_->Contains(Name(u"a.bmp"), 0)) << "unused bitmaps stay until they are freed";
    bitmaps_->FreeUnused(0x7FFFFFFF);
    EXPECT_TRUE(drawer_.Gone(address));
    EXPECT_FALSE(bitmaps_->Contains(Name(u"a.bmp"), 0));
    // A new bitmap may land at the old address, so the ticket and the load count prove the reload,
    // not the pointer.
    KVBITMAP* again = bitmaps_->Get(Name(u"a.bmp"), 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetIdLow(), 2u);
    EXPECT_EQ(provider_.loads, 2);
    // AddRef counts one more reference of a held bitmap.
    EXPECT_EQ(bitmaps_->AddRef(again), again);
    EXPECT_EQ(again->GetRefCount(), 2);
    // A second pointer is needed because Release clears the one it is given, and two references
    // have to go back.
    KVBITMAP* second = again;
    bitmaps_->Release(second);
    bitmaps_->Release(again);
}

TEST_F(BitmapCacheTest, ReloadAllGivesHeldBitmapsTheNewPixelsInPlace) {
    KVBITMAP* held = bitmaps_->Get(Name(u"a.bmp"), 0);
    KVBITMAP* kept = bitmaps_->Get(Name(u"b.bmp"), 0);
    KVBITMAP* unused = bitmaps_->Get(Name(u"a.bmp"), 3);
    ASSERT_TRUE(held && kept && unused);
    const KVBITMAP* unusedAddress = unused;
    // Leaves three cases for the reload: held has a new picture, kept will fail to load, and this
    // one has no user.
    bitmaps_->Release(unused);

    // The new theme: a.bmp is larger and green, b.bmp is gone.
    provider_.pictures[u"a.bmp"] = {6, 5, 0x07E0, false};
    provider_.pictures.erase(u"b.bmp");
    // Unused bitmaps are dropped instead of reloaded. Held ones keep their object and reference
    // count, so pointers given out earlier stay usable and simply show the new size and pixels.
    bitmaps_->ReloadAll();

    EXPECT_TRUE(drawer_.Gone(unusedAddress));
    EXPECT_FALSE(bitmaps_->Contains(Name(u"a.bmp"), 3));
    EXPECT_EQ(held->GetWidth(), 6);
    EXPECT_EQ(FirstPixel(held), 0x07E0);
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(kept->GetWidth(), 2) << "a name that no longer loads keeps its old pixels";
    EXPECT_EQ(FirstPixel(kept), 0x2000);
    EXPECT_EQ(kept->GetRefCount(), 1);
    bitmaps_->Release(held);
    bitmaps_->Release(kept);
}

}  // namespace
