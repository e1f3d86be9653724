// fuzz-libs: ui_elements
// The texts a sprite element reads from the UI description and scripts:
// the wide integer of PHASE, the ZOOM and alignment words, the command
// text of ATTACH_SPRITE_PROVIDER (no command model answers) and ANIMATE's
// name. The flags stay in their bits and the modes in their range.
#include "basic/variant.h"
#include "tests/fuzz/fuzz_input.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/sprite/sprite_atoms.h"
#include "ui/elements/sprite/sprite_element.h"
#include "ui/elements/text/text_atoms.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void SetText(SPRITE& sprite, uint32_t atom, const std::string& text) {
    VARIANT value;
    value.SetString(text.c_str());
    sprite.SetProperty(atom, value);
    value.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    std::u16string wide;
    for (size_t i = 0; i + 1 < size; i += 2) wide.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    int32_t number = 0;
    const bool parsed = ParseWideInt(wide.data(), int32_t(wide.size()), &number);
    const bool digits = wide.find_first_of(u"0123456789") != std::u16string::npos;
    if (parsed != digits) std::abort();

    SPRITE* sprite = new SPRITE(nullptr);
    const SPRITE_ATOMS& atoms = SpriteAtoms();
    const std::u16string phase = wide.substr(0, wide.find(u'\0'));
    VARIANT value;
    value.SetWString(phase.c_str());
    sprite->SetProperty(ATOM_EL_PHASE, value);
    value.Clear();
    const std::string text = fuzz_input::Text(data, size);
    SetText(*sprite, atoms.zoom, text);
    SetText(*sprite, ATOM_SP_BMPALIGN, text);
    SetText(*sprite, ATOM_SP_BMPVALIGN, text);
    SetText(*sprite, atoms.attachProvider, text);
    SetText(*sprite, ATOM_TX_ANIMATE, text);
    const uint32_t allowed = SPRITE::HALIGN_GIVEN | SPRITE::VALIGN_GIVEN | SPRITE::ALIGN_BOTTOM |
                             SPRITE::ALIGN_RIGHT | SPRITE::ALIGN_CENTRE_X | SPRITE::ALIGN_CENTRE_Y;
    if ((sprite->GetSpriteFlags() & ~allowed) != 0) std::abort();
    if (sprite->GetShrinkMode() < SPRITE::SHRINK_NONE || sprite->GetShrinkMode() > SPRITE::SHRINK_EACH_AXIS) {
        std::abort();
    }
    sprite->Release();
    return 0;
}
