// The drawing cases of the frame benchmark, shared by the benchmark and by
// the test that checks them on small frames: each case draws one picture
// into a 16-bit RGB565 frame in memory with the system's own code (Own) and
// the same picture with its peer (Peer): SDL2's software blitter, a plain
// loop or libjpeg. The check compares the two frames, so the code that is
// timed is the code that is checked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/core/render_context.h"

struct SDL_Surface;

namespace frame_bench {

// The device's screen.
constexpr int32_t SCREEN_WIDTH = 800;
constexpr int32_t SCREEN_HEIGHT = 480;
// The colours of the fill and of the text.
constexpr uint16_t FILL_COLOUR = 0x3A7C;
constexpr uint16_t TEXT_COLOUR = 0xFFFF;

// A frame of width x height RGB565 pixels in memory, also seen by SDL2 as a
// software surface over the same pixels.
class FRAME {
public:
    FRAME(int32_t width, int32_t height);
    ~FRAME();
    FRAME(const FRAME&) = delete;
    FRAME& operator=(const FRAME&) = delete;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    uint16_t* Pixels() { return pixels_.data(); }
    const uint16_t* Pixels() const { return pixels_.data(); }
    size_t Bytes() const { return pixels_.size() * sizeof(uint16_t); }
    uint16_t At(int32_t x, int32_t y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    void Fill(uint16_t colour) { std::fill(pixels_.begin(), pixels_.end(), colour); }
    // The render context of the whole frame.
    RENDER_CONTEXT Context();
    SDL_Surface* Sdl() const { return surface_; }

private:
    int32_t width_;
    int32_t height_;
    std::vector<uint16_t> pixels_;
    SDL_Surface* surface_;
};

// Pixels whose red, green or blue differ by more than tolerance steps of
// their own width (5 or 6 bits); frames of different sizes differ in all.
int64_t Differences(const FRAME& a, const FRAME& b, int32_t tolerance);

// A picture that is neither flat nor a simple ramp: pixel (x, y) of a
// pattern chosen by seed.
uint16_t PatternPixel(int32_t x, int32_t y, uint32_t seed);

// One case. Reset puts both frames back to the starting picture; Own and
// Peer draw (and are what the benchmark times); Collect moves results that
// live elsewhere (a decoded bitmap, the screen) into the frames.
class FRAME_CASE {
public:
    FRAME_CASE(int32_t width, int32_t height) : own_(width, height), peer_(width, height) {}
    virtual ~FRAME_CASE() = default;
    FRAME_CASE(const FRAME_CASE&) = delete;
    FRAME_CASE& operator=(const FRAME_CASE&) = delete;

    // False when the case could not be set up (a missing font file).
    virtual bool Ready() const { return true; }
    virtual void Reset();
    virtual void Own() = 0;
    virtual void Peer() = 0;
    virtual void Collect() {}
    // The per-channel difference the two sides may show; negative: the
    // sides draw different pictures and are only timed against each other.
    virtual int32_t Tolerance() const { return 0; }

    FRAME& OwnFrame() { return own_; }
    FRAME& PeerFrame() { return peer_; }

protected:
    FRAME own_;
    FRAME peer_;
};

// The cases by name, on a frame of width x height:
//   "fill"      a whole-frame fill (the solid layer) against SDL_FillRect
//   "copy"      a whole-frame copy (the solid layer's background) against
//               an opaque SDL_BlitSurface
//   "sprites"   64 sprites of 64 x 64 with an alpha plane blended onto a
//               background against SDL_BlitSurface of ARGB8888 surfaces
//   "opaque"    the same sprites without alpha against SDL's opaque blit
//   "scaled"    a 256 x 256 image zoomed twofold against SDL_BlitScaled
//   "rotated"   the same image rotated by 30 degrees, timed against the
//               scaled SDL blit (SDL2 has no rotation)
//   "text"      30 lines of 60 characters at 16 px through the TrueType
//               font with its glyphs cached, against a plain alpha blend of
//               the same glyph bitmaps
//   "present"   the default (GX) surface presenting the whole frame to the
//               screen, against memcpy of the frame
//   "jpeg"      decoding a JPEG of the frame's size through the codec into
//               a new bitmap against libjpeg-turbo's RGB565 output into a
//               new picture
//   "runlength" reading and expanding a run-length file of the frame's
//               size; its peer side is the picture the file was made of
// Null for an unknown name.
std::unique_ptr<FRAME_CASE> MakeCase(const std::string& name, int32_t width, int32_t height);
// Every name MakeCase knows, in the order above.
const std::vector<std::string>& CaseNames();

// The composed frame: the own sides of "fill", "sprites" and "text" drawn
// one after the other into the drawing buffer of "present", which then
// presents it. The cases stay the caller's; Ready is false when one of
// them is not of its name's kind or not ready.
class COMPOSED_FRAME {
public:
    COMPOSED_FRAME(FRAME_CASE* fill, FRAME_CASE* sprites, FRAME_CASE* text, FRAME_CASE* present);
    bool Ready() const { return ready_; }
    void Draw();

private:
    FRAME_CASE* fill_;
    FRAME_CASE* sprites_;
    FRAME_CASE* text_;
    FRAME_CASE* present_;
    bool ready_;
};

}  // namespace frame_bench
