// The layout containers' tests: a shown owner layer drawing through a
// sprite layer, elements with a natural size (and a text ascent when they
// hold text) made inside a container as the element factory makes them;
// the owner layers, the values and the localization that reads in a chosen
// direction come from the UI tests' shared helpers.
#pragma once

#include "basic/variant.h"
#include "tests/ui/support/language_direction.h"
#include "tests/ui/support/layer_canvas.h"
#include "tests/ui/support/test_values.h"
#include "ui/elements/common.h"
#include "ui/elements/layer/kvui_layer.h"

#include <cstdint>
#include <vector>

namespace container_test {

// Measures at its natural size (or the wanted one) whatever the room;
// with an ascent it answers as a text: extent = height.
// Rebuilding without a width takes the natural width.
class SIZED_ELEMENT : public COMMON {
public:
    SIZED_ELEMENT(KVUI_LAYER* layer, int32_t naturalW, int32_t naturalH, int32_t ascent = -1)
        : COMMON(layer), naturalW_(naturalW), naturalH_(naturalH), ascent_(ascent) {}

    void Measure(int16_t result[5], int32_t availableW, int32_t availableH, int32_t wantedW, int32_t wantedH) override;
    bool Rebuild() override;

    int32_t measures = 0;
    int32_t lastWantedH = -2;

private:
    int32_t naturalW_;
    int32_t naturalH_;
    int32_t ascent_;
};

using ui_test::Double;
using ui_test::Int;
using ui_test::MakeLayer;
using ui_test::Narrow;
// A repository whose localization reports the text direction chosen.
using TEXT_DIRECTION = ui_test::LANGUAGE_DIRECTION;

// Makes the child the container's as the element factory does: parent,
// attachment, the container told, then the owner layer's reference. The
// child reports its state changes to the container.
void Adopt(KVUI_LAYER& layer, COMMON& container, COMMON& child);

uint32_t Atom(const char* name);
// A list of ints and doubles: a value with a fractional part is a double.
VARIANT Numbers(const std::vector<double>& values);
// The property read, as an int (-9999 when not an int).
int32_t ReadInt(KVUI_OBJECT& object, const char* name);

}  // namespace container_test
