// The text elements' tests: a repository whose font manager hands out one
// font of fixed 10-pixel advances (it records the size and origin of each
// line it lays out and fills the ink box of a line drawn into a buffer)
// and whose localization translates from a table and reports the text
// direction chosen; an owner layer over a sprite layer; text elements in
// it.
#pragma once

#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/repository_records.h"
#include "tests/services/textlayout/fixed_font.h"
#include "tests/ui/support/language_direction.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/text/text_element.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace text_test {

// Ink of each line: from the baseline up by 4/5 of the size and down by
// 1/5; the line height 6/5 of the size, the align height the size.
class SIZED_FONT : public services_test::FIXED_FONT {
public:
    struct LINE {
        int32_t size;
        int32_t x;
        int32_t baseline;
    };

    FONT_SIZE Measure(TEXT_LAYOUT& text, FONT_SIZE limit, FONT_POINT origin) override;
    void SetSize(int32_t pixels) override { size_ = pixels; }
    int32_t GetSize() override { return size_; }
    int32_t GetLineHeight() override { return size_ * 6 / 5; }
    int32_t GetAlignHeight() override { return size_; }

    // The lines measured or drawn, in order.
    std::vector<LINE> lines;

private:
    int32_t size_ = 10;
};

// Installs the repository for the time of a test; the font manager's only
// font is `font`.
class TEXT_SERVICES {
public:
    explicit TEXT_SERVICES(bool rightToLeft = false);
    ~TEXT_SERVICES();

    // A narrow key the localization translates.
    void AddTranslation(const std::string& key, const std::u16string& text);

    SIZED_FONT font;

private:
    ui_test::TABLE_LOCALIZATION_FACTORY localization_;
    MODULE_RECORD executable_;
    REPOSITORY* repository_;
};

// A shown owner layer over a sprite layer (the test holds its reference).
KVUI_LAYER* MakeTextLayer(int32_t width = 480, int32_t height = 272);
// A new text element in the layer (the layer holds its reference).
TEXT* AddText(KVUI_LAYER& layer);

// The set-up of the text elements' tests: the services, reading in the
// direction chosen, and a shown owner layer, released at the end with the
// doubled UI size undone.
class TEXT_LAYER_TEST : public ::testing::Test {
protected:
    explicit TEXT_LAYER_TEST(bool rightToLeft = false) : services_(rightToLeft) {}
    void SetUp() override;
    void TearDown() override;

    TEXT_SERVICES services_;
    KVUI_LAYER* layer_ = nullptr;
};

WSTRING Wide(const std::u16string& text);
std::u16string Units(const WSTRING& text);

}  // namespace text_test
