// PACKAGE_RECORD: a language or voice package found below the "content"
// root: where it lies, its archive once opened, and what its "info.ini"
// said, published as named member models for the UI and the scripts.
//
// States: closed (neither loaded nor preset), preset (values filled from a
// cache, package closed), loaded and valid, loaded and not valid (no
// archive or no [info] section: lcid 0), active (the current package,
// set by the regional settings). Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "basic/kvstring.h"
#include "databind/model_node.h"
#include "databind/value_models.h"

class CONFIG_FILE;
class FILE_STREAM;
class ROOTDIR;
class SETTINGS_STORE;

class PACKAGE_RECORD {
public:
    // path: the package's file relative to the "content" root.
    explicit PACKAGE_RECORD(const WSTRING& path);
    // Unmounts a mounted archive from the application root and destroys it.
    virtual ~PACKAGE_RECORD();
    PACKAGE_RECORD(const PACKAGE_RECORD&) = delete;
    PACKAGE_RECORD& operator=(const PACKAGE_RECORD&) = delete;

    // Opens the package and reads its "info.ini".
    virtual void Open() = 0;
    // Reads the keys of the [info] section; the base reads the flag icon
    // (ReadCommonInfo).
    virtual bool ReadInfo(SETTINGS_STORE& section);
    // The flag icon: "flag_icon" as it stands; else, with
    // "interface"."use_big_lang_flag", "big_flag" or "big_" and "flag";
    // else "flag" (unchanged when absent). The latter two set derived.
    bool ReadCommonInfo(SETTINGS_STORE& section);

    // Opens the package unless it is preset or loaded.
    void EnsureLoaded();
    // The open package, opened when needed; null when it cannot be.
    ROOTDIR* GetArchive();
    // Whether the package is open now (never opens it).
    bool HasPackage() const { return archive_ || mounted_; }

    MODEL_NODE& GetMembers() { return members_; }
    WSTRING GetPath() { return path_.Get(); }
    CSTRING GetKey() { return key_.Get(); }
    int32_t GetLcid() { return lcid_.Get(); }
    int32_t GetTimestamp() const { return timestamp_; }
    // The "icon" member: the flag icon's id while the record has a row,
    // else -1.
    int32_t GetIcon() { return icon_.Get(); }
    void SetIcon(int32_t icon) { icon_.Set(icon); }
    const WSTRING& GetFlagIcon() const { return flagIcon_; }
    bool IsFlagIconDerived() const { return flagIconDerived_; }
    bool IsLoaded() const { return loaded_; }
    bool IsValid() const { return valid_; }
    bool IsActive() const { return active_; }
    void SetActive(bool active) { active_ = active; }
    bool IsPreset() const { return preset_; }
    void SetPreset(bool preset) { preset_ = preset; }
    // Where the mounted archive's files are seen in the application root
    // (its paths carry this prefix); empty while nothing is mounted.
    const WSTRING& GetMountPoint() const { return mountPoint_; }
    // Sets the values a preload file keeps of the package (lcid and key).
    void PresetValues(int32_t lcid, const CSTRING& key);
    // Readies the package for activation: no longer a preset record, opened
    // when not loaded yet; true when it is valid.
    bool OpenForActivation();
    // Mounts the open package into the application root at the priority,
    // its files seen at the root's top, where they stand in front of the
    // directories of higher priority numbers; false when nothing is open.
    bool MountAtTop(int32_t priority);
    // Takes the package out of the application root and keeps it.
    void UnmountArchive();
    // A file of the open package by its path inside the package (a path
    // that would leave the package is refused), whether the package is
    // mounted or not; null when there is none.
    FILE_STREAM* OpenPackageFile(const WSTRING& path, uint32_t flags);

protected:
    // Takes the archive over and mounts it into the application root at
    // the package's path (cut to 8 bits per character) with priority 100.
    void MountArchive(std::unique_ptr<ROOTDIR> archive);
    // Unmounts (when mounted) and destroys the archive.
    void CloseArchive();
    // Parses "info.ini" of the package (taken over; read into memory
    // first) as a configuration file whose includes resolve inside the
    // package only; null when it cannot be read.
    std::unique_ptr<CONFIG_FILE> ParseInfoFile(std::unique_ptr<FILE_STREAM> stream);
    // The named section of a parsed file; null when the file lacks it.
    static SETTINGS_STORE* FindSection(CONFIG_FILE& file, const char16_t* name);

    MODEL_NODE members_;
    INT_VALUE_MODEL lcid_;
    int32_t timestamp_ = 0;
    bool flagIconDerived_ = false;
    bool loaded_ = false;
    bool valid_ = false;
    bool active_ = false;
    bool preset_ = false;
    WSTRING flagIcon_;
    INT_VALUE_MODEL icon_;
    WSTRING_VALUE_MODEL path_;
    CSTRING_VALUE_MODEL key_;

private:
    // The archive while it is not mounted (owned here) and while it is
    // (owned by the application root, borrowed here).
    std::unique_ptr<ROOTDIR> archive_;
    ROOTDIR* mounted_ = nullptr;
    WSTRING mountPoint_;
};
