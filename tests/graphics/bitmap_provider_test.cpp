/*
 * Checks how an image name becomes a bitmap: the name is taken apart, resolved to a file root or a
 * resource, and decoded by a chain of codecs. Most tests write fixture bytes under a chosen name
 * through the shared fixture, load them through its provider, and compare pixels, sizes or
 * captured log lines. The theme search, the start-up hook and an unknown root have tests of their
 * own. The provider is reachable through global getters, so the start-up test first has to remove
 * the fixture's instance.
 */
#include "graphics/bitmap_provider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/implementation_registry.h"
#include "filesys/filesys.h"
#include "kvcore/implementation/repository.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/kvbitmap_cache.h"
#include "graphics/image_names.h"
#include "tests/graphics/image_provider_fixture.h"
#include "tests/support/log_capture.h"

namespace graphics_test {
namespace bitmap_provider_test {

// The pitch steps over elements of the plane, not bytes, and may differ from the width, so rows
// are not assumed to be packed.
uint16_t At(const KVBITMAP& b, int x, int y) { return b.GetColorPlane()[y * b.GetPitch() + x]; }

// Walks each chain through GetNext() and compares it whole, so order counts as well as membership.
// "bmp" falls through to "rle" but not the other way round, and "jpeg" shares the "jpg" codec. The
// lookup is case-sensitive: "BMP" has no chain.
TEST_F(ImageProviderTest, TheRegistryChainsCodecsByExtension) {
    struct Case {
        const char16_t* extension;
        std::vector<std::u16string> chain;
    } cases[] = {
        {u"bmp", {u"bmp", u"rle"}},
        {u"rle", {u"rle"}},
        {u"jpg", {u"jpg"}},
        {u"jpeg", {u"jpg"}},
        {u"BMP", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> chain;
        for (IMAGE_CODEC* codec = provider_->GetChain(c.extension); codec; codec = codec->GetNext()) {
            chain.push_back(Text(codec->GetExtension()));
        }
        EXPECT_EQ(chain, c.chain);
    }
    // The fixture's provider serves both roles, bitmap provider and sprite description loader.
    EXPECT_EQ(GetBitmapProvider(), provider_.get());
    EXPECT_EQ(GetSpriteDescriptionLoader(), provider_.get());
}

TEST_F(ImageProviderTest, FilesDecodeByExtensionOrBySniffing) {
    struct Case {
        const char* file;
        const char* source;
        bool compressed;
        int16_t width;
    } cases[] = {
        {"plain.bmp", "bmp24.bmp", false, 2},
        {"rl.bmp", "rl_in_bmp.bmp", true, 3},  // the BMP codec refuses, the run-length codec takes it
        {"pic.jpg", "colour.jpg", false, 16},
        {"pic.jpeg", "colour.jpg", false, 16},
        {"upper.BMP", "bmp24.bmp", false, 2},  // no chain for "BMP": sniffed
        {"noext", "rl_small.rle", true, 3},
        {"photo.img", "colour.jpg", false, 16},
    };
    for (const Case& c : cases) {
        // The bytes come from one file and the name from another, so extension and content can
        // disagree: "photo.img" holds JPEG data and still has to load.
        Write(c.file, Fixture(c.source));
        // Widens byte by byte, which is right only while the names in the table are plain ASCII.
        const std::u16string name(c.file, c.file + std::string(c.file).size());
        std::unique_ptr<KVBITMAP> bitmap =
            provider_->Load(WSTRING::ConstructFromChars(name.data(), static_cast<int32_t>(name.size())), 0);
        ASSERT_TRUE(bitmap) << c.file;
        EXPECT_EQ(bitmap->IsCompressed(), c.compressed) << c.file;
        EXPECT_EQ(bitmap->GetWidth(), c.width) << c.file;
    }
}

TEST_F(ImageProviderTest, TheHueShiftsAfterDecodingAndBadFilesGiveNull) {
    Write("plain.bmp", Fixture("bmp24.bmp"));
    std::unique_ptr<KVBITMAP> plain = provider_->Load(W(u"plain.bmp"), 0);
    std::unique_ptr<KVBITMAP> shifted = provider_->Load(W(u"plain.bmp"), 0x10);
    ASSERT_TRUE(plain && shifted);
    EXPECT_EQ(shifted->GetHue(), 0x10);
    // The unshifted bitmap gets the same hue by hand after loading. Equal pixels then show that
    // loading with a hue gives the same result as decoding first and shifting afterwards.
    plain->SetHue(0x10);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) EXPECT_EQ(At(*shifted, x, y), At(*plain, x, y));
    }
    // The loop above would also pass if neither bitmap had changed, so one pixel is checked
    // against pure red.
    EXPECT_NE(At(*shifted, 0, 1), 0xF800);

    // Undecodable: null, the half-made bitmap destroyed (the sanitizer build
    // reports a leak otherwise).
    Write("cut.bmp", Fixture("bad_bmp_cut_rows.bmp"));
    Write("junk.png", "not an image at all");
    EXPECT_FALSE(provider_->Load(W(u"cut.bmp"), 0));
    EXPECT_FALSE(provider_->Load(W(u"junk.png"), 0));
    EXPECT_FALSE(provider_->Load(W(u"missing.bmp"), 0));

    // The capture starts after the failures above, so their log lines are not in it. The line
    // expected below names broken.bmp, not the name that was asked for.
    test_support::LOG_CAPTURE log("main");
    EXPECT_FALSE(provider_->Load(W(u"*fail://x.bmp"), 0));
    EXPECT_EQ(log.Count("main", 3, "BITMAP_PROVIDER::Load() failed to load bitmap broken.bmp"), 1) << log.Dump();
}

TEST_F(ImageProviderTest, DamagedImagesAreRefusedWithALogLine) {
    // The "bmp" chain asks the run-length codec after the BMP codec: a
    // damaged file logs only for the codec whose kind it is.
    struct CASE {
        // The name the bytes are stored under; its extension picks the codec chain.
        const char* file;
        const char* source;
        // The start of the message expected from the codec that recognises the data. "rows.bmp"
        // holds run-length data, so the "rle" message is due in spite of its extension.
        const char* logged;
    };
    const CASE cases[] = {
        {"cut.bmp", "bad_bmp_cut_rows.bmp", "Failed to load bmp, width= 4, height= 4, bits= 24"},
        {"packed.bmp", "bmp_rle8.bmp", "Failed to load bmp, "},
        {"huge.bmp", "bad_bmp_width_huge.bmp", "Failed to load bmp, "},
        {"short.rle", "bad_rl_short_row.rle", "Failed to load rle, size= "},
        {"rows.bmp", "bad_rl_row_table.rle", "Failed to load rle, size= "},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.file);
        Write(c.file, Fixture(c.source));
        test_support::LOG_CAPTURE log("main");
        const std::u16string name(c.file, c.file + std::string(c.file).size());
        EXPECT_FALSE(provider_->Load(WSTRING::ConstructFromChars(name.data(), static_cast<int32_t>(name.size())), 0));
        EXPECT_EQ(log.Count("main", 1, c.logged), 1) << log.Dump();
        // Counts the messages of all codecs together. If the second codec in the chain complained
        // too, the check above could still pass, but this one would see 2.
        EXPECT_EQ(log.Count("main", 1, "Failed to load "), 1) << log.Dump();
    }
}

// The leading "*" is dropped before the resource manager is asked, and a name with "://" goes
// there even without it. Four provider calls leave exactly four entries in the list of names
// asked, so each call asks once.
TEST_F(ImageProviderTest, ResourceNamesGoToTheResourceManager) {
    resources_->resources["proto://path"] = Fixture("bmp24.bmp");
    EXPECT_TRUE(provider_->Load(W(u"*proto://path"), 0));
    EXPECT_TRUE(provider_->Load(W(u"proto://path"), 0));
    EXPECT_TRUE(provider_->FileExists(W(u"*proto://path")));
    EXPECT_FALSE(provider_->FileExists(W(u"*proto://other")));
    const std::vector<std::string> asked{"proto://path", "proto://path", "proto://path", "proto://other"};
    EXPECT_EQ(resources_->asked, asked);

    FILESYS_ROOT* root = nullptr;
    WSTRING path;
    // True marks a resource name: the path comes back unchanged and there is no file root.
    EXPECT_TRUE(ResolveImagePath(W(u"proto://x"), &root, path));
    EXPECT_EQ(Text(path), u"proto://x");
    EXPECT_EQ(root, nullptr);
}

TEST_F(ImageProviderTest, FileNamesResolveInTheirRootWithoutTheFrameCount) {
    Write("a.bmp", Fixture("bmp24.bmp"));
    Write("dir/b.bmp", Fixture("bmp16.bmp"));
    FILESYS_ROOT* root = nullptr;
    WSTRING path;
    // False does not mean failure here. The name is a file, and the root that is set tells it from
    // an unresolved path. The literal holds two backslashes, which shrink to one, and "#3" is cut
    // off.
    EXPECT_FALSE(ResolveImagePath(W(u"dir\\\\b.bmp#3"), &root, path));
    EXPECT_EQ(root, app_.App());
    EXPECT_EQ(Text(path), u"dir\\b.bmp");
    EXPECT_FALSE(ResolveImagePath(W(u"%app%/a.bmp"), &root, path));
    EXPECT_EQ(root, app_.App());
    EXPECT_EQ(Text(path), u"a.bmp");

    {
        test_support::LOG_CAPTURE log("main");
        // The file does exist in the root, so the refusal below comes from the ".." in the path
        // and not from a missing file.
        Write("outside.bmp", Fixture("bmp24.bmp"));
        EXPECT_FALSE(provider_->Load(W(u"dir/../outside.bmp"), 0));
        EXPECT_FALSE(ResolveImagePath(W(u"%app%/../x.bmp"), &root, path));
        // The root still pointed at "app" from the calls above; a failed resolve has to reset it
        // to null.
        EXPECT_EQ(root, nullptr);
        EXPECT_EQ(log.Count("main", 3, "Could not resolve path for '%app%/../x.bmp'"), 1) << log.Dump();
    }

    // The frame count only decorates the name: the whole image is loaded, and its width of 2 is
    // not divided by 3.
    std::unique_ptr<KVBITMAP> framed = provider_->Load(W(u"a.bmp#3"), 0);
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->GetWidth(), 2);
    EXPECT_TRUE(provider_->FileExists(W(u"dir/b.bmp#2")));
    EXPECT_FALSE(provider_->FileExists(W(u"dir/c.bmp")));
}

TEST(ImageNameTest, ParseImageNameTakesTheDecorationsApart) {
    struct Case {
        const char16_t* name;
        bool extract;
        const char16_t* base;
        int32_t frames, width, height;
        // Set to 1 when the name begins with "*". It stays 1 when a cut name has lost the star, so
        // the flag, not the text, tells such names apart.
        uint8_t literal;
    } cases[] = {
        // A lone "#" part stays in the name (path resolution drops it).
        {u"a.bmp#12", true, u"a.bmp#12", 12, 0, 0, 0},
        {u"x@10x20.bmp", true, u"x.bmp", 0, 10, 20, 0},
        {u"x@10.bmp", true, u"x.bmp", 0, 0, 0, 0},
        {u"base@32x24.png#3", true, u"base.png", 3, 32, 24, 0},
        {u"base@32x24.png#3", false, u"base.png", 0, 0, 0, 0},
        {u"*res", true, u"*res", 0, 0, 0, 1},
        {u"*res.bmp#2", true, u"*res.bmp#2", 2, 0, 0, 1},
        // A cut name loses its "*".
        {u"*res@4x4.bmp#2", true, u"res.bmp", 2, 4, 4, 1},
        {u"plain.bmp", true, u"plain.bmp", 0, 0, 0, 0},
        {u"n.bmp#x1", true, u"n.bmp#x1", 0, 0, 0, 0},
        {u"", true, u"", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const IMAGE_NAME parsed = ParseImageName(WSTRING::ConstructLiteral(c.name), c.extract);
        const std::u16string name(c.name);
        EXPECT_EQ(Text(parsed.name), std::u16string(c.base)) << std::string(name.begin(), name.end());
        EXPECT_EQ(parsed.frameCount, c.frames);
        EXPECT_EQ(parsed.width, c.width);
        EXPECT_EQ(parsed.height, c.height);
        EXPECT_EQ(parsed.literal, c.literal);
    }
}

// RecordTry has no parameter for test data, so the names tried and the name to accept are shared
// through these globals. Each case has to clear the list, or names from the case before would
// remain in it.
std::vector<std::u16string> g_tried;
std::u16string g_hit;

// Sees the name with the theme folder already put in front. Returning true ends the search.
bool RecordTry(IMAGE_NAME& name, LAYER_SPRITE*) {
    g_tried.push_back(Text(name.name));
    return Text(name.name) == g_hit;
}

TEST_F(ImageProviderTest, ThemeSearchTriesKindsSevenEightAndOneAndStopsAtTheFirstHit) {
    struct Case {
        const char16_t* hit;
        bool found;
        std::vector<std::u16string> tried;
    } cases[] = {
        {u"t8/x.bmp", true, {u"t7/x.bmp", u"t8/x.bmp"}},
        {u"t7/x.bmp", true, {u"t7/x.bmp"}},
        {u"none", false, {u"t7/x.bmp", u"t8/x.bmp", u"t1/x.bmp"}},
    };
    for (const Case& c : cases) {
        g_tried.clear();
        g_hit = c.hit;
        // Parsed anew for each case, because the search takes a name it may modify.
        IMAGE_NAME name = ParseImageName(W(u"x.bmp"), true);
        EXPECT_EQ(ThemeSearch(nullptr, name, &RecordTry), c.found);
        EXPECT_EQ(g_tried, c.tried);
    }
    Write("t8/y.bmp", Fixture("bmp24.bmp"));
    // Only "t8" holds the file, so the search must go on after missing in "t7", and "#2" must not
    // become part of the file name.
    EXPECT_TRUE(ThemeFileExists(W(u"y.bmp#2")));
    EXPECT_FALSE(ThemeFileExists(W(u"z.bmp")));
}

}  // namespace bitmap_provider_test
}  // namespace graphics_test

namespace graphics_test {
namespace bitmap_provider_test {

// Start-up: the ConfigReady hook makes the provider, which installs itself
// for the caches, so a name asked of the bitmap cache is read from the
// "app" root.
TEST_F(ImageProviderTest, TheConfigReadyHookInstallsTheProvider) {
    // Without this the getters could still return the fixture's provider, and the checks below
    // would prove nothing about the hook.
    provider_.reset();
    EXPECT_EQ(GetBitmapProvider(), nullptr);
    IMPLEMENTATION_REGISTRY* configReady = GetImplementationRegistry(3, true);
    ASSERT_NE(configReady, nullptr);
    const INIT_HOOK* hook = nullptr;
    for (uint32_t i = 0; i < configReady->GetHookCount(); ++i) {
        const INIT_HOOK& each = configReady->GetHooks()[i];
        // Found by function address, so the test does not depend on which other hooks are
        // registered or where this one stands among them.
        if (each.function == &CreateBitmapProviderAtConfigReady) hook = &each;
    }
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(hook->order, 100);
    hook->function(app_.Repository());
    BITMAP_PROVIDER* made = BITMAP_PROVIDER::GetInstance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(GetBitmapProvider(), made);
    EXPECT_EQ(GetSpriteDescriptionLoader(), made);

    Write("pics/red.bmp", BmpBytes(3, 2, 24, 255, 0, 0));
    // A bitmap obtained with Get() is handed back to the cache with Release() at the end, not
    // deleted.
    KVBITMAP* bitmap = GetBitmapCacheType()->Get(W(u"pics/red.bmp"), 0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 3);
    // Red 255 with no green or blue fills the top five bits of a 5-6-5 pixel: 11111 000000 00000
    // is 0xF800.
    EXPECT_EQ(bitmap->GetColorPlane()[0], 0xF800);
    GetBitmapCacheType()->Release(bitmap);
}

}  // namespace bitmap_provider_test
}  // namespace graphics_test

namespace graphics_test {
namespace bitmap_provider_test {

// A file system that cannot make the root "nowhere".
class NO_ROOT_FILESYS : public FILESYS {
public:
    // The prefix "%nowhere%" is nine characters long, hence the 9. For such paths the root is set
    // to null, if the caller asked for it, and the relative path is left untouched. Other paths
    // take the normal route.
    int ResolvePath(const WSTRING& path, FILESYS_ROOT** root, WSTRING& relative, CSTRING* rootName) override {
        if (Text(path).compare(0, 9, u"%nowhere%") == 0) {
            if (root) *root = nullptr;
            return 0;
        }
        return FILESYS::ResolvePath(path, root, relative, rootName);
    }
};

class NO_ROOT_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new NO_ROOT_FILESYS(); }
};

// Builds a repository of its own instead of using the fixture, because the file system service
// itself has to be replaced.
TEST(ImageNameResolveTest, AnUnknownRootIsLoggedAndDoesNotResolve) {
    MODULE_RECORD executable;
    executable.library = nullptr;
    executable.fileName = WSTRING::ConstructLiteral(u"NA");
    executable.configuration = WSTRING::ConstructLiteral(u"Executable");
    // The repository is given the addresses of this factory and the module record, so both are
    // declared outside the inner block and outlive it.
    NO_ROOT_FACTORY factory;
    {
        REPOSITORY repository(&executable);
        const IMPL_ENTRY entry{&factory, &IFILESYS::NAME(), "NO_ROOT_FILESYS", 0};
        repository.RegisterImplementations(&executable, &entry, 1);
        repository.RegisterFactories(&entry, 1);
        // Takes out the standard file system so that the replacement is the one found. The count
        // of 1 shows that it really was registered.
        ASSERT_EQ(repository.RemoveImplementation(IFILESYS::NAME().text, "FILESYS"), 1);
        BITMAP_PROVIDER provider;
        test_support::LOG_CAPTURE log("main");
        FILESYS_ROOT* root = nullptr;
        WSTRING path;
        EXPECT_FALSE(ResolveImagePath(WSTRING::ConstructLiteral(u"%nowhere%/a.bmp"), &root, path));
        EXPECT_EQ(root, nullptr);
        EXPECT_FALSE(provider.Load(WSTRING::ConstructLiteral(u"%nowhere%/a.bmp"), 0));
        EXPECT_FALSE(provider.FileExists(WSTRING::ConstructLiteral(u"%nowhere%/a.bmp")));
        // Resolving, loading and the existence check each log the unresolved path once, which
        // makes three lines.
        EXPECT_EQ(log.Count("main", 3, "Could not resolve path for '%nowhere%/a.bmp'"), 3) << log.Dump();
    }
}

}  // namespace bitmap_provider_test
}  // namespace graphics_test
