// The sprite elements' tests: bitmaps by name made as strips of solid-colour
// frames (or a ramp whose column c has the colour c + 1) through an image
// opener of the test; the owner layer drawn onto a frame buffer and the
// values come from the UI tests' shared helpers.
#pragma once

#include "graphics/core/sprite_image_opener.h"
#include "tests/ui/elements/element_test_support.h"
#include "tests/ui/support/layer_canvas.h"
#include "tests/ui/support/test_values.h"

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

using ui_test::Double;
using ui_test::Int;
using ui_test::LAYER_CANVAS;
using ui_test::Narrow;
using ui_test::Object;
using ui_test::Set;
using ui_test::Wide;

// The property as text: "nil", "int <n>", "text <t>", or "type <n>".
std::string Get(COMMON& element, uint32_t atom);
// The placement and sync of one update pass.
void Place(COMMON& element);

}  // namespace sprite_test
