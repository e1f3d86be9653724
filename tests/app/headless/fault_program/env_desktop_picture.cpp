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
#include <string>

#include "filesys/stream_sink.h"
#include "graphics/screenshot_writer.h"
#include "platform/slots.h"

namespace {

class STRING_SINK : public STREAM_SINK {
public:
    int32_t GetError() const override { return 0; }
    int32_t Write(const void* data, uint32_t length) override {
        bytes.append(static_cast<const char*>(data), length);
        return static_cast<int32_t>(length);
    }
    bool Flush() override { return true; }

    std::string bytes;
};

std::atomic<bool> g_written{false};

void WriteFirstPicture(uint32_t, const uint16_t* pixels, int32_t width, int32_t height) {
    if (g_written.exchange(true)) return;
    STRING_SINK sink;
    std::FILE* file = std::fopen(std::getenv("MERGEBOX_TEST_FIRST_DESKTOP_PICTURE"), "wb");
    if (file == nullptr || !WriteBmpFile(width, height, pixels, &sink, false) ||
        std::fwrite(sink.bytes.data(), 1, sink.bytes.size(), file) != sink.bytes.size()) {
        std::fputs("first desktop picture: not written\n", stderr);
    }
    if (file != nullptr) std::fclose(file);
}

struct INSTALLER {
    INSTALLER() {
        const char* path = std::getenv("MERGEBOX_TEST_FIRST_DESKTOP_PICTURE");
        if (path != nullptr && *path != '\0') platform::SetDesktopPictureHook(&WriteFirstPicture);
    }
} g_installer;

}  // namespace
