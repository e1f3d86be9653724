// A fixture for the bitmap provider and the sprite loading: a repository
// whose "app" root is a temporary folder, a resource manager and a theme
// manager double, the object cache with the process's bitmap cache, the
// sprite-image cache of the run and a live BITMAP_PROVIDER.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graphics/bitmap_provider.h"
#include "kvcore/interface/iresource_manager.h"
#include "tests/kvcore/paths_only_theme_manager.h"
#include "tests/filesys/app_root_test_support.h"

class CACHE_IMP;
class THREAD_SERVER;

namespace graphics_test {

// Serves resources from a map; identifiers under "fail://" open a stream
// whose reads fail.
class FAKE_RESOURCES : public IRESOURCE_MANAGER {
public:
    void RegisterProvider(IRESOURCE_PROVIDER*) override {}
    void UnregisterProvider(IRESOURCE_PROVIDER*) override {}
    void RegisterHandler(const CSTRING&, IRESOURCE_HANDLER* handler) override { delete handler; }
    void RemoveHandler(const CSTRING&) override {}
    FILE_STREAM* Resolve(const CSTRING& identifier) override;
    bool Exists(const CSTRING& identifier) override;
    int32_t CallHandler(const CSTRING&, intptr_t) override { return 0; }
    void SetBasePath(const WSTRING&) override {}
    void NotifyHandlers(intptr_t, intptr_t) override {}
    void GetDescription(const WSTRING&, WSTRING& text) override { text = WSTRING(); }

    std::map<std::string, std::string> resources;
    std::vector<std::string> asked;
};

// Answers "t<kind>/" + name for every skin path and records the asks.
class FAKE_THEME : public PATHS_ONLY_THEME_MANAGER {
public:
    void ResolvePath(WSTRING& out, const WSTRING& name, int32_t kind) override;

    std::vector<std::pair<std::u16string, int32_t>> asked;
};

// A BMP file: bottom-up rows of one colour (r, g, b); with 32 bits every
// alpha byte is alpha.
std::string BmpBytes(int32_t width, int32_t height, int32_t bits, uint8_t r, uint8_t g, uint8_t b,
                     uint8_t alpha = 255);
// A fixture file (tests/fixtures/graphics).
std::string Fixture(const std::string& name);
std::u16string Text(const WSTRING& text);

class ImageProviderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file into the "app" root.
    void Write(const std::string& name, const std::string& bytes) { app_.Write(name, bytes); }
    static WSTRING W(const char16_t* text) { return WSTRING::ConstructLiteral(text); }

    filesys_test::APP_ROOT app_;
    FAKE_RESOURCES* resources_ = nullptr;
    FAKE_THEME* theme_ = nullptr;
    THREAD_SERVER* server_ = nullptr;
    CACHE_IMP* cache_ = nullptr;
    SPRITE_IMAGE_CACHE* sprites_ = nullptr;
    std::unique_ptr<BITMAP_PROVIDER> provider_;
};

}  // namespace graphics_test
