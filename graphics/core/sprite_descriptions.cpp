// Sprite descriptions (".spr"): small ini texts that give a sprite its
// bitmap and defaults, and the records made for plain bitmaps.
#include <string>

#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "config/ini_store.h"
#include "config/ini_types.h"
#include "filesys/file_helpers.h"
#include "filesys/file_info.h"
#include "filesys/filesys_root.h"
#include "basic/memory_buffer.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/kvbitmap_cache.h"
#include "graphics/core/sprite_description.h"
#include "graphics/core/sprite_image_cache.h"
#include "kvcore/interface/itheme_manager.h"
#include "kvcore/interface/service_ref.h"

namespace {

// These bits go to the bitmap cache with the load request. They lie above the low byte, which
// holds the hue.
constexpr uint32_t LOAD_CACHE_MARK = 0x200000;
constexpr uint32_t LOAD_DOUBLED = 0x2000000;
constexpr uint32_t LOAD_OPTION = 0x4000000;
// Tested against a description's sprite flags, not against load flags.
constexpr uint32_t FLAGS_COMBINING = 0x3000;

// The sprite flag names a description may use in its numbers.
INI_NAMED_CONSTANT g_spriteFlagNames[] = {
    {"ALPHA_PIXEL", 0x2, 0xFFFFFFFFu},
    {"ROTATE_90", 0x100000, 0xFFFFFFFFu},
    {nullptr, 0, 0},
};

// Only the text after the last dot counts, with ASCII capitals folded: "A.JPG" passes, "a.bmp.spr"
// does not.
bool IsBitmapExtension(const std::u16string& name) {
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos) return false;
    std::u16string extension = name.substr(dot + 1);
    for (char16_t& c : extension) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return extension == u"bmp" || extension == u"jpg";
}

// The whole file as zero-terminated text, or false.
bool ReadText(FILESYS_ROOT* root, const std::u16string& path, std::string* text) {
    std::unique_ptr<MEMORY_BUFFER> buffer(ReadWholeFileW(root, FromStd(path), -1, true, false));
    // The last two bytes of the buffer are not part of the text, so a buffer of 102 bytes gives
    // 100 characters. The size test keeps the subtraction from wrapping; exactly 2 bytes give an
    // empty text and still succeed.
    if (!buffer || buffer->GetSize() < 2) return false;
    text->assign(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetSize() - 2);
    return true;
}

// The bitmap a description names: its "bmp" key, else its own name with
// the extension "bmp".
WSTRING BitmapNameOf(INI_STORE& store, const std::u16string& description) {
    const char* value = store.GetStringPtr("", "bmp", nullptr);
    std::u16string name;
    // Going through uint8_t keeps a byte such as 0xE9 at U+00E9; a signed char would be extended
    // to 0xFFE9.
    for (const char* c = value; c && *c; ++c) name.push_back(static_cast<char16_t>(static_cast<uint8_t>(*c)));
    if (name.empty()) {
        // Reached for a missing key and for an empty one. "arrow.spr" gives "arrow.bmp", and
        // "arrow" without a dot gives the same.
        const size_t dot = description.rfind(u'.');
        name = (dot == std::u16string::npos ? description + u"." : description.substr(0, dot + 1)) + u"bmp";
    }
    return FromStd(name);
}

// A "~/" name through the theme's skin path lookup.
WSTRING ThemedName(const WSTRING& name) {
    const std::u16string text = ToStd(name);
    if (text.compare(0, 2, u"~/") != 0) return name;
    SERVICE_REF<ITHEME_MANAGER> theme;
    // Without a theme manager the name goes back unchanged, "~/" included.
    return theme.Acquire() ? theme->GetSkinPath(FromStd(text.substr(2)), 0) : name;
}

CSTRING CopyOrNone(const char* text) { return text && *text ? CSTRING::ConstructCopy(text) : CSTRING(); }

}  // namespace

SPRITE_DESCRIPTION ParseSpriteDescription(const char* text, const WSTRING& name, uint32_t flags) {
    INI_STORE store;
    store.SetNamedConstants(g_spriteFlagNames);
    // The animation loop below asks for the same key by occurrence number, so repeated lines have
    // to stay apart.
    store.SetRepeatMode(true);
    store.Parse(text);

    SPRITE_DESCRIPTION description;
    SPRITE_IMAGE_PTR record(new SPRITE_IMAGE());
    const int32_t alpha = store.GetInt(32, "DefAlpha", nullptr);
    // The start frame has the 10 bits above the opacity; one they cannot
    // hold starts at the first frame.
    const int32_t phase = store.GetInt(0, "DefPhase", nullptr);
    const uint32_t phaseBits = phase >= 0 && phase <= (0xFFFF >> SPRITE_IMAGE::PHASE_SHIFT) ? phase : 0;
    // DefAlpha=20 with DefPhase=2 gives 20 + (2 << 6) = 148. The mask keeps a large opacity out of
    // the frame bits: 100 becomes 36.
    record->alphaAndPhase =
        static_cast<uint16_t>((alpha & SPRITE_IMAGE::ALPHA_MASK) | (phaseBits << SPRITE_IMAGE::PHASE_SHIFT));
    const int32_t defaultFlags = store.GetInt(0, "DefFlags", nullptr);
    record->defaultFlags = static_cast<uint32_t>(defaultFlags);
    // The stored angle is in 1/64 degree, so DefRotate=65536 gives 64, one degree.
    record->defaultAngle = static_cast<int16_t>(store.GetInt(0, "DefRotate", nullptr) >> 10);
    record->defaultZoom = static_cast<int16_t>(store.GetInt(1024, "DefZoom", nullptr));
    record->frameHeight = static_cast<uint16_t>(store.GetInt(0, "Stripes", nullptr));
    record->axisX = static_cast<int16_t>(store.GetInt(0, "DefXResizeAxis", nullptr));
    record->axisY = static_cast<int16_t>(store.GetInt(0, "DefYResizeAxis", nullptr));

    uint32_t bitmapFlags = static_cast<uint32_t>(store.GetInt(0, "bmpflags", nullptr));
    if ((defaultFlags & FLAGS_COMBINING) == 0) bitmapFlags |= LOAD_CACHE_MARK;
    if (flags & LOAD_DOUBLED) {
        // The bitmap is requested with the same doubling flag, so the frame height has to grow
        // with it: Stripes=20 becomes 40.
        record->frameHeight = static_cast<uint16_t>(record->frameHeight * 2);
        bitmapFlags |= LOAD_DOUBLED;
    }
    // The hue byte comes from the caller and replaces the low byte of bmpflags. With
    // bmpflags=0x12, no combining flags and a request of 0x4000005, the result is 0x4200005.
    description.bitmapFlags = (bitmapFlags & ~0xFFu) + (flags & 0xFFu) + (flags & LOAD_OPTION);
    description.bitmapName = BitmapNameOf(store, ToStd(name));

    // Stops at the first occurrence number that is not found. Within a line, value 0 is the name,
    // 1 the speed and 2 to 4 the texts; a missing speed counts as 1.
    for (uint32_t i = 0; store.FindValue(nullptr, i, "Animation", 0) != nullptr; ++i) {
        SPRITE_ANIMATION animation;
        animation.name = CopyOrNone(store.GetStringPtr("", "Animation", nullptr, i, 0));
        animation.speed = store.GetInt(1, "Animation", nullptr, i, 1);
        for (int32_t t = 0; t < 3; ++t) {
            animation.texts[t] = CopyOrNone(store.GetStringPtr("", "Animation", nullptr, i, 2 + t));
        }
        record->animations.push_back(animation);
    }
    description.record = std::move(record);
    return description;
}

SPRITE_IMAGE_PTR SPRITE_IMAGE_CACHE::LoadDescription(FILESYS_ROOT* root, const WSTRING& name, uint32_t flags) {
    if (root == nullptr) return nullptr;
    const std::u16string path = ToStd(name);
    std::string text;
    std::unique_ptr<FILE_INFO> info(root->GetFileInfo(WidePathToUtf8(name), -1));
    if (info) {
        // An existing bitmap file leaves the text empty, so the parser supplies the defaults for
        // it.
        if (!IsBitmapExtension(path) && !ReadText(root, path, &text)) return nullptr;
    } else {
        const size_t at = path.rfind(u'@');
        if (at == std::u16string::npos || !ReadText(root, path.substr(0, at) + u".spr", &text)) return nullptr;
    }

    SPRITE_DESCRIPTION description = ParseSpriteDescription(text.c_str(), name, flags);
    SPRITE_IMAGE_PTR record = std::move(description.record);
    KVBITMAP_CACHE_TYPE* bitmaps = GetBitmapCacheType();
    KVBITMAP* bitmap = bitmaps ? bitmaps->Get(ThemedName(description.bitmapName), description.bitmapFlags) : nullptr;
    if (bitmap == nullptr) return nullptr;
    // From here on the record's deleter gives the bitmap back. The return above leaves it null, so
    // there is nothing to release.
    record->bitmap = bitmap;
    const bool hasAlpha = bitmap->IsCompressed() ? (bitmap->GetFlags() & KVBITMAP::FLAG_ALPHA) != 0
                                                 : bitmap->GetAlphaPlane() != nullptr;
    // A description may ask for ALPHA_PIXEL although its bitmap has no alpha values; the flag is
    // then taken away.
    if (!hasAlpha) record->defaultFlags &= ~0x2u;

    // A frame taller than the bitmap cannot be cut from it, so the height falls back to 0, meaning
    // one frame.
    if (bitmap->GetHeight() < record->frameHeight) record->frameHeight = 0;
    return record;
}

SPRITE_IMAGE* SPRITE_IMAGE_CACHE::CreateImage(const WSTRING& name, bool doubled, bool option, int32_t frameCount,
                                              int8_t hue) {
    // The mask matters for negative hues: -1 would otherwise extend to 32 set bits and switch on
    // every load flag. Masked, it is 0xFF.
    const uint32_t flags = (static_cast<uint32_t>(hue) & 0xFFu) | (doubled ? LOAD_DOUBLED : 0) |
                           (option ? LOAD_OPTION : 0);
    KVBITMAP_CACHE_TYPE* bitmaps = GetBitmapCacheType();
    if (bitmaps == nullptr) return nullptr;
    WSTRING key = name;
    // The frame count becomes part of the bitmap's cache name, as "arrow.bmp#4" for four frames. A
    // name that already has a "#" is kept as it is.
    if (frameCount > 1 && ToStd(name).find(u'#') == std::u16string::npos) {
        std::u16string decorated = ToStd(name) + u"#";
        for (char digit : std::to_string(frameCount)) decorated.push_back(static_cast<char16_t>(digit));
        key = FromStd(decorated);
    }
    KVBITMAP* bitmap = bitmaps->Get(key, flags);
    if (bitmap == nullptr) return nullptr;
    SPRITE_IMAGE_PTR record(new SPRITE_IMAGE());
    record->SetDefaultsFor(bitmap);
    // Taken before the move hands the record over. The caller gets a pointer it does not own.
    SPRITE_IMAGE* made = record.get();
    Register(std::move(record));
    return made;
}
