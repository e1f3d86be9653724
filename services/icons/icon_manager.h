// ICON_MANAGER: the implementation "ICON_MANAGER" of IICON_MANAGER.
//
// Icon definitions come from the icon folders of root "app" at the Startup
// phase (Load), later folders overriding icons of earlier ones. The result
// is kept in the preload blob "imgr" under a digest of those folders; while
// the digest holds, the next start reads the blob instead of the folders.
// The manager publishes "icons", "filter_unique_by_index" and the commands
// "set_current_icongroup", "get_icon_file_and_phase" and "register_icon" in
// the model node "screen" when it loads. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "databind/value_models.h"
#include "kvcore/interface/iicon_manager.h"
#include "services/icons/icon_group.h"
#include "services/icons/icon_list_model.h"

class CALL_MODEL;
class FILESYS_ROOT;

class ICON_MANAGER : public IICON_MANAGER {
public:
    // Asks for the Startup phase callback (Load) when a program director
    // exists.
    ICON_MANAGER();
    // Takes the models out of "screen" and frees every icon.
    ~ICON_MANAGER() override;

    int32_t GetIconIndex(const CSTRING& name) override;
    int32_t GetIconIndexRaw(const char* text) override;
    int32_t GetIconIndexExact(const CSTRING& name) override;
    CSTRING GetIconName(int32_t index) override;
    WSTRING GetIconText(int32_t index) override;
    const ICON_ENTRY* GetIconEntryByGroup(const WSTRING& group, const WSTRING& name, int32_t variant) override;
    const ICON_ENTRY* GetIconEntryByName(const CSTRING& name, int32_t variant) override;
    const ICON_ENTRY* GetIconEntry(int32_t index, int32_t variant) override;
    bool GetIconEntries(int32_t index, std::vector<ICON_ENTRY>& out) override;
    int32_t RegisterIconByGroup(const WSTRING& group, const WSTRING& name, const ICON_ENTRY* entries,
                                int32_t count) override;
    int32_t RegisterIcon(const CSTRING& name, const ICON_ENTRY* entries, int32_t count) override;
    int32_t FindOrAddIconWithPhase(const WSTRING& name, int32_t phase) override;
    int32_t FindOrAddIconWithPhase(const CSTRING& name, int32_t phase) override;
    int32_t GetIconIndexByGroup(const WSTRING& group, const WSTRING& name) override;
    int32_t GetIconIndexWide(const WSTRING& name) override;
    int32_t GetIconIndexByExactName(const CSTRING& name) override;
    WSTRING GetIconNamePart(int32_t index) override;
    WSTRING GetIconGroupPart(int32_t index) override;
    WSTRING GetIconNameWide(int32_t index) override;

    // The Startup work: publishes the models, then reads the blob "imgr"
    // when its digest matches, else scans the icon folders and writes it.
    void Load();
    // The icon folders of root "app", in the order they are read.
    std::vector<std::string> GetIconFolders();
    // Every sub-folder (not beginning with ".") of the folder through
    // ScanIconSubfolder.
    void ScanIconFolder(FILESYS_ROOT& root, const std::string& folder);
    // Its ".icons" files, then its ".icon" files; then the list is rebuilt.
    void ScanIconSubfolder(FILESYS_ROOT& root, const std::string& folder, const std::string& sub);
    // -1 without entries; an existing name is overridden (its number
    // answered); else the icon is inserted.
    int32_t RegisterGroup(std::unique_ptr<ICON_GROUP> group);
    // -1 when the name is taken; else the icon gets the next number.
    int32_t InsertGroup(std::unique_ptr<ICON_GROUP> group);
    // Fills "icons" for the current group and the uniqueness filter.
    void RebuildIconList();
    void SetCurrentIconGroup(const std::u16string& group);

    bool IsLoaded() const { return loaded_; }
    int32_t GetIconCount() const { return static_cast<int32_t>(groups_.size()); }
    const ICON_NAME_TABLE& GetNameTable() const { return names_; }
    ICON_LIST_MODEL& GetIconList() { return iconList_; }
    INT_VALUE_MODEL& GetUniqueFilter() { return uniqueFilter_; }
    CALL_MODEL* GetCommand(const char* name) const;

private:
    struct COMMAND {
        const char* name;
        std::unique_ptr<CALL_MODEL> model;
    };

    const ICON_GROUP* GroupAt(int32_t index) const;
    int32_t Find(const std::string& name) const;
    void Publish();
    // True when the blob was there, of this format and whole.
    bool ReadCache(const uint8_t digest[16]);
    void WriteCache(const uint8_t digest[16]);

    std::vector<std::unique_ptr<ICON_GROUP>> groups_;
    ICON_NAME_TABLE names_;
    ICON_LIST_MODEL iconList_;
    INT_VALUE_MODEL uniqueFilter_;
    std::u16string currentGroup_;
    std::vector<COMMAND> commands_;
    bool published_ = false;
    bool loaded_ = false;
};
