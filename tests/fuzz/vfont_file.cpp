// fuzz-libs: services
// A ".vfont" file as the composite font reads it: the configuration text,
// the member keys with their sizes, orders and range items, "@" sets that
// may name each other, and runs of a few texts over the members read
// (members that open without a face file).
#include <memory>

#include "basic/stream_encoding.h"
#include "config/config_file.h"
#include "config/config_text_node.h"
#include "services/fonts/vfont_font.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

FREETYPE_FONT* OpenWithoutFace(const WSTRING& name) { return new FREETYPE_FONT(name); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<FILE_STREAM> stream(fuzz_input::NewStream(data, size));
    CONFIG_FILE file(false);
    file.GetTextNode().Load(*stream, DetectStreamEncoding(*stream), nullptr, -1, WSTRING());
    VFONT_FONT font(WSTRING::ConstructLiteral(u"fuzz"));
    font.Read(file, nullptr, OpenWithoutFace);
    static const char16_t* const TEXTS[] = {u"Ab\u20FF\u0628c", u"\f\u0E01\u20FF", u"\u4E00"};
    for (const char16_t* text : TEXTS) {
        const WSTRING wide = WSTRING::ConstructLiteral(text);
        font.EnsureLoadedFor(wide);
        std::vector<FONT_RUN> runs = font.SplitRuns(wide);
        VFONT_FONT::FreeRuns(runs);
    }
    font.SetSize(12);
    font.GetUnderlinePosition();
    return 0;
}
