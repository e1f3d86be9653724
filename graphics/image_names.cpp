/*
 * Turns image names into something that can be opened. ParseImageName reads the frame count and
 * size out of a name, ResolveImagePath recognises a resource or splits a file name into root and
 * path, and ThemeSearch runs a caller's try function over the paths the theme manager returns. The
 * three share no state and do not call one another; the file system and the theme manager are
 * acquired anew in each call that needs them.
 */
#include "graphics/image_names.h"

#include <string>

#include "basic/debug_logger.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/itheme_manager.h"
#include "kvcore/interface/service_ref.h"

namespace {

// The decimal number of the whole text; 0 when it is not one.
int32_t Decimal(const std::u16string& text) {
    // Nine digits at most keep the sum inside int32_t: 999999999 fits, while ten digits could pass
    // 2147483647.
    if (text.empty() || text.size() > 9) return 0;
    int32_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return 0;
        value = value * 10 + (c - u'0');
    }
    return value;
}

}  // namespace

// The result alone does not tell a file from a failure: false with a null root means there is
// nothing to open.
bool ResolveImagePath(const WSTRING& name, FILESYS_ROOT** root, WSTRING& path) {
    *root = nullptr;
    const std::u16string text = ToStd(name);
    if (!text.empty() && (text[0] == u'*' || text.find(u':') != std::u16string::npos)) {
        path = FromStd(text[0] == u'*' ? text.substr(1) : text);
        return true;
    }
    path = WSTRING();
    SERVICE_REF<IFILESYS> fileSystem;
    if (!fileSystem.Acquire()) return false;
    WSTRING relative;
    // Names come from skins and theme packages: none may climb out of its
    // root.
    if (fileSystem->ResolvePath(name, root, relative, nullptr) == 0 || HasParentComponent(relative)) {
        LOG(main, 3, "Could not resolve path for '%s'", WideToUtf8(text.c_str()).GetText());
        *root = nullptr;
        return false;
    }
    std::u16string resolved = ToStd(relative);
    const size_t hash = resolved.find(u'#');
    if (hash != std::u16string::npos) resolved.resize(hash);
    path = FromStd(resolved);
    path.NormalizePath();
    if (*root == nullptr) *root = fileSystem->GetRoot("app");
    return false;
}

IMAGE_NAME ParseImageName(const WSTRING& name, bool extract) {
    IMAGE_NAME record;
    std::u16string text = ToStd(name);
    if (text.empty()) return record;
    const bool literal = text[0] == u'*';
    if (extract) record.literal = literal ? 1 : 0;
    const size_t npos = std::u16string::npos;
    const size_t hash = text.rfind(u'#');
    const size_t at = text.rfind(u'@');
    size_t hashEnd = npos;
    size_t atEnd = npos;
    if (hash != npos) {
        hashEnd = (at != npos && at > hash) ? at : text.size();
        if (extract) record.frameCount = Decimal(text.substr(hash + 1, hashEnd - hash - 1));
    }
    if (at != npos) {
        atEnd = (hash != npos && hash > at) ? hash : text.size();
        const size_t dot = text.find(u'.', at + 1);
        if (dot != npos) {
            if (extract) {
                const std::u16string size = text.substr(at + 1, dot - at - 1);
                const size_t split = size.find_first_of(u"@x");
                // Exactly one separator is accepted; "1x2x3" leaves both sizes at 0.
                if (split != npos && size.find_first_of(u"@x", split + 1) == npos) {
                    record.width = Decimal(size.substr(0, split));
                    record.height = Decimal(size.substr(split + 1));
                }
            }
            const size_t removed = dot - at;
            text.erase(at, removed);
            if (hashEnd != npos && hashEnd > at) hashEnd = hashEnd >= at + removed ? hashEnd - removed : at;
            if (atEnd > at) atEnd = atEnd >= at + removed ? atEnd - removed : at;
        }
    }
    const size_t end = hashEnd < atEnd ? hashEnd : atEnd;
    if (end < text.size()) {
        const size_t start = literal ? 1 : 0;
        text = end > start ? text.substr(start, end - start) : std::u16string();
    }
    record.name = FromStd(text);
    return record;
}

bool ThemeSearch(LAYER_SPRITE* sprite, IMAGE_NAME& name, IMAGE_TRY_FUNCTION tryName) {
    SERVICE_REF<ITHEME_MANAGER> theme;
    if (!theme.Acquire()) return tryName(name, sprite);
    // Each pass overwrites name.name, so each path is built from this saved text. The original is
    // not put back at the end.
    const WSTRING original = name.name;
    bool found = false;
    for (int32_t kind : {7, 8, 1}) {
        name.name = theme->GetSkinPath(original, kind);
        found = tryName(name, sprite);
        if (found) break;
    }
    return found;
}
