// Text drawn in a real font for the UI's tests: DejaVu Sans as the theme's
// "tahoma" through the font manager of a temporary device, and an owner
// layer of the test's size drawn onto a frame buffer. Test programs that
// use it link services_test_support too.
#pragma once

#include "tests/services/fonts/font_test_support.h"
#include "tests/ui/support/layer_canvas.h"
#include "ui/elements/layer/kvui_layer.h"

#include <cstdint>
#include <memory>

namespace ui_test {

class DEJAVU_CANVAS_TEST : public services_test::FontManagerTest {
protected:
    DEJAVU_CANVAS_TEST(int32_t width, int32_t height) : width_(width), height_(height) {}

    void SetUp() override {
        services_test::FontManagerTest::SetUp();
        CopyFont("DejaVuSans.ttf", "skin/fonts/tahoma.ttf");
        Start();
        canvas_ = std::make_unique<LAYER_CANVAS>(width_, height_);
        layer_ = &canvas_->Layer();
    }
    void TearDown() override {
        canvas_.reset();
        services_test::FontManagerTest::TearDown();
    }
    uint16_t At(int32_t x, int32_t y) const { return canvas_->At(x, y); }

    std::unique_ptr<LAYER_CANVAS> canvas_;
    KVUI_LAYER* layer_ = nullptr;

private:
    int32_t width_;
    int32_t height_;
};

}  // namespace ui_test
