// SYSMODEL: the implementation "SYSMODEL" of ISYSMODEL and SYSMODEL_LOOKUP.
//
// It owns the root node with its 25 group nodes ("sound" ... "scheduler"),
// the node "msnd" under "other" with its flag "valid" (false), the private
// groups by id, the rename and drop lists, the root proxy model and the
// placeholder set.
//
// The name lists are loaded at LanguageReady (a callback registered with
// the program director when one exists). Until then the drop list is empty
// and not loaded, and every missing model counts as dropped while the
// director's phase is before LanguageReady (always, without a director),
// so lookups made before the lists are loaded do not fail.
//
// No locks: it belongs to the thread that made it (the main thread); debug
// builds assert that.
#pragma once

#include "basic/kvstring.h"
#include "databind/model_node.h"
#include "kvcore/implementation/sysmodel_name_lists.h"
#include "kvcore/interface/isysmodel.h"
#include "kvcore/interface/sysmodel_lookup.h"

#include <cstdint>
#include <map>
#include <vector>

class BOOL_VALUE_MODEL;
class SYSMODEL_PLACEHOLDERS;

// The private groups: an owned node per id, made on demand; destroyed with
// the holder.
class SYSMODEL_MY_GROUPS {
public:
    SYSMODEL_MY_GROUPS() = default;
    ~SYSMODEL_MY_GROUPS();
    SYSMODEL_MY_GROUPS(const SYSMODEL_MY_GROUPS&) = delete;
    SYSMODEL_MY_GROUPS& operator=(const SYSMODEL_MY_GROUPS&) = delete;

    // The id's node, or null.
    MODEL_NODE* FindGroup(int32_t id) const;

protected:
    std::map<int32_t, MODEL_NODE*> myGroups_;
};

class SYSMODEL : public ISYSMODEL, public SYSMODEL_LOOKUP, public SYSMODEL_MY_GROUPS {
public:
    static constexpr int32_t GROUP_COUNT = 25;
    // The group names in their order of attachment.
    static const char* const GROUP_NAMES[GROUP_COUNT];

    // Builds the tree, becomes the process-wide registry and lookup and
    // registers LoadNameLists for LanguageReady with the director.
    SYSMODEL();
    // Clears the process-wide pointers when they point here, then destroys
    // the placeholders, the root proxy, the lists, "valid", "msnd", the
    // groups in reverse order, the root and last the private groups.
    ~SYSMODEL() override;

    // ISYSMODEL
    void LoadNameLists() override;
    IMODEL* FindModel(int32_t kind, const char* name, int32_t length, int32_t id) override;
    MODEL_NODE* GetRoot() override { return &root_; }
    void SetChildByName(IMODEL* model, const CSTRING& name) override;
    void SetChild(IMODEL* model, const char* name) override;
    void RemoveChild(const char* name) override;
    bool IsDropped(const char* name, int32_t length) override;
    void EnsureMyGroup(int32_t id) override;
    void RemoveMyGroup(int32_t id) override;
    MEMBER_ENUMERATOR* EnumerateModels() override;
    IMODEL* GetRootModel() override { return rootProxy_; }
    IMODEL* SetCatchAllObserver(IMODEL* model) override;

    // SYSMODEL_LOOKUP
    bool ModelExists(int32_t kind, const char* name, int32_t length, int32_t id) override;
    IMODEL* GetModelByName(int32_t kind, const char* name) override;
    IMODEL* GetModel(int32_t kind, const char* name, int32_t length, int32_t id) override;
    IMODEL* TryGetModel(int32_t kind, const char* name, int32_t length, bool placeholdersAllowed,
                        int32_t id) override;

    // The private group that "my" reaches when a lookup passes id -1
    // (0 at first).
    int32_t GetCurrentGroupId() const { return currentId_; }
    void SetCurrentGroupId(int32_t id) { currentId_ = id; }

    // The group node of that name, or null.
    MODEL_NODE* GetGroup(const char* name) const;
    const std::vector<SYSMODEL_RENAME>& GetRenameList() const { return renames_; }
    const std::vector<CSTRING>& GetDropList() const { return drops_; }

private:
    void CheckThread() const;
    // The first step of every lookup: "my" and "my@<id>" paths reach the
    // private groups, every other path the root.
    IMODEL* LookupPrivate(int32_t kind, const char* name, int32_t length, int32_t id);
    void LoadRenameList();
    void LoadDropList();
    // Reads one drop file inside the app folder; a missing one adds nothing.
    void ReadDropFile(const CSTRING& name);

    MODEL_NODE root_;
    MODEL_NODE* groups_[GROUP_COUNT];
    MODEL_NODE* msnd_;
    BOOL_VALUE_MODEL* msndValid_;
    std::vector<SYSMODEL_RENAME> renames_;
    bool renamesLoaded_;
    std::vector<CSTRING> drops_;
    bool dropsLoaded_;
    int32_t currentId_;
    IMODEL* rootProxy_;
    SYSMODEL_PLACEHOLDERS* placeholders_;
    uint32_t ownerThread_;
};

// The start-up hook of registry 0 (order 9): looks the registry up in
// `repository` (a REPOSITORY; null: the process-wide one) and gives it
// back at once, so that it exists from core start-up on.
void AcquireSysModelEarly(void* repository);
