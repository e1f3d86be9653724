/*
 * Tests how CreateDisplaySurface picks an ISURFACE implementation from the driver setting, the
 * state of the screen and the device library. Each test starts with a fresh REPOSITORY and a 240
 * by 320 display, then changes the settings, the screen setup or the answers in g_zephal and calls
 * Choose. Choose makes a surface, compares the reported name with the one the repository gives for
 * that instance, and releases the surface before the next choice.
 */
#include "graphics/surface_choice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/ui_error_log.h"
#include "kvcore/interface/izephal.h"
#include "tests/kvcore/zephal_double_base.h"
#include "platform/display.h"
#include "platform/screen_memory.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_config.h"
#include "tests/support/test_support.h"

namespace {

// Global because the repository builds the double through a factory and the tests never hold it.
// The double reads these values at each call, so a change takes effect without registering it
// again.
struct ZEPHAL_ANSWERS {
    uint32_t flags = 0;
    bool rawFrameBuffer = false;
};
ZEPHAL_ANSWERS g_zephal;

class ZEPHAL_DOUBLE : public ZEPHAL_DOUBLE_BASE {
public:
    bool IsAvailable() override { return true; }
    uint32_t GetSupportFlags() override { return g_zephal.flags; }
    bool GetDeviceName(WSTRING*) override { return false; }
    bool GetSdCardPath(WSTRING*) override { return false; }
    bool IsRawFrameBufferSupported() override { return g_zephal.rawFrameBuffer; }
    bool GetRawFrameBufferInfo(uint16_t* format, uint16_t* bitsPerPixel, uint8_t** frame, int32_t* xStride,
                               int32_t* yStride, int32_t* width, int32_t* height) override {
        const platform::SCREEN_DESCRIPTION screen = platform::GetScreenDescription();
        *format = 1, *bitsPerPixel = 16, *frame = screen.frame;
        *xStride = screen.xPitch, *yStride = screen.yPitch, *width = screen.width, *height = screen.height;
        // The outputs are filled from the current screen even when the answer is false.
        return g_zephal.rawFrameBuffer;
    }
};

class ZEPHAL_MAKER : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new ZEPHAL_DOUBLE; }
};
ZEPHAL_MAKER g_zephalMaker;

class SurfaceChoiceTest : public ::testing::Test {
protected:
    // executable_ must be filled before the repository is given its address, and g_zephal is
    // cleared because it outlives each test.
    void SetUp() override {
        platform::StartDisplay(platform::DISPLAY_OPTIONS{true, 240, 320});
        platform::SetScreenSetup(platform::SCREEN_SETUP());
        executable_.library = nullptr;
        executable_.fileName = WSTRING::ConstructLiteral(u"NA");
        executable_.configuration = WSTRING::ConstructLiteral(u"Executable");
        repository_ = std::make_unique<REPOSITORY>(&executable_);
        config_.Set("debug", "kvuierror_log_silently", "1");
        g_zephal = ZEPHAL_ANSWERS();
    }
    void TearDown() override {
        // The repository goes first, while the screen its surfaces were made for is still there.
        // The display then returns to 800 by 480 for whatever test comes next.
        repository_.reset();
        platform::SetScreenSetup(platform::SCREEN_SETUP());
        platform::StartDisplay(platform::DISPLAY_OPTIONS{true, 800, 480});
    }
    // Adds the double to the current repository, so it must be called before the Choose that
    // should see it, and again if the repository is replaced.
    void UseZephal(uint32_t flags, bool raw) {
        const IMPL_ENTRY entry{&g_zephalMaker, &IZEPHAL::NAME(), "TEST_ZEPHAL", 0};
        repository_->RegisterImplementations(&executable_, &entry, 1);
        repository_->RegisterFactories(&entry, 1);
        g_zephal.flags = flags;
        g_zephal.rawFrameBuffer = raw;
    }
    // The chosen name, checked against the instance's own.
    std::string Choose() {
        CSTRING name;
        ISURFACE* surface = CreateDisplaySurface(&name);
        if (surface == nullptr) return "";
        EXPECT_TRUE(surface->IsUsable());
        EXPECT_EQ(std::string(repository_->GetImplementationName(surface).GetText()), name.GetText());
        repository_->ReleaseService(ISURFACE::NAME(), surface);
        return name.GetText();
    }

    test_support::TEST_CONFIG config_;
    // Declared ahead of repository_ so that it is destroyed after it; the repository was given its
    // address.
    MODULE_RECORD executable_;
    std::unique_ptr<REPOSITORY> repository_;
};

TEST_F(SurfaceChoiceTest, TheConfiguredDriverInAnyCase) {
    test_support::LOG_CAPTURE log("main");
    EXPECT_EQ(Choose(), "SURFACE_GX") << "GX by default";
    // The setting is matched without regard to case and leaves out the SURFACE_ prefix.
    config_.Set("rawdisplay", "driver", "gdi");
    EXPECT_EQ(Choose(), "SURFACE_GDI");
    EXPECT_EQ(log.Count("CreateSurface: Using driver: SURFACE_GDI"), 1) << log.Dump();
    EXPECT_GE(log.Count("CreateSurface: Available ISURFACE implementations -> '"), 1);
    config_.Set("rawdisplay", "driver", "DirectDraw");
    EXPECT_EQ(Choose(), "SURFACE_DIRECTDRAW");
}

TEST_F(SurfaceChoiceTest, FallBacks) {
    // Leaves GX and DirectDraw unusable, so the next three choices must all end at GDI, the last
    // one because no driver has that name.
    platform::SCREEN_SETUP nothing;
    nothing.rawQuery = false;
    nothing.gxModule = false;
    nothing.ddrawModule = false;
    platform::SetScreenSetup(nothing);
    EXPECT_EQ(Choose(), "SURFACE_GDI") << "an unusable GX falls back to GDI";
    config_.Set("rawdisplay", "driver", "directdraw");
    EXPECT_EQ(Choose(), "SURFACE_GDI");
    config_.Set("rawdisplay", "driver", "nosuch");
    EXPECT_EQ(Choose(), "SURFACE_GDI");

    // A removed record leaves its instance alone: each case starts with a
    // repository that made none yet.
    repository_.reset();
    // The reset above has to come first: this assignment alone would build the new repository
    // while the old one still existed.
    repository_ = std::make_unique<REPOSITORY>(&executable_);
    repository_->RemoveImplementation("ISURFACE::NAME()", "SURFACE_GDI");
    const std::string fallback = Choose();
    EXPECT_NE(fallback, "") << "the repository's default";
    EXPECT_NE(fallback, "SURFACE_GDI");

    repository_.reset();
    repository_ = std::make_unique<REPOSITORY>(&executable_);
    for (const char* name : {"SURFACE_GDI", "SURFACE_GXOVERGDI", "SURFACE_GX", "SURFACE_DIRECTDRAW"}) {
        repository_->RemoveImplementation("ISURFACE::NAME()", name);
    }
    // The report goes to the error log in the current folder.
    testing_support::TempDir folder;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    // Only the difference is checked, as earlier tests may have raised the count.
    const int32_t reports = GetUIErrorCount();
    CSTRING name;
    EXPECT_EQ(CreateDisplaySurface(&name), nullptr);
    std::filesystem::current_path(previous);
    EXPECT_EQ(GetUIErrorCount(), reports + 1);
    const std::string logged = testing_support::ReadFile(folder.file(UI_ERROR_LOG_NAME));
    const std::u16string wanted = u"No display driver available";
    // The log holds 16-bit characters, so the text is searched for as raw bytes, two for each
    // character.
    const std::string wantedBytes(reinterpret_cast<const char*>(wanted.data()), wanted.size() * 2);
    EXPECT_NE(logged.find(wantedBytes), std::string::npos) << "in the UI error log";
}

TEST_F(SurfaceChoiceTest, TheDeviceLibrarysRawFrameBufferDecides) {
    // DirectDraw is usable on the screen from SetUp, so getting GX and then GDI shows that this
    // setting is passed over.
    config_.Set("rawdisplay", "driver", "directdraw");
    UseZephal(IZEPHAL::SUPPORTS_RAW_FRAMEBUFFER, true);
    EXPECT_EQ(Choose(), "SURFACE_GX") << "whatever the driver setting says";
    g_zephal.rawFrameBuffer = false;
    EXPECT_EQ(Choose(), "SURFACE_GDI") << "straight to GDI";
}

}  // namespace
