// The vector layers' tests: a running screen, layers whose animation
// player runs on a timer the test fires, and elements of the element base
// class placed by hand (their box is what hit tests see).
#pragma once

#include "tests/ui/screen/animation_test_support.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/elements/common.h"
#include "ui/screen/layers/vector_layer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace screen_test {

// An element that counts what the layout asks of it.
class COUNTING_ELEMENT : public COMMON {
public:
    explicit COUNTING_ELEMENT(KVUI_LAYER* layer) : COMMON(layer) {}
    bool Rebuild() override {
        ++rebuilds;
        return COMMON::Rebuild();
    }
    void SyncGraphicNode() override { ++syncs; }
    bool IsArranger() override { return arranger; }

    int32_t rebuilds = 0;
    int32_t syncs = 0;
    bool arranger = false;
};

class VECTOR_LAYER_TEST : public SCREEN_TEST {
protected:
    void SetUp() override;
    void TearDown() override;

    // A vector layer at (x, y), width x height, held by the fixture.
    VECTOR_LAYER* MakeVector(int32_t width, int32_t height, int32_t x = 0, int32_t y = 0);
    // An element of the layer with its box at (x, y), w x h, and z.
    COUNTING_ELEMENT* AddElement(KVUI_LAYER& layer, int32_t x, int32_t y, int32_t w, int32_t h, int16_t z = 10);
    // Sets a property by name.
    static void Set(KVUI_OBJECT& object, const char* name, const VARIANT& value);
    static void SetInt(KVUI_OBJECT& object, const char* name, int32_t value);
    // A named member of the layer's sub-model node.
    static IMODEL* Member(VECTOR_LAYER& layer, const char* name);
    // Invokes a command model over the arguments.
    static void Invoke(IMODEL* command, VARIANT_ARRAY& arguments);
    // Gives the object a handler attribute that answers 1 and counts its
    // runs in *runs when given.
    static void GiveHandler(KVUI_OBJECT& object, const char* attribute, int32_t* runs = nullptr);

    animation_test::MANUAL_TIMER_HOST timers{1000};
    std::vector<HELD_OBJECT<KVUI_LAYER>> layers;

private:
    std::unique_ptr<ELEMENT_LINK_SCOPE> link_;
};

}  // namespace screen_test
