/*
 * Builds named text styles from FONTTYPE nodes and picks the font that text is drawn with.
 * LoadFontTypeDefinition finds or creates the object in the namespace, fills it from the default
 * font and then applies the node's attributes, which SetProperty understands. The HAS_ bits in
 * flags tie the parts together: they record what the markup gave, and GetStyleFont relies on them
 * to choose between two styles.
 */
#include "ui/description/markup/fonttype_object.h"

#include "basic/atom_table.h"
#include "basic/text_types.h"
#include "basic/variant.h"
#include "graphics/gui.h"
#include "kvcore/interface/ifont.h"
#include "kvcore/interface/ifontmanager.h"
#include "kvcore/interface/service_ref.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/markup/attribute_applier.h"
#include "ui/description/markup/description_atoms.h"
#include "ui/description/parse_node.h"

namespace {

// Written without a value, or true.
bool IsSwitchedOn(const VARIANT& value) { return value.GetType() == VT_NIL || value.ToBool(); }

// The kind is checked before the cast because other kinds of object can be children under the same
// name; those count as not found.
FONTTYPE_OBJECT* FindFontType(const KVUI_NAMESPACE& space, uint32_t name) {
    DYNAMIC_OBJECT* child = space.FindOwnChild(name);
    if (child == nullptr || child->GetKind() != FONTTYPE_OBJECT::KIND) return nullptr;
    return static_cast<FONTTYPE_OBJECT*>(child);
}

}  // namespace

bool FONTTYPE_OBJECT::SetProperty(uint32_t member, const VARIANT& value) {
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    if (member == atoms.font) {
        fontName = ReadFontAttribute(value, flags);
    } else if (member == atoms.color) {
        // Only the low 16 bits are kept: 0x1F800 becomes 0xF800.
        color = uint16_t(value.AsInt());
        flags |= HAS_COLOR;
    } else if (member == atoms.color2 || member == atoms.emptyColor) {
        color2 = uint16_t(value.AsInt());
        flags |= HAS_COLOR2;
    } else if (member == atoms.color3 || member == atoms.valueColor) {
        color3 = uint16_t(value.AsInt());
        flags |= HAS_COLOR3;
    } else if (member == atoms.fontSize) {
        fontSize = value.AsInt() * (IsUiDoubleSize() ? 2 : 1);
        flags |= HAS_SIZE;
    } else if (member == atoms.fontAspect) {
        // One is 65536, so 1.5 is stored as 98304; the cast cuts off any remaining fraction.
        aspect = int32_t(value.AsDouble() * 65536.0);
        flags |= HAS_ASPECT;
    } else if (member == atoms.fontBold) {
        // Bold and italic have no HAS_ bit. A false value clears the bit, which lets a definition
        // undo a bold default font.
        style = IsSwitchedOn(value) ? (style | BOLD) : (style & ~BOLD);
    } else if (member == atoms.fontItalic) {
        style = IsSwitchedOn(value) ? (style | ITALIC) : (style & ~ITALIC);
    } else {
        return false;
    }
    return true;
}

uint32_t ReadFontAttribute(const VARIANT& value, uint32_t& flags) {
    uint32_t atom = 0;
    if (value.GetType() == VT_TEXT) {
        CSTRING text;
        value.ToString(text);
        atom = GetGlobalAtomTable()->GetId(text.GetText(), text.GetLength(), true, false);
    } else if (value.GetType() == VT_ATOM) {
        atom = value.GetAtom();
    }
    // A value that yields no atom also withdraws a font given earlier, so GetStyleFont moves on to
    // the fallback.
    flags = atom != 0 ? (flags | FONTTYPE_OBJECT::HAS_FONT) : (flags & ~FONTTYPE_OBJECT::HAS_FONT);
    return atom;
}

FONTTYPE_OBJECT* LoadFontTypeDefinition(KVUI_NAMESPACE& space, const PARSE_NODE& node) {
    if (node.name == 0) return nullptr;
    FONTTYPE_OBJECT* fontType = FindFontType(space, node.name);
    if (fontType != nullptr) {
        // The colours and fontName keep their old contents, so they may be read only while their
        // flag is set.
        fontType->flags = 0;
    } else {
        fontType = new FONTTYPE_OBJECT();
        fontType->SetNameAtom(node.name);
        space.AddChild(fontType);
    }
    SERVICE_REF<I_FONTMANAGER> fonts;
    // Without the manager or a default font, style, size and aspect stay as they were, which is 0
    // for a new object.
    if (fonts.Acquire()) {
        if (I_FONT* font = fonts->GetFont(fonts->GetDefaultFontName(false))) {
            const uint32_t bits = font->GetStyle();
            // Bit 0 is italic and bit 1 bold, so 3 gives 0x300. HAS_SIZE and HAS_ASPECT stay clear
            // below, since these values come from the font and not the node.
            fontType->style = ((bits & 1) != 0 ? FONTTYPE_OBJECT::ITALIC : 0) | ((bits & 2) != 0 ? FONTTYPE_OBJECT::BOLD : 0);
            fontType->fontSize = font->GetSize();
            fontType->aspect = int32_t(font->GetScale() * 65536.0);
        }
    }
    // Applied after the defaults, so that the node's own values win.
    ATTRIBUTE_APPLIER applier(&space, fontType);
    for (uint32_t i = 0; i < node.cellCount; ++i) applier.ApplyAttribute(node.cells[i]);
    return fontType;
}

// The flag decides, not fontName, which may be left over from an earlier definition.
I_FONT* GetStyleFont(I_FONTMANAGER& fonts, const FONTTYPE_OBJECT* own, const FONTTYPE_OBJECT* fallback) {
    uint32_t name = 0;
    if (own != nullptr && (own->flags & FONTTYPE_OBJECT::HAS_FONT) != 0) {
        name = own->fontName;
    } else if (fallback != nullptr && (fallback->flags & FONTTYPE_OBJECT::HAS_FONT) != 0) {
        name = fallback->fontName;
    }
    if (name != 0) return fonts.GetFont(GetGlobalAtomTable()->GetName(name));
    return fonts.GetFont(fonts.GetDefaultFontName(false));
}
