/*
 * Supplies elements whose measured size depends only on their constructor values and the wanted
 * size, so layout results can be worked out by hand. Adopt joins such an element to a container
 * and its layer, and the remaining helpers turn names and numbers into the atoms and variants that
 * properties use.
 */
#include "tests/ui/lists/container_test_support.h"

#include "basic/atom_table.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"

#include <cmath>
#include <cstring>

namespace container_test {

// Natural 30 by 10 with nothing wanted gives {30, 10, -1, 10, -1}; an ascent of 8 makes it {30,
// 10, 10, 8, -1}. A wanted size of 0 counts as given, and only a negative one falls back.
void SIZED_ELEMENT::Measure(int16_t result[5], int32_t availableW, int32_t availableH, int32_t wantedW,
                            int32_t wantedH) {
    ++measures;
    lastWantedH = wantedH;
    // Like a text that does not wrap, the natural size ignores the room.
    (void)availableW;
    (void)availableH;
    const int32_t width = wantedW >= 0 ? wantedW : naturalW_;
    const int32_t height = wantedH >= 0 ? wantedH : naturalH_;
    result[0] = int16_t(width);
    result[1] = int16_t(height);
    result[2] = int16_t(ascent_ >= 0 ? height : -1);
    result[3] = int16_t(ascent_ >= 0 ? ascent_ : height);
    result[4] = -1;
}

bool SIZED_ELEMENT::Rebuild() {
    // A width of -1 means not set yet, so a width given earlier survives the rebuild.
    if (w == -1) w = int16_t(naturalW_);
    return COMMON::Rebuild();
}

void Adopt(KVUI_LAYER& layer, COMMON& container, COMMON& child) {
    child.SetParent(&container);
    child.AttachToElement(&container);
    child.SetDisplayBits(COMMON::STATE_TO_PARENT);
    // The container hears of the child only once the child's parent and attachment are in place.
    container.OnChildAdded(&child);
    layer.AddChild(&child);
}

uint32_t Atom(const char* name) { return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false); }

VARIANT Numbers(const std::vector<double>& values) {
    VARIANT_ARRAY items;
    for (double value : values) {
        // 2.0 becomes an int and 2.5 stays a double.
        if (value == std::floor(value)) {
            items.AddEmpty()->SetInt(int32_t(value));
        } else {
            items.AddEmpty()->SetDouble(value);
        }
    }
    return ui_test::List(items);
}

int32_t ReadInt(KVUI_OBJECT& object, const char* name) {
    VARIANT out;
    const bool answered = object.GetProperty(Atom(name), out);
    // A double also reads as -9999, since no conversion is tried.
    const int32_t value = answered && out.GetType() == VT_INT ? out.GetInt() : -9999;
    out.Clear();
    return value;
}

}  // namespace container_test
