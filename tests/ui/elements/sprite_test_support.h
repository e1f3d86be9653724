// The sprite elements' tests: bitmaps by name made as strips of solid-colour
// frames (or a ramp whose column c has the colour c + 1) through an image
// opener of the test, and an owner layer drawn onto a frame buffer.
#pragma once

#include "graphics/core/sprite_image_opener.h"
#include "tests/ui/elements/element_test_support.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sprite_test {

struct STRIP {
    STRIP() = default;
    STRIP(int32_t width_, int32_t frameHeight_, std::vector<uint16_t> frames_, bool ramp_ = false,
          std::string sequence_ = std::string(), std::string intro_ = std::string())
        : width(width_), frameHeight(frameHeight_), frames(std::move(frames_)), ramp(ramp_),
          sequence(std::move(sequence_)), intro(std::move(intro_)) {}

    int32_t width = 0;
    int32_t frameHeight = 0;
    std::vector<uint16_t> frames;   // one colour per frame
    bool ramp = false;              // every frame: column c has colour c + 1
    // Name and intro text of a frame sequence (one frame per time unit).
    std::string sequence;
    std::string intro;
};

// Installed for its lifetime; names it does not know do not open.
class STRIP_OPENER : public ISPRITE_IMAGE_OPENER {
public:
    STRIP_OPENER();
    ~STRIP_OPENER();
    bool OpenNamedImage(LAYER_SPRITE* sprite, const WSTRING& name) override;
    bool IsDoubled() override { return false; }

    std::map<std::string, STRIP> strips;
    int32_t opened = 0;

private:
    ISPRITE_IMAGE_OPENER* previous_;
};

// An owner layer of width x height at 0, 0 whose sprites are drawn on a
// frame buffer of that size.
class LAYER_CANVAS {
public:
    LAYER_CANVAS(int32_t width, int32_t height);
    ~LAYER_CANVAS();

    KVUI_LAYER& Layer() { return *layer_; }
    // Draws the layer's sprites onto the background colour.
    void Draw(uint16_t background = 0);
    uint16_t At(int32_t x, int32_t y) const { return frame_[size_t(y) * size_t(width_) + size_t(x)]; }
    // Pixels of other than the colour.
    int32_t CountNot(uint16_t colour) const;

private:
    int32_t width_;
    int32_t height_;
    KVUI_LAYER* layer_;
    std::vector<uint16_t> frame_;
};

VARIANT Int(int32_t value);
VARIANT Double(double value);
VARIANT Narrow(const char* text);
VARIANT Wide(const char16_t* text);
VARIANT Object(DYNAMIC_OBJECT* object);
// Sets the property and releases the value.
bool Set(COMMON& element, uint32_t atom, VARIANT value);
// The property as text: "nil", "int <n>", "text <t>", or "type <n>".
std::string Get(COMMON& element, uint32_t atom);
// The placement and sync of one update pass.
void Place(COMMON& element);

}  // namespace sprite_test
