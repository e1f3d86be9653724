// Built into the program variant that the end-to-end tests run: keeps the
// first picture a desktop window showed.
//
//   MERGEBOX_TEST_FIRST_DESKTOP_PICTURE=FILE  the first picture that the
//                                             display puts on the desktop
//                                             is written to the host file
//                                             FILE as a BMP, as it is shown
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/shell/first_frame_screenshot.h"
#include "graphics/screenshot_writer.h"
#include "platform/slots.h"

namespace {

std::atomic<bool> g_written{false};

void WriteFirstPicture(uint32_t, const uint16_t* pixels, int32_t width, int32_t height) {
    if (g_written.exchange(true)) return;
    const bool written = WriteHostFile(std::getenv("MERGEBOX_TEST_FIRST_DESKTOP_PICTURE"), [&](STREAM_SINK* sink) {
        return WriteBmpFile(width, height, pixels, sink, false);
    });
    if (!written) std::fputs("first desktop picture: not written\n", stderr);
}

struct INSTALLER {
    INSTALLER() {
        const char* path = std::getenv("MERGEBOX_TEST_FIRST_DESKTOP_PICTURE");
        if (path != nullptr && *path != '\0') platform::SetDesktopPictureHook(&WriteFirstPicture);
    }
} g_installer;

}  // namespace
