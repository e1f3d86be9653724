// SPRITE_IMAGE: the picture a sprite shows and the defaults a sprite starts
// from: the bitmap (a vertical strip of frames of equal height), the named
// frame sequences, and the default flags, angle, zoom, opacity, start
// frame and resize axes. Records are shared through the sprite-image cache
// with use counts, or private to one sprite.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "basic/kvstring.h"

class KVBITMAP;

// One named frame sequence of a sprite description. Empty texts stand for
// none.
struct SPRITE_ANIMATION {
    CSTRING name;
    // One frame lasts speed + 1 time units.
    int32_t speed = 1;
    CSTRING texts[3];
};

class SPRITE_IMAGE {
public:
    // Opacity 0..32 in bits 0-5 of the alpha-and-phase word; the start frame
    // above it.
    static constexpr uint16_t ALPHA_MASK = 0x3F;
    static constexpr int PHASE_SHIFT = 6;

    // The defaults of a record without bitmap: angle 0, zoom 1024, frame
    // height 0, opacity 32, start frame 0, axes 0, flags 0.
    SPRITE_IMAGE() = default;
    SPRITE_IMAGE(const SPRITE_IMAGE&) = delete;
    SPRITE_IMAGE& operator=(const SPRITE_IMAGE&) = delete;

    // The defaults for a bitmap: frame height = bitmap height, and default
    // flags 0x10 (colour key) when the bitmap has the colour key plus 0x2
    // (alpha) when it has alpha values. The bitmap is stored as given.
    void SetDefaultsFor(KVBITMAP* bitmap);

    // Gives the bitmap back through the bitmap cache (which destroys a
    // bitmap that no cache holds) and frees the frame sequences.
    static void Release(SPRITE_IMAGE* record);
    // A new record with the same default flags, alpha and phase, angle,
    // zoom, frame height and a deep copy of the frame sequences; no bitmap
    // and axes 0 until the caller sets them.
    static std::unique_ptr<SPRITE_IMAGE> Clone(const SPRITE_IMAGE& record);

    uint8_t GetDefaultAlpha() const { return static_cast<uint8_t>(alphaAndPhase & ALPHA_MASK); }
    int32_t GetDefaultPhase() const { return alphaAndPhase >> PHASE_SHIFT; }

    KVBITMAP* bitmap = nullptr;
    std::vector<SPRITE_ANIMATION> animations;
    uint32_t defaultFlags = 0;
    int16_t defaultAngle = 0;
    int16_t defaultZoom = 1024;
    uint16_t frameHeight = 0;
    uint16_t alphaAndPhase = 32;
    int16_t axisX = 0;
    int16_t axisY = 0;
};

// Destroys a record as the cache does: SPRITE_IMAGE::Release, then delete.
struct SPRITE_IMAGE_RELEASE {
    void operator()(SPRITE_IMAGE* record) const;
};
typedef std::unique_ptr<SPRITE_IMAGE, SPRITE_IMAGE_RELEASE> SPRITE_IMAGE_PTR;
