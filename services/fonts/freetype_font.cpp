/*
 * Opens font files through FreeType and supplies their metrics, glyph indexes and cached glyphs.
 * OpenTrueTypeFont finds a file and hands it to a FREETYPE_FONT; Load, at once or through
 * EnsureLoaded, then opens the face, reads the configured style and applies the size. A change of
 * size, scale or angle marks the font dirty, and Prepare later rebuilds the transform and the
 * digit and ellipsis advances. GetGlyph asks the shared object cache for glyphs, Create makes the
 * entries, and ReleaseGlyph gives each reference back.
 */
#include "services/fonts/freetype_font.h"

#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <string>

#include "basic/char_case.h"
#include "basic/debug_logger.h"
#include "basic/memory_buffer.h"
#include "basic/outside_path.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "basic/fixed_math.h"
#include "config/config_getters.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/cache_imp.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/service_ref.h"
#include "services/fonts/font_folders.h"
#include "services/fonts/freetype_engine.h"
#include "services/fonts/glyph_entry.h"
#include "services/chartables/char_tables.h"

namespace {

const char16_t DEFAULT_ELLIPSIS[] = {0x2026, 0};
const char16_t* g_ellipsis = DEFAULT_ELLIPSIS;

// state_ packs several values: bits 0 to 2 hold the load state, bit 3 the lazy flag and bit 6 the
// tabular digits.
constexpr uint8_t LOAD_STATE_MASK = 0x07;
constexpr uint8_t TABULAR_DIGITS = 0x40;
constexpr uint8_t STATE_BIT_7 = 0x80;

// Only the text is lowered, so name must already be in lower case. Both must end together: "LCD"
// matches "lcd", but "lcd" does not match "lcd_v".
bool EqualsNoCase(const WSTRING& text, const char* name) {
    const char16_t* units = text.GetText();
    const int32_t length = text.GetLength();
    int32_t i = 0;
    for (; i < length && name[i]; ++i) {
        if (ToLowerChar(units[i]) != static_cast<char16_t>(name[i])) return false;
    }
    return i == length && name[i] == 0;
}


// Font files are looked for by name only: a name with a folder part or a
// way out of the folder opens nothing. FreeType reads a face in many small
// pieces here and there: the file is read through the file cache, each
// 4 KiB chunk once, and its chunks are kept out of "FILECACHE".
FILE_STREAM* OpenFontFile(FILESYS_ROOT* root, const WSTRING& folder, const WSTRING& file) {
    if (root == nullptr || !IsSafeRelativePath(file)) return nullptr;
    for (int32_t i = 0; i < file.GetLength(); ++i) {
        if (file.GetText()[i] == u'/' || file.GetText()[i] == u'\\') return nullptr;
    }
    WSTRING path = file;
    if (!folder.IsEmpty()) {
        // A separator is added only when the folder lacks one: "themes/" and "a.ttf" join as they
        // are.
        const char16_t last = folder.GetText()[folder.GetLength() - 1];
        const bool separated = last == u'/' || last == u'\\';
        path = WSTRING::ConstructConcat(folder.GetText(), folder.GetLength(), separated ? u"" : u"\\", separated ? 0 : 1);
        path = WSTRING::ConstructConcat(path.GetText(), path.GetLength(), file.GetText(), file.GetLength());
    }
    return root->Open(WidePathToUtf8(path), OPEN_READ | OPEN_CACHED | OPEN_CACHE_OPTION, OPEN_EXISTING_DISPOSITION,
                      -1, false);
}

// A face that FreeType opened is usable when it sizes to lines of some
// height and one of its first characters loads a glyph that advances and
// draws: a damaged file may open and still measure everything 0 x 0.
bool IsUsableFace(FT_Face face) {
    constexpr int TEST_PIXELS = 16;
    constexpr int CHARACTERS_TRIED = 16;
    // At 72 dpi a point is a pixel, so 16 * 64 in 26.6 units asks for 16 pixels. The face keeps
    // this size until ApplySize sets the real one.
    if (face->num_glyphs <= 0 || FT_Set_Char_Size(face, TEST_PIXELS * 64, TEST_PIXELS * 64, 72, 72) != 0 ||
        face->size == nullptr || face->size->metrics.height <= 0) {
        return false;
    }
    FT_UInt index = 0;
    FT_ULong code = FT_Get_First_Char(face, &index);
    // Index 0 marks the end of the character map. A space advances but draws nothing, so the loop
    // moves on to the next character instead of refusing the face.
    for (int tried = 0; index != 0 && tried < CHARACTERS_TRIED; ++tried) {
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0 && face->glyph->advance.x > 0) {
            const FT_GlyphSlot glyph = face->glyph;
            if ((glyph->format == FT_GLYPH_FORMAT_OUTLINE && glyph->outline.n_points > 0) ||
                (glyph->format == FT_GLYPH_FORMAT_BITMAP && glyph->bitmap.rows > 0)) {
                return true;
            }
        }
        code = FT_Get_Next_Char(face, code, &index);
    }
    return false;
}

}  // namespace

const char16_t* GetEllipsisText() { return g_ellipsis; }

// Keeps the pointer without copying, so the text must stay valid while in use; null or empty text
// brings back the default.
void SetEllipsisText(const char16_t* text) { g_ellipsis = text && text[0] ? text : DEFAULT_ELLIPSIS; }

FREETYPE_FONT::FREETYPE_FONT(const WSTRING& name) : FONT_BASE(name) {
    RegisterWithCache();
    const bool lazy = GetConfigBool("debug", "lazy_font_loading", true);
    state_ = static_cast<uint8_t>((lazy ? 1 : 0) << 3);
    // Null when there is no font manager; OpenFace then leaves the font without a face.
    engine_ = AcquireFreeTypeEngine();
    if (GetConfigBool("fonts", "thai_support", false)) thai_.reset(new THAI_SUPPORT());
    outlineType_ = GetConfigInt("fonts", "legacy_2d_map_outline_type", 1);
}

FREETYPE_FONT::~FREETYPE_FONT() {
    // The glyphs read the face: they go first.
    UnregisterFromCache();
    // The face must go before the stream record or memory it reads from; faceMemory_, a member, is
    // freed only after this body.
    if (face_) FT_Done_Face(face_);
    face_ = nullptr;
    // With a stream, the file belongs to the record. Otherwise file_ is still owned here, whether
    // it was never loaded or was read into memory.
    if (stream_) {
        FreeFreeTypeStream(stream_);
    } else {
        delete file_;
    }
    file_ = nullptr;
}

void FREETYPE_FONT::Load() {
    if (file_ == nullptr) return;
    // Set before the open, so EnsureLoaded does not retry a file that failed.
    state_ = static_cast<uint8_t>((state_ & ~LOAD_STATE_MASK) | 1);
    OpenFace();
    // Must come before ApplySize, which picks the align height by the align style read here.
    ReadEngineSettings();
    ApplySize(size_);
}

void FREETYPE_FONT::OpenFace() {
    FT_Library library = engine_ ? engine_->GetLibrary() : nullptr;
    if (library == nullptr) return;
    FT_Open_Args args{};
    // FreeType jumps about in the file, so one that cannot seek is read whole into memory.
    if (file_->IsSeekable()) {
        stream_ = NewFreeTypeStream(file_);
        file_ = nullptr;  // the stream owns it now
        args.flags = FT_OPEN_STREAM;
        args.stream = stream_;
    } else {
        // FreeType does not copy this data, so the buffer is a member and lives as long as the
        // face.
        faceMemory_.reset(file_->ReadAll(false));
        if (faceMemory_ == nullptr) return;
        args.flags = FT_OPEN_MEMORY;
        args.memory_base = faceMemory_->GetData();
        args.memory_size = static_cast<FT_Long>(faceMemory_->GetSize());
    }
    // Index 0 takes the first face of a collection. On failure FreeType closes the stream, which
    // deletes the file; the record waits for the destructor.
    if (FT_Open_Face(library, &args, 0, &face_) != 0) {
        LOG(fontsys, 1, "Font %s cannot be read", WideToUtf8(GetFontName()).GetText());
        face_ = nullptr;
        return;
    }
    if (!IsUsableFace(face_)) {
        LOG(fontsys, 1, "Font %s has no usable glyphs or metrics", WideToUtf8(GetFontName()).GetText());
        FT_Done_Face(face_);
        face_ = nullptr;
    }
}

void FREETYPE_FONT::ReadEngineSettings() {
    uint16_t style = style_ & ~(STYLE_AUTOHINT | STYLE_QUALITY_MASK);
    if (GetConfigBool("interface", "use_autohint", false)) style |= STYLE_AUTOHINT;
    if (GetConfigBool("interface", "use_encoded_bitmaps", false)) style |= STYLE_EMBEDDED_BITMAPS;

    const WSTRING align = GetConfigStringOr("interface", "align_style", u"ascender");
    static const char* const ALIGN_NAMES[] = {"full", "ascender", "capheight", "legacy"};
    // The position plus one is the style, so "capheight" at 2 becomes ALIGN_CAPHEIGHT, 3. An
    // unknown name leaves alignStyle_ as it was.
    for (uint16_t i = 0; i < 4; ++i) {
        if (EqualsNoCase(align, ALIGN_NAMES[i])) alignStyle_ = static_cast<uint16_t>(i + 1);
    }

    const WSTRING quality = GetConfigStringOr("interface", "font_quality", u"normal");
    static const char* const QUALITY_NAMES[] = {"lcd", "lcd_v", "light", "mono"};
    // Level 0 covers every name outside the list, "normal" included. "light" at position 2 becomes
    // level 3, stored as 3 << 4 = 0x30.
    uint16_t level = 0;
    for (uint16_t i = 0; i < 4; ++i) {
        if (EqualsNoCase(quality, QUALITY_NAMES[i])) level = static_cast<uint16_t>(i + 1);
    }
    style_ = static_cast<uint16_t>(style | (level << STYLE_QUALITY_SHIFT));
}

int32_t FREETYPE_FONT::GetLineHeight() {
    if ((state_ & LOAD_STATE_MASK) == 0 || face_ == nullptr || face_->size == nullptr) return 0;
    // Drops the 26.6 fraction: 1178 is 18.4 pixels and gives 18.
    return static_cast<int32_t>(face_->size->metrics.height >> 6);
}

void FREETYPE_FONT::SetSize(int32_t pixels) {
    if (pixels == size_) return;
    ApplySize(pixels);
}

void FREETYPE_FONT::ApplySize(int32_t pixels) {
    // Stored even without a face, so a size set before loading takes effect when Load calls this.
    size_ = pixels;
    dirty_ = true;
    if (face_ == nullptr || FT_Set_Char_Size(face_, pixels * 64, pixels * 64, 72, 72) != 0) {
        // Matches the switch below: -1 for a style outside the four known ones, while those get 0
        // because nothing can be measured.
        alignHeight_ = alignStyle_ == ALIGN_NONE || alignStyle_ > ALIGN_LEGACY ? -1 : 0;
        return;
    }
    const FT_Size_Metrics& metrics = face_->size->metrics;
    switch (alignStyle_) {
        case ALIGN_FULL:
            alignHeight_ = static_cast<int32_t>(metrics.height >> 6);
            break;
        case ALIGN_ASCENDER:
            alignHeight_ = RoundMetric(metrics.ascender / 64.0);
            break;
        case ALIGN_CAPHEIGHT:
            alignHeight_ = CapHeightAlign(pixels);
            break;
        case ALIGN_LEGACY:
            // RoundMetric gets the ratio of line height to em, not a pixel height; the size
            // multiplies its result.
            alignHeight_ = face_->units_per_EM ? RoundMetric(static_cast<double>(face_->height) / face_->units_per_EM) * pixels : 0;
            break;
        default:
            alignHeight_ = -1;
            break;
    }
}

// Tries the OS/2 table, then PCLT, then a measured H, each only while capHeight_ is 0. The value
// is kept in font units, so later sizes reuse it, and a nonzero one from SetCapHeight skips the
// search.
int32_t FREETYPE_FONT::CapHeightAlign(int32_t pixels) {
    if (face_->units_per_EM == 0) return 0;
    if (capHeight_ == 0) {
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2))) {
            // The cap height field exists only from table version 2 on.
            if (os2->version >= 2) capHeight_ = os2->sCapHeight;
        }
    }
    if (capHeight_ == 0) {
        if (auto* pclt = static_cast<TT_PCLT*>(FT_Get_Sfnt_Table(face_, FT_SFNT_PCLT))) capHeight_ = pclt->CapHeight;
    }
    if (capHeight_ == 0) {
        // Measures with 72 pixels to the em: an H 51 pixels high in a 2048-unit face gives 2048 *
        // 51 / 72, cut to 1450 units.
        FT_Set_Char_Size(face_, 72 * 64, 72 * 64, 72, 72);
        const FT_UInt index = FT_Get_Char_Index(face_, u'H');
        if (index != 0 && FT_Load_Glyph(face_, index, FT_LOAD_NO_BITMAP) == 0) {
            const double height = face_->glyph->metrics.height / 64.0;
            capHeight_ = static_cast<int32_t>(face_->units_per_EM * height * (1.0 / 72));
        }
        // Restores the requested size even when H could not be loaded; otherwise the face would
        // stay at 72 pixels.
        FT_Set_Char_Size(face_, pixels * 64, pixels * 64, 72, 72);
    }
    return RoundMetric(static_cast<double>(capHeight_) / face_->units_per_EM * pixels);
}

double FREETYPE_FONT::GetSpaceAdvance(int32_t) {
    Prepare();
    return AdvanceOf(u' ', nullptr) * (1.0 / 64);
}

int32_t FREETYPE_FONT::GetEllipsisAdvance() {
    Prepare();
    return ellipsisAdvance_;
}

void FREETYPE_FONT::SetScale(double scale) {
    // A scale below the floor is ignored, not clamped: the previous one stays.
    if (scaleFloor_ > 0 && scale < scaleFloor_) return;
    if (scale == scale_) return;
    scale_ = scale;
    dirty_ = true;
}

void FREETYPE_FONT::SetAngle(double radians) {
    if (radians == angle_) return;
    angle_ = radians;
    dirty_ = true;
}

void FREETYPE_FONT::SetStyle(uint16_t style) {
    // Takes only italic and bold from the caller, so the hinting, quality and bitmap bits survive.
    style_ = static_cast<uint16_t>((style_ & ~(STYLE_ITALIC | STYLE_BOLD)) | (style & (STYLE_ITALIC | STYLE_BOLD)));
}

int32_t FREETYPE_FONT::GetUnderlinePosition() {
    if (face_ == nullptr || face_->units_per_EM == 0) return 0;
    // Truncates towards zero: -217 of 2048 units at 16 pixels is about -1.7 and gives -1.
    return static_cast<int32_t>(static_cast<double>(face_->underline_position) / face_->units_per_EM * size_);
}

void FREETYPE_FONT::SetTabularDigits(bool on) {
    state_ = static_cast<uint8_t>(on ? (state_ | TABULAR_DIGITS) : (state_ & ~TABULAR_DIGITS));
    // GetTabularDigits returns state_ >> 6, so bit 7 must be clear for it to give 0 or 1.
    state_ &= static_cast<uint8_t>(~STATE_BIT_7);
}

void FREETYPE_FONT::EnsureLoaded() {
    if ((state_ & LOAD_STATE_MASK) == 0) Load();
}

void FREETYPE_FONT::EnsureLoadedFor(const WSTRING&) { EnsureLoaded(); }

bool FREETYPE_FONT::IsBoldFace() { return face_ && (face_->style_flags & FT_STYLE_FLAG_BOLD); }

void FREETYPE_FONT::PurgeGlyphs() {
    CACHE_IMP* cache = GetGlobalCache();
    if (cache && GetProviderIndex() >= 0) cache->FreeProviderIdle(GetProviderIndex(), 0x7FFFFFFF);
}

void FREETYPE_FONT::FlushGlyphs() {
    CACHE_IMP* cache = GetGlobalCache();
    if (cache && GetProviderIndex() >= 0) cache->DropProviderIdle(GetProviderIndex(), 0, 0);
}

CACHEOBJ* FREETYPE_FONT::Create(uint32_t idLow, uint32_t idHigh, void* extra) {
    const char16_t ch = extra ? *static_cast<const char16_t*>(extra) : 0;
    // The entry gets the address of face_, not its value, so it must not outlive this font.
    return new GLYPH_ENTRY(idLow, idHigh, &face_, ch);
}

uint32_t FREETYPE_FONT::GlyphIndex(char16_t ch) {
    if (face_ == nullptr) return 0;
    if (const FT_UInt index = FT_Get_Char_Index(face_, ch)) return index;
    // Only substitutes that were found are remembered; a character without one searches the names
    // again on each call.
    auto it = fallbackIndexes_.find(ch);
    if (it != fallbackIndexes_.end()) return it->second;
    // The first substitute of "config/names" that the face has.
    const NAMES_RECORD* names = GetTextLayoutTables()->LookupNames(ch);
    if (names == nullptr) return 0;
    for (uint16_t substitute : names->replacements) {
        if (const FT_UInt index = FT_Get_Char_Index(face_, substitute)) {
            fallbackIndexes_[ch] = index;
            return index;
        }
    }
    return 0;
}

GLYPH_ENTRY* FREETYPE_FONT::GetGlyph(char16_t ch) {
    CACHE_IMP* cache = GetGlobalCache();
    if (cache == nullptr || GetProviderIndex() < 0) return nullptr;
    const uint32_t index = GlyphIndex(ch);
    if (index == 0) return nullptr;
    // The key uses the index, not the character, so a character and its substitute share one
    // entry. The settings in the key keep glyphs of different sizes or styles apart.
    const uint32_t low = MakeGlyphKeyLow(index, scale_, size_);
    const uint32_t high = MakeGlyphKeyHigh(GetProviderIndex(), style_, angle_);
    char16_t character = ch;
    return static_cast<GLYPH_ENTRY*>(cache->GetObj(low, high, &character));
}

void FREETYPE_FONT::ReleaseGlyph(GLYPH_ENTRY* glyph) {
    CACHE_IMP* cache = GetGlobalCache();
    if (glyph && cache) cache->Release(glyph);
}

int32_t FREETYPE_FONT::AdvanceOf(char16_t ch, int32_t* vertical) {
    GLYPH_ENTRY* glyph = GetGlyph(ch);
    int32_t advance = 0;
    // Without a glyph or outline the advance is 0 and vertical is left untouched.
    if (glyph && glyph->GetOutline()) {
        advance = glyph->GetAdvanceX();
        if (vertical) *vertical = glyph->GetAdvanceY();
    }
    ReleaseGlyph(glyph);
    return advance;
}

void FREETYPE_FONT::Prepare() {
    if (!dirty_) return;
    // Cleared even without a face; Load sets it again through ApplySize, so the steps after the
    // face check still get their run.
    dirty_ = false;
    // A full turn is 4096 units: pi/2 gives 1024, and the sine 1024 units further on is the
    // cosine.
    const int32_t turn = static_cast<int32_t>(angle_ * 4096 / (2 * M_PI));
    const int32_t sine = turn == 0 ? 0 : FixedSin(turn);
    const int32_t cosine = turn == 0 ? (1 << 30) : FixedSin(turn + 1024);
    // The scale enters only xx and yx, so it stretches the glyph horizontally before the turn. At
    // angle 0 and scale 0.5, xx is 0x8000 while yy stays 0x10000, which is 1.0 in 16.16.
    transform_.xx = static_cast<FT_Fixed>(static_cast<int32_t>(cosine * scale_) >> 14);
    transform_.xy = static_cast<FT_Fixed>(sine >> 14);
    transform_.yx = static_cast<FT_Fixed>(static_cast<int32_t>(-sine * scale_) >> 14);
    transform_.yy = static_cast<FT_Fixed>(cosine >> 14);
    if (face_ == nullptr) return;
    // FreeType applies the transform to glyphs loaded from now on, so it is set before the
    // advances are fetched.
    FT_Set_Transform(face_, &transform_, nullptr);

    // The search over ten digits runs once; later runs only measure the chosen digit again.
    if (widestDigit_ != 0) {
        widestDigitAdvance_ = AdvanceOf(widestDigit_, &widestDigitVertical_);
    } else {
        for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
            int32_t vertical = 0;
            const int32_t advance = AdvanceOf(digit, &vertical);
            // The first digit is taken even with advance 0, and on a tie the earlier digit stays.
            if (widestDigit_ == 0 || advance > widestDigitAdvance_) {
                widestDigit_ = digit;
                widestDigitAdvance_ = advance;
                widestDigitVertical_ = vertical;
            }
        }
    }
    // Only the first unit of the ellipsis text is measured.
    ellipsisAdvance_ = AdvanceOf(GetEllipsisText()[0], nullptr);
    // The scaled size is cut to whole pixels, then 12 pixels map to 64: size 24 at scale 1.0 gives
    // 128.
    if (thai_) thai_->SetScale(static_cast<int32_t>(static_cast<int32_t>(size_ * scale_) * (1.0 / 12) * 64));
}

FREETYPE_FONT* OpenTrueTypeFont(const WSTRING& name) {
    SERVICE_REF<IFILESYS> fileSystem;
    if (!fileSystem.Acquire()) return nullptr;
    FILESYS_ROOT* fonts = fileSystem->GetRoot("fonts");
    std::unique_ptr<FREETYPE_FONT> font(new FREETYPE_FONT(name));
    static const char16_t* const EXTENSIONS[] = {u".ttf", u".ttc", u".otf", u".cff"};
    // Extension order outranks folder order: a .ttf in the theme folder is taken before a .ttc in
    // the fonts root.
    for (const char16_t* extension : EXTENSIONS) {
        const WSTRING extensionText = WSTRING::ConstructLiteral(extension);
        const WSTRING file = WSTRING::ConstructConcat(name.GetText(), name.GetLength(), extensionText.GetText(),
                                                      extensionText.GetLength());
        FILE_STREAM* stream = OpenFontFile(fonts, WSTRING(), file);
        if (stream == nullptr) stream = OpenFontFile(fileSystem->GetRoot("app"), GetThemeFontFolder(), file);
        if (stream == nullptr) {
            LOG(fontsys, 2, "Failed to open font:%s", WideToUtf8(file).GetText());
            continue;
        }
        font->SetFile(stream);
        // The file is still unread here, so a damaged one shows only after a later load, as a null
        // face.
        if (font->IsLazy()) return font.release();
        font->Load();
        if (font->GetFace()) return font.release();
        // A file FreeType cannot read counts as none.
        LOG(fontsys, 2, "Failed to open font:%s", WideToUtf8(file).GetText());
        // The failed font has used up its file and counts as loaded, so the next extension needs a
        // fresh one.
        font.reset(new FREETYPE_FONT(name));
    }
    return nullptr;
}
