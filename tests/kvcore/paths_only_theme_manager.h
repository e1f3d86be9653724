// A theme manager without themes for tests that need only its paths: the
// test's subclass says where a name of each kind lies.
#pragma once

#include <cstdint>
#include <vector>

#include "kvcore/interface/itheme_manager.h"

class PATHS_ONLY_THEME_MANAGER : public ITHEME_MANAGER {
public:
    void SetDayNightTheme(const WSTRING&, bool) override {}
    std::vector<THEME_DESCRIPTOR*> GetThemes() override { return {}; }
    void BuildThemeList(bool) override {}
    void ApplyStartTheme() override {}
    bool InitPaths(const WSTRING&) override { return true; }
    void AppendCommonPath(const WSTRING&) override {}
    void UnloadThemes() override {}
    void SetGuiInfo(int32_t, int32_t) override {}
    bool HasResolutionFolder(int32_t, int32_t) override { return false; }
    void LoadSkinConfigLayers() override {}
};
