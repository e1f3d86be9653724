#include "regional/package_record.h"

#include <string>

#include "basic/settings_store.h"
#include "basic/text_types.h"
#include "config/config_getters.h"
#include "filesys/filesys.h"
#include "filesys/filesys_root.h"
#include "filesys/rootdir.h"

namespace {

constexpr int32_t PACKAGE_MOUNT_PRIORITY = 100;

// The package path with each character cut to its low 8 bits.
WSTRING MountPoint(const WSTRING& path) { return WidenLatin1(WideToLatin1(path)); }

}  // namespace

PACKAGE_RECORD::PACKAGE_RECORD(const WSTRING& path) {
    lcid_.Set(1033);
    icon_.Set(-1);
    path_.Set(path);
}

PACKAGE_RECORD::~PACKAGE_RECORD() {
    CloseArchive();
    members_.Clear();
}

bool PACKAGE_RECORD::ReadInfo(SETTINGS_STORE& section) { return ReadCommonInfo(section); }

bool PACKAGE_RECORD::ReadCommonInfo(SETTINGS_STORE& section) {
    WSTRING text;
    if (section.GetString(WSTRING::ConstructLiteral(u"flag_icon"), text)) {
        flagIcon_ = text;
        return true;
    }
    if (GetConfigBool("interface", "use_big_lang_flag", false)) {
        if (section.GetString(WSTRING::ConstructLiteral(u"big_flag"), text)) {
            flagIcon_ = text;
        } else {
            WSTRING flag;
            section.GetString(WSTRING::ConstructLiteral(u"flag"), flag);
            flagIcon_ = FromStd(u"big_" + ToStd(flag));
        }
    } else if (section.GetString(WSTRING::ConstructLiteral(u"flag"), text)) {
        flagIcon_ = text;
    }
    flagIconDerived_ = true;
    return true;
}

void PACKAGE_RECORD::EnsureLoaded() {
    if (preset_ || loaded_) return;
    Open();
    preset_ = false;
}

ROOTDIR* PACKAGE_RECORD::GetArchive() {
    if (!archive_ && !mounted_) {
        preset_ = false;
        if (!loaded_) {
            Open();
            preset_ = false;
        }
    }
    return mounted_ ? mounted_ : archive_.get();
}

void PACKAGE_RECORD::MountArchive(std::unique_ptr<ROOTDIR> archive) {
    CloseArchive();
    FILESYS_ROOT* app = GetStandardRootSlots().app;
    if (!app || !archive) {
        archive_ = std::move(archive);
        return;
    }
    mountPoint_ = MountPoint(path_.Get());
    archive->SetMountPrefix(mountPoint_);
    mounted_ = archive.release();
    app->Mount(mounted_, PACKAGE_MOUNT_PRIORITY);
}

void PACKAGE_RECORD::CloseArchive() {
    archive_.reset();
    if (!mounted_) return;
    // Through the standard root: once the file system is shut down the
    // root is gone, and the mounted archive went with it.
    if (FILESYS_ROOT* app = GetStandardRootSlots().app) delete app->Unmount(mounted_);
    mounted_ = nullptr;
    mountPoint_ = WSTRING();
}
