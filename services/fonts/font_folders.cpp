/*
 * Builds root "fonts" out of directories on the device and inside root "app", so that font files
 * can be listed and opened through one place. MountFontFolders does the mounting and asks
 * GetThemeFontFolder for the theme's part. Without the file system or the directory factory it
 * returns with nothing mounted.
 */
#include "services/fonts/font_folders.h"

#include "config/config_getters.h"
#include "filesys/filesys_root.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/irootdir_factory.h"
#include "kvcore/interface/itheme_manager.h"
#include "kvcore/interface/service_ref.h"

namespace {

constexpr int32_t OS_FOLDER_PRIORITY = 100;
constexpr int32_t THEME_FOLDER_PRIORITY = 89;
constexpr int32_t APP_ROOT_PRIORITY = 90;

}  // namespace

WSTRING GetThemeFontFolder() {
    WSTRING fallback;
    SERVICE_REF<ITHEME_MANAGER> themes;
    // Without a theme manager the fallback stays empty, and an empty result makes MountFontFolders
    // skip the theme folder.
    if (themes.Acquire()) fallback = themes->GetSkinPath(WSTRING::ConstructLiteral(u"fonts"), 0);
    return GetConfigStringOrValue("folders", "font", fallback);
}

void MountFontFolders() {
    SERVICE_REF<IFILESYS> fileSystem;
    SERVICE_REF<IROOTDIR_FACTORY> factory;
    if (!fileSystem.Acquire() || !factory.Acquire()) return;
    FILESYS_ROOT* fonts = fileSystem->GetRoot("fonts");
    FILESYS_ROOT* app = fileSystem->GetRoot("app");

    const WSTRING osFolders = GetConfigStringOr("folders", "osfont", u"\\windows\\");
    const char16_t* text = osFolders.GetText();
    const int32_t length = osFolders.GetLength();
    int32_t start = 0;
    // The loop runs one step past the text so that the last folder is mounted without a closing
    // ';'. Empty pieces are dropped: "a;;b" mounts a and b.
    for (int32_t i = 0; i <= length; ++i) {
        if (i < length && text[i] != u';') continue;
        if (i > start) {
            const WSTRING folder = WSTRING::ConstructFromChars(text + start, i - start);
            if (ROOTDIR* directory = factory->CreateOsRoot(folder, true, false, 0)) {
                fonts->Mount(directory, OS_FOLDER_PRIORITY);
            }
        }
        start = i + 1;
    }

    const WSTRING themeFolder = GetThemeFontFolder();
    if (!themeFolder.IsEmpty()) {
        if (ROOTDIR* directory = factory->CreateRootFolder(app, themeFolder)) {
            fonts->Mount(directory, THEME_FOLDER_PRIORITY);
        }
    }
    if (ROOTDIR* directory = factory->CreateRootFolder(app, WSTRING())) fonts->Mount(directory, APP_ROOT_PRIORITY);
}
