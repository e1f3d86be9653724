/*
 * Builds and takes down the surroundings of the image tests and implements their doubles. SetUp
 * registers two factories with the repository, fetches the doubles back through it as services,
 * and then makes the thread server, the object cache, the sprite-image cache and the bitmap
 * provider. TearDown undoes this in an order of its own, ending with the thread server. The
 * doubles note what they are asked, and BmpBytes makes image files in memory for them or for the
 * "app" root.
 */
#include "tests/graphics/image_provider_fixture.h"

#include <cstring>

#include "basic/memory.h"
#include "filesys/memory_image_stream.h"
#include "graphics/core/kvbitmap_cache.h"
#include "kvcore/implementation/cache_imp.h"
#include "kvcore/implementation/thread_server.h"
#include "tests/support/test_support.h"

namespace graphics_test {

namespace {

// Set by the factories to the double made last. They do not own it; SetUp compares them with what
// the repository hands out.
FAKE_RESOURCES* g_resources = nullptr;
FAKE_THEME* g_theme = nullptr;

template <typename T>
class OWNED_FACTORY : public IMPL_FACTORY {
public:
    explicit OWNED_FACTORY(T** made) : made_(made) {}
    SERVICE_OBJECT* Create() override { return *made_ = new T(); }

private:
    T** made_;
};

// The factories are globals, so the pointers registered in SetUp stay valid for the whole run.
OWNED_FACTORY<FAKE_RESOURCES> g_resourceFactory(&g_resources);
OWNED_FACTORY<FAKE_THEME> g_themeFactory(&g_theme);

// A stream that has a size and a name but cannot be read.
class UNREADABLE_STREAM : public MEMORY_IMAGE_STREAM {
public:
    UNREADABLE_STREAM() : MEMORY_IMAGE_STREAM(static_cast<uint8_t*>(AllocMemory(16)), 16) {}
    int32_t Read(void*, uint32_t) override { return -1; }
    WSTRING GetName() override { return WSTRING::ConstructLiteral(u"broken.bmp"); }
};

// Writes the low byte first, as BMP wants: 54 in 4 bytes gives 36 00 00 00 in hex. More than 4
// bytes would shift past the width of the value.
void Put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

}  // namespace

// The request is noted before anything else, so failed ones count too. An unknown identifier gives
// null.
FILE_STREAM* FAKE_RESOURCES::Resolve(const CSTRING& identifier) {
    const std::string id = identifier.GetText() ? identifier.GetText() : "";
    asked.push_back(id);
    if (id.compare(0, 7, "fail://") == 0) return new UNREADABLE_STREAM();
    auto found = resources.find(id);
    if (found == resources.end()) return nullptr;
    // The extra byte keeps the request above zero for an empty resource; the stream is told the
    // real size.
    uint8_t* copy = static_cast<uint8_t*>(AllocMemory(found->second.size() + 1));
    std::memcpy(copy, found->second.data(), found->second.size());
    return new MEMORY_IMAGE_STREAM(copy, static_cast<int64_t>(found->second.size()));
}

bool FAKE_RESOURCES::Exists(const CSTRING& identifier) {
    const std::string id = identifier.GetText() ? identifier.GetText() : "";
    asked.push_back(id);
    return resources.count(id) != 0;
}

void FAKE_THEME::ResolvePath(WSTRING& out, const WSTRING& name, int32_t kind) {
    const std::u16string text = Text(name);
    asked.emplace_back(text, kind);
    // The kind becomes one digit, so it must be 0 to 9: "a.bmp" of kind 2 gives "t2/a.bmp".
    const std::u16string path = u"t" + std::u16string(1, static_cast<char16_t>(u'0' + kind)) + u"/" + text;
    out = WSTRING::ConstructFromChars(path.data(), static_cast<int32_t>(path.size()));
}

// Meant for 24 or 32 bits, as three or four bytes are written per pixel. Rows are padded to four
// bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12, of which 9 are pixels. The pixels start
// at 54, after headers of 14 and 40 bytes.
std::string BmpBytes(int32_t width, int32_t height, int32_t bits, uint8_t r, uint8_t g, uint8_t b, uint8_t alpha) {
    const int32_t rowBytes = (width * bits + 31) / 32 * 4;
    std::string out = "BM";
    Put(out, static_cast<uint32_t>(54 + rowBytes * height), 4);
    Put(out, 0, 4);
    Put(out, 54, 4);
    Put(out, 40, 4);
    Put(out, static_cast<uint32_t>(width), 4);
    Put(out, static_cast<uint32_t>(height), 4);
    Put(out, 1, 2);
    Put(out, static_cast<uint32_t>(bits), 2);
    for (int i = 0; i < 6; ++i) Put(out, 0, 4);
    for (int32_t y = 0; y < height; ++y) {
        std::string row;
        for (int32_t x = 0; x < width; ++x) {
            row += static_cast<char>(b);
            row += static_cast<char>(g);
            row += static_cast<char>(r);
            if (bits == 32) row += static_cast<char>(alpha);
        }
        row.resize(static_cast<size_t>(rowBytes), '\0');
        out += row;
    }
    return out;
}

std::string Fixture(const std::string& name) {
    return testing_support::ReadFile(testing_support::FixturePath("graphics/" + name));
}

// A null text becomes an empty string.
std::u16string Text(const WSTRING& text) {
    return std::u16string(text.GetText() ? text.GetText() : u"", static_cast<size_t>(text.GetLength()));
}

void ImageProviderTest::SetUp() {
    const IMPL_ENTRY entries[] = {
        {&g_resourceFactory, &IRESOURCE_MANAGER::NAME(), "FAKE_RESOURCES", 0},
        {&g_themeFactory, &ITHEME_MANAGER::NAME(), "FAKE_THEME", 0},
    };
    app_.Register(entries, 2);
    resources_ = static_cast<FAKE_RESOURCES*>(app_.Repository()->GetService(IRESOURCE_MANAGER::NAME()));
    theme_ = static_cast<FAKE_THEME*>(app_.Repository()->GetService(ITHEME_MANAGER::NAME()));
    // Shows that the service is the double just made, and so that the cast above was right.
    ASSERT_EQ(resources_, g_resources);
    ASSERT_EQ(theme_, g_theme);
    server_ = new THREAD_SERVER;
    server_->Init();
    cache_ = new CACHE_IMP;
    ASSERT_NE(GetBitmapCacheType(), nullptr);
    sprites_ = SPRITE_IMAGE_CACHE::CreateInstance();
    sprites_->TakeRoot();
    provider_.reset(new BITMAP_PROVIDER());
}

void ImageProviderTest::TearDown() {
    SPRITE_IMAGE_CACHE::DestroyInstance();
    delete cache_;
    cache_ = nullptr;
    DestroyBitmapCacheType();
    // Reset by hand, because as a member it would otherwise outlive the services released below.
    provider_.reset();
    app_.Repository()->ReleaseService(ITHEME_MANAGER::NAME(), theme_);
    app_.Repository()->ReleaseService(IRESOURCE_MANAGER::NAME(), resources_);
    delete server_;
    server_ = nullptr;
}

}  // namespace graphics_test
