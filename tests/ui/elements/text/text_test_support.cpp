/*
 * Provides the text tests with a repository in which every font request ends at one SIZED_FONT.
 * The TEXT_SERVICES constructor publishes itself through a file-wide pointer and swaps the
 * registered font manager for one that reads the font through that pointer. Text laid out
 * afterwards reaches SIZED_FONT::Measure, which notes each line for the tests to compare. The
 * services have to exist before a layer or text is made and outlive both, which the fixture gets
 * by holding them as a member and releasing the layer in TearDown.
 */
#include "tests/ui/elements/text/text_test_support.h"

#include "basic/implementation_registry.h"
#include "graphics/gui.h"
#include "kvcore/interface/ifontmanager.h"
#include "tests/ui/support/layer_canvas.h"

#include <algorithm>

namespace text_test {
namespace {

// The factory's Create takes no arguments, so the manager finds the font through this pointer; a
// second TEXT_SERVICES alive at the same time would take it over.
TEXT_SERVICES* g_services = nullptr;

class ONE_FONT_MANAGER : public I_FONTMANAGER {
public:
    void CopyDefaultFontName(bool bold, WSTRING& out) override { out = GetDefaultFontName(bold); }
    WSTRING GetDefaultFontName(bool) override { return WSTRING::ConstructLiteral(u"fixed"); }
    // Nothing to release: the font is a member of TEXT_SERVICES.
    void ReleaseFont(I_FONT*) override {}
    I_FONT* GetCurrentFont() override { return current_; }
    I_FONT* GetFont(const char*) override { return Font(); }
    I_FONT* GetFont(const WSTRING&) override { return Font(); }
    int32_t SetCurrentFont(I_FONT* font) override {
        current_ = font;
        return 1;
    }
    int32_t SetFont(const WSTRING&) override {
        current_ = Font();
        return current_ != nullptr ? 1 : 0;
    }
    int32_t GetCapHeight(const WSTRING&) override { return 0; }
    // The engine is handed over for good, and as this manager has no use for it, it is deleted at
    // once.
    void RegisterEngine(FONT_ENGINE* engine) override { delete engine; }
    I_FONT* LoadFont(const WSTRING&) override { return Font(); }

private:
    static I_FONT* Font() { return g_services != nullptr ? &g_services->font : nullptr; }
    I_FONT* current_ = nullptr;
};

class FONT_MANAGER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new ONE_FONT_MANAGER(); }
};

FONT_MANAGER_FACTORY g_fontManagerFactory;

}  // namespace

// The origin is the baseline: at size 10 and y 10 the ink runs from 10 - 8 = 2 to 10 + 2 = 12. The
// divisions truncate, so size 12 gives 9 above and 2 below.
FONT_SIZE SIZED_FONT::Measure(TEXT_LAYOUT& text, FONT_SIZE limit, FONT_POINT origin) {
    MeasureGlyphs(text, nullptr, nullptr, origin.x);
    text.top = origin.y - size_ * 4 / 5;
    text.bottom = origin.y + size_ / 5;
    lines.push_back(LINE{size_, origin.x, origin.y});
    auto* coverage = static_cast<uint8_t*>(text.buffer);
    // A layout without a buffer is only measured; it is recorded all the same.
    if (coverage != nullptr) {
        // Clipped to ink, buffer and limit, so the fill stays inside the buffer.
        const int32_t right = std::min({text.right, text.bufferWidth, limit.width});
        const int32_t bottom = std::min({text.bottom, text.bufferHeight, limit.height});
        for (int32_t y = std::max(text.top, 0); y < bottom; ++y) {
            for (int32_t x = std::max(text.left, 0); x < right; ++x) coverage[size_t(y) * text.bufferWidth + x] = 32;
        }
    }
    return FONT_SIZE{text.right - text.left, text.bottom - text.top};
}

TEXT_SERVICES::TEXT_SERVICES(bool rightToLeft)
    : executable_{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")},
      repository_(new REPOSITORY(&executable_)) {
    g_services = this;
    localization_.texts.rightToLeft = rightToLeft;
    localization_.texts.echoUnknown = true;
    // The registered font manager goes first, so that requests for the interface reach the one
    // added below.
    repository_->RemoveImplementation("I_FONTMANAGER::NAME()", "FONTMANAGER");
    localization_.Install(*repository_, executable_);
    const IMPL_ENTRY entry{&g_fontManagerFactory, &I_FONTMANAGER::NAME(), "ONE_FONT_MANAGER", 0};
    repository_->RegisterImplementations(&executable_, &entry, 1);
    repository_->RegisterFactories(&entry, 1);
}

TEXT_SERVICES::~TEXT_SERVICES() {
    // The pointer is cleared only after this, so a font request during the teardown still finds
    // the font.
    repository_->Destroy();
    g_services = nullptr;
}

void TEXT_SERVICES::AddTranslation(const std::string& key, const std::u16string& text) {
    localization_.texts.table[key] = text;
}

void TEXT_LAYER_TEST::SetUp() { layer_ = MakeTextLayer(); }

void TEXT_LAYER_TEST::TearDown() {
    // Runs while services_ is still alive, since members go only after TearDown.
    if (layer_ != nullptr) layer_->Release();
    layer_ = nullptr;
    SetUiDoubleSize(false);
}

KVUI_LAYER* MakeTextLayer(int32_t width, int32_t height) { return ui_test::MakeLayer(width, height); }

TEXT* AddText(KVUI_LAYER& layer) {
    auto* element = new TEXT(&layer);
    layer.AddChild(element);
    return element;
}

WSTRING Wide(const std::u16string& text) { return WSTRING::ConstructFromChars(text.data(), int32_t(text.size())); }

std::u16string Units(const WSTRING& text) { return std::u16string(text.GetText(), text.GetText() + text.GetLength()); }

}  // namespace text_test
