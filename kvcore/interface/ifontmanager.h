// I_FONTMANAGER: fonts by name. Requested names resolve through the
// section "fonts"; one font per resolved name is cached and owned here,
// loaded with a fallback order (default font, first font file found). The
// manager also owns what all fonts share: gamma tables, cap heights, the
// ellipsis text and the font engines. Main thread only.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class I_FONT;

// A rasteriser library the fonts share; the manager owns it, starts it at
// registration and stops it after deleting every font.
class FONT_ENGINE {
public:
    virtual ~FONT_ENGINE() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
};

class I_FONTMANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    virtual void CopyDefaultFontName(bool bold, WSTRING& out) = 0;
    virtual WSTRING GetDefaultFontName(bool bold) = 0;
    // Deletes a cached font and removes its entry; an unknown font changes
    // nothing. Releasing the current font clears the current font.
    virtual void ReleaseFont(I_FONT* font) = 0;
    // The current font, made sure to be loaded; null when none is set.
    virtual I_FONT* GetCurrentFont() = 0;
    virtual I_FONT* GetFont(const char* name) = 0;
    // The font of a name, loaded if need be; null when none can be had.
    virtual I_FONT* GetFont(const WSTRING& name) = 0;
    virtual int32_t SetCurrentFont(I_FONT* font) = 0;
    // 1 when the font of the name became current; 0 for an empty name or
    // when no font can be had (the current font is kept).
    virtual int32_t SetFont(const WSTRING& name) = 0;
    // The configured cap height of exactly this name, 0 when none.
    virtual int32_t GetCapHeight(const WSTRING& name) = 0;
    // Takes the engine over and starts it.
    virtual void RegisterEngine(FONT_ENGINE* engine) = 0;
    // The cached font of the name, else loaded with the fallback order.
    virtual I_FONT* LoadFont(const WSTRING& name) = 0;
};
