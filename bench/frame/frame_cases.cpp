/*
 * Builds the drawing cases of the frame benchmark, each with two sides: Own runs the system's
 * graphics code, Peer runs SDL, libjpeg-turbo or a plain loop. Constructors prepare patterns,
 * bitmaps, glyphs and encoded files, which keeps that work out of the timed calls. MakeCase turns
 * a name into a case; the caller checks Ready, then calls Reset, Own, Peer and Collect in that
 * order and compares the two frames with Differences, within Tolerance. Collect fetches results
 * that a side left outside its frame. COMPOSED_FRAME borrows four cases and draws them into the
 * present case's buffer.
 */
#include "bench/frame/frame_cases.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <jpeglib.h>

#include "basic/memory.h"
#include "filesys/memory_image_stream.h"
#include "graphics/core/dirty_grid.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/kvlayer.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_drawing.h"
#include "graphics/core/surface_gx.h"
#include "graphics/image_codec.h"
#include "platform/display.h"
#include "platform/screen_memory.h"
#include "platform/window.h"
#include "services/fonts/freetype_engine.h"
#include "services/fonts/freetype_font.h"

namespace frame_bench {

namespace {

// A 5-6-5 colour as SDL's ARGB8888 with the alpha, each channel widened by
// repeating its high bits (so that SDL's narrowing gives the colour back).
uint32_t ToArgb(uint16_t colour, uint8_t alpha) {
    // Example: red 16 becomes 128 | 4 = 132, and 132 >> 3 is 16 again; red 31 becomes 248 | 7 =
    // 255, so full intensity stays full.
    const uint32_t r = (colour >> 11) & 31;
    const uint32_t g = (colour >> 5) & 63;
    const uint32_t b = colour & 31;
    return (static_cast<uint32_t>(alpha) << 24) | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) |
           ((b << 3) | (b >> 2));
}

// An SDL surface over pixels the caller keeps.
SDL_Surface* SurfaceOver(void* pixels, int32_t width, int32_t height, int32_t depth, uint32_t format) {
    // SDL neither copies nor frees these pixels, so they must outlive the surface. The pitch
    // assumes rows without padding: 800 pixels of 16 bits make 1600 bytes.
    return SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, depth, width * depth / 8, format);
}

// Frees the surface alone; the pixels under it stay with their owner.
struct SURFACE_DELETER {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SDL_SURFACE_PTR = std::unique_ptr<SDL_Surface, SURFACE_DELETER>;

// Equal seeds give equal pixels, which Reset needs: areas that neither side draws must still
// compare equal.
void FillPattern(FRAME& frame, uint32_t seed) {
    for (int32_t y = 0; y < frame.Height(); ++y) {
        for (int32_t x = 0; x < frame.Width(); ++x) frame.Pixels()[static_cast<size_t>(y) * frame.Width() + x] =
            PatternPixel(x, y, seed);
    }
}

// ---- fill and copy ----

class FILL_CASE : public FRAME_CASE {
public:
    FILL_CASE(int32_t width, int32_t height) : FRAME_CASE(width, height) { layer_.SetColor(FILL_COLOUR); }
    void Own() override { DrawOwn(own_.Context()); }
    // SDL_FillRect expects a colour in the surface's own format, so the 5-6-5 value goes in
    // unconverted. The null rectangle means the whole surface.
    void Peer() override { SDL_FillRect(peer_.Sdl(), nullptr, FILL_COLOUR); }
    // Takes the target as a parameter so that COMPOSED_FRAME can aim the same layer at the present
    // buffer instead of own_.
    void DrawOwn(RENDER_CONTEXT context) { layer_.Draw(&context); }

private:
    SOLID_LAYER layer_;
};

// Both sides read the same pixels, as source_ is a surface over the background's colour plane.
// source_ is declared after layer_ and so is destroyed first, while the plane still exists.
class COPY_CASE : public FRAME_CASE {
public:
    COPY_CASE(int32_t width, int32_t height) : FRAME_CASE(width, height) {
        auto* background = new KVBITMAP();  // the layer owns it
        background->CreatePlanes(static_cast<int16_t>(width), static_cast<int16_t>(height), false);
        uint16_t* plane = background->GetColorPlane();
        for (int32_t y = 0; y < height; ++y) {
            // Rows are stepped by width here and in the surface below, so the plane must be
            // packed. Seed 2 differs from the seed 0 of Reset, so a side that copies nothing shows
            // up in the comparison.
            for (int32_t x = 0; x < width; ++x) plane[static_cast<size_t>(y) * width + x] = PatternPixel(x, y, 2);
        }
        layer_.SetBackground(background);
        source_.reset(SurfaceOver(plane, width, height, 16, SDL_PIXELFORMAT_RGB565));
        SDL_SetSurfaceBlendMode(source_.get(), SDL_BLENDMODE_NONE);
    }
    void Own() override {
        RENDER_CONTEXT context = own_.Context();
        layer_.Draw(&context);
    }
    void Peer() override { SDL_BlitSurface(source_.get(), nullptr, peer_.Sdl(), nullptr); }

private:
    SOLID_LAYER layer_;
    SDL_SURFACE_PTR source_;
};

// ---- sprites ----

constexpr int32_t SPRITE_SIDE = 64;
constexpr int32_t SPRITE_COUNT = 64;
// With eight sprites to a row, i % SPRITE_IMAGES is also the column, so each column repeats one
// image.
constexpr int32_t SPRITE_IMAGES = 8;

// An icon: a disc of the pattern with a soft edge over transparent corners.
uint8_t IconAlpha(int32_t x, int32_t y) {
    // The centre 31.5 lies between pixels 31 and 32, the middle of a 64-pixel side. The result
    // runs from 0 to 32. At (2, 31) the distance is about 29.5, edge about 0.496 and alpha 15; at
    // (0, 0) edge is negative and alpha 0.
    const double dx = x - 31.5;
    const double dy = y - 31.5;
    const double edge = 30.0 - std::sqrt(dx * dx + dy * dy);
    if (edge <= 0) return 0;
    return edge >= 1.0 ? 32 : static_cast<uint8_t>(edge * 32);
}

// Eight images serve 64 sprites. Sprites and SDL surfaces refer to pixels held in bitmaps_ and
// argb_, so those two must stay unchanged once the constructor is done.
class SPRITES_CASE : public FRAME_CASE {
public:
    SPRITES_CASE(int32_t width, int32_t height, bool alpha) : FRAME_CASE(width, height) {
        for (int32_t i = 0; i < SPRITE_IMAGES; ++i) {
            auto bitmap = std::make_unique<KVBITMAP>();
            bitmap->CreatePlanes(SPRITE_SIDE, SPRITE_SIDE, alpha);
            std::vector<uint32_t> argb(SPRITE_SIDE * SPRITE_SIDE);
            for (int32_t y = 0; y < SPRITE_SIDE; ++y) {
                for (int32_t x = 0; x < SPRITE_SIDE; ++x) {
                    const size_t at = static_cast<size_t>(y) * SPRITE_SIDE + x;
                    const uint16_t colour = PatternPixel(x, y, 10 + i);
                    const uint8_t a = IconAlpha(x, y);
                    bitmap->GetColorPlane()[at] = colour;
                    if (alpha) bitmap->GetAlphaPlane()[at] = a;
                    // Scales 0..31 to 0..248, so 15 becomes 120. An alpha of 32 would give 256,
                    // which does not fit in a byte, and is therefore set to 255.
                    argb[at] = ToArgb(colour, a >= 32 ? 255 : static_cast<uint8_t>(a * 8));
                }
            }
            if (alpha) {
                // The pixels move into argb_ before the surface is made over them. When argb_
                // grows later, its inner vectors are moved and keep their buffers, so earlier
                // surfaces stay valid.
                argb_.push_back(std::move(argb));
                sources_.emplace_back(
                    SurfaceOver(argb_.back().data(), SPRITE_SIDE, SPRITE_SIDE, 32, SDL_PIXELFORMAT_ARGB8888));
                SDL_SetSurfaceBlendMode(sources_.back().get(), SDL_BLENDMODE_BLEND);
            } else {
                // Without alpha, SDL reads the bitmap's own colour plane. Moving the unique_ptr
                // into bitmaps_ afterwards does not move the bitmap.
                sources_.emplace_back(
                    SurfaceOver(bitmap->GetColorPlane(), SPRITE_SIDE, SPRITE_SIDE, 16, SDL_PIXELFORMAT_RGB565));
                SDL_SetSurfaceBlendMode(sources_.back().get(), SDL_BLENDMODE_NONE);
            }
            bitmaps_.push_back(std::move(bitmap));
        }
        // Eight rows of eight over the whole frame, overlapping where the
        // frame is small.
        for (int32_t i = 0; i < SPRITE_COUNT; ++i) {
            // Multiplying before dividing makes the last column end flush with the frame: at width
            // 800, column 1 is at 736 / 7 = 105 and column 7 at 736. A frame narrower than a
            // sprite gives 0.
            const int32_t x = (i % 8) * std::max(0, width - SPRITE_SIDE) / 7;
            // At height 480 the rows lie 59 or 60 pixels apart, less than the sprite's 64, so
            // neighbouring rows overlap slightly. Both sides must therefore draw the sprites in
            // the same order.
            const int32_t y = (i / 8) * std::max(0, height - SPRITE_SIDE) / 7;
            auto sprite = std::make_unique<LAYER_SPRITE>();
            sprite->SetBitmap(bitmaps_[static_cast<size_t>(i % SPRITE_IMAGES)].get(), false, false);
            // Clears every flag first, so that nothing left by the constructor or by SetBitmap
            // changes how the sprite is drawn.
            sprite->ClearFlags(0xFFFFFFFFu);
            sprite->SetFlags(alpha ? LAYER_SPRITE::FLAG_ALPHA_PLANE : 0);
            sprite->SetPosition(static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
            sprites_.push_back(std::move(sprite));
            places_.push_back(SDL_Rect{x, y, SPRITE_SIDE, SPRITE_SIDE});
        }
    }
    // The sprites were given raw pointers to bitmaps_ and must go before them. Clearing here also
    // puts them ahead of drawer_, which as the last member would otherwise be destroyed first.
    ~SPRITES_CASE() override { sprites_.clear(); }

    void Own() override { DrawOwn(own_.Context()); }
    void DrawOwn(RENDER_CONTEXT context) {
        // The initialiser passes top before left. Both are 0 in the contexts built here, so a
        // mix-up would not show in the comparison.
        const SPRITE_CLIP clip{0, 0, context.draw.top, context.draw.left, context.draw.right, context.draw.bottom};
        for (auto& sprite : sprites_) drawer_.DrawSprite(&context, sprite.get(), &clip);
    }
    void Peer() override {
        for (size_t i = 0; i < sprites_.size(); ++i) {
            // SDL writes the clipped rectangle back through this pointer, so it gets a copy and
            // places_ keeps its values for the next call.
            SDL_Rect place = places_[i];
            SDL_BlitSurface(sources_[i % SPRITE_IMAGES].get(), nullptr, peer_.Sdl(), &place);
        }
    }
    // SDL takes an alpha of 31/32 (248) as opaque where the system blends.
    int32_t Tolerance() const override { return argb_.empty() ? 0 : 1; }

private:
    std::vector<std::unique_ptr<KVBITMAP>> bitmaps_;
    // Filled only for sprites with alpha, so Tolerance can tell the two variants apart by whether
    // it is empty. Declared before sources_, whose surfaces point into it.
    std::vector<std::vector<uint32_t>> argb_;
    std::vector<SDL_SURFACE_PTR> sources_;
    std::vector<std::unique_ptr<LAYER_SPRITE>> sprites_;
    std::vector<SDL_Rect> places_;
    SPRITE_DRAWER drawer_;
};

// ---- scaled and rotated ----

constexpr int32_t IMAGE_SIDE = 256;

// One image drawn either at double size or rotated. Only the scaled variant has a peer that draws
// the same picture.
class TRANSFORMED_CASE : public FRAME_CASE {
public:
    TRANSFORMED_CASE(int32_t width, int32_t height, bool rotated)
        : FRAME_CASE(width, height), rotated_(rotated) {
        image_.CreatePlanes(IMAGE_SIDE, IMAGE_SIDE, false);
        for (int32_t y = 0; y < IMAGE_SIDE; ++y) {
            for (int32_t x = 0; x < IMAGE_SIDE; ++x) image_.GetColorPlane()[y * IMAGE_SIDE + x] = PatternPixel(x, y, 7);
        }
        source_.reset(SurfaceOver(image_.GetColorPlane(), IMAGE_SIDE, IMAGE_SIDE, 16, SDL_PIXELFORMAT_RGB565));
        SDL_SetSurfaceBlendMode(source_.get(), SDL_BLENDMODE_NONE);
        // Twice the size, centred; even offsets keep a clipped edge on a
        // whole source pixel for both sides.
        place_ = SDL_Rect{((width - 2 * IMAGE_SIDE) / 2) & ~1, ((height - 2 * IMAGE_SIDE) / 2) & ~1, 2 * IMAGE_SIDE,
                          2 * IMAGE_SIDE};
        sprite_.SetBitmap(&image_, false, false);
        sprite_.ClearFlags(0xFFFFFFFFu);
        if (rotated) {
            sprite_.SetFlags(LAYER_SPRITE::FLAG_ROTATE);
            sprite_.SetAngle(30 << 16);
            sprite_.SetPosition(static_cast<int16_t>(width / 2), static_cast<int16_t>(height / 2), 0);
        } else {
            sprite_.SetFlags(LAYER_SPRITE::FLAG_ZOOM);
            // Has to double the side, to match the 2 * IMAGE_SIDE that SDL scales to through
            // place_.
            sprite_.SetZoom(2048, 2048);
            sprite_.SetPosition(static_cast<int16_t>(place_.x), static_cast<int16_t>(place_.y), 0);
        }
    }
    void Own() override {
        RENDER_CONTEXT context = own_.Context();
        const SPRITE_CLIP clip{0, 0, context.draw.top, context.draw.left, context.draw.right, context.draw.bottom};
        drawer_.DrawSprite(&context, &sprite_, &clip);
    }
    void Peer() override {
        // A copy, because SDL_BlitScaled stores the rectangle it finally used in its argument.
        SDL_Rect place = place_;
        SDL_BlitScaled(source_.get(), nullptr, peer_.Sdl(), &place);
    }
    // A negative tolerance tells the caller to skip the comparison and the peer timing. Peer can
    // still be called for the rotated case, but it draws the unrotated, scaled image.
    int32_t Tolerance() const override { return rotated_ ? -1 : 0; }

private:
    bool rotated_;
    // Declared before source_ and sprite_, which both refer to it, so it is destroyed after them.
    KVBITMAP image_;
    SDL_SURFACE_PTR source_;
    // For an 800 x 480 frame this is x 144, y -16, with a side of 512: 16 rows hang over at the
    // top and at the bottom, which is 8 whole source rows each. Clearing the lowest bit rounds
    // down for negative offsets too, so -15 becomes -16.
    SDL_Rect place_;
    LAYER_SPRITE sprite_;
    SPRITE_DRAWER drawer_;
};

// ---- text ----

constexpr const char* FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Thirty lines of 16 pixels fill a height of 480 exactly.
constexpr int32_t TEXT_LINES = 30;
constexpr int32_t TEXT_COLUMNS = 60;
constexpr int32_t TEXT_PIXELS = 16;
// A dark grey: 3, 7 and 3 in the 5-6-5 channels.
constexpr uint16_t TEXT_BACKGROUND = 0x18E3;

// A stream over a copy of the file's bytes, or null.
FILE_STREAM* ReadFileStream(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reading through the buffer iterators leaves the stream's state alone, so this catches a file
    // that could not be opened. An empty file passes here and is caught by the next test.
    if (!in.good() && !in.eof()) return nullptr;
    if (bytes.empty()) return nullptr;
    auto* copy = static_cast<uint8_t*>(AllocMemory(bytes.size()));
    std::memcpy(copy, bytes.data(), bytes.size());
    return new MEMORY_IMAGE_STREAM(copy, static_cast<int64_t>(bytes.size()));
}

// Layout happens once in the constructor, so the timed calls mostly place and blend glyphs. Both
// sides read the same glyph records, which keeps differences in font rendering out of the
// comparison.
class TEXT_CASE : public FRAME_CASE {
public:
    TEXT_CASE(int32_t width, int32_t height) : FRAME_CASE(width, height) {
        // Starts an engine only when none is current. An engine made here belongs to the case and
        // ends with it; one that already exists is left alone.
        if (FREETYPE_ENGINE::Current() == nullptr) {
            engine_ = std::make_unique<FREETYPE_ENGINE>();
            engine_->Start();
        }
        FILE_STREAM* file = ReadFileStream(FONT_FILE);
        // Leaving early keeps lines_ empty, which is how Ready reports a missing font.
        if (file == nullptr) return;
        font_ = std::make_unique<FREETYPE_FONT>(WSTRING::ConstructLiteral(u"sans"));
        font_->SetFile(file);
        font_->Load();
        font_->SetSize(TEXT_PIXELS);
        if (font_->GetFace() == nullptr) return;
        static const char16_t WORDS[] = u"The quick brown fox jumps over the lazy dog; 0123456789 ÄÖÜ äöü ß! ";
        // Leaves out the terminating null, so the modulo below never picks it.
        const int32_t wordsLength = static_cast<int32_t>(std::size(WORDS)) - 1;
        for (int32_t line = 0; line < TEXT_LINES; ++line) {
            LINE text;
            std::u16string chars;
            for (int32_t c = 0; c < TEXT_COLUMNS; ++c) chars += WORDS[(line * 7 + c) % wordsLength];
            text.layout.text = WSTRING::ConstructFromChars(chars.c_str(), static_cast<int32_t>(chars.size()));
            text.origin = FONT_POINT{8 * 64, (line * TEXT_PIXELS + TEXT_PIXELS - 3) * 64};
            text.glyphs.resize(TEXT_COLUMNS);
            // Runs while the layout has no target buffer yet. The glyph vector handed in here is
            // the one that DrawOwn passes again and Peer reads.
            font_->DrawText(text.layout, text.origin, DRAW_PREPARE_ONLY, TEXT_COLOUR, 0, 0, TEXT_COLUMNS, text.glyphs);
            lines_.push_back(std::move(text));
        }
    }
    ~TEXT_CASE() override {
        // Lines go first, then the font; the engine follows through the member order, so it
        // outlives the font that was loaded under it.
        lines_.clear();
        font_.reset();
    }

    bool Ready() const override { return !lines_.empty(); }
    void Reset() override {
        // Both sides blend over what is already there, so the frames are comparable only when both
        // start from the same ground and are drawn once.
        own_.Fill(TEXT_BACKGROUND);
        peer_.Fill(TEXT_BACKGROUND);
    }
    void Own() override { DrawOwn(own_.Context()); }
    void DrawOwn(RENDER_CONTEXT context) {
        for (LINE& line : lines_) {
            // The target is set again on every draw, because the same lines go into own_ or into
            // the present buffer. The pitch is in bytes and the width in 16-bit pixels: 1600 / 2 =
            // 800.
            line.layout.buffer = context.view.pixels;
            line.layout.bufferWidth = context.view.yPitch / 2;
            line.layout.bufferHeight = context.draw.bottom;
            font_->DrawText(line.layout, line.origin, 0, TEXT_COLOUR, 0, 0, TEXT_COLUMNS, line.glyphs);
        }
    }
    // The same glyph bitmaps at the same pen positions, blended with the
    // usual (source x a + target x (255 - a)) / 255 per channel.
    void Peer() override {
        const int32_t width = peer_.Width();
        const int32_t height = peer_.Height();
        const int32_t sr = TEXT_COLOUR >> 11, sg = (TEXT_COLOUR >> 5) & 63, sb = TEXT_COLOUR & 31;
        for (const LINE& line : lines_) {
            FONT_POINT pen = line.origin;
            for (const GLYPH_RECORD& glyph : line.glyphs) {
                pen.x += glyph.kerningX;
                pen.y += glyph.kerningY;
                // The shift turns 1/64 pixels into whole ones, rounding down. The glyph's top is
                // measured up from the baseline: with the pen at 832 and a top of 12, the first
                // row is 13 - 12 = 1.
                const int32_t x0 = (pen.x >> 6) + glyph.left;
                const int32_t y0 = (pen.y >> 6) - glyph.top;
                // Starts at the first glyph row inside the frame, so y0 = -2 skips two rows, and
                // stops at the lower edge. The inner loop clips the columns in the same way.
                for (int32_t gy = std::max(0, -y0); gy < glyph.rows && y0 + gy < height; ++gy) {
                    uint16_t* row = peer_.Pixels() + static_cast<size_t>(y0 + gy) * width;
                    const uint8_t* coverage = glyph.coverage.data() + static_cast<size_t>(gy) * glyph.width;
                    for (int32_t gx = std::max(0, -x0); gx < glyph.width && x0 + gx < width; ++gx) {
                        const int32_t a = coverage[gx];
                        if (a == 0) continue;
                        const uint16_t d = row[x0 + gx];
                        // Adding 127 rounds to the nearest step: a channel of 31 over 0 at
                        // coverage 128 gives (3968 + 127) / 255 = 16, where plain division would
                        // give 15.
                        const int32_t r = (sr * a + (d >> 11) * (255 - a) + 127) / 255;
                        const int32_t g = (sg * a + ((d >> 5) & 63) * (255 - a) + 127) / 255;
                        const int32_t b = (sb * a + (d & 31) * (255 - a) + 127) / 255;
                        row[x0 + gx] = static_cast<uint16_t>((r << 11) | (g << 5) | b);
                    }
                }
                // Kerning moves the pen before a glyph is drawn, the advance after it. The
                // vertical advance is subtracted because rows count downwards.
                pen.x += glyph.advanceX;
                pen.y -= glyph.advanceY;
            }
        }
    }
    // The font blends channels widened to eight bits over 256, the plain
    // loop the 5-6-5 channels over 255 with rounding.
    int32_t Tolerance() const override { return 2; }

private:
    struct LINE {
        TEXT_LAYOUT layout;
        FONT_POINT origin;
        std::vector<GLYPH_RECORD> glyphs;
    };
    std::unique_ptr<FREETYPE_ENGINE> engine_;
    std::unique_ptr<FREETYPE_FONT> font_;
    std::vector<LINE> lines_;
};

// ---- present ----

constexpr char16_t WINDOW_CLASS[] = u"frame_bench_window";

// Works the other way round from the cases that draw into own_: peer_ holds the picture to be
// shown, and own_ receives what is read back from the screen.
class PRESENT_CASE : public FRAME_CASE {
public:
    PRESENT_CASE(int32_t width, int32_t height) : FRAME_CASE(width, height), peerScreen_(width, height) {
        // The order matters: display, window class, window, then the surface configured for that
        // window. Failures on the way leave surface_ null, and Ready tests just that.
        platform::StartDisplay(platform::DISPLAY_OPTIONS{true, width, height});
        platform::WNDCLASS windowClass;
        windowClass.wndProc = platform::DefWindowProc;
        windowClass.className = WINDOW_CLASS;
        platform::RegisterClass(&windowClass);
        window_ = platform::CreateWindowEx(0, WINDOW_CLASS, u"frame", platform::WS_POPUP | platform::WS_VISIBLE, 0, 0,
                                           width, height, nullptr, nullptr);
        if (window_ == nullptr) return;
        platform::SetForegroundWindow(window_);
        surface_ = std::make_unique<SURFACE_GX>();
        if (!surface_->IsUsable()) {
            surface_.reset();
            return;
        }
        surface_->Configure(0, width, height, width, height, false, window_, 0);
        // Reset and Context use the buffer without a test, so a surface that has none counts as
        // not ready.
        if (surface_->GetBuffer() == nullptr) surface_.reset();
    }
    ~PRESENT_CASE() override {
        // Tears down in reverse: the surface before its window, and the window before the class it
        // was made from.
        surface_.reset();
        if (window_) platform::DestroyWindow(window_);
        platform::UnregisterClass(WINDOW_CLASS);
    }

    bool Ready() const override { return surface_ != nullptr; }
    // The buffer and the peer's frame hold the picture; the own frame
    // waits for the screen.
    void Reset() override {
        // Fills both frames with the pattern, then blackens own_, so a match can come only from
        // pixels that Collect reads back. Rows are copied one at a time because the buffer's pitch
        // may differ from the frame's.
        FRAME_CASE::Reset();
        own_.Fill(0);
        const RENDER_CONTEXT context = Context();
        for (int32_t y = 0; y < own_.Height(); ++y) {
            std::memcpy(context.view.pixels + static_cast<intptr_t>(y) * context.view.yPitch,
                        peer_.Pixels() + static_cast<size_t>(y) * own_.Width(), static_cast<size_t>(own_.Width()) * 2);
        }
    }
    // The whole picture marked and presented.
    void Own() override {
        // The whole area is marked on every call, so each iteration asks for a full screen and not
        // just for changed parts. The marking is part of the measured time.
        DIRTY_GRID* grid = surface_->GetDirtyGrid();
        grid->Resize(own_.Width(), own_.Height());
        grid->AddRect(platform::RECT{0, 0, own_.Width(), own_.Height()});
        surface_->Present(grid);
    }
    // A plain copy of the same number of bytes, as a yardstick for the time. peerScreen_ is never
    // compared; Collect and Differences set the screen against peer_.
    void Peer() override { std::memcpy(peerScreen_.Pixels(), peer_.Pixels(), peer_.Bytes()); }
    // What the screen shows against what the buffer held.
    void Collect() override {
        for (int32_t y = 0; y < own_.Height(); ++y) {
            for (int32_t x = 0; x < own_.Width(); ++x) {
                // Reads one pixel at a time, which is slow but happens outside the timed calls.
                own_.Pixels()[static_cast<size_t>(y) * own_.Width() + x] =
                    static_cast<uint16_t>(platform::ReadScreenPixel565(x, y));
            }
        }
    }
    // The surface's drawing buffer.
    RENDER_CONTEXT Context() {
        RENDER_CONTEXT context;
        // Pitches and address come from the surface on each call, as its rows need not be width *
        // 2 bytes apart and the buffer address is not assumed to stay the same after a present.
        context.view = FRAME_VIEW{16, surface_->GetPitch()->xPitch, surface_->GetPitch()->yPitch,
                                  reinterpret_cast<uint8_t*>(surface_->GetBuffer())};
        context.draw = platform::RECT{0, 0, own_.Width(), own_.Height()};
        context.clip = context.draw;
        return context;
    }

private:
    FRAME peerScreen_;
    platform::HWND window_ = nullptr;
    std::unique_ptr<SURFACE_GX> surface_;
};

// ---- JPEG ----

// A photo-like picture: smooth shading with a few hard edges.
void PhotoPixel(int32_t x, int32_t y, uint8_t* rgb) {
    // The shade lies between 0 and 1, so red stays within 40..220 and blue within 60..210.
    const double shade = 0.5 + 0.5 * std::sin(x / 37.0 + std::cos(y / 53.0) * 2.0);
    // Marks every third diagonal of 90 x 70 blocks, starting with the one at (0, 0); their flat
    // red and blue give the hard edges.
    const bool edge = ((x / 90) + (y / 70)) % 3 == 0;
    rgb[0] = static_cast<uint8_t>(edge ? 220 : 40 + 180 * shade);
    // Green grows by one every four pixels, with 0 to 7 of texture on top. It fits in a byte up to
    // x = 875; in a wider picture the cast would wrap.
    rgb[1] = static_cast<uint8_t>(30 + (x * 200) / 800 + ((x ^ y) & 7));
    rgb[2] = static_cast<uint8_t>(edge ? 30 : 60 + 150 * (1.0 - shade));
}

std::vector<uint8_t> EncodeJpeg(int32_t width, int32_t height) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error handler must be in place before the compressor is created, since creation may
    // already report through it. The standard handler ends the process on a fatal error, so no
    // call below returns a failure to test.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    // With a null pointer and size 0 the library allocates the output itself and grows it as
    // needed; the caller has to release it with free.
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. The quality follows,
    // because setting the defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    while (info.next_scanline < info.image_height) {
        // jpeg_write_scanlines advances next_scanline, so it serves as both the row number and the
        // loop counter.
        for (int32_t x = 0; x < width; ++x) PhotoPixel(x, static_cast<int32_t>(info.next_scanline), &row[x * 3]);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Finishing flushes the encoder and stores the final address and size, so data may be read
    // only after it. Destroying the compressor does not free that buffer.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(data, data + size);
    std::free(data);
    return bytes;
}

// A read-only stream over a copy of the bytes.
std::unique_ptr<FILE_STREAM> StreamOver(const std::vector<uint8_t>& bytes) {
    // The stream gets bytes of its own, so the vector may be a temporary, as it is in
    // RUN_LENGTH_CASE.
    auto* copy = static_cast<uint8_t*>(AllocMemory(bytes.size()));
    std::memcpy(copy, bytes.data(), bytes.size());
    return std::unique_ptr<FILE_STREAM>(new MEMORY_IMAGE_STREAM(copy, static_cast<int64_t>(bytes.size())));
}

// Copies the colour plane of a bitmap of the frame's size into the frame;
// a bitmap of another size (or none) leaves black.
void CopyPlane(const KVBITMAP* bitmap, FRAME& frame) {
    // Starting from black makes a missing or wrongly sized decode visible, instead of leaving the
    // pattern from Reset in place.
    frame.Fill(0);
    if (bitmap == nullptr || bitmap->GetColorPlane() == nullptr || bitmap->GetWidth() != frame.Width() ||
        bitmap->GetHeight() != frame.Height()) {
        return;
    }
    for (int32_t y = 0; y < frame.Height(); ++y) {
        // Source rows step by the bitmap's pitch, counted in 16-bit pixels; the frame's rows are
        // packed.
        std::memcpy(frame.Pixels() + static_cast<size_t>(y) * frame.Width(),
                    bitmap->GetColorPlane() + static_cast<size_t>(y) * bitmap->GetPitch(), frame.Width() * 2u);
    }
}

class JPEG_CASE : public FRAME_CASE {
public:
    JPEG_CASE(int32_t width, int32_t height)
        : FRAME_CASE(width, height), file_(EncodeJpeg(width, height)), stream_(StreamOver(file_)) {}

    void Own() override { codec_.Decode(bitmap_, 0, *stream_); }
    // libjpeg-turbo straight into 5-6-5 rows of a new picture, without
    // dithering, as the codec makes a new bitmap for every decode.
    void Peer() override {
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file_.data(), static_cast<unsigned long>(file_.size()));
        jpeg_read_header(&info, TRUE);
        // Reading the header sets default output values, so the format is chosen after it, and
        // before the start call, which fixes the output.
        info.out_color_space = JCS_RGB565;
        info.dither_mode = JDITHER_NONE;
        jpeg_start_decompress(&info);
        const size_t width = info.output_width;
        picture_.reset(new uint16_t[width * info.output_height]);
        while (info.output_scanline < info.output_height) {
            // The row offset is added while the pointer still counts 16-bit pixels; after the cast
            // to JSAMPROW it would count bytes. jpeg_read_scanlines advances output_scanline.
            JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(picture_.get() + info.output_scanline * width)};
            jpeg_read_scanlines(&info, rows, 1);
        }
        // Kept for Collect, since the decoder's state is gone by then.
        pictureWidth_ = static_cast<int32_t>(width);
        pictureHeight_ = static_cast<int32_t>(info.output_height);
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
    }
    void Collect() override {
        CopyPlane(bitmap_.get(), own_);
        peer_.Fill(0);
        if (pictureWidth_ != peer_.Width() || pictureHeight_ != peer_.Height()) return;
        std::memcpy(peer_.Pixels(), picture_.get(), peer_.Bytes());
    }
    // Both narrow the same 8-bit channels by truncation.
    int32_t Tolerance() const override { return 0; }

private:
    // Declared before stream_, whose initialiser copies it. Peer reads these bytes directly, so
    // both sides decode the same file.
    std::vector<uint8_t> file_;
    std::unique_ptr<FILE_STREAM> stream_;
    JPEG_CODEC codec_;
    std::unique_ptr<KVBITMAP> bitmap_;
    std::unique_ptr<uint16_t[]> picture_;
    int32_t pictureWidth_ = 0;
    int32_t pictureHeight_ = 0;
};

// ---- run-length ----

constexpr uint16_t TRANSPARENT_COLOUR = 0xF81F;
// Every index stays below 253, so none can be mistaken for the codes 254 and 255.
constexpr int32_t RUN_LENGTH_ENTRIES = 64;

// The palette entry of pixel (x, y) of an interface picture (bands and
// blocks with single pixels between them), -1 for transparent.
int32_t RunLengthIndex(int32_t x, int32_t y) {
    // Checks run in order: transparent 100 x 60 blocks, then scattered single pixels, then bands.
    // In row 0, x = 99 is transparent, x = 100 gives 100 / 16 = 6, and x = 115 is a multiple of 23
    // and gives 1 + 115 % 63 = 53.
    if (((x / 100) + (y / 60)) % 5 == 0) return -1;
    if ((x * 31 + y * 17) % 23 == 0) return 1 + (x + y) % (RUN_LENGTH_ENTRIES - 1);
    return ((x / 16) ^ (y / 8)) % RUN_LENGTH_ENTRIES;
}

// Fills the palette in the file and also colours the picture in Peer, so the two cannot drift
// apart.
uint16_t RunLengthColour(int32_t index) { return PatternPixel(index, index * 3, 21); }

// The codes of one row: a transparent run (255 n), a single pixel of
// entries 1..252 (the entry), or a run of an entry (254 entry n).
std::vector<uint8_t> RunLengthRow(int32_t y, int32_t width) {
    // Row 0 begins with 100 transparent pixels, 12 of entry 6, 3 of entry 7 and a single 53, which
    // gives 255 100, 254 6 12, 254 7 3, 53. The count is one byte, so a run stops at 255 and a
    // longer one continues as a new code.
    std::vector<uint8_t> codes;
    for (int32_t x = 0; x < width;) {
        const int32_t index = RunLengthIndex(x, y);
        int32_t run = 1;
        while (x + run < width && run < 255 && RunLengthIndex(x + run, y) == index) ++run;
        if (index < 0) {
            codes.insert(codes.end(), {255, static_cast<uint8_t>(run)});
        } else if (run == 1 && index >= 1) {
            codes.push_back(static_cast<uint8_t>(index));
        } else {
            // A single pixel of entry 0 also takes this form, as 254 0 1.
            codes.insert(codes.end(), {254, static_cast<uint8_t>(index), static_cast<uint8_t>(run)});
        }
        x += run;
    }
    return codes;
}

// A run-length file of the picture: header ("RL", flags with the alpha
// table, width, height, entries, 0), palette, alpha table, row lengths
// (0xFF and two bytes big-endian when 255 or more), rows.
std::vector<uint8_t> EncodeRunLength(int32_t width, int32_t height) {
    // Low byte first: 800 is written as 20 03 in hex. The long row lengths below use the opposite
    // order.
    auto word = [](std::vector<uint8_t>& out, uint32_t value) {
        out.push_back(static_cast<uint8_t>(value));
        out.push_back(static_cast<uint8_t>(value >> 8));
    };
    std::vector<uint8_t> file{'R', 'L'};
    word(file, 1);
    word(file, static_cast<uint32_t>(width));
    word(file, static_cast<uint32_t>(height));
    word(file, RUN_LENGTH_ENTRIES);
    word(file, 0);
    for (int32_t i = 0; i < RUN_LENGTH_ENTRIES; ++i) word(file, RunLengthColour(i));
    // Alpha values run from 8 to 32 and start again at entry 25. With the 12-byte header and the
    // 128-byte palette, the row lengths begin at byte 204.
    for (int32_t i = 0; i < RUN_LENGTH_ENTRIES; ++i) file.push_back(static_cast<uint8_t>(8 + (i % 25)));
    std::vector<std::vector<uint8_t>> rows;
    // All rows are encoded before anything more is written, because the table of their lengths
    // stands ahead of their data.
    for (int32_t y = 0; y < height; ++y) rows.push_back(RunLengthRow(y, width));
    for (const auto& row : rows) {
        // A length of 255 already needs the long form, as 0xFF is its marker: 300 becomes FF 01
        // 2C. Two bytes hold up to 65,535, and a row needs at most three bytes per pixel.
        if (row.size() < 0xFF) {
            file.push_back(static_cast<uint8_t>(row.size()));
        } else {
            file.insert(file.end(), {0xFF, static_cast<uint8_t>(row.size() >> 8), static_cast<uint8_t>(row.size())});
        }
    }
    for (const auto& row : rows) file.insert(file.end(), row.begin(), row.end());
    return file;
}

class RUN_LENGTH_CASE : public FRAME_CASE {
public:
    RUN_LENGTH_CASE(int32_t width, int32_t height)
        : FRAME_CASE(width, height), stream_(StreamOver(EncodeRunLength(width, height))) {}

    void Own() override {
        // Expands the bitmap only after a successful decode, so the measured time covers both
        // steps.
        if (codec_.Decode(bitmap_, 0, *stream_)) bitmap_->Decompress();
    }
    // The picture the file was made of.
    void Peer() override {
        // Computes the expected picture instead of decoding the file, so its time is no measure
        // for a ratio. Transparent pixels match only if the expanded plane holds
        // TRANSPARENT_COLOUR there.
        for (int32_t y = 0; y < peer_.Height(); ++y) {
            for (int32_t x = 0; x < peer_.Width(); ++x) {
                const int32_t index = RunLengthIndex(x, y);
                peer_.Pixels()[static_cast<size_t>(y) * peer_.Width() + x] =
                    index < 0 ? TRANSPARENT_COLOUR : RunLengthColour(index);
            }
        }
    }
    void Collect() override { CopyPlane(bitmap_.get(), own_); }

private:
    std::unique_ptr<FILE_STREAM> stream_;
    RLE_CODEC codec_;
    std::unique_ptr<KVBITMAP> bitmap_;
};

}  // namespace

// ---- shared parts ----

FRAME::FRAME(int32_t width, int32_t height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * static_cast<size_t>(height), 0),
      surface_(SurfaceOver(pixels_.data(), width, height, 16, SDL_PIXELFORMAT_RGB565)) {}

// Frees only the surface; pixels_ goes afterwards as a member. The surface keeps the address of
// that data, so pixels_ must not be resized while the frame lives.
FRAME::~FRAME() { SDL_FreeSurface(surface_); }

// Describes packed 16-bit rows: 2 bytes per pixel and, at width 800, 1600 per row. Drawing area
// and clip both cover the whole frame.
RENDER_CONTEXT FRAME::Context() {
    RENDER_CONTEXT context;
    context.view = FRAME_VIEW{16, 2, width_ * 2, reinterpret_cast<uint8_t*>(pixels_.data())};
    context.draw = platform::RECT{0, 0, width_, height_};
    context.clip = context.draw;
    return context;
}

// Compares channel by channel, because one step of red changes the 16-bit value by 2048 and one
// step of blue by 1. With tolerance 1, 0x0800 and 0x0000 count as equal.
int64_t Differences(const FRAME& a, const FRAME& b, int32_t tolerance) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) {
        // Frames of different sizes report the larger pixel count, so they cannot pass as a match.
        return static_cast<int64_t>(std::max(a.Width() * a.Height(), b.Width() * b.Height()));
    }
    int64_t count = 0;
    for (int32_t y = 0; y < a.Height(); ++y) {
        for (int32_t x = 0; x < a.Width(); ++x) {
            const int32_t p = a.At(x, y);
            const int32_t q = b.At(x, y);
            const bool differs = std::abs((p >> 11) - (q >> 11)) > tolerance ||
                                 std::abs(((p >> 5) & 63) - ((q >> 5) & 63)) > tolerance ||
                                 std::abs((p & 31) - (q & 31)) > tolerance;
            if (differs) ++count;
        }
    }
    return count;
}

// Depends on its arguments alone, so both sides can compute the same picture separately. The
// products are unsigned and wrap by definition. Red steps every 4 columns and starts at the seed:
// x = 8 with seed 2 gives 4.
uint16_t PatternPixel(int32_t x, int32_t y, uint32_t seed) {
    const uint32_t h = (static_cast<uint32_t>(x) * 0x9E3779B1u) ^ (static_cast<uint32_t>(y) * 0x85EBCA77u) ^
                       (seed * 0xC2B2AE3Du);
    const uint32_t mixed = (h ^ (h >> 15)) * 0x2C1B3C6Du;
    // Smooth shading under a little noise.
    const uint32_t r = (static_cast<uint32_t>(x) / 4 + seed) & 31;
    // The top three hash bits add 0 to 7 to a value that rises every two rows; the mask wraps the
    // sum at 64. Blue is hash bits alone.
    const uint32_t g = (static_cast<uint32_t>(y) / 2 + (mixed >> 29)) & 63;
    const uint32_t b = ((mixed >> 24) & 31);
    return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

// Both frames get the same seed, so pixels that a case leaves untouched or blends over start out
// equal.
void FRAME_CASE::Reset() {
    FillPattern(own_, 0);
    FillPattern(peer_, 0);
}

const std::vector<std::string>& CaseNames() {
    // The order here is the order of the checks and of the final table. Each name needs a branch
    // in MakeCase, since the caller uses the result without a null test.
    static const std::vector<std::string> names{"fill",    "copy",    "sprites", "opaque", "scaled",
                                                "rotated", "text",    "present", "jpeg",   "runlength"};
    return names;
}

std::unique_ptr<FRAME_CASE> MakeCase(const std::string& name, int32_t width, int32_t height) {
    if (name == "fill") return std::make_unique<FILL_CASE>(width, height);
    if (name == "copy") return std::make_unique<COPY_CASE>(width, height);
    if (name == "sprites") return std::make_unique<SPRITES_CASE>(width, height, true);
    if (name == "opaque") return std::make_unique<SPRITES_CASE>(width, height, false);
    if (name == "scaled") return std::make_unique<TRANSFORMED_CASE>(width, height, false);
    if (name == "rotated") return std::make_unique<TRANSFORMED_CASE>(width, height, true);
    if (name == "text") return std::make_unique<TEXT_CASE>(width, height);
    if (name == "present") return std::make_unique<PRESENT_CASE>(width, height);
    if (name == "jpeg") return std::make_unique<JPEG_CASE>(width, height);
    if (name == "runlength") return std::make_unique<RUN_LENGTH_CASE>(width, height);
    return nullptr;
}

COMPOSED_FRAME::COMPOSED_FRAME(FRAME_CASE* fill, FRAME_CASE* sprites, FRAME_CASE* text, FRAME_CASE* present)
    : fill_(fill), sprites_(sprites), text_(text), present_(present) {
    // Confirms the four classes once, so that Draw can use static_cast. A null argument fails its
    // dynamic_cast, and the Ready calls come last, so they never run on null.
    ready_ = dynamic_cast<FILL_CASE*>(fill) && dynamic_cast<SPRITES_CASE*>(sprites) &&
             dynamic_cast<TEXT_CASE*>(text) && dynamic_cast<PRESENT_CASE*>(present) && text->Ready() &&
             present->Ready();
}

// Valid only when the frame is ready, and the borrowed cases must still exist. The drawing goes
// from back to front into the present buffer: the fill covers the last picture, then come sprites
// and text, and the present must follow them all.
void COMPOSED_FRAME::Draw() {
    auto* present = static_cast<PRESENT_CASE*>(present_);
    const RENDER_CONTEXT context = present->Context();
    static_cast<FILL_CASE*>(fill_)->DrawOwn(context);
    static_cast<SPRITES_CASE*>(sprites_)->DrawOwn(context);
    static_cast<TEXT_CASE*>(text_)->DrawOwn(context);
    present->Own();
}

}  // namespace frame_bench
