/*
 * Translates a y between a layer's content and the screen, and resizes a layer's graphic to an
 * area. Both conversions share one offset, read from the graphic layer, and differ in when they
 * apply the wrap height.
 */
#include "ui/elements/layer/layer_coordinates.h"

#include "graphics/core/kvlayer.h"
#include "platform/window_types.h"
#include "ui/elements/layer/kvui_layer.h"

namespace {

constexpr int32_t FIXED_WRAP_HEIGHT = 0x4000;

// The content offset less the place on the screen; 0 without a graphic.
int32_t LayerOffsetY(const KVUI_LAYER& layer) {
    const KVLAYER* graphic = layer.GetGraphicLayer();
    return graphic != nullptr ? graphic->GetOffsetY() - graphic->GetPosition().y : 0;
}

}  // namespace

int32_t LayerToScreenY(const KVUI_LAYER& layer, int32_t y) {
    int32_t result = y + LayerOffsetY(layer);
    int32_t contentHeight = 0;
    bool fixed = false;
    if (layer.GetVerticalWrap(&contentHeight, &fixed)) {
        const int32_t wrapHeight = fixed ? FIXED_WRAP_HEIGHT : contentHeight;
        // Folds once at most. With content height 1000, offset 300 and y 800, the sum 1100 becomes
        // 100.
        if (result >= wrapHeight) result -= wrapHeight;
    }
    return result;
}

int32_t ScreenToLayerY(const KVUI_LAYER& layer, int32_t y) {
    int32_t result = y - LayerOffsetY(layer);
    int32_t contentHeight = 0;
    bool fixed = false;
    const KVLAYER* graphic = layer.GetGraphicLayer();
    // Without a graphic the offset is 0 and y comes back unchanged, since the wrap test needs the
    // graphic's offset and size.
    if (graphic != nullptr && layer.GetVerticalWrap(&contentHeight, &fixed)) {
        const int32_t shownEnd = graphic->GetOffsetY() + graphic->GetSize().height - contentHeight + FIXED_WRAP_HEIGHT;
        if (y < shownEnd) result += fixed ? FIXED_WRAP_HEIGHT : contentHeight;
    }
    return result;
}

bool FitLayerToArea(KVUI_LAYER& layer, const platform::RECT& area, int32_t rightMargin, int32_t bottomMargin) {
    KVLAYER* graphic = layer.GetGraphicLayer();
    if (graphic == nullptr) return false;
    // An area from 10 to 810 with a right margin of 20 gives a width of 780.
    const int32_t width = area.right - area.left - rightMargin;
    const int32_t height = area.bottom - area.top - bottomMargin;
    const NODE_SIZE size = graphic->GetSize();
    if (size.width == width && size.height == height) return false;
    graphic->SetSize(width, height);
    graphic->Invalidate();
    return true;
}
