// The GUI service's test fixture: a repository, an event server, a filled
// configuration (GDI surface), a main window and the display of 240 x 320;
// a counting surface can stand in as the configured driver.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphics/core/surface_gdi.h"
#include "graphics/gui.h"
#include "kvcore/implementation/event_server.h"
#include "kvcore/implementation/repository.h"
#include "tests/support/test_config.h"

// One Reconfigure of the counting surface.
struct RECONFIGURE_CALL {
    int32_t rotation, width, height, stretchWidth, stretchHeight;
};

// What the counting surface saw and answers.
struct SURFACE_RECORD {
    bool beginAnswer = true;
    bool redrawsPrevious = false;
    bool rotates = false;
    int32_t begins = 0;
    int32_t presents = 0;
    DIRTY_GRID* presented = nullptr;
    std::vector<RECONFIGURE_CALL> reconfigured;
};
extern SURFACE_RECORD g_surface;

// The GDI surface with its frame steps and reconfigurations counted.
class COUNTING_SURFACE : public SURFACE_GDI {
public:
    bool BeginFrame(platform::HDC, uint32_t) override {
        ++g_surface.begins;
        return g_surface.beginAnswer;
    }
    void Present(DIRTY_GRID* grid) override {
        ++g_surface.presents;
        g_surface.presented = grid;
    }
    void Reconfigure(int32_t rotation, int32_t width, int32_t height, int32_t stretchWidth,
                     int32_t stretchHeight) override {
        g_surface.reconfigured.push_back({rotation, width, height, stretchWidth, stretchHeight});
        SURFACE_GDI::Reconfigure(rotation, width, height, stretchWidth, stretchHeight);
    }
    bool RedrawsPreviousDirty() override { return g_surface.redrawsPrevious; }
    bool SupportsDynamicRotation() override { return g_surface.rotates; }
};

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The counting surface as the configured driver.
    void UseCountingSurface();
    GUI_IMP* MakeGui();

    test_support::TEST_CONFIG config_;
    EVENT_SERVER events_;
    MODULE_RECORD executable_;
    std::unique_ptr<REPOSITORY> repository_;
    platform::HWND window_ = nullptr;
    std::unique_ptr<GUI_IMP> gui_;
};
