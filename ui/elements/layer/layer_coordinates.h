// Conversions between a point in a layer's content and the screen, and
// fitting a layer into an area of the screen.
//
// A layer's offset is its content offset (the scroll position) less its
// place on the screen. LayerToScreenY adds it and folds a result past the
// wrap height of a vertically wrapping layer back by that height: the y a
// pointer at screen y meets in the content. ScreenToLayerY takes it away
// and, for a y in the part of the content that shows again below the
// wrap point, adds the wrap height: where content y shows on the screen.
// The wrap height is 16384 for a fixed wrap, else the content height.
//
//     int32_t contentY = LayerToScreenY(layer, pointerY);
//     int32_t shownY = ScreenToLayerY(layer, element.y);
#pragma once

#include <cstdint>

class KVUI_LAYER;
namespace platform {
struct RECT;
}

int32_t LayerToScreenY(const KVUI_LAYER& layer, int32_t y);
int32_t ScreenToLayerY(const KVUI_LAYER& layer, int32_t y);

// Sizes the layer's graphic to the area's width less its left and the
// right margin, and to its height less its top and the bottom margin,
// then invalidates it. Answers false (nothing done) without a graphic or
// when the size is already that.
bool FitLayerToArea(KVUI_LAYER& layer, const platform::RECT& area, int32_t rightMargin, int32_t bottomMargin);
