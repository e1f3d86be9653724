// SURFACE_GX: writes the picture straight into the display's frame buffer.
// It finds the buffer as a raw frame buffer (from the device library, or
// from the display driver's escapes on the screen's device context) or
// through the GAPI library "gx.dll", and checks the reported layout by
// painting corner markers and looking for them (frame_buffer_layout.h).
// Settings: "rawdisplay" "gx_force_using_dll", "gx_disable_detect",
// "gx_allow_gaps", "offset_x", "offset_y"; the "gx" overrides; "gx"
// "fullscreen". Main thread only.
#pragma once

#include "graphics/core/frame_buffer_layout.h"
#include "graphics/core/present_pipeline.h"
#include "graphics/core/surface_base.h"
#include "platform/dynamic_library.h"
#include "platform/gapi.h"
#include "platform/plane_pages.h"

class SURFACE_GX : public SURFACE_BASE {
public:
    SURFACE_GX();
    // Logs "~SURFACE_GX theSurface = NULL" when it is the current surface.
    ~SURFACE_GX() override;

    void Configure(int32_t rotation, int32_t width, int32_t height, int32_t stretchWidth, int32_t stretchHeight,
                   bool doubleMode, platform::HWND window, uintptr_t extra) override;
    // Probes the frame buffer again without blanking the screen.
    void Reconfigure(int32_t rotation, int32_t width, int32_t height, int32_t stretchWidth,
                     int32_t stretchHeight) override;
    void SetStretchSize(int32_t width, int32_t height) override;
    const SURFACE_SIZE* GetStretchSize() override;
    bool BeginFrame(platform::HDC dc, uint32_t word) override;
    void Present(DIRTY_GRID* grid) override;
    int32_t GetBitsPerPixel() override;
    const SURFACE_SIZE* GetSize() override;
    int32_t GetWidth() override;
    int32_t GetHeight() override;
    const SURFACE_PITCH* GetPitch() override;
    void InvalidateAll() override;
    uint16_t* GetBuffer() override;
    bool IsUsable() override;
    int32_t AdjustRotation(int32_t angle) override;
    int32_t GetRotation() override;
    bool SupportsDynamicRotation() override;
    void GetDebugInfo(CSTRING& text) override;

    // What construction found, for the tests.
    bool IsRawMode() const { return rawMode_; }
    const FRAME_BUFFER_LAYOUT& GetDetection() const { return detection_; }
    bool IsDetectionValid() const { return detectionValid_; }
    const PRESENT_PIPELINE& GetPipeline() const { return pipeline_; }

private:
    // The display's description, in the layout of GAPI's properties.
    struct DISPLAY_PROPERTIES {
        int32_t width = 0;
        int32_t height = 0;
        int32_t xPitch = 0;
        int32_t yPitch = 0;
        int32_t bitsPerPixel = 0;
        uint32_t format = 0;
    };
    struct RAW_DESCRIPTION {
        uint16_t format = 0;
        uint16_t bitsPerPixel = 0;
        uint8_t* frame = nullptr;
        int32_t xStride = 0;
        int32_t yStride = 0;
        int32_t width = 0;
        int32_t height = 0;
    };
    class SCREEN;

    bool QueryDeviceLibrary();
    bool QueryDisplayDriver();
    void ProbeGapiLibrary();
    // The "gx" keys over the display properties (and the probe pointer
    // with readBuffer).
    void ApplyOverrides(bool readBuffer);
    void ReadGapiProperties();
    bool ProbeFrameBuffer(bool skipBlanking);
    bool ProbeGapiDisplay();
    bool Detect(uint8_t* buffer);
    void ConfigureGx(int32_t rotation, int32_t width, int32_t height, bool doubleMode, platform::HWND window,
                     bool first);
    // The view the frame is copied to, null pixels when there is none.
    FRAME_VIEW Destination(uint8_t* gapiFrame) const;

    PRESENT_PIPELINE pipeline_{SURFACE_KIND::GX};
    platform::PLANE_PAGES buffer_;
    SURFACE_SIZE size_{0, 0};
    SURFACE_PITCH pitch_{2, 0};
    int32_t rotation_ = 0;
    SURFACE_SIZE stretch_{0, 0};
    bool doubleMode_ = false;
    platform::HWND window_ = nullptr;
    platform::HDC dc_ = nullptr;

    bool rawAvailable_ = false;
    bool gapiUsable_ = false;
    bool rawMode_ = false;
    bool display32_ = false;
    RAW_DESCRIPTION raw_;
    DISPLAY_PROPERTIES properties_;
    uint8_t* probe_ = nullptr;
    FRAME_BUFFER_LAYOUT detection_;
    bool detectionValid_ = false;

    platform::MODULE_HANDLE gxLibrary_ = nullptr;
    platform::GX_OPEN_DISPLAY_FUNCTION gxOpenDisplay_ = nullptr;
    platform::GX_CLOSE_DISPLAY_FUNCTION gxCloseDisplay_ = nullptr;
    platform::GX_BEGIN_DRAW_FUNCTION gxBeginDraw_ = nullptr;
    platform::GX_END_DRAW_FUNCTION gxEndDraw_ = nullptr;
    platform::GX_GET_DISPLAY_PROPERTIES_FUNCTION gxGetDisplayProperties_ = nullptr;

    uint32_t offsetX_ = 0;
    uint32_t offsetY_ = 0;
};

// Whether the shell's full-screen switch exists (asked of the GUI service
// when there is one; false without).
bool ShellFullScreenSupported();
// The application's main window, or null while there is none.
platform::HWND ApplicationMainWindow();
