// FONTMANAGER: the font service. Requested names resolve through the
// section "fonts" (memoised); one font per resolved name is cached in a
// sorted array and owned here. It owns the font engines, the gamma tables
// every font gets, the configured cap heights and the ellipsis text.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kvcore/interface/ifontmanager.h"

class FONTMANAGER : public I_FONTMANAGER {
public:
    FONTMANAGER();
    ~FONTMANAGER() override;

    void CopyDefaultFontName(bool bold, WSTRING& out) override { out = GetDefaultFontName(bold); }
    WSTRING GetDefaultFontName(bool bold) override { return bold ? boldDefaultName_ : defaultName_; }
    void ReleaseFont(I_FONT* font) override;
    I_FONT* GetCurrentFont() override;
    I_FONT* GetFont(const char* name) override;
    I_FONT* GetFont(const WSTRING& name) override;
    int32_t SetCurrentFont(I_FONT* font) override;
    int32_t SetFont(const WSTRING& name) override;
    int32_t GetCapHeight(const WSTRING& name) override;
    void RegisterEngine(FONT_ENGINE* engine) override;
    I_FONT* LoadFont(const WSTRING& name) override;

    // The resolved name of a requested one: memoised, else the setting of
    // the lower-cased name in section "fonts" (default: the name itself).
    std::u16string ResolveFontName(const std::u16string& requested);
    // The title of the first "*.ttf" file of root "fonts", else the name.
    std::u16string FindFirstAvailableFont(const std::u16string& name);

    const uint8_t* GetGammaTables() const { return gamma_; }
    const char16_t* GetEllipsis() const { return ellipsis_.c_str(); }
    size_t GetCachedFontCount() const { return fonts_.size(); }
    // The resolved name of cache entry i.
    const std::u16string& GetCachedFontName(size_t i) const { return fonts_[i].first; }
    size_t GetEngineCount() const { return engines_.size(); }

private:
    typedef std::pair<std::u16string, std::unique_ptr<I_FONT>> FONT_ENTRY;

    // Index of the entry of the name, or where it would go; found says which.
    size_t FindFont(const std::u16string& name, bool& found) const;
    I_FONT* FindOrLoad(const std::u16string& resolved);
    I_FONT* OpenInPass(int pass, const std::u16string& name);
    void ReadCapHeights();
    void BuildGammaTables();
    void ReadEllipsis();

    std::vector<std::unique_ptr<FONT_ENGINE>> engines_;
    std::vector<FONT_ENTRY> fonts_;
    std::vector<std::pair<std::u16string, std::u16string>> aliases_;
    uint8_t gamma_[512] = {};
    I_FONT* current_ = nullptr;
    WSTRING defaultName_;
    WSTRING boldDefaultName_;
    std::u16string ellipsis_;
    std::map<std::u16string, int32_t> capHeights_;
};

// Parses "name:value, name:value": names and values trimmed, a value that
// is not wholly a decimal number counts 0, a part without ':' is stored
// under the empty name.
std::map<std::u16string, int32_t> ParseCapHeights(const std::u16string& text);
// Table A (0..32) in bytes 0-255, table B (0..255) in bytes 256-511.
void BuildFontGammaTables(double gamma, uint8_t tables[512]);
