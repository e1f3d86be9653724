/*
 * Keeps the screen's pixels in one block of memory arranged as the panel has them, in one of three
 * pixel formats and possibly mirrored or transposed, and converts between that and RGB565. Access
 * to the pixels goes through Current, which makes the memory anew when the screen size has
 * changed, so addresses and descriptions obtained earlier no longer hold after that. Offset turns
 * screen coordinates into a place in the memory. Writing pixels changes this memory alone;
 * ShowScreenRect then copies an area into the pictures of the visible windows.
 */
#include "platform/screen_memory.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/display.h"
#include "platform/display_backend.h"
#include "platform/rgb565_pixel.h"
#include "platform/plane_pages.h"
#include "platform/window_picture.h"
#include "platform/window_system.h"

namespace platform {

namespace {

// Width and height are those of the screen as seen, before mirroring or transposing. Make sets
// them together with bytesPerPixel and the memory, and they must stay in step, since offsets are
// worked out from them.
struct SCREEN {
    SCREEN_SETUP setup;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 2;
    PLANE_PAGES memory;
    bool made = false;
    SCREEN_DRAW_HOOK hook = nullptr;
};

// Never destroyed: windows may still be shown while the process exits.
SCREEN& State() {
    static SCREEN* screen = new SCREEN;
    return *screen;
}

// The setup must be in place before this call, as the format decides the pixel size. The old
// pixels are not carried over.
void Make(SCREEN& screen) {
    GetScreenSize(&screen.width, &screen.height);
    screen.bytesPerPixel = screen.setup.format == SCREEN_FORMAT::XRGB8888 ? 4 : 2;
    const size_t bytes = static_cast<size_t>(screen.width) * screen.height * screen.bytesPerPixel;
    screen.memory = PLANE_PAGES();  // freed first, so the new one may take its place
    screen.memory = PLANE_PAGES(bytes);
    screen.made = true;
}

// The screen, made again when the screen size changed.
SCREEN& Current() {
    SCREEN& screen = State();
    int32_t width = 0;
    int32_t height = 0;
    GetScreenSize(&width, &height);
    if (!screen.made || width != screen.width || height != screen.height) Make(screen);
    return screen;
}

uint8_t* Base(SCREEN& screen) { return screen.memory.As<uint8_t>(); }

// Byte offset of screen pixel (x, y) in the panel's memory.
size_t Offset(const SCREEN& screen, int32_t x, int32_t y) {
    // Mirroring comes first, then the choice of storing by rows or by columns. On a 240 by 320
    // screen of 2-byte pixels, transposed and with mirrorY, pixel (10, 20) has column 10 and row
    // 299: index 10 * 320 + 299 = 3499, offset 6998. Nothing is checked here, so callers clip or
    // call Inside first.
    const PANEL_LAYOUT& panel = screen.setup.panel;
    const int64_t column = panel.mirrorX ? screen.width - 1 - x : x;
    const int64_t row = panel.mirrorY ? screen.height - 1 - y : y;
    const int64_t index = panel.transposed ? column * screen.height + row : row * screen.width + column;
    return static_cast<size_t>(index) * screen.bytesPerPixel;
}

bool Inside(const SCREEN& screen, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < screen.width && y < screen.height;
}

// The value is in the screen's own format; a point outside the screen reads as 0.
uint32_t PixelAt(SCREEN& screen, int32_t x, int32_t y) {
    if (!Inside(screen, x, y)) return 0;
    const uint8_t* at = Base(screen) + Offset(screen, x, y);
    if (screen.bytesPerPixel == 4) {
        uint32_t value;
        std::memcpy(&value, at, 4);
        return value;
    }
    uint16_t value;
    std::memcpy(&value, at, 2);
    return value;
}

uint16_t Rgb565Of(SCREEN_FORMAT format, uint32_t value) {
    switch (format) {
    case SCREEN_FORMAT::RGB555: {
        // Green grows from 5 to 6 bits by repeating its top bit as the new lowest one, so white
        // stays white: 0x7FFF gives 0xF800, 0x07C0, 0x0020 and 0x001F, together 0xFFFF.
        const uint32_t green = (value >> 5) & 0x1F;
        return static_cast<uint16_t>(((value & 0x7C00) << 1) | (green << 6) | (green >> 4) << 5 | (value & 0x1F));
    }
    case SCREEN_FORMAT::XRGB8888: return rgb565::Pack((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    default: return static_cast<uint16_t>(value);
    }
}

// A channel of the given bits widened to 8 with its high bits repeated: the
// 32-bit screen shows full white for 0xFFFF, unlike rgb565's shift-only
// widening that the drawing code relies on.
uint32_t Expand(uint32_t value, int bits) {
    // For 5 bits this is value << 3 | value >> 2, so 16 becomes 128 + 4 = 132 and 31 becomes 255.
    // The second shift needs bits to be at least 4.
    return (value << (8 - bits)) | (value >> (2 * bits - 8));
}

}  // namespace

void SetScreenSetup(const SCREEN_SETUP& setup) {
    SCREEN& screen = State();
    screen.setup = setup;
    // Made anew unconditionally, because Current notices a changed size but not a changed format
    // or layout.
    Make(screen);
}

SCREEN_SETUP GetScreenSetup() { return State().setup; }

SCREEN_DESCRIPTION GetScreenDescription() {
    SCREEN& screen = Current();
    SCREEN_DESCRIPTION description;
    description.width = screen.width;
    description.height = screen.height;
    description.bitsPerPixel = screen.bytesPerPixel * 8;
    // An empty screen has no pixel (0, 0) to point at, so the frame and pitches keep their
    // defaults.
    if (screen.width <= 0 || screen.height <= 0) return description;
    const size_t origin = Offset(screen, 0, 0);
    // The frame is the address of pixel (0, 0), which on a mirrored panel is not the start of the
    // memory; negative pitches lead back from there.
    description.frame = Base(screen) + origin;
    // Pitches of a one-pixel-wide or -high screen still follow the layout.
    const PANEL_LAYOUT& panel = screen.setup.panel;
    const int32_t along = screen.bytesPerPixel;
    const int32_t across = (panel.transposed ? screen.height : screen.width) * screen.bytesPerPixel;
    // In the 240 by 320 example, transposed with mirrorY, along is 2 and across 640, so xPitch is
    // 640 and yPitch -2. Pixel (0, 0) lies at offset 638, and 638 + 10 * 640 - 20 * 2 = 6998, as
    // Offset has it. The two must be changed together.
    description.xPitch = (panel.transposed ? across : along) * (panel.mirrorX ? -1 : 1);
    description.yPitch = (panel.transposed ? along : across) * (panel.mirrorY ? -1 : 1);
    return description;
}

SCREEN_DESCRIPTION GetReportedScreenDescription() {
    SCREEN_DESCRIPTION description = GetScreenDescription();
    SCREEN& screen = State();
    // The frame becomes the first byte of the memory, whatever the layout, and the pitches come
    // from the setup; width, height and depth remain the real ones.
    if (screen.setup.misreport) {
        description.frame = Base(screen);
        description.xPitch = screen.setup.reportedXPitch;
        description.yPitch = screen.setup.reportedYPitch;
    }
    return description;
}

// The address holds until the memory is made again, by a new setup or a changed screen size. bytes
// may be null.
uint8_t* GetScreenMemory(size_t* bytes) {
    SCREEN& screen = Current();
    if (bytes) *bytes = static_cast<size_t>(screen.width) * screen.height * screen.bytesPerPixel;
    return Base(screen);
}

uint32_t ReadScreenPixel(int32_t x, int32_t y) { return PixelAt(Current(), x, y); }

void WriteScreenPixel(int32_t x, int32_t y, uint32_t value) {
    SCREEN& screen = Current();
    // Points outside the screen are ignored, so callers need not clip.
    if (!Inside(screen, x, y)) return;
    uint8_t* at = Base(screen) + Offset(screen, x, y);
    if (screen.bytesPerPixel == 4) {
        std::memcpy(at, &value, 4);
    } else {
        const uint16_t pixel = static_cast<uint16_t>(value);
        std::memcpy(at, &pixel, 2);
    }
}

uint16_t ReadScreenPixel565(int32_t x, int32_t y) { return Rgb565OfScreenValue(ReadScreenPixel(x, y)); }

void WriteScreenPixel565(int32_t x, int32_t y, uint16_t pixel) { WriteScreenPixel(x, y, ScreenValueOf565(pixel)); }

void FillScreenRect565(const RECT& area, uint16_t pixel) {
    SCREEN& screen = Current();
    const int32_t left = std::max(area.left, 0);
    const int32_t top = std::max(area.top, 0);
    const int32_t right = std::min(area.right, screen.width);
    const int32_t bottom = std::min(area.bottom, screen.height);
    const uint32_t value = ScreenValueOf565(pixel);
    const uint16_t narrow = static_cast<uint16_t>(value);
    uint8_t* const base = Base(screen);
    // Rows stored left to right are filled whole.
    const bool straightRows = !screen.setup.panel.mirrorX && !screen.setup.panel.transposed;
    for (int32_t y = top; y < bottom; ++y) {
        if (straightRows && left < right) {
            uint8_t* const row = base + Offset(screen, left, y);
            const size_t size = static_cast<size_t>(screen.bytesPerPixel);
            std::memcpy(row, size == 4 ? static_cast<const void*>(&value) : &narrow, size);
            // The pixels written so far are copied after themselves.
            const size_t count = static_cast<size_t>(right - left);
            // The filled part doubles each time: for 10 pixels, done goes 1, 2, 4, 8, and the last
            // copy takes the remaining 2. more never exceeds done, so source and destination do
            // not overlap, as memcpy requires.
            for (size_t done = 1; done < count;) {
                const size_t more = std::min(done, count - done);
                std::memcpy(row + done * size, row, more * size);
                done += more;
            }
            continue;
        }
        for (int32_t x = left; x < right; ++x) {
            uint8_t* at = base + Offset(screen, x, y);
            if (screen.bytesPerPixel == 4) {
                std::memcpy(at, &value, 4);
            } else {
                std::memcpy(at, &narrow, 2);
            }
        }
    }
}

void ReadScreen565(std::vector<uint16_t>* pixels, int32_t* width, int32_t* height) {
    SCREEN& screen = Current();
    *width = screen.width;
    *height = screen.height;
    // The result is stored row by row from the top left without padding, whatever the panel's
    // layout.
    pixels->resize(static_cast<size_t>(screen.width) * screen.height);
    const SCREEN_FORMAT format = screen.setup.format;
    for (int32_t y = 0; y < screen.height; ++y) {
        for (int32_t x = 0; x < screen.width; ++x) {
            (*pixels)[static_cast<size_t>(y) * screen.width + x] = Rgb565Of(format, PixelAt(screen, x, y));
        }
    }
}

uint32_t ScreenValueOfColour(COLORREF colour) {
    // A COLORREF has red in its lowest byte, while the screen formats have blue there: pure red,
    // 0x0000FF, becomes 0xFF0000 in XRGB8888.
    const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    switch (State().setup.format) {
    case SCREEN_FORMAT::RGB555: return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case SCREEN_FORMAT::XRGB8888: return (r << 16) | (g << 8) | b;
    default: return rgb565::Pack(r, g, b);
    }
}

uint32_t ScreenValueOf565(uint16_t pixel) {
    switch (State().setup.format) {
    // Red and the upper five bits of green move down by one and green's lowest bit is lost: 0xFFFF
    // becomes 0x7FFF.
    case SCREEN_FORMAT::RGB555: return (pixel & 0x1F) | ((pixel >> 1) & 0x7FE0);
    case SCREEN_FORMAT::XRGB8888:
        // Widening keeps the original bits on top, so the truncation in Rgb565Of gives back the
        // same pixel.
        return (Expand(pixel >> 11, 5) << 16) | (Expand((pixel >> 5) & 0x3F, 6) << 8) | Expand(pixel & 0x1F, 5);
    default: return pixel;
    }
}

uint16_t Rgb565OfScreenValue(uint32_t value) { return Rgb565Of(State().setup.format, value); }

void ShowScreenRect(const RECT& area) {
    if (!WindowPicturesKept()) return;
    SCREEN& screen = Current();
    const SCREEN_FORMAT format = screen.setup.format;
    std::vector<WINDOW_PTR> windows;
    {
        // The windows are gathered under the lock and handled after it is released, so it is not
        // held while pixels are copied.
        KERNEL_LOCK lock;
        for (const auto& entry : TheWindowSystem().windows) {
            if (entry.second->alive && entry.second->visible && !entry.second->minimized) {
                windows.push_back(entry.second);
            }
        }
    }
    // Stacking order plays no part: where windows overlap, each of them gets the screen's pixels
    // for the shared area.
    for (const WINDOW_PTR& window : windows) {
        RECT rect;
        {
            KERNEL_LOCK lock;
            rect = window->rect;
        }
        bool changed = false;
        {
            std::lock_guard<std::mutex> lock(window->picture.mutex);
            WINDOW_PICTURE& picture = window->picture;
            // Screen coordinates covered by both the window and the area.
            const int32_t left = std::max({area.left, rect.left, 0});
            const int32_t top = std::max({area.top, rect.top, 0});
            // The right and bottom limits use the picture's own size, not the window's rectangle,
            // so a picture of another size is not written past its end.
            const int32_t right = std::min({area.right, rect.left + picture.width, screen.width});
            const int32_t bottom = std::min({area.bottom, rect.top + picture.height, screen.height});
            // 5-6-5 rows stored left to right are copied as they are.
            const bool straightRows = format == SCREEN_FORMAT::RGB565 && !screen.setup.panel.mirrorX &&
                                      !screen.setup.panel.transposed;
            for (int32_t y = top; y < bottom; ++y) {
                // The row begins at the window's left edge, hence the x - rect.left below: with
                // rect.left at 30, screen column 50 goes to index 20.
                uint16_t* row = picture.Pixels() + static_cast<size_t>(y - rect.top) * picture.width;
                if (straightRows && left < right) {
                    std::memcpy(row + (left - rect.left), Base(screen) + Offset(screen, left, y),
                                static_cast<size_t>(right - left) * 2);
                } else {
                    for (int32_t x = left; x < right; ++x) row[x - rect.left] = Rgb565Of(format, PixelAt(screen, x, y));
                }
                changed = true;
            }
        }
        // Called once the picture's mutex is released, so code it runs can lock the picture.
        if (changed) NotifyPictureChanged(window->id);
    }
}

void ShowScreenMemory() {
    SCREEN& screen = Current();
    ShowScreenRect(RECT{0, 0, screen.width, screen.height});
}

void SetScreenDrawHook(SCREEN_DRAW_HOOK hook) { State().hook = hook; }

void CallScreenDrawHook() {
    // The hook is read once into a local, so the pointer tested is the one called; null means no
    // hook.
    if (SCREEN_DRAW_HOOK hook = State().hook) hook();
}

}  // namespace platform
