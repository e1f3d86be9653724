/*
 * Builds skin file paths as plain text, without touching the disk. ResolveThemePath picks a base
 * folder from the kind and, for kinds 7 and 8, from the name's first character, then attaches the
 * name through JoinThemePath in most cases. Results are not normalised, so text that differs only
 * in separators or letter case has to go through NormalizeThemePath and ThemeNamesEqualNoCase to
 * compare equal.
 */
#include "services/theme/theme_paths.h"

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

std::u16string Lowered(std::u16string text) {
    for (char16_t& c : text) c = Lower(c);
    return text;
}

std::u16string Join(const std::u16string& a, const std::u16string& b) { return JoinThemePath(a, b); }

}  // namespace

std::u16string JoinThemePath(const std::u16string& a, const std::u16string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    // Separators on both sides are both kept: "ui\" and "\a" give "ui\\a".
    if (IsSeparator(a.back()) || IsSeparator(b.front())) return a + b;
    return a + u"\\" + b;
}

std::u16string NormalizeThemePath(const std::u16string& path) {
    std::u16string out;
    for (char16_t c : path) {
        if (IsSeparator(c)) {
            if (out.empty() || out.back() != u'\\') out.push_back(u'\\');
        } else {
            out.push_back(c);
        }
    }
    // Repeats because one removal can expose another: "ui\.\" becomes "ui\.", then "ui". The size
    // check keeps a lone "\".
    for (;;) {
        if (out.size() > 1 && out.back() == u'\\') {
            out.pop_back();
        } else if (out.size() >= 2 && out.compare(out.size() - 2, 2, u"\\.") == 0) {
            out.resize(out.size() - 2);
        } else {
            break;
        }
    }
    return out;
}

bool ThemeNamesEqualNoCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

std::u16string ResolveThemePath(const THEME_PATHS& paths, const std::u16string& subfolder, const std::u16string& name,
                                int32_t kind) {
    switch (kind) {
    case 0:
        return Join(paths.skinRoot, name);
    case 1:
        return Join(paths.themePath, name);
    case 2:
        return Join(paths.commonPath, name);
    case 3: {
        // An empty root would match at 0 in any name, hence the guard. Lowering keeps the length,
        // so the index also fits the original name. With root "skin", "Skin\a.png" gives
        // "skin\vga\a.png"; text before the match is dropped.
        const size_t at = paths.skinRoot.empty() ? std::u16string::npos : Lowered(name).find(Lowered(paths.skinRoot));
        if (at == std::u16string::npos) return Join(u"vga", name);
        size_t rest = at + paths.skinRoot.size();
        if (rest < name.size() && IsSeparator(name[rest])) ++rest;
        return Join(Join(paths.skinRoot, u"vga"), name.substr(rest));
    }
    case 4:
        return Join(Join(paths.themePath, subfolder), name);
    case 5:
        return Join(Join(paths.themePath, subfolder),
                    ThemeNamesEqualNoCase(name, u"startlang") ? u"main_scheme.ui" : name + u"_scheme.ui");
    case 6:
        return Join(paths.commonPath, u"scheme.ui");
    case 7:
    case 8: {
        // Kind 8 leaves this empty, and Join skips an empty side, so both kinds share the code
        // below.
        const std::u16string sub = kind == 7 ? subfolder : std::u16string();
        if (name.empty()) return Join(paths.themePath, sub);
        const std::u16string rest = name.substr(1);
        switch (name[0]) {
        case u'$':
            return Join(Join(paths.commonPath, sub), rest);
        case u'&':
            return paths.themePath + u"langspec" + rest;
        case u'+':
            return Join(paths.addonPath, !rest.empty() && IsSeparator(rest[0]) ? rest.substr(1) : rest);
        case u'*':
            return name;
        default:
            break;
        }
        // Tested after the prefixes, so "$a/b" still goes to the common path.
        if (name.find_first_of(u"/\\") != std::u16string::npos) return name;
        return Join(Join(paths.themePath, sub), name);
    }
    default:
        return std::u16string();
    }
}
