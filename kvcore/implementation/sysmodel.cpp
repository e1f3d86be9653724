/*
 * Keeps a tree of named models that other code looks up by path, and publishes itself through two
 * process-wide pointers while it is constructed. TryGetModel first tries the path as given, then
 * lets FindModel apply the rename list, and may finally hand out a placeholder when the name
 * counts as dropped; GetModel adds a log line for a miss. Paths headed by "my" lead to private
 * groups kept beside the root, not in it. LoadNameLists fills the rename and drop lists, and until
 * the drop list is loaded the start-up phase decides what counts as dropped. The state has no
 * locks, so calls belong on the constructing thread.
 */
#include "kvcore/implementation/sysmodel.h"

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/member_enumerator.h"
#include "basic/settings_store.h"
#include "basic/text_convert.h"
#include "basic/untyped_model.h"
#include "databind/parse_int_span.h"
#include "databind/value_models.h"
#include "kvcore/implementation/app_folder.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/sysmodel_enumerator.h"
#include "kvcore/implementation/sysmodel_placeholders.h"
#include "platform/thread.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <string>

DEFINE_INTERFACE_NAME(ISYSMODEL)

namespace {

std::atomic<SYSMODEL*> g_sysModel{nullptr};
std::atomic<SYSMODEL_LOOKUP*> g_sysModelLookup{nullptr};

class SYSMODEL_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new SYSMODEL(); }
};

// Preference class 0, shutdown order 9.
constexpr int32_t SYSMODEL_FLAGS = ImplFlagsWithShutdownOrder(0, 9);
// Pins the packed value, so a change in how the flags are put together stops the build instead of
// silently altering the registration.
static_assert(SYSMODEL_FLAGS == 296, "registration flags of the model registry");

SYSMODEL_FACTORY g_sysModelFactory;
IMPL_REGISTRATION g_sysModelRegistration(&g_sysModelFactory, &ISYSMODEL::NAME(), "SYSMODEL", SYSMODEL_FLAGS);
HOOK_REGISTRATION g_sysModelHook(PHASE_FIRST, &AcquireSysModelEarly, nullptr, 9);

constexpr char MY_PREFIX[] = "my@";

// The model of kind 0 whose members are the registry's lookups with
// placeholders.
class SYSMODEL_ROOT_PROXY : public UNTYPED_MODEL {
public:
    explicit SYSMODEL_ROOT_PROXY(SYSMODEL_LOOKUP& lookup) : lookup_(lookup) {}

    // Passes id 0, so a plain "my" path through the root model reaches private group 0 and not the
    // current group.
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override {
        return lookup_.TryGetModel(kind, name, length, true, 0);
    }
    IMODEL* AsKind(int32_t kind) override { return kind == MODEL_KIND_GENERIC ? this : nullptr; }

private:
    SYSMODEL_LOOKUP& lookup_;
};

// The text starts out as the fallback, which remains the result when ReadConfigText leaves it
// untouched.
WSTRING ConfigText(const char16_t* section, const char16_t* key, const char16_t* fallback) {
    WSTRING text = WSTRING::ConstructLiteral(fallback);
    ReadConfigText(section, key, &text);
    return text;
}

}  // namespace

// A name's position here is its index in groups_. The count must stay equal to GROUP_COUNT: a
// shorter list would compile but leave null entries that GetGroup passes to strcmp.
const char* const SYSMODEL::GROUP_NAMES[SYSMODEL::GROUP_COUNT] = {
    "sound",   "mydata",  "map",    "3d",      "screen",  "route",   "power",     "navigation", "regional",
    "gps",     "tmc",     "poi",    "warning", "interface", "debug", "other",     "oasis",      "traffic",
    "live",    "address", "asr",    "network", "tessaport", "services", "scheduler"};

ISYSMODEL* GetSysModel() { return g_sysModel.load(); }

SYSMODEL_LOOKUP* GetSysModelLookup() { return g_sysModelLookup.load(); }

void AcquireSysModelEarly(void* repository) {
    REPOSITORY* target = repository ? static_cast<REPOSITORY*>(repository) : GetRepository();
    if (!target) return;
    // GetService is what brings the registry into being; the reference it takes is released in the
    // same statement, so the hook holds nothing afterwards.
    target->ReleaseService(ISYSMODEL::NAME(), target->GetService(ISYSMODEL::NAME()));
}

SYSMODEL_MY_GROUPS::~SYSMODEL_MY_GROUPS() {
    for (auto& group : myGroups_) delete group.second;
    myGroups_.clear();
}

MODEL_NODE* SYSMODEL_MY_GROUPS::FindGroup(int32_t id) const {
    auto found = myGroups_.find(id);
    return found == myGroups_.end() ? nullptr : found->second;
}

SYSMODEL::SYSMODEL()
    : msnd_(new MODEL_NODE()),
      msndValid_(new BOOL_VALUE_MODEL()),
      renamesLoaded_(false),
      dropsLoaded_(false),
      currentId_(0),
      rootProxy_(nullptr),
      placeholders_(new SYSMODEL_PLACEHOLDERS()),
      ownerThread_(platform::GetCurrentThreadId()) {
    for (int32_t i = 0; i < GROUP_COUNT; ++i) {
        groups_[i] = new MODEL_NODE();
        root_.SetChild(groups_[i], GROUP_NAMES[i]);
    }
    // Needs the loop above to have run, and "other" to stay in GROUP_NAMES, because the result of
    // GetGroup is used without a null check.
    GetGroup("other")->SetChild(msnd_, "msnd");
    msnd_->SetChild(msndValid_, "valid");
    msndValid_->Set(false);
    rootProxy_ = new SYSMODEL_ROOT_PROXY(*this);
    // Published only after the tree, the placeholders and the root proxy exist, so whoever finds
    // the registry through these pointers can already look models up.
    g_sysModel.store(this);
    g_sysModelLookup.store(this);
    // Without a director nothing is registered here, and the lists stay unloaded until someone
    // calls LoadNameLists directly.
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        const PHASE_CALLBACK_SPEC spec{PHASE_LANGUAGE_READY, nullptr, PHASE_AUTO_RELEASE, 100};
        CALLBACK_HOLDER holder;
        director->RegisterPhaseCallback(&holder, NewCallback(this, &SYSMODEL::LoadNameLists), &spec);
    }
}

SYSMODEL::~SYSMODEL() {
    // A failed compare_exchange_strong overwrites its expected value, hence the local copies. The
    // exchange clears a pointer only while it still names this object, so a registry constructed
    // later keeps its place.
    SYSMODEL* self = this;
    g_sysModel.compare_exchange_strong(self, nullptr);
    SYSMODEL_LOOKUP* lookup = this;
    g_sysModelLookup.compare_exchange_strong(lookup, nullptr);
    delete placeholders_;
    delete rootProxy_;
    drops_.clear();
    renames_.clear();
    // Goes from the leaf upwards: the flag, then the node that holds it, then the groups, one of
    // which holds that node.
    delete msndValid_;
    delete msnd_;
    for (int32_t i = GROUP_COUNT - 1; i >= 0; --i) delete groups_[i];
    // The root goes with the members, the private groups with their holder.
}

void SYSMODEL::CheckThread() const {
    assert(ownerThread_ == platform::GetCurrentThreadId() && "model registry used off its thread");
}

MODEL_NODE* SYSMODEL::GetGroup(const char* name) const {
    for (int32_t i = 0; i < GROUP_COUNT; ++i) {
        if (std::strcmp(GROUP_NAMES[i], name) == 0) return groups_[i];
    }
    return nullptr;
}

// --- Name lists ---

void SYSMODEL::LoadNameLists() {
    CheckThread();
    LoadRenameList();
    LoadDropList();
}

void SYSMODEL::LoadRenameList() {
    if (renamesLoaded_) return;
    // With use_sys_wrap off, the list counts as loaded while staying empty, so no file is read and
    // FindModel replaces nothing.
    renamesLoaded_ = !ReadConfigBool(u"config", u"use_sys_wrap", true);
    if (renamesLoaded_) return;
    std::string bytes;
    bool rejected = false;
    // Not found: tried again at the next load.
    if (!ReadAppFile(CSTRING::ConstructLiteral("config/syswrap.txt"), &bytes, &rejected)) return;
    renames_.clear();
    ParseRenameLines(bytes, renames_);
    renamesLoaded_ = true;
}

// Both files add to one list, so a name in the second file that the first already gave is reported
// as a duplicate. Unlike the rename list, this one is marked loaded even when neither file could
// be read; from then on an empty list means that nothing is dropped.
void SYSMODEL::LoadDropList() {
    if (dropsLoaded_) return;
    drops_.clear();
    ReadDropFile(CSTRING::ConstructLiteral("config/sysdrop.txt"));
    const WSTRING secondary = ConfigText(u"project", u"secondary_sysdrop", u"platform_sysdrop.txt");
    ReadDropFile(WideToUtf8N(secondary.GetText(), secondary.GetLength()));
    drops_.shrink_to_fit();
    dropsLoaded_ = true;
}

void SYSMODEL::ReadDropFile(const CSTRING& name) {
    std::string bytes;
    bool rejected = false;
    if (!ReadAppFile(name, &bytes, &rejected)) {
        // The name may come from a medium's configuration: it must stay
        // inside the program's folder.
        if (rejected) LOG(main, 1, "SYSMODEL::LoadNameLists drop file name rejected: %s", name.GetText());
        return;
    }
    ParseDropLines(bytes, drops_);
}

bool SYSMODEL::IsDropped(const char* name, int32_t length) {
    CheckThread();
    // An empty list has two meanings. Once loaded, it drops nothing; before that, every name
    // counts as dropped while the phase is earlier than PHASE_LANGUAGE_READY, or when there is no
    // director.
    if (drops_.empty()) {
        if (dropsLoaded_) return false;
        PROGRAM_DIRECTOR* director = GetProgramDirector();
        return director == nullptr || director->GetCurrentPhase() < PHASE_LANGUAGE_READY;
    }
    // Entries are plain byte prefixes with no check for a path boundary: "gps" covers "gps" and
    // "gps.speed", but also "gpsx".
    for (const CSTRING& prefix : drops_) {
        const int32_t prefixLength = prefix.GetLength();
        if (prefixLength <= length && std::memcmp(prefix.GetText(), name, size_t(prefixLength)) == 0) return true;
    }
    return false;
}

// --- Lookups ---

IMODEL* SYSMODEL::LookupPrivate(int32_t kind, const char* name, int32_t length, int32_t id) {
    const char* head;
    const char* tail;
    int32_t headLength;
    int32_t tailLength;
    SplitPathHead(name, length, &head, &headLength, &tail, &tailLength);

    int32_t groupId = 0;
    // For the head "my@7" the three prefix bytes are skipped and "7" is parsed, giving group 7
    // whatever id the caller passed.
    if (headLength >= 3 && std::memcmp(head, MY_PREFIX, 3) == 0) {
        // "my@" without a number names no group.
        if (!ParseIntSpan(head + 3, headLength - 3, &groupId)) return nullptr;
    } else if (headLength == 2 && std::memcmp(head, "my", 2) == 0) {
        // Only a bare "my" depends on the id argument: -1 selects the current group, and another
        // value is taken as the group number itself.
        groupId = id == -1 ? currentId_ : id;
    } else {
        return root_.GetMember(kind, name, length);
    }
    MODEL_NODE* group = FindGroup(groupId);
    if (group == nullptr) return nullptr;
    if (tailLength == 0) return group;
    return group->GetMember(kind, tail, tailLength);
}

IMODEL* SYSMODEL::FindModel(int32_t kind, const char* name, int32_t length, int32_t id) {
    CheckThread();
    CSTRING path = CSTRING::ConstructFromChars(name, length);
    // Pairs are applied in list order, each to the result of the one before, and anywhere in the
    // path. With "a" to "b" followed by "b" to "c", the path "a" ends up as "c", so reordering the
    // file can change results.
    for (const SYSMODEL_RENAME& pair : renames_) {
        path.ReplaceAll(pair.key.GetText(), pair.key.GetLength(), pair.replacement.GetText(),
                        pair.replacement.GetLength());
    }
    IMODEL* model = LookupPrivate(kind, path.GetText(), path.GetLength(), id);
    // A request for an integer may be answered with a bool model, so callers cannot assume that
    // the result has the kind they asked for.
    if (model == nullptr && kind == MODEL_KIND_INT)
        model = LookupPrivate(MODEL_KIND_BOOL, path.GetText(), path.GetLength(), id);
    return model;
}

IMODEL* SYSMODEL::TryGetModel(int32_t kind, const char* name, int32_t length, bool placeholdersAllowed, int32_t id) {
    CheckThread();
    // The unchanged path goes first, so a rename cannot hide a model that exists under the
    // requested name.
    IMODEL* model = LookupPrivate(kind, name, length, id);
    if (model == nullptr) model = FindModel(kind, name, length, id);
    if (model == nullptr) {
        // The drop list is checked against the name as the caller gave it, not the renamed path.
        if (placeholdersAllowed && IsDropped(name, length)) return placeholders_->Choose(name, length, kind);
        return nullptr;
    }
    // A generic model is asked for its view of the requested kind. If it has none, the null goes
    // back as it is, without a placeholder.
    return model->GetKind() == MODEL_KIND_GENERIC ? model->AsKind(kind) : model;
}

IMODEL* SYSMODEL::GetModel(int32_t kind, const char* name, int32_t length, int32_t id) {
    IMODEL* model = TryGetModel(kind, name, length, true, id);
    if (model == nullptr) {
        const CSTRING path = CSTRING::ConstructFromChars(name, length);
        LOG(main, 1, "Model not Found: %s", path.GetText());
    }
    return model;
}

IMODEL* SYSMODEL::GetModelByName(int32_t kind, const char* name) {
    return GetModel(kind, name, int32_t(std::strlen(name)), 0);
}

// Placeholders are refused here, so a merely dropped name does not exist. A trailing ".*" asks for
// children as well: "route.*" is cut from 7 to 5 characters, and the node "route" must then have
// at least one member. For a model that is not a node, the suffix makes no difference.
bool SYSMODEL::ModelExists(int32_t kind, const char* name, int32_t length, int32_t id) {
    const bool withChildren = length >= 2 && name[length - 2] == '.' && name[length - 1] == '*';
    if (withChildren) length -= 2;
    IMODEL* model = TryGetModel(kind, name, length, false, id);
    if (model == nullptr) return false;
    if (!withChildren || model->GetKind() != MODEL_KIND_NODE) return true;
    MEMBER_ENUMERATOR* children = model->CreateMemberEnumerator();
    const bool any = children != nullptr && children->HasCurrent();
    delete children;
    return any;
}

// --- Tree ---

void SYSMODEL::SetChildByName(IMODEL* model, const CSTRING& name) {
    CheckThread();
    root_.SetChildByName(model, name);
}

void SYSMODEL::SetChild(IMODEL* model, const char* name) {
    CheckThread();
    root_.SetChild(model, name);
}

void SYSMODEL::RemoveChild(const char* name) {
    CheckThread();
    root_.RemoveChild(name);
}

IMODEL* SYSMODEL::SetCatchAllObserver(IMODEL* model) {
    CheckThread();
    return root_.ExchangeChild(model, "*");
}

void SYSMODEL::EnsureMyGroup(int32_t id) {
    CheckThread();
    // Indexing the map inserts a null entry for a new id, and the reference lets the next line
    // fill it in place. An existing group is kept with its contents.
    MODEL_NODE*& group = myGroups_[id];
    if (group == nullptr) group = new MODEL_NODE();
}

void SYSMODEL::RemoveMyGroup(int32_t id) {
    CheckThread();
    auto found = myGroups_.find(id);
    if (found == myGroups_.end()) return;
    MODEL_NODE* group = found->second;
    // The entry leaves the map before the node is destroyed, so a lookup made during the
    // destruction cannot find it.
    myGroups_.erase(found);
    delete group;
}

MEMBER_ENUMERATOR* SYSMODEL::EnumerateModels() {
    CheckThread();
    return new SYSMODEL_ENUMERATOR(root_.CreateMemberEnumerator(), FindGroup(currentId_));
}
