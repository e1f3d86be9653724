// ITHEME_MANAGER: the skin and its themes. It owns the skin folders (skin
// root, theme path, common path, add-on path), the list of built-in and
// packaged themes, the configured day and night themes, switches the
// current theme (mounting its package into root "app"), resolves the UI's
// file names against the folders and loads the skin and brand
// configuration layers. Its state is published in "screen"."theme". Main
// thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class THEME_DESCRIPTOR;

class ITHEME_MANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Stores the theme folder as the night or day theme; switches to it
    // when that mode is the present one.
    virtual void SetDayNightTheme(const WSTRING& folder, bool night) = 0;
    // The descriptors in list order, borrowed: the manager keeps them.
    virtual std::vector<THEME_DESCRIPTOR*> GetThemes() = 0;
    // The built-in themes, then the ".zip" and ".gro" packages of folder
    // "skin" of root "content"; with report, packages with a content id are
    // reported to the content list.
    virtual void BuildThemeList(bool report) = 0;
    // Makes the configured day or night theme current, else the built-in
    // default.
    virtual void ApplyStartTheme() = 0;
    // Sets the folders for the resolution folder ("800_480"); true when
    // that folder exists in the skin root of root "app".
    [[nodiscard]] virtual bool InitPaths(const WSTRING& folder) = 0;
    virtual void AppendCommonPath(const WSTRING& path) = 0;
    // The path of a skin file by kind 0 to 8; empty for another kind.
    virtual void ResolvePath(WSTRING& out, const WSTRING& name, int32_t kind) = 0;
    virtual void UnloadThemes() = 0;
    virtual void SetGuiInfo(int32_t contentId, int32_t timestamp) = 0;
    virtual bool HasResolutionFolder(int32_t width, int32_t height) = 0;
    virtual void LoadSkinConfigLayers() = 0;

    // ResolvePath answering the path, as the graphics code asks for it.
    WSTRING GetSkinPath(const WSTRING& name, int32_t kind) {
        WSTRING path;
        ResolvePath(path, name, kind);
        return path;
    }
};
