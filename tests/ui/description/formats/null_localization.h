// NULL_LOCALIZATION: a localization that knows no text, loads nothing and
// reads left to right. Test doubles derive from it and answer only what
// their tests look at.
#pragma once

#include "kvcore/interface/ilocalization.h"

#include <vector>

class NULL_LOCALIZATION : public ILOCALIZATION {
public:
    void Load(const WSTRING&, int32_t) override {}
    void UnloadAll() override {}
    void Unload(int32_t) override {}
    void GetGroupNames(std::vector<CSTRING>& names, int32_t) override { names.clear(); }
    void LoadFile(const WSTRING&, const std::vector<CSTRING>&, int32_t) override {}
    bool IsRightToLeft() override { return false; }
    const char16_t* Translate(const char*, int32_t) override { return nullptr; }
    const char16_t* Translate(const WSTRING&, int32_t) override { return nullptr; }
    const char16_t* TranslateOrReport(const char*, int32_t, bool) override { return nullptr; }
    const char16_t* TranslateOrReport(const WSTRING&, int32_t) override { return nullptr; }
    void ApplyReplacements(WSTRING&) override {}
    void AddReplacement(const WSTRING&, const WSTRING&) override {}
    WSTRING DelocalizeCoordinateText(const WSTRING& text) override { return text; }
};
