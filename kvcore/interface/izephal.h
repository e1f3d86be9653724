// IZEPHAL: the client of the device-abstraction library. Looking it up
// loads the library; what the device can tell is in its support flags.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class IZEPHAL : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    enum : uint32_t {
        SUPPORTS_RAW_FRAMEBUFFER = 0x8,
        SUPPORTS_DEVICE_NAME = 0x10,
        SUPPORTS_SDCARD_PATH = 0x20,
    };

    // Whether the device library was loaded and answers.
    virtual bool IsAvailable() = 0;
    virtual uint32_t GetSupportFlags() = 0;
    // False when the library cannot tell.
    virtual bool GetDeviceName(WSTRING* name) = 0;
    virtual bool GetSdCardPath(WSTRING* path) = 0;
    // The display's raw frame buffer, when the device has one (with
    // SUPPORTS_RAW_FRAMEBUFFER).
    virtual bool IsRawFrameBufferSupported() = 0;
    // Format (1 5-6-5, 2 5-5-5), bits per pixel, pixel (0, 0), the bytes to
    // the right and lower neighbours, and the size; false when unknown.
    virtual bool GetRawFrameBufferInfo(uint16_t* format, uint16_t* bitsPerPixel, uint8_t** frame, int32_t* xStride,
                                       int32_t* yStride, int32_t* width, int32_t* height) = 0;
};
