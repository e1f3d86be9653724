// fuzz-libs: services
// A font file as the TrueType font loads it from memory: the face through
// FreeType, the sizes of every align style, the metrics, and each glyph's
// outline (bold and slanted), bitmap and path, and a text drawn with a
// halo in both effect colours.
#include <vector>

#include "services/fonts/freetype_engine.h"
#include "services/fonts/freetype_font.h"
#include "services/fonts/glyph_entry.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FREETYPE_ENGINE engine;
    engine.Start();
    FREETYPE_FONT font(WSTRING::ConstructLiteral(u"fuzz"));
    font.SetFile(fuzz_input::NewStream(data, size));
    font.Load();
    static const char16_t CHARS[] = {u' ', u'A', u'H', u'0', 0x0627, 0x064E, 0x0E48, 0xFFFF};
    for (uint16_t align = 0; align <= FREETYPE_FONT::ALIGN_LEGACY; ++align) {
        font.SetAlignStyle(align);
        font.SetSize(align == 0 ? 7 : 9 + align * 9);
        font.GetLineHeight();
        font.GetAlignHeight();
        font.GetUnderlinePosition();
        font.IsBoldFace();
        font.Prepare();
    }
    FT_Face face = font.GetFace();
    for (uint16_t style : {0, 3}) {
        for (char16_t ch : CHARS) {
            const uint32_t index = font.GlyphIndex(ch);
            GLYPH_ENTRY glyph(MakeGlyphKeyLow(index, 1.0, font.GetSize()), MakeGlyphKeyHigh(0, style, 0), &face, ch);
            glyph.GetOutline();
            glyph.GetBitmap();
            font.MakeGlyphPath(&glyph);
        }
    }
    static const char16_t TEXT[] = {u'A', u'V', 0x20FF, u'0', 0x0E48, 0xFFFF, u'H', 0};
    std::vector<uint16_t> pixels(24 * 24, 0);
    std::vector<GLYPH_RECORD> records(7);
    TEXT_LAYOUT layout;
    layout.text = WSTRING::ConstructLiteral(TEXT);
    layout.buffer = pixels.data();
    layout.bufferWidth = layout.bufferHeight = 24;
    font.SetItalic(true);
    font.DrawText(layout, FONT_POINT{-3 * 64, 12 * 64}, DRAW_LOAD_GLYPHS | DRAW_OUTLINE_EFFECT, 0xFFFF, 0, 20, 7, records);
    font.SetBold(true);
    font.DrawText(layout, FONT_POINT{5 * 64, 20 * 64}, DRAW_LOAD_GLYPHS | DRAW_OUTLINE_EFFECT | DRAW_PLAIN_EFFECT_COLOUR,
                  0, 0xF800, 0, 7, records);
    return 0;
}
