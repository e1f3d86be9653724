// The scaled sprite cache over the real object cache and sprite-image
// cache: box fitting, the object ids, the name numbers, purging by path and
// after a storage card change, and the service as the repository hands it
// out with images read through the bitmap provider.
#include "graphics/kvsprite_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "graphics/core/bitmap_provider.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "kvcore/implementation/cache_imp.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/interface/ievent_server.h"
#include "tests/graphics/image_provider_fixture.h"
#include "tests/support/test_config.h"

namespace graphics_test {
namespace kvsprite_cache_test {

// SIZED_PROVIDER tests DOUBLED in the load flags too, so the tests rely on request and load using
// the same bit.
constexpr uint32_t MARKED = IKVSPRITE_CACHE::REQUEST_MARKED;
constexpr uint32_t DOUBLED = IKVSPRITE_CACHE::REQUEST_DOUBLED;

// Makes a bitmap of the size registered for a name (doubled when the load
// flags ask), red, with an alpha plane where asked; records every load.
class SIZED_PROVIDER : public IBITMAP_PROVIDER {
public:
    struct IMAGE {
        int16_t width;
        int16_t height;
        bool alpha;
    };

    // The load is noted before the name is looked up, so a failed one counts as well. The lookup
    // takes the name exactly as given, with its case and slashes; two spellings need two entries.
    std::unique_ptr<KVBITMAP> Load(const WSTRING& name, uint32_t flags) override {
        const std::u16string text = Text(name);
        loads.emplace_back(text, flags);
        const auto found = images.find(text);
        if (found == images.end()) return nullptr;
        // Doubling must leave the sides within int16_t, so a registered side can be 16383 at most.
        const int16_t k = (flags & DOUBLED) ? 2 : 1;
        std::unique_ptr<KVBITMAP> bitmap(new KVBITMAP());
        bitmap->CreatePlanes(static_cast<int16_t>(found->second.width * k),
                             static_cast<int16_t>(found->second.height * k), found->second.alpha);
        bitmap->Fill(0xF800, 32);
        return bitmap;
    }

    std::map<std::u16string, IMAGE> images;
    // Name and flags of the loads in the order they came. An unchanged size shows that a request
    // was served from the cache.
    std::vector<std::pair<std::u16string, uint32_t>> loads;
};

class KvspriteCacheTest : public ImageProviderTest {
protected:
    // The event server is fetched before the cache is made, so that the cache has one to listen on
    // for card changes. SetBitmapProvider puts images_ in the place of the real provider, so no
    // files are read in these tests.
    void SetUp() override {
        ImageProviderTest::SetUp();
        events_ = app_.Repository()->GetService(IEVENT_SERVER::NAME());
        ASSERT_NE(events_, nullptr);
        ASSERT_NE(GetGlobalEventServer(), nullptr);
        SetBitmapProvider(&images_);
        images_.images[u"wide.bmp"] = {200, 100, false};
        images_.images[u"glass.bmp"] = {10, 10, true};
        sprites_cache_.reset(new KVSPRITE_CACHE());
        ASSERT_GE(sprites_cache_->GetProviderIndex(), 0);
    }
    // The sprite cache goes first, while the object cache and the event server still live. Then
    // the fixture's own provider is put back, since images_ ends with this object and must not
    // stay the current one.
    void TearDown() override {
        sprites_cache_.reset();
        SetBitmapProvider(provider_.get());
        app_.Repository()->ReleaseService(IEVENT_SERVER::NAME(), events_);
        ImageProviderTest::TearDown();
    }

    // Passes no missing flag; the test of empty names calls GetSizedSprite itself.
    std::unique_ptr<LAYER_SPRITE> Get(const char16_t* name, SPRITE_BOX box, int32_t hue = 0, uint32_t flags = 0) {
        return sprites_cache_->GetSizedSprite(W(name), 0, flags, hue, box, nullptr);
    }
    bool Cached(const char16_t* name, SPRITE_BOX box, int32_t hue = 0, uint32_t flags = 0) {
        return sprites_cache_->IsCached(W(name), 0, flags, hue, box);
    }
    // Asks the object cache of the base fixture, which starts empty for each test, so the sprite
    // objects can be counted from 0.
    int32_t ObjectCount() { return cache_->GetObjectCount(); }

    SIZED_PROVIDER images_;
    SERVICE_OBJECT* events_ = nullptr;
    std::unique_ptr<KVSPRITE_CACHE> sprites_cache_;
};

TEST(SpriteBoxFitting, ShrinksAlongTheSideThatOverflowsMostAndNeverEnlarges) {
    struct Case {
        int32_t width, height, boxWidth, boxHeight, wantWidth, wantHeight;
    };
    // A factor is side * 1024 / box side: 200 * 1024 / 50 = 4096. The side with the larger factor
    // takes the size of the box and the other is scaled along: 100 * 50 / 200 = 25. For 3 x 1000
    // in 10 x 10 the width would round to 0 and is raised to 1. A box side of 0 or less drops out,
    // so 200 x 100 in 0 x 50 follows the height alone.
    const Case cases[] = {
        {200, 100, 50, 50, 50, 25},     // fw 4096 > fh 2048
        {200, 100, 400, 400, 200, 100}, // fits: never enlarged
        {100, 200, 50, 50, 25, 50},     // the height overflows most
        {200, 200, 50, 50, 50, 50},     // equal factors: by the height
        {200, 100, 200, 100, 200, 100}, // exactly the box
        {201, 100, 200, 100, 200, 100}, // 100 * 200 / 201 = 99.5 rounds up
        {3, 1000, 10, 10, 1, 10},       // a side never goes below 1
        {1000, 3, 10, 10, 10, 1},
        {200, 100, 0, 50, 100, 50},     // a side of 0 does not limit
        {200, 100, 50, -1, 50, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " in " << c.boxWidth << "x" << c.boxHeight);
        const SPRITE_BOX fitted = FitIntoBox(c.width, c.height, c.boxWidth, c.boxHeight);
        EXPECT_EQ(fitted.width, c.wantWidth);
        EXPECT_EQ(fitted.height, c.wantHeight);
    }
}

TEST_F(KvspriteCacheTest, ImagesAreFittedIntoTheirBoxAndSharedByTheSpritesHandedOut) {
    struct Case {
        SPRITE_BOX box;
        uint32_t flags;
        int32_t width, height;
    };
    // In the doubled case the loader makes 400 x 200 and the box grows to 100 x 100, which gives
    // 100 x 50.
    const Case cases[] = {
        {{50, 50}, 0, 50, 25},
        {{400, 400}, 0, 200, 100},
        {{0x7FFF, 0x7FFF}, 0, 200, 100},
        // Doubled: the image and the box both twice as large.
        {{50, 50}, DOUBLED, 100, 50},
    };
    for (const Case& c : cases) {
        std::unique_ptr<LAYER_SPRITE> sprite = Get(u"wide.bmp", c.box, 0, c.flags);
        ASSERT_TRUE(sprite) << c.box.width;
        ASSERT_NE(sprite->GetBitmap(), nullptr);
        EXPECT_EQ(sprite->GetBitmap()->GetWidth(), c.width) << c.box.width << " " << c.flags;
        EXPECT_EQ(sprite->GetBitmap()->GetHeight(), c.height) << c.box.width << " " << c.flags;
        EXPECT_EQ(sprite->GetDrawnWidth(), c.width);
        EXPECT_EQ(sprite->GetDrawnHeight(), c.height);
        EXPECT_TRUE(Cached(u"wide.bmp", c.box, 0, c.flags));
    }
    // The doubled case ran last, so its load is the last one noted, and the flag has reached the
    // loader.
    EXPECT_EQ(images_.loads.back(), std::make_pair(std::u16string(u"wide.bmp"), DOUBLED));

    // A second request is served from the object: no load, the same image.
    const size_t loads = images_.loads.size();
    std::unique_ptr<LAYER_SPRITE> first = Get(u"wide.bmp", {50, 50});
    // GetSprite takes no box and finds the object made above for 0x7FFF x 0x7FFF, hence the full
    // width of 200. The 7 differs from the 0 used in Get and still causes no load, so that
    // argument is not part of the id.
    std::unique_ptr<LAYER_SPRITE> second = sprites_cache_->GetSprite(W(u"wide.bmp"), 7, 0, 0);
    std::unique_ptr<LAYER_SPRITE> third = Get(u"wide.bmp", {50, 50});
    EXPECT_EQ(images_.loads.size(), loads);
    ASSERT_TRUE(first && second && third);
    // The same image pointer, not just equal pixels: the sprites share one image.
    EXPECT_EQ(first->GetImage(), third->GetImage());
    EXPECT_EQ(second->GetBitmap()->GetWidth(), 200);

    // The handed-out sprites keep their image after the objects went.
    sprites_cache_->FreeUnused();
    // Sprites handed out do not count as use of the cache object, so everything goes although
    // three of them are alive.
    EXPECT_EQ(ObjectCount(), 0);
    EXPECT_FALSE(Cached(u"wide.bmp", {50, 50}));
    EXPECT_EQ(first->GetBitmap()->GetWidth(), 50);
    EXPECT_EQ(third->GetBitmap()->GetHeight(), 25);
}

TEST_F(KvspriteCacheTest, AlphaPlanesSetTheAlphaFlagAndMarkedRequestsLoadMarked) {
    // The image of 10 x 10 has an alpha plane, which has to survive the scaling to 5 x 5 for the
    // flag to be set.
    std::unique_ptr<LAYER_SPRITE> glass = Get(u"glass.bmp", {5, 5}, 0, MARKED);
    ASSERT_TRUE(glass);
    EXPECT_NE(glass->GetFlags() & LAYER_SPRITE::FLAG_ALPHA_PLANE, 0u);
    EXPECT_EQ(glass->GetBitmap()->GetWidth(), 5);
    EXPECT_EQ(images_.loads.back(), std::make_pair(std::u16string(u"glass.bmp"), MARKED));
    EXPECT_TRUE(Cached(u"glass.bmp", {5, 5}, 0, MARKED));
    EXPECT_FALSE(Cached(u"glass.bmp", {5, 5}, 0, 0)) << "the mark is part of the id";

    std::unique_ptr<LAYER_SPRITE> wide = Get(u"wide.bmp", {5, 5});
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->GetFlags() & LAYER_SPRITE::FLAG_ALPHA_PLANE, 0u);
}

// The id only tells whether the low byte of the hue is zero. Hues 5, 9 and 0x105 (low byte 5)
// therefore meet in one object, while hue 0 has its own. The pixels are the same in both.
TEST_F(KvspriteCacheTest, AnyNonzeroHueSharesOneObjectAndIsNotApplied) {
    std::unique_ptr<LAYER_SPRITE> five = Get(u"wide.bmp", {50, 50}, 5);
    ASSERT_TRUE(five);
    EXPECT_EQ(ObjectCount(), 1);
    EXPECT_TRUE(Cached(u"wide.bmp", {50, 50}, 9));
    EXPECT_TRUE(Cached(u"wide.bmp", {50, 50}, 0x105)) << "only the hue byte counts";
    EXPECT_FALSE(Cached(u"wide.bmp", {50, 50}, 0));
    std::unique_ptr<LAYER_SPRITE> nine = Get(u"wide.bmp", {50, 50}, 9);
    EXPECT_EQ(ObjectCount(), 1);
    EXPECT_EQ(five->GetImage(), nine->GetImage());
    std::unique_ptr<LAYER_SPRITE> plain = Get(u"wide.bmp", {50, 50}, 0);
    EXPECT_EQ(ObjectCount(), 2);
    EXPECT_NE(plain->GetImage(), five->GetImage());
    // Neither the load nor the pixels know the hue.
    for (const auto& load : images_.loads) EXPECT_EQ(load.second & 0xFF, 0u);
    EXPECT_EQ(five->GetBitmap()->GetColorPlane()[0], plain->GetBitmap()->GetColorPlane()[0]);
    EXPECT_EQ(five->GetBitmap()->GetHue(), 0);
}

TEST_F(KvspriteCacheTest, OneNameNumberServesEveryBoxAndIsFreedWithTheLastObject) {
    // Both spellings are entered because the provider is asked with the name as the caller wrote
    // it, while the name number goes by a form in lower case with single backslashes.
    images_.images[u"Dir\\Wide.bmp"] = {200, 100, false};
    images_.images[u"dir//wide.bmp"] = {200, 100, false};
    Get(u"Dir\\Wide.bmp", {50, 50});
    Get(u"dir//wide.bmp", {20, 20});
    EXPECT_EQ(ObjectCount(), 2);
    SPRITE_NAME_NUMBERS& numbers = sprites_cache_->Numbers();
    const uint32_t number = numbers.Find(W(u"DIR/wide.BMP"));
    ASSERT_NE(number, SPRITE_NAME_NUMBERS::NONE);
    // Each object holds one reference to its name number. A request that kept its own would show
    // up here as a count above 2.
    EXPECT_EQ(numbers.CountOf(number), 2) << "one reference per object, none left by the requests";
    EXPECT_EQ(Text(numbers.NameOf(number)), u"dir\\wide.bmp");
    const int32_t provider = sprites_cache_->GetProviderIndex();
    // The upper half of the id has the name number in its low 24 bits and the provider index above
    // them: number 5 of provider 2 gives 0x02000005. The box is in the lower half, so one name can
    // have an object for each size.
    EXPECT_EQ(cache_->Contains(KVSPRITE_CACHE::MakeIdLow({50, 50}), number | (uint32_t(provider) << 24)), 1);
    EXPECT_EQ(cache_->Contains(KVSPRITE_CACHE::MakeIdLow({20, 20}), number | (uint32_t(provider) << 24)), 1);

    // A name that does not load leaves no number behind.
    EXPECT_FALSE(Get(u"absent.bmp", {50, 50}));
    EXPECT_EQ(numbers.Find(W(u"absent.bmp")), SPRITE_NAME_NUMBERS::NONE);

    // Removed through the object cache, behind the back of the sprite cache, and the reference to
    // the name is given back all the same.
    ASSERT_TRUE(cache_->Remove(KVSPRITE_CACHE::MakeIdLow({50, 50}), number | (uint32_t(provider) << 24)));
    EXPECT_EQ(numbers.CountOf(number), 1);
    sprites_cache_->FreeUnused();
    EXPECT_EQ(numbers.Find(W(u"dir\\wide.bmp")), SPRITE_NAME_NUMBERS::NONE);
    // The number of a freed name answers an empty text.
    EXPECT_EQ(Text(numbers.NameOf(number)), u"");
}

TEST(SpriteNameNumbers, NewNamesTakeTheNextFreeNumberRoundTheRange) {
    SPRITE_NAME_NUMBERS numbers;
    const WSTRING a = WSTRING::ConstructLiteral(u"a.bmp");
    const WSTRING b = WSTRING::ConstructLiteral(u"b.bmp");
    const WSTRING c = WSTRING::ConstructLiteral(u"c.bmp");
    EXPECT_EQ(numbers.Acquire(a), 0u);
    EXPECT_EQ(numbers.Acquire(b), 1u);
    EXPECT_EQ(numbers.Acquire(WSTRING::ConstructLiteral(u"A.BMP")), 0u);
    // Number 0 was acquired twice, the second time as "A.BMP", so it takes two releases to free
    // it.
    numbers.Release(0);
    EXPECT_EQ(numbers.CountOf(0), 1);
    numbers.Release(0);
    EXPECT_EQ(numbers.Find(a), SPRITE_NAME_NUMBERS::NONE);
    // A freed number is not given again at once.
    EXPECT_EQ(numbers.Acquire(c), 2u);
    // The name comes back under a new number and not its old 0, so an id built from the old number
    // cannot be mistaken for the new entry.
    EXPECT_EQ(numbers.Acquire(a), 3u);
    numbers.Release(77);  // unknown: ignored
    EXPECT_EQ(numbers.CountOf(1), 1);
}

TEST_F(KvspriteCacheTest, PurgePathRemovesUnusedObjectsBelowTheFolderOnly) {
    for (const char16_t* name : {u"cards\\a.bmp", u"Cards\\deep\\b.bmp", u"cardsx\\c.bmp", u"other\\d.bmp"}) {
        images_.images[name] = {8, 8, false};
        // The sprite is dropped at once; the object stays in the cache, unused and so open to
        // purging.
        ASSERT_TRUE(Get(name, {4, 4}));
    }
    // One object of the folder is in use.
    const uint32_t held = sprites_cache_->Numbers().Find(W(u"cards\\a.bmp"));
    // Find takes a reference, which keeps the object in use until the Release below. Zero hue and
    // flags match what Get asked for.
    CACHEOBJ* inUse = cache_->Find(KVSPRITE_CACHE::MakeIdLow({4, 4}), sprites_cache_->MakeIdHigh(held, 0, 0));
    ASSERT_NE(inUse, nullptr);

    // Upper case and a trailing slash must not matter. The folder is matched as a whole name, so
    // "cardsx" stays, while a file in a deeper folder goes.
    sprites_cache_->PurgePath(W(u"CARDS/"));
    EXPECT_TRUE(Cached(u"cards\\a.bmp", {4, 4})) << "in use";
    EXPECT_FALSE(Cached(u"cards\\deep\\b.bmp", {4, 4}));
    EXPECT_TRUE(Cached(u"cardsx\\c.bmp", {4, 4})) << "whole folder names only";
    EXPECT_TRUE(Cached(u"other\\d.bmp", {4, 4}));

    cache_->Release(inUse);
    sprites_cache_->PurgePath(W(u"cards"));
    EXPECT_FALSE(Cached(u"cards\\a.bmp", {4, 4}));
    // The objects of "cardsx" and "other" are left.
    EXPECT_EQ(ObjectCount(), 2);
}

TEST_F(KvspriteCacheTest, EmptyNamesAreMissingAndUnknownNamesNotCached) {
    bool missing = false;
    EXPECT_FALSE(sprites_cache_->GetSizedSprite(WSTRING(), 0, 0, 0, {50, 50}, &missing));
    EXPECT_TRUE(missing);
    // The flag is still true from the call before, so this also shows that a call writes it when
    // the name is not empty.
    EXPECT_FALSE(sprites_cache_->GetSizedSprite(W(u"absent.bmp"), 0, 0, 0, {50, 50}, &missing));
    EXPECT_FALSE(missing) << "only an empty name is missing";
    EXPECT_TRUE(sprites_cache_->GetSizedSprite(W(u"wide.bmp"), 0, 0, 0, {50, 50}, &missing));
    EXPECT_FALSE(missing);
    // One load for "absent.bmp", which failed, and one for "wide.bmp".
    EXPECT_EQ(images_.loads.size(), 2u);  // the empty name loads nothing

    EXPECT_FALSE(Cached(u"", {50, 50}));
    EXPECT_FALSE(Cached(u"never.bmp", {50, 50}));
    const SPRITE_BOX unlimited = sprites_cache_->GetUnlimitedSize();
    EXPECT_EQ(unlimited.width, 0x7FFF);
    EXPECT_EQ(unlimited.height, 0x7FFF);
    sprites_cache_->SetFlags(0x1234);
    EXPECT_EQ(sprites_cache_->GetStoredFlags(), 0x1234u);
}

TEST_F(KvspriteCacheTest, ACardChangePurgesTheObjectsBelowTheCardFolder) {
    struct Case {
        const char* cardPath;
        const char* rootPath;
        uint8_t byte;
        std::vector<std::u16string> purged;
    };
    // A card path below the root is rewritten to start with %root%, whatever its case:
    // "\\Storage\\Card" under "\\storage" becomes "%root%\\card". One outside the root gets %root%
    // in front of all of it. Only byte 0 purges; with 1 everything stays. The object under card2
    // survives throughout, as folders match by whole names.
    const Case cases[] = {
        {"\\Storage\\Card", "\\storage", 0, {u"%root%\\card\\a.bmp"}},
        {"\\Storage\\Card", "\\storage", 1, {}},
        {"\\Card", "", 0, {u"%root%\\card\\a.bmp"}},
        // A card outside the root folder is taken whole.
        {"\\Other", "\\elsewhere", 0, {u"%root%\\other\\c.bmp"}},
    };
    const std::u16string names[] = {u"%root%\\card\\a.bmp", u"%root%\\card2\\b.bmp", u"%root%\\other\\c.bmp"};
    for (const std::u16string& name : names) images_.images[name] = {8, 8, false};
    for (const Case& c : cases) {
        // Set after the sprite cache was made, so the folders have to be read when the event
        // comes, not when the cache is built.
        test_support::TEST_CONFIG config;
        config.Set("folders", "sdcardpath", c.cardPath);
        config.Set("folders", "root", c.rootPath);
        // Brings back what the case before has purged, so that each case starts with all three
        // objects.
        for (const std::u16string& name : names) ASSERT_TRUE(Get(name.c_str(), {4, 4}));
        const uint8_t byte = c.byte;
        // The result is checked right after, so the purge has to be done by the time Fire returns.
        SDCARD_CHANGED_EVENT::Fire(SDCARD_CHANGED_EVENT::GetSignal(GetGlobalEventServer()), &byte);
        for (const std::u16string& name : names) {
            const bool purged = std::find(c.purged.begin(), c.purged.end(), name) != c.purged.end();
            EXPECT_EQ(Cached(name.c_str(), {4, 4}), !purged) << c.cardPath << " " << int(c.byte);
        }
    }
}

TEST_F(KvspriteCacheTest, TheEndOfTheServiceDropsItsObjectsAndItsCardListener) {
    std::unique_ptr<LAYER_SPRITE> kept = Get(u"wide.bmp", {50, 50});
    ASSERT_TRUE(kept);
    EXPECT_EQ(ObjectCount(), 1);
    // The destructor has to remove the objects from the object cache, which lives on, and to stop
    // listening for card changes.
    sprites_cache_.reset();
    EXPECT_EQ(ObjectCount(), 0);
    EXPECT_EQ(kept->GetBitmap()->GetWidth(), 50) << "handed-out sprites keep their image";
    // Nobody listens any more.
    const uint8_t removed = 0;
    // There is nothing to compare here: a listener left behind would be called on a destroyed
    // object.
    SDCARD_CHANGED_EVENT::Fire(SDCARD_CHANGED_EVENT::GetSignal(GetGlobalEventServer()), &removed);
    // A new instance gets a provider index again.
    sprites_cache_.reset(new KVSPRITE_CACHE());
    // An index of 0 or more means that the second instance was taken on as a provider after the
    // first had gone.
    EXPECT_GE(sprites_cache_->GetProviderIndex(), 0);
    EXPECT_TRUE(Get(u"wide.bmp", {50, 50}));
}

// The service as the program reaches it: looked up by its interface name,
// reading images through the bitmap provider from the "app" root.
class KvspriteServiceTest : public ImageProviderTest {};

TEST_F(KvspriteServiceTest, TheScaledSpriteCacheIsAServiceOfTheRepository) {
    Write("photo.bmp", BmpBytes(200, 100, 24, 255, 0, 0));
    REPOSITORY* repository = app_.Repository();
    // The reference from GetService is given back with ReleaseService at the end of the test,
    // under the same name.
    IKVSPRITE_CACHE* service = static_cast<IKVSPRITE_CACHE*>(repository->GetService(IKVSPRITE_CACHE::NAME()));
    ASSERT_NE(service, nullptr);
    {
        // The inner block ends the sprite before the service is released. The file of 200 x 100 is
        // read by the real provider and fitted to 50 x 25.
        std::unique_ptr<LAYER_SPRITE> photo =
            service->GetSizedSprite(W(u"photo.bmp"), 0, 0, 0, SPRITE_BOX{50, 50}, nullptr);
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo->GetBitmap()->GetWidth(), 50);
        EXPECT_EQ(photo->GetBitmap()->GetHeight(), 25);
        EXPECT_EQ(photo->GetBitmap()->GetColorPlane()[0], 0xF800) << "red";
        EXPECT_TRUE(service->IsCached(W(u"photo.bmp"), 0, 0, 0, SPRITE_BOX{50, 50}));
    }
    // The service object is also the provider known to the object cache; the dynamic_cast goes
    // from the one interface to the other.
    EXPECT_STREQ(dynamic_cast<CACHEOBJ_PROVIDER*>(service)->GetName(), "KVSPRITE_CACHE");
    repository->ReleaseService(IKVSPRITE_CACHE::NAME(), service);
}

}  // namespace kvsprite_cache_test
}  // namespace graphics_test
