/*
 * Checks how sprite image records are shared, counted, purged, built from bitmaps and cloned.
 * DESCRIPTIONS stands in for the description loader: on a request it fetches the mapped bitmap
 * from the bitmap cache and wraps it in a new record, which the sprite cache then shares by name
 * and load flags. Two counts run side by side, the use count of an entry and the reference count
 * of its bitmap, and the tests follow how the end of a record gives its bitmap reference back.
 */
#include "graphics/core/sprite_image_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "graphics/core/sprite_image.h"
#include "kvcore/implementation/cache_imp.h"
#include "kvcore/implementation/cache_purge_hooks.h"
#include "tests/graphics/core/image_cache_fixture.h"
#include "tests/support/test_support.h"

namespace {

using graphics_test::ImageCacheTest;

// Makes a record for each known description name, showing the named bitmap
// through the bitmap cache; counts what it made.
class DESCRIPTIONS : public ISPRITE_DESCRIPTION_LOADER {
public:
    // Returns null for an unknown name or a bitmap that cannot be had, and counts only records
    // really made. The load flags go on to the bitmap cache, so records that differ in flags also
    // hold different bitmaps. The reference taken by Get passes to the record.
    SPRITE_IMAGE_PTR LoadDescription(FILESYS_ROOT*, const WSTRING& name, uint32_t flags) override {
        const auto found = bitmapOf.find(std::u16string(name.GetText()));
        if (found == bitmapOf.end()) return SPRITE_IMAGE_PTR();
        KVBITMAP* bitmap = GetBitmapCacheType()->Get(WSTRING::ConstructCopy(found->second.c_str()), flags);
        if (bitmap == nullptr) return SPRITE_IMAGE_PTR();
        SPRITE_IMAGE_PTR record(new SPRITE_IMAGE());
        record->bitmap = bitmap;
        record->frameHeight = 10;
        ++made;
        return record;
    }

    // Looked up with exact case, so a request in another spelling can succeed only if the sprite
    // cache already has the record.
    std::map<std::u16string, std::u16string> bitmapOf;
    int made = 0;
};

class SpriteImageCacheTest : public ImageCacheTest {
protected:
    void SetUp() override {
        ImageCacheTest::SetUp();
        provider_.pictures[u"ball.bmp"] = {10, 40, 0x001F, false};
        provider_.pictures[u"star.bmp"] = {8, 8, 0xF800, false};
        descriptions_.bitmapOf[u"ui/Ball.spr"] = u"ball.bmp";
        descriptions_.bitmapOf[u"ui/star.spr"] = u"star.bmp";
        SetSpriteDescriptionLoader(&descriptions_);
    }
    void TearDown() override {
        // The loader is registered by address and is a member of this fixture, so it is taken out
        // before the fixture goes away.
        SetSpriteDescriptionLoader(nullptr);
        ImageCacheTest::TearDown();
    }

    static WSTRING Name(const char16_t* text) { return WSTRING::ConstructLiteral(text); }

    DESCRIPTIONS descriptions_;
};

TEST_F(SpriteImageCacheTest, DescribedRecordsAreSharedByNameIgnoringCaseAndFlags) {
    SPRITE_IMAGE* first = sprites_->GetDescribed(Name(u"ui/Ball.spr"), 0, true);
    ASSERT_NE(first, nullptr);
    SPRITE_IMAGE* again = sprites_->GetDescribed(Name(u"UI/BALL.SPR"), 0, true);
    EXPECT_EQ(again, first);
    EXPECT_EQ(descriptions_.made, 1);
    EXPECT_EQ(sprites_->GetCount(), 1);
    EXPECT_EQ(sprites_->GetEntry(0)->useCount, 2);
    // The entry keeps the spelling of the first request, although lookups ignore case.
    EXPECT_STREQ(sprites_->GetEntry(0)->name.ToNarrow().GetText(), "ui/Ball.spr");
    EXPECT_EQ(sprites_->Find(Name(u"ui/ball.spr"), 0), 0);
    EXPECT_EQ(sprites_->Find(Name(u"ui/ball.spr"), 1), -1) << "other load flags";
    EXPECT_EQ(sprites_->Find(Name(u"ui/ball.sp"), 0), -1);

    // Other flags: a record of its own.
    SPRITE_IMAGE* hue = sprites_->GetDescribed(Name(u"ui/Ball.spr"), 4, true);
    ASSERT_NE(hue, nullptr);
    EXPECT_NE(hue, first);
    EXPECT_EQ(sprites_->GetCount(), 2);

    // Two uses, two releases: the record (and its bitmap reference) goes
    // at the second.
    KVBITMAP* bitmap = first->bitmap;
    // Two users share the record, but the record holds a single bitmap reference. The one with
    // flags 4 does not add to it, having a bitmap of its own.
    EXPECT_EQ(bitmap->GetRefCount(), 1);
    sprites_->Release(first);
    EXPECT_EQ(sprites_->GetCount(), 2);
    sprites_->Release(again);
    EXPECT_EQ(sprites_->GetCount(), 1);
    // The record is gone by now, so the pointer serves as a bare address to search for and must
    // not be followed. The bitmap can still be read, because its cache keeps it at count 0.
    EXPECT_EQ(sprites_->IndexOf(first), -1);
    EXPECT_EQ(bitmap->GetRefCount(), 0);
    EXPECT_EQ(sprites_->IndexOf(hue), 0) << "later entries move down";
    sprites_->Release(hue);
    EXPECT_EQ(sprites_->GetCount(), 0);

    // No description: null when it need not exist.
    EXPECT_EQ(sprites_->GetDescribed(Name(u"ui/none.spr"), 0, false), nullptr);
    EXPECT_EQ(sprites_->GetCount(), 0);
}

TEST_F(SpriteImageCacheTest, PurgesDropTheRecordsNobodyUses) {
    SPRITE_IMAGE* ball = sprites_->GetDescribed(Name(u"ui/Ball.spr"), 0, true);
    SPRITE_IMAGE* star = sprites_->GetDescribed(Name(u"ui/star.spr"), 0, true);
    SPRITE_IMAGE* used = sprites_->GetDescribed(Name(u"ui/star.spr"), 9, true);
    ASSERT_TRUE(ball && star && used);
    EXPECT_FALSE(sprites_->PurgeOneUnused());
    EXPECT_FALSE(sprites_->PurgeAllUnused());
    // Set by hand, because Release removes a record as soon as its last use ends and so leaves no
    // unused entry to purge.
    sprites_->GetEntry(0)->useCount = 0;
    sprites_->GetEntry(1)->useCount = 0;

    EXPECT_TRUE(sprites_->PurgeOneUnused());
    EXPECT_EQ(sprites_->IndexOf(ball), -1) << "the first unused entry goes";
    EXPECT_EQ(sprites_->IndexOf(star), 0);
    EXPECT_TRUE(sprites_->PurgeOneUnused());
    EXPECT_FALSE(sprites_->PurgeOneUnused());
    EXPECT_EQ(sprites_->GetCount(), 1);

    // The object cache reaches the purges through its hooks: every unused
    // record for a large request, one for a small one, before its own
    // unused objects.
    SPRITE_IMAGE* again = sprites_->GetDescribed(Name(u"ui/Ball.spr"), 0, true);
    SPRITE_IMAGE* twice = sprites_->GetDescribed(Name(u"ui/star.spr"), 0, true);
    ASSERT_TRUE(again && twice);
    ASSERT_EQ(sprites_->GetCount(), 3);
    // New entries go to the end: index 0 is the record still in use, 1 and 2 are the two just
    // made. The purge below drops both yet answers 1, so its result is not the number of records.
    sprites_->GetEntry(1)->useCount = 0;
    sprites_->GetEntry(2)->useCount = 0;
    EXPECT_EQ(cache_->Purge(ICACHE::PURGE_4_MIB, 0), 1u);
    EXPECT_EQ(sprites_->GetCount(), 1);
    EXPECT_EQ(sprites_->IndexOf(used), 0);
    // Nothing left to drop: the cache frees its own unused bitmaps.
    EXPECT_TRUE(GetBitmapCacheType()->Contains(Name(u"ball.bmp"), 0));
    // The ball bitmap lost its last reference with its record and can go now. The star bitmap
    // loaded with flags 9 stays, as the record in use still refers to it.
    EXPECT_GT(cache_->Purge(ICACHE::PURGE_ALL, 0), 1u);
    EXPECT_FALSE(GetBitmapCacheType()->Contains(Name(u"ball.bmp"), 0));
    EXPECT_TRUE(GetBitmapCacheType()->Contains(Name(u"star.bmp"), 9));

    SPRITE_IMAGE* small = sprites_->GetDescribed(Name(u"ui/Ball.spr"), 0, true);
    sprites_->GetDescribed(Name(u"ui/Ball.spr"), 3, true);
    sprites_->GetEntry(1)->useCount = 0;
    sprites_->GetEntry(2)->useCount = 0;
    EXPECT_EQ(cache_->Purge(-1, 100), 1u);
    EXPECT_EQ(sprites_->GetCount(), 2) << "a small request drops one record";
    EXPECT_EQ(sprites_->IndexOf(small), -1);

    // Without the cache the hooks are gone.
    SPRITE_IMAGE_CACHE::DestroyInstance();
    EXPECT_EQ(CACHE_PURGE_HOOKS::HookFor(0x8000), nullptr);
    EXPECT_EQ(CACHE_PURGE_HOOKS::HookFor(10), nullptr);
}

TEST_F(SpriteImageCacheTest, RecordsForABitmapTakeItsDefaults) {
    struct CASE {
        uint32_t bitmapFlags;
        bool alphaPlane;
        uint32_t defaultFlags;
    };
    // The sprite bits add up: 16 for the colour key and 2 for alpha give 18. The alpha bit needs
    // both the bitmap's flag and a real plane, so the last case gives 0.
    const CASE cases[] = {
        {0, false, 0},
        {KVBITMAP::FLAG_COLOR_KEY, false, 16},
        {KVBITMAP::FLAG_ALPHA, true, 2},
        {KVBITMAP::FLAG_ALPHA | KVBITMAP::FLAG_COLOR_KEY, true, 18},
        {KVBITMAP::FLAG_ALPHA, false, 0},  // the flag without values
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.defaultFlags);
        KVBITMAP* bitmap = new KVBITMAP();
        bitmap->CreatePlanes(6, 9, c.alphaPlane);
        bitmap->SetFlags(c.bitmapFlags);
        // A private record belongs to the caller, hence the unique_ptr. Its frame height is the
        // bitmap's full height, 9, which makes the whole picture one frame.
        std::unique_ptr<SPRITE_IMAGE> own(sprites_->AddImage(bitmap, false));
        EXPECT_EQ(own->bitmap, bitmap);
        EXPECT_EQ(own->defaultFlags, c.defaultFlags);
        EXPECT_EQ(own->frameHeight, 9);
        EXPECT_EQ(own->defaultZoom, 1024);
        EXPECT_EQ(own->defaultAngle, 0);
        EXPECT_EQ(own->GetDefaultAlpha(), 32);
        EXPECT_EQ(own->GetDefaultPhase(), 0);
        EXPECT_EQ(sprites_->GetCount(), 0) << "a private record is not registered";
        // Gives up the bitmap but not the record, which is why the record can still be read on the
        // next line and is freed by the unique_ptr. The bitmap must not be deleted here as well.
        SPRITE_IMAGE::Release(own.get());
        EXPECT_EQ(own->bitmap, nullptr) << "an uncached bitmap is destroyed";
    }

    // Shared: registered anonymously, with a reference of its own.
    KVBITMAP* cached = GetBitmapCacheType()->Get(Name(u"star.bmp"), 0);
    // One reference is the test's own from Get, the second belongs to the record. Releasing the
    // record gives back only the second, so the test has to release the bitmap itself afterwards.
    SPRITE_IMAGE* shared = sprites_->AddImage(cached, true);
    EXPECT_EQ(cached->GetRefCount(), 2);
    EXPECT_EQ(sprites_->IndexOf(shared), 0);
    EXPECT_FALSE(sprites_->GetEntry(0)->named);
    EXPECT_EQ(sprites_->GetEntry(0)->useCount, 1);
    EXPECT_EQ(sprites_->Find(WSTRING(), 0), -1) << "anonymous entries are never found";
    sprites_->Release(shared);
    EXPECT_EQ(cached->GetRefCount(), 1);
    GetBitmapCacheType()->Release(cached);
    // A record in no entry is destroyed at once.
    sprites_->Release(sprites_->AddImage(nullptr, false));
    EXPECT_EQ(sprites_->GetCount(), 0);
}

TEST_F(SpriteImageCacheTest, CloneCopiesTheSettingsAndFrameSequencesButNoBitmap) {
    SPRITE_IMAGE record;
    record.bitmap = reinterpret_cast<KVBITMAP*>(&record);  // never read by the clone
    record.defaultFlags = 0x13;
    // Phase and alpha share one field, the phase above the alpha: 3 and 20 must come back apart
    // from the clone.
    record.alphaAndPhase = (3 << SPRITE_IMAGE::PHASE_SHIFT) | 20;
    record.defaultAngle = 90;
    record.defaultZoom = 512;
    record.frameHeight = 12;
    record.axisX = 4;
    SPRITE_ANIMATION walk;
    walk.name = CSTRING::ConstructCopy("walk");
    walk.speed = 3;
    walk.texts[1] = CSTRING::ConstructCopy("step");
    record.animations.push_back(walk);
    std::unique_ptr<SPRITE_IMAGE> copy = SPRITE_IMAGE::Clone(record);
    EXPECT_EQ(copy->bitmap, nullptr);
    EXPECT_EQ(copy->defaultFlags, 0x13u);
    EXPECT_EQ(copy->GetDefaultAlpha(), 20);
    EXPECT_EQ(copy->GetDefaultPhase(), 3);
    EXPECT_EQ(copy->defaultAngle, 90);
    EXPECT_EQ(copy->defaultZoom, 512);
    EXPECT_EQ(copy->frameHeight, 12);
    // The axis is not among the settings copied: 4 in the source is 0 in the clone.
    EXPECT_EQ(copy->axisX, 0);
    ASSERT_EQ(copy->animations.size(), 1u);
    EXPECT_STREQ(copy->animations[0].name.GetText(), "walk");
    EXPECT_NE(copy->animations[0].name.GetText(), record.animations[0].name.GetText()) << "a deep copy";
    EXPECT_EQ(copy->animations[0].speed, 3);
    EXPECT_TRUE(copy->animations[0].texts[0].IsEmpty());
    EXPECT_STREQ(copy->animations[0].texts[1].GetText(), "step");
    // The made-up address is removed before the record leaves scope, so that nothing run at its
    // end can take it for a bitmap.
    record.bitmap = nullptr;
}

TEST_F(SpriteImageCacheTest, AMissingDescriptionThatMustExistEndsTheProgram) {
    // In this style the child process runs the test again from its start instead of going on from
    // a fork. The change of working folder happens in the child alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing_support::TempDir folder;
    // The exit(0) is reached only if GetDescribed returns, and its code 0 then fails the expected
    // 1.
    EXPECT_EXIT(
        {
            // The error log lands in the working folder.
            std::filesystem::current_path(folder.path());
            sprites_->GetDescribed(Name(u"ui/none.spr"), 0, true);
            std::exit(0);
        },
        testing::ExitedWithCode(1), "");
}

}  // namespace
