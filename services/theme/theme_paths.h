// The skin folders of the theme manager and the lookup of skin files by
// kind. Paths are wide text with '\' separators.
#pragma once

#include <cstdint>
#include <string>

struct THEME_PATHS {
    std::u16string skinRoot;
    std::u16string themePath = u"ui";
    std::u16string commonPath = u"uicommon";
    std::u16string addonPath = u"~/addons";
};

// Joins with one '\' unless either side has a separator; an empty side
// takes the other.
std::u16string JoinThemePath(const std::u16string& a, const std::u16string& b);
// Separator runs collapsed into one '\', trailing "\." segments and a
// trailing separator dropped.
std::u16string NormalizeThemePath(const std::u16string& path);
// Equal ignoring the case of ASCII letters.
bool ThemeNamesEqualNoCase(const std::u16string& a, const std::u16string& b);

// The path of a skin file: kind 0 skin root, 1 theme path, 2 common path,
// 3 the "vga" folder, 4 the theme subfolder, 5 its scheme file, 6 the common
// scheme file, 7 by the name's first character ("$" common, "&" language
// files, "+" add-ons, "*" or a name with a separator unchanged, else as 4),
// 8 as 7 without the subfolder; "" for any other kind.
std::u16string ResolveThemePath(const THEME_PATHS& paths, const std::u16string& subfolder, const std::u16string& name,
                                int32_t kind);
