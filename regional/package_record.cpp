/*
 * Moves a package's archive between two owners: the record itself, or the application root while
 * the archive is mounted there. The mount point has to follow each move, because files inside are
 * opened by a path that begins with it. Opening is put off as long as possible: a preset record
 * answers from cached values until its archive is asked for or it is activated. Derived classes
 * supply Open, for which the mounting, parsing and section helpers are meant.
 */
#include "regional/package_record.h"

#include <string>

#include "basic/outside_path.h"
#include "basic/settings_store.h"
#include "basic/text_types.h"
#include "basic/wide_path.h"
#include "config/config_file.h"
#include "config/config_getters.h"
#include "config/config_include_opener.h"
#include "config/sysconfig.h"
#include "filesys/file_stream.h"
#include "filesys/filesys.h"
#include "filesys/filesys_root.h"
#include "filesys/memory_image_stream.h"
#include "filesys/rootdir.h"
#include "filesys/stream_codes.h"

namespace {

constexpr int32_t PACKAGE_MOUNT_PRIORITY = 100;

// The package path with each character cut to its low 8 bits.
WSTRING MountPoint(const WSTRING& path) { return WidenLatin1(WideToLatin1(path)); }

// Opens the includes of "info.ini" inside the package only.
class PACKAGE_INCLUDE_OPENER : public CONFIG_INCLUDE_OPENER {
public:
    // Keeps a reference to the record, so the opener must not outlive it.
    explicit PACKAGE_INCLUDE_OPENER(PACKAGE_RECORD& record, uint32_t flags) : record_(record), flags_(flags) {}

    FILE_STREAM* Open(const WSTRING& path) override { return record_.OpenPackageFile(path, flags_); }

private:
    PACKAGE_RECORD& record_;
    uint32_t flags_;
};

}  // namespace

// The lcid and the icon have these values until a cache or the package's own settings replace
// them.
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
    // An explicit "flag_icon" ends the search and leaves the derived mark alone; AssignFlagIcon
    // then takes it as the name of a system icon, not as an image in the package.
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
            // With "flag" set to "de" and no "big_flag", the result is "big_de".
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

// Asking for the archive ends the preset state, unlike EnsureLoaded, which respects it. A record
// already loaded without an archive is not opened again and gives null.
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

// Any earlier archive is closed first. Without an application root the new one stays with the
// record, and OpenPackageFile still reaches it.
void PACKAGE_RECORD::MountArchive(std::unique_ptr<ROOTDIR> archive) {
    CloseArchive();
    FILESYS_ROOT* app = GetStandardRootSlots().app;
    if (!app || !archive) {
        archive_ = std::move(archive);
        return;
    }
    mountPoint_ = MountPoint(path_.Get());
    // The prefix is set before mounting, so the root never sees the files at its top.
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

void PACKAGE_RECORD::UnmountArchive() {
    if (!mounted_) return;
    FILESYS_ROOT* app = GetStandardRootSlots().app;
    ROOTDIR* archive = app ? app->Unmount(mounted_) : nullptr;
    mounted_ = nullptr;
    mountPoint_ = WSTRING();
    if (!archive) return;
    // The prefix must go together with mountPoint_, now empty; otherwise OpenPackageFile would ask
    // for paths the archive does not answer to.
    archive->SetMountPrefix(WSTRING());
    archive_.reset(archive);
}

// Leaves the preset flag to the caller, which sets it with SetPreset.
void PACKAGE_RECORD::PresetValues(int32_t lcid, const CSTRING& key) {
    lcid_.Set(lcid);
    key_.SetDirect(key);
}

bool PACKAGE_RECORD::OpenForActivation() {
    SetPreset(false);
    if (!IsLoaded()) {
        Open();
        SetPreset(false);
    }
    return IsValid();
}

bool PACKAGE_RECORD::MountAtTop(int32_t priority) {
    FILESYS_ROOT* app = GetStandardRootSlots().app;
    if (!app) return false;
    // Brings a mounted archive back into archive_ and empties the mount point, so the archive can
    // be mounted again without a prefix.
    UnmountArchive();
    if (!archive_) return false;
    archive_->SetMountPrefix(WSTRING());
    mounted_ = archive_.release();
    app->Mount(mounted_, priority);
    return true;
}

FILE_STREAM* PACKAGE_RECORD::OpenPackageFile(const WSTRING& path, uint32_t flags) {
    ROOTDIR* package = mounted_ ? mounted_ : archive_.get();
    WSTRING joined;
    // While mounted, the archive expects its prefix in front of each path; unmounted, the mount
    // point is empty and the path is used alone.
    if (!package || !JoinOutsidePath(mountPoint_, path, joined)) return nullptr;
    return package->Open(WidePathToUtf8(joined), flags, OPEN_EXISTING_DISPOSITION);
}

std::unique_ptr<CONFIG_FILE> PACKAGE_RECORD::ParseInfoFile(std::unique_ptr<FILE_STREAM> stream) {
    SYSCONFIG* config = GetSysConfig();
    if (!stream || !config) return nullptr;
    // In memory: the reader seeks back after looking for a byte-order mark.
    std::unique_ptr<FILE_STREAM> image(MEMORY_IMAGE_STREAM::Load(stream.release()));
    if (!image) return nullptr;
    PACKAGE_INCLUDE_OPENER opener(*this, OPEN_READ | OPEN_IN_MEMORY);
    return std::unique_ptr<CONFIG_FILE>(config->LoadStream(image.get(), &opener, false));
}

SETTINGS_STORE* PACKAGE_RECORD::FindSection(CONFIG_FILE& file, const char16_t* name) {
    WSTRING_SET sections;
    file.ListSubSectionNames(sections);
    const WSTRING key = WSTRING::ConstructLiteral(name);
    // A missing section is caught here, before GetSubSection is asked for it.
    if (sections.count(key) == 0) return nullptr;
    return file.GetSubSection(key, true);
}
