/*
 * Turns requested font names into loaded fonts and keeps them for reuse. A name passes through
 * ResolveFontName, FindFont searches the cache, and LoadFont opens what is missing, falling back
 * to the default font and then to the first font file found. The cache and the aliases are kept
 * sorted by name, as their binary searches need. Callers receive plain pointers that stay owned by
 * the cache, so ReleaseFont or the destruction of the manager ends their life.
 */
#include "services/fonts/font_manager.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "basic/char_case.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/text_types.h"
#include "config/config_getters.h"
#include "filesys/dir_entry.h"
#include "filesys/filesys_root.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/ilocalization.h"
#include "kvcore/interface/service_ref.h"
#include "services/fonts/font_folders.h"
#include "services/fonts/freetype_font.h"
#include "services/fonts/vfont_font.h"

DEFINE_INTERFACE_NAME(I_FONTMANAGER)

namespace {

class FONTMANAGER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new FONTMANAGER(); }
    int IsAvailable() override { return 1; }
};

FONTMANAGER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &I_FONTMANAGER::NAME(), "FONTMANAGER", 2);

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

std::u16string Trim(const std::u16string& text) {
    size_t start = 0;
    size_t end = text.size();
    while (start < end && IsBlank(text[start])) ++start;
    while (end > start && IsBlank(text[end - 1])) --end;
    return text.substr(start, end - start);
}

// Accepts one leading sign and then digits; an empty text, a lone sign or a stray character gives
// 0. The clamp after each digit keeps the 64-bit sum from overflowing, so "99999999999" gives
// 2147483647.
int32_t ParseWholeNumber(const std::u16string& text) {
    const std::u16string value = Trim(text);
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == u'-' || value[i] == u'+')) negative = value[i++] == u'-';
    if (i == value.size()) return 0;
    int64_t number = 0;
    for (; i < value.size(); ++i) {
        if (value[i] < u'0' || value[i] > u'9') return 0;
        number = std::min<int64_t>(number * 10 + (value[i] - u'0'), INT32_MAX);
    }
    return static_cast<int32_t>(negative ? -number : number);
}

bool EndsWithBd(const std::u16string& name) {
    return name.size() >= 2 && name.compare(name.size() - 2, 2, u"bd") == 0;
}

}  // namespace

std::map<std::u16string, int32_t> ParseCapHeights(const std::u16string& text) {
    std::map<std::u16string, int32_t> heights;
    if (text.empty()) return heights;
    size_t start = 0;
    // The bound is inclusive, so a trailing comma yields one more, empty part: "tahoma:9," stores
    // 9 for tahoma and 0 under the empty name. A repeated name keeps its last value.
    while (start <= text.size()) {
        size_t end = text.find(u',', start);
        if (end == std::u16string::npos) end = text.size();
        const std::u16string part = text.substr(start, end - start);
        const size_t colon = part.find(u':');
        if (colon == std::u16string::npos) {
            heights[std::u16string()] = ParseWholeNumber(part);
        } else {
            heights[Trim(part.substr(0, colon))] = ParseWholeNumber(part.substr(colon + 1));
        }
        start = end + 1;
    }
    return heights;
}

void BuildFontGammaTables(double gamma, uint8_t tables[512]) {
    double u = 1.0;
    // u starts at 1 and falls by 1/256, so entry i holds (i + 1) / 256 raised to gamma. With gamma
    // 1.0, entry 127 has u = 0.5 and gets 16 in the first table and 127 in the second.
    for (int i = 255; i >= 0; --i) {
        const double level = std::pow(u, gamma);
        tables[i] = static_cast<uint8_t>(static_cast<int>(level * 32.0));
        tables[256 + i] = static_cast<uint8_t>(static_cast<int>(level * 255.0));
        u -= 1.0 / 256;
    }
}

FONTMANAGER::FONTMANAGER() {
    defaultName_ = GetConfigStringOr("fonts", "default", u"tahoma");
    boldDefaultName_ = GetConfigStringOr("fonts", "defaultbd", u"tahomabd");
    ReadCapHeights();
    MountFontFolders();
    BuildGammaTables();
    ReadEllipsis();
}

// Fonts go before the engines, so that no cached font outlives them, and each engine is stopped
// before it is deleted.
FONTMANAGER::~FONTMANAGER() {
    current_ = nullptr;
    fonts_.clear();
    // The published text points into ellipsis_, which is about to die. It is withdrawn only while
    // it is still this manager's, so a text set elsewhere survives.
    if (GetEllipsisText() == ellipsis_.c_str()) SetEllipsisText(nullptr);
    for (auto& engine : engines_) {
        engine->Stop();
        engine.reset();
    }
    engines_.clear();
}

void FONTMANAGER::ReadCapHeights() { capHeights_ = ParseCapHeights(ToStd(GetConfigString("fonts", "capheights"))); }

void FONTMANAGER::BuildGammaTables() { BuildFontGammaTables(GetConfigDouble("interface", "gamma", 1.2), gamma_); }

void FONTMANAGER::ReadEllipsis() {
    ellipsis_ = u"\u2026";
    SERVICE_REF<ILOCALIZATION> localization;
    if (!localization.Acquire()) return;
    const char16_t* text = localization->TranslateOrReport("TEXT~ELLIPSIS", 0, true);
    if (text && text[0]) ellipsis_ = text;
}

size_t FONTMANAGER::FindFont(const std::u16string& name, bool& found) const {
    // fonts_ must be sorted by name for the binary search. For a missing name the index is where
    // LoadFont inserts it to keep that order.
    auto at = std::lower_bound(fonts_.begin(), fonts_.end(), name,
                               [](const FONT_ENTRY& entry, const std::u16string& key) { return entry.first < key; });
    found = at != fonts_.end() && at->first == name;
    return static_cast<size_t>(at - fonts_.begin());
}

std::u16string FONTMANAGER::ResolveFontName(const std::u16string& requested) {
    auto at = std::lower_bound(aliases_.begin(), aliases_.end(), requested,
                               [](const std::pair<std::u16string, std::u16string>& entry,
                                  const std::u16string& key) { return entry.first < key; });
    if (at != aliases_.end() && at->first == requested) return at->second;
    std::u16string key = requested;
    // The setting is looked up in lower case, but the memo keeps the requested spelling: "Arial"
    // and "arial" read the same setting and take two entries. A setting changed later is not seen
    // for a name already memoised.
    for (char16_t& c : key) c = ToLowerChar(c);
    const std::u16string resolved = ToStd(GetConfigStringStr(WSTRING::ConstructLiteral(u"fonts"), FromStd(key), FromStd(requested)));
    aliases_.insert(at, {requested, resolved});
    return resolved;
}

std::u16string FONTMANAGER::FindFirstAvailableFont(const std::u16string& name) {
    SERVICE_REF<IFILESYS> fileSystem;
    if (!fileSystem.Acquire()) return name;
    std::unique_ptr<DIR_LISTING> files(
        fileSystem->GetRoot("fonts")->ListFiles(CSTRING::ConstructLiteral(""), CSTRING::ConstructLiteral("*.ttf")));
    if (files == nullptr || files->empty()) return name;
    const std::u16string file = ToStd(files->begin()->second.name);
    const size_t dot = file.rfind(u'.');
    return dot == std::u16string::npos ? file : file.substr(0, dot);
}

void FONTMANAGER::ReleaseFont(I_FONT* font) {
    if (font == nullptr) return;
    // The cache is sorted by name, so a pointer needs a linear search; a font that is not in the
    // cache is left alone. Erasing the entry deletes the font, hence current_ is cleared first.
    for (auto it = fonts_.begin(); it != fonts_.end(); ++it) {
        if (it->second.get() != font) continue;
        if (current_ == font) current_ = nullptr;
        fonts_.erase(it);
        return;
    }
}

I_FONT* FONTMANAGER::GetCurrentFont() {
    // SetFont and SetCurrentFont do not call EnsureLoaded on what they select, so it happens here,
    // when the font is asked for.
    if (current_) current_->EnsureLoaded();
    return current_;
}

I_FONT* FONTMANAGER::GetFont(const char* name) {
    if (name == nullptr) return nullptr;
    const std::string narrow(name);
    // The memo is searched with the narrow name first: bytes folded to
    // lower case, bytes above 0x7F never matching.
    for (const auto& alias : aliases_) {
        // Only the incoming name is folded: once "arial" is memoised, "ARIAL" finds it, while a
        // memo entry with capitals is not matched here and is left to ResolveFontName.
        if (alias.first.size() != narrow.size()) continue;
        bool same = true;
        for (size_t i = 0; i < narrow.size() && same; ++i) {
            const signed char byte = static_cast<signed char>(narrow[i]);
            const char16_t folded = byte >= 'A' && byte <= 'Z' ? static_cast<char16_t>(byte + 32)
                                                                : static_cast<char16_t>(byte);
            same = byte >= 0 && folded == alias.first[i];
        }
        if (same) return FindOrLoad(alias.second);
    }
    return FindOrLoad(ResolveFontName(WidenLatin1(narrow)));
}

I_FONT* FONTMANAGER::GetFont(const WSTRING& name) { return FindOrLoad(ResolveFontName(ToStd(name))); }

I_FONT* FONTMANAGER::FindOrLoad(const std::u16string& resolved) {
    if (resolved.empty()) return nullptr;
    bool found = false;
    const size_t at = FindFont(resolved, found);
    I_FONT* font = found ? fonts_[at].second.get() : LoadFont(FromStd(resolved));
    if (font) font->EnsureLoaded();
    return font;
}

int32_t FONTMANAGER::SetCurrentFont(I_FONT* font) {
    current_ = font;
    return 1;
}

int32_t FONTMANAGER::SetFont(const WSTRING& name) {
    const std::u16string resolved = ResolveFontName(ToStd(name));
    if (resolved.empty()) return 0;
    bool found = false;
    const size_t at = FindFont(resolved, found);
    I_FONT* font = found ? fonts_[at].second.get() : LoadFont(FromStd(resolved));
    // On failure the former current font stays selected.
    if (font == nullptr) return 0;
    current_ = font;
    return 1;
}

int32_t FONTMANAGER::GetCapHeight(const WSTRING& name) {
    auto it = capHeights_.find(ToStd(name));
    return it == capHeights_.end() ? 0 : it->second;
}

void FONTMANAGER::RegisterEngine(FONT_ENGINE* engine) {
    if (engine == nullptr) return;
    // The manager owns the engine from here on and stops and deletes it in its destructor.
    engines_.emplace_back(engine);
    engine->Start();
}

I_FONT* FONTMANAGER::OpenInPass(int pass, const std::u16string& name) {
    if (pass == 0) return OpenCompositeFont(FromStd(name), this);
    // A file whose face cannot be used counts as none, with lazy loading
    // too: the face is opened here to know, and the caller falls back.
    std::unique_ptr<FREETYPE_FONT> font(OpenTrueTypeFont(FromStd(name)));
    if (font == nullptr) return nullptr;
    font->EnsureLoaded();
    if (font->GetFace() == nullptr) {
        LOG(fontsys, 2, "FONTMANAGER: Font %s cannot be used.", WideToLatin1(name).c_str());
        return nullptr;
    }
    // Ownership passes to the caller as a plain pointer, which LoadFont puts into the cache entry.
    return font.release();
}

I_FONT* FONTMANAGER::LoadFont(const WSTRING& name) {
    const std::u16string resolved = ResolveFontName(ToStd(name));
    bool found = false;
    size_t at = FindFont(resolved, found);
    // A null entry reserves the name's sorted place while the font is opened. It is filled on
    // success and erased at the end on failure.
    if (!found) fonts_.insert(fonts_.begin() + static_cast<std::ptrdiff_t>(at), FONT_ENTRY(resolved, nullptr));
    I_FONT* font = fonts_[at].second.get();
    if (font == nullptr) {
        const bool composite = GetConfigBool("interface", "vfont_enabled", false);
        // With composite fonts enabled, pass 0 tries them and pass 1 the TrueType files; otherwise
        // only pass 1 runs. A font found in pass 0 ends the loop.
        for (int pass = composite ? 0 : 1; pass <= 1 && font == nullptr; ++pass) {
            const char* prefix = pass == 0 ? "v" : "";
            font = OpenInPass(pass, resolved);
            // The TrueType file of the wanted name comes before the composite default, so that a
            // font without a composite version is not replaced by a different face.
            if (font == nullptr && composite && pass == 0) font = OpenInPass(1, resolved);
            if (font == nullptr) {
                // "arialbd" ends in "bd" and so falls back to the bold default. The test below
                // avoids opening the same name twice.
                const std::u16string fallback = ToStd(GetDefaultFontName(EndsWithBd(resolved)));
                if (fallback != resolved) {
                    LOG(fontsys, 2, "FONTMANAGER: Cannot find %sfont %s, using default %sfont %s.", prefix,
                        WideToLatin1(resolved).c_str(), prefix, WideToLatin1(fallback).c_str());
                    font = OpenInPass(pass, fallback);
                }
            }
            std::u16string first;
            if (font == nullptr) {
                first = FindFirstAvailableFont(resolved);
                if (first != resolved) {
                    LOG(fontsys, 2, "FONTMANAGER: Cannot find %sfont %s, using first available %sfont %s.", prefix,
                        WideToLatin1(resolved).c_str(), prefix, WideToLatin1(first).c_str());
                    font = OpenInPass(pass, first);
                }
            }
            if (font == nullptr && !first.empty()) {
                LOG(fontsys, 2, "FONTMANAGER: Cannot find %sfont %s", prefix, WideToLatin1(first).c_str());
            }
            if (font) {
                // The cap height and the cache entry go by the wanted name, not by the fallback
                // opened for it. If tahoma stands in for arial, it is stored under arial, and the
                // next request finds it without a new search.
                font->SetCapHeight(GetCapHeight(FromStd(resolved)));
                fonts_[at].second.reset(font);
            }
        }
    }
    if (font) {
        font->SetGammaTables(gamma_);
        SetEllipsisText(ellipsis_.c_str());
        return font;
    }
    fonts_.erase(fonts_.begin() + static_cast<std::ptrdiff_t>(at));
    return nullptr;
}
