// fuzz-libs: ui_elements
// The texts a text element shows come from models and scripts: their form
// feed escapes are rewritten, then the lines are laid out, measured and
// drawn in a font of fixed advances. Nothing is read past the text, the
// rewritten text grows only by the markers closing a line, and a layout
// never has more lines than line feeds plus one.
#include "graphics/core/layer_sprite.h"
#include "services/textdraw/text_font_state.h"
#include "tests/services/textlayout/fixed_font.h"
#include "ui/elements/text/text_element.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    std::u16string units;
    for (size_t i = 0; i + 1 < size; i += 2) units.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    const WSTRING text = WSTRING::ConstructFromChars(units.data(), int32_t(units.size()));
    const WSTRING converted = ConvertFormatEscapes(text);
    int32_t lineFeeds = 0;
    for (char16_t ch : units) lineFeeds += ch == u'\n' ? 1 : 0;
    if (converted.GetLength() > text.GetLength() + lineFeeds) std::abort();

    services_test::FIXED_FONT font;
    TEXT_FONT_STATE state;
    state.font = &font;
    state.fontSize = 10;
    state.flags = size > 0 ? (data[0] & 0x7F3u) : 0;
    state.lineSpacing = 1.5f;
    state.MeasureText(converted);
    if (state.lineCount < 0 || state.lineCount > lineFeeds + 1 || state.widestLine < 0) std::abort();
    state.boxWidth = state.widestLine > 200 ? 200 : state.widestLine;
    state.boxHeight = 40;
    std::unique_ptr<LAYER_SPRITE> sprite = state.ResetAndApply(converted, 0);
    if (state.boxWidth > 0 && sprite == nullptr) std::abort();
    return 0;
}
