// fuzz-libs: graphics
// Vector definitions: the input read as the text of a vector sprite's
// definition, its polygons drawn into a small canvas at several angles and
// scales with both fill rules.
#include <string>

#include "config/ini_store.h"
#include "graphics/core/color_effect_list.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/raster_canvas.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz_input::Text(data, size);
    INI_STORE store;
    store.SetRepeatMode(true);
    store.Parse(text.c_str());
    COLOR_EFFECT_LIST shape;
    shape.LoadEffects(store, "");
    KVBITMAP bitmap;
    bitmap.CreateFilled(24, 24, 0, 0);
    RASTER_CANVAS canvas;
    canvas.SetTarget(&bitmap);
    for (bool evenOdd : {false, true}) {
        canvas.Setup(evenOdd);
        for (int32_t angle : {0, 700, 1024, 3000}) {
            for (int32_t scale : {0x10000, 0x38000, -0x7FFFFFFF}) {
                RASTER_CANVAS::SetTransform(shape, angle, scale);
                canvas.DrawShape(shape, 12, 12);
            }
        }
    }
    return 0;
}
