// COMMON_GEOMETRY: the rules of an element's box over its two axes:
// resolving pixel and fractional values against the parent, axis writes,
// moves and resizes and the dependents that follow them, the anchors to a
// parent box that changes size, the drawn content's alignment, screen
// rectangles, hit tests, measuring and right-to-left mirroring.
//
// It has no state of its own: it works on the box, the state word and the
// display word of the element it is made for, which stay in the element
// where the kinds read them. Made on each use; main thread only.
#pragma once

#include "ui/elements/common/common_axis.h"

#include <cstdint>

class COMMON;
class LAYER_SPRITE;
class VARIANT;

class COMMON_GEOMETRY {
public:
    explicit COMMON_GEOMETRY(COMMON& element) : element_(element) {}
    COMMON_GEOMETRY(const COMMON_GEOMETRY&) = delete;
    COMMON_GEOMETRY& operator=(const COMMON_GEOMETRY&) = delete;

    // A copy of one axis of the element's box (its flags and anchor
    // fractions with it).
    static COMMON_AXIS GetAxis(const COMMON& element, bool vertical);
    // The pixel value of a geometry write against the parent's box.
    int32_t ResolveGeometryValue(const VARIANT& value, uint32_t mode);
    // One axis write; answers the new axis flags (already stored).
    uint32_t SetAxisGeometry(const VARIANT& value, uint32_t mode);

    // The element's own answer to a move: the map exclusion area, the
    // dependents that follow its moves (unless noFollow), the dirty mark.
    void OnMoved(int32_t dx, int32_t dy, bool noFollow);
    // The element's own answer to a resize: the dirty mark and the
    // dependents anchored to its size.
    void OnResized(int32_t dw, int32_t dh);
    void MoveBy(int32_t dx, int32_t dy, int32_t dz, bool noFollow);
    void SetPosition(int32_t x, int32_t y);
    void SetSize(int32_t w, int32_t h);
    // Re-anchors to a parent box that changed size by (dw, dh).
    void ApplyAnchors(int32_t parentX, int32_t parentY, int32_t parentW, int32_t parentH, int32_t dw, int32_t dh);

    void UpdateDrawPosition();
    // {left, top, right, bottom} in screen pixels.
    void GetScreenRect(int32_t rect[4]);
    bool IsOnScreen();
    bool GetExclusionArea(int32_t& top, int32_t& left, int32_t& width, int32_t& height);
    void SetDrawPosition(int32_t x, int32_t y, int32_t z);
    // x, y in layer coordinates, against the drawn content.
    bool HitTest(int32_t x, int32_t y) const;
    // {X, Y, W, H}.
    void GetLayoutRect(int32_t rect[4]) const;
    // {x, y} and {w, h}; answers the size packed (w low, h high).
    uint32_t GetBox(int16_t position[2], int16_t size[2]) const;
    // Sets the content size to the sprite's (plus the inset), stretching
    // the sprite to W and H first with RESIZE_BMP.
    void SizeToSprite(LAYER_SPRITE& sprite, int32_t inset);
    // The image offset for a sprite aligned by its flags.
    static void SpriteAlignOffset(const LAYER_SPRITE& sprite, int32_t* x, int32_t* y);
    // result: {width, height, extent, ascent, middle}.
    static void Measure(int16_t result[5], int32_t availableW, int32_t availableH, int32_t maxW, int32_t maxH);

    // R2L_INVERT; a change in a right-to-left language mirrors the element.
    void SetR2LInvert(bool on);
    // Mirrors the horizontal placement in a right-to-left language.
    void MirrorForRightToLeft();

private:
    COMMON& element_;
};
