/*
 * Renders a layer's sprites into a pixel vector owned by the canvas, which stays empty until the
 * first Draw, so Draw must come before At.
 */
#include "tests/ui/support/layer_canvas.h"

#include "graphics/core/render_context.h"
#include "graphics/core/sprite_drawing.h"
#include "graphics/core/sprite_layer.h"

#include <algorithm>
#include <memory>

namespace ui_test {

KVUI_LAYER* MakeLayer(int32_t width, int32_t height, int32_t x, int32_t y) {
    auto graphic = std::make_unique<SPRITE_LAYER>();
    graphic->SetSize(width, height);
    graphic->SetPosition(x, y);
    auto* layer = new KVUI_LAYER(std::move(graphic));
    layer->SetShowState(1);
    return layer;
}

LAYER_CANVAS::LAYER_CANVAS(int32_t width, int32_t height)
    : width_(width), height_(height), layer_(MakeLayer(width, height)) {}

LAYER_CANVAS::~LAYER_CANVAS() { layer_->Release(); }

void LAYER_CANVAS::Draw(uint16_t background) {
    // Sizes the frame on the first call and wipes it on later ones, so no pixels of an earlier
    // Draw are counted.
    frame_.assign(size_t(width_) * size_t(height_), background);
    RENDER_CONTEXT context;
    // The row length is in bytes, 2 for each RGB565 pixel: a width of 10 gives 20.
    context.view = FRAME_VIEW{16, 2, width_ * 2, reinterpret_cast<uint8_t*>(frame_.data())};
    context.draw = platform::RECT{0, 0, width_, height_};
    context.clip = context.draw;
    SPRITE_DRAWER::EnsureInstalled();
    layer_->GetSpriteLayer()->Draw(&context);
}

int32_t LAYER_CANVAS::CountNot(uint16_t colour) const {
    return int32_t(std::count_if(frame_.begin(), frame_.end(), [colour](uint16_t pixel) { return pixel != colour; }));
}

}  // namespace ui_test
