// COLOR_EFFECT_LIST: the colour effects of a vector sprite, read from the
// sections of its description whose names begin with a prefix, and one
// tilt factor for the whole list. With the transform and angle that the
// raster canvas sets it is the shape the canvas draws: one filled polygon
// per effect. Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

class INI_STORE;

struct COLOR_EFFECT_POINT {
    // The read values x 256.
    int32_t x;
    int32_t y;
    int32_t z;
};

struct COLOR_EFFECT {
    std::vector<COLOR_EFFECT_POINT> points;
    // The items of "color" in their order.
    uint16_t colour[3] = {0, 0, 0};
    uint16_t alpha = 32;
    uint16_t intensityAngleOffset = 0;
    uint16_t intensityBase = 255;
};

// The 2 x 2 matrix that places a shape's points, 16.16 fixed point.
struct SHAPE_TRANSFORM {
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
    int32_t d = 0;
};

class COLOR_EFFECT_LIST {
public:
    COLOR_EFFECT_LIST() = default;
    ~COLOR_EFFECT_LIST() { Destroy(); }
    COLOR_EFFECT_LIST(const COLOR_EFFECT_LIST&) = delete;
    COLOR_EFFECT_LIST& operator=(const COLOR_EFFECT_LIST&) = delete;

    // Replaces the effects by one per section whose name begins with the
    // prefix, in the store's order ("color", "alpha", "p" lines,
    // "intensity_angle_offset", "intensity_base"), and the tilt by the
    // store's "tilt" (percent, default 100) in 16.16.
    void LoadEffects(INI_STORE& store, const char* prefix);
    // A tilt in 16.16 fixed point.
    void SetTilt(int32_t value) { tilt_ = value; }
    void ClearEffects() { effects_.clear(); }
    void Destroy() { ClearEffects(); }

    int32_t GetTilt() const { return tilt_; }
    const std::list<COLOR_EFFECT>& GetEffects() const { return effects_; }

    // The transform and the angle (1/4096 turn) it was made for; all 0
    // until the canvas sets them.
    void SetTransform(const SHAPE_TRANSFORM& transform, int32_t angle) {
        transform_ = transform;
        angle_ = angle;
    }
    const SHAPE_TRANSFORM& GetTransform() const { return transform_; }
    int32_t GetAngle() const { return angle_; }

private:
    SHAPE_TRANSFORM transform_;
    std::list<COLOR_EFFECT> effects_;
    int32_t tilt_ = 0;
    int32_t angle_ = 0;
};
