/*
 * Implements the process-wide configuration server: layers entered by id are merged in the tree
 * root_, and typed reads and writes go to that tree by section and key. An access takes lock_,
 * gets the section's node through Section and lets the node do the conversion. The constructor
 * builds the tree with its autoconfig layer, then publishes the server in g_sysConfig and installs
 * lookups for the base library, the worker threads and the repository; the destructor withdraws
 * them. File objects made here are separate from the tree until a caller enters them with
 * AddLayer.
 */
#include "config/sysconfig.h"

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/stream_encoding.h"
#include "basic/string_format.h"
#include "basic/string_list.h"
#include "basic/text_types.h"
#include "config/autoconfig_store.h"
#include "config/config_file.h"
#include "config/config_text_node.h"
#include "config/persistent_config_file.h"
#include "filesys/file_stream.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/director_phase.h"

#include <atomic>
#include <memory>
#include <cstring>

DEFINE_INTERFACE_NAME(ISYSCONFIG)

namespace {

// Atomic so that GetSysConfig can read it without lock_, which lives inside the object being
// looked for.
std::atomic<SYSCONFIG*> g_sysConfig{nullptr};

// Create does more than allocate: the SYSCONFIG constructor also publishes the new instance and
// installs its lookups, so a second instance would take them over from the first.
class SYSCONFIG_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new SYSCONFIG(); }
};

// Preference class 0, shutdown order 8.
constexpr int32_t SYSCONFIG_FLAGS = ImplFlagsWithShutdownOrder(0, 8);
// Stops the build if the packing of preference class and shutdown order ever yields another value.
static_assert(SYSCONFIG_FLAGS == 264, "registration flags of the configuration server");

// Must stay above g_registration, which takes its address: objects of one source file are
// constructed in the order of their definitions.
SYSCONFIG_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &ISYSCONFIG::NAME(), "SYSCONFIG", SYSCONFIG_FLAGS);
HOOK_REGISTRATION g_hook(PHASE_FIRST, &AcquireSysConfigEarly, nullptr, 8);

// A zero-terminated name as a string for the duration of one call.
WSTRING Name(const char16_t* text) { return WSTRING::ConstructLiteral(text); }

struct LAYER_NAME {
    int32_t id;
    const char16_t* name;
};

// GetLayerName scans this table from the top. An id without a row still gets a name, its decimal
// number, so a new layer works before it is listed here.
const LAYER_NAME LAYER_NAMES[] = {
    {ISYSCONFIG::LAYER_WRITABLE_SYS_TXT, u"WRITABLE_SYS_TXT"},
    {ISYSCONFIG::LAYER_SYS_TXT, u"SYS_TXT"},
    {ISYSCONFIG::LAYER_SYSTEM_INI, u"SYSTEM_INI"},
    {ISYSCONFIG::LAYER_SKU_CONFIG, u"SKU_CONFIG"},
    {ISYSCONFIG::LAYER_RES_BRANDCFG_INI, u"RES_BRANDCFG_INI"},
    {ISYSCONFIG::LAYER_RES_SKINCFG_INI, u"RES_SKINCFG_INI"},
    {ISYSCONFIG::LAYER_BRANDCFG_INI, u"BRANDCFG_INI"},
    {ISYSCONFIG::LAYER_SKINCFG_INI, u"SKINCFG_INI"},
    {ISYSCONFIG::LAYER_PROJECT_CONFIG, u"PROJECT_CONFIG"},
    {ISYSCONFIG::LAYER_GLOBAL_CONFIG, u"GLOBAL_CONFIG"},
    {ISYSCONFIG::LAYER_REGISTRY_CONFIG, u"REGISTRY_CONFIG"},
    {ISYSCONFIG::LAYER_DEVICE_CONFIG, u"DEVICE_CONFIG"},
    {ISYSCONFIG::LAYER_TMCSETTING, u"TMCSETTING"},
    {ISYSCONFIG::LAYER_AUTOCONFIG, u"AUTOCONFIG"},
};

}  // namespace

SYSCONFIG* GetSysConfig() { return g_sysConfig.load(); }

// Only the request matters here, so the service is handed back at once. A null argument means the
// process's own repository; without one the call does nothing.
void AcquireSysConfigEarly(void* repository) {
    REPOSITORY* target = repository ? static_cast<REPOSITORY*>(repository) : GetRepository();
    if (!target) return;
    target->ReleaseService(ISYSCONFIG::NAME(), target->GetService(ISYSCONFIG::NAME()));
}

// --- Life ---

SYSCONFIG::SYSCONFIG() : autoConfig_(nullptr), lookup_(*this) {
    {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        std::unique_ptr<AUTOCONFIG_STORE> autoConfig(new AUTOCONFIG_STORE());
        // The store works on the merged tree while being one of its layers, so it gets the tree's
        // address before it is handed over.
        autoConfig->SetMergedTree(&root_);
        // Ownership moves to root_ on the next line; this plain pointer is kept for LockAutoConfig
        // and must be cleared when the layer leaves the tree.
        autoConfig_ = autoConfig.get();
        root_.SetRootLayer(LAYER_AUTOCONFIG, std::move(autoConfig));
        root_.Rebuild();
    }
    // Published only after the rebuild, so a thread that finds the server here also finds its
    // first layer merged.
    g_sysConfig.store(this);
    SetConfigTextLookup(&lookup_);
    // Every framework thread made from now on reads its [thread.<name>]
    // section here.
    WORKER_THREAD::SetConfigLookup(&lookup_);
    // The lister is a plain function without an object; it finds the server again through
    // g_sysConfig.
    REPOSITORY::SetConfigKeyLister(&SYSCONFIG::ListSectionKeys);
}

SYSCONFIG::~SYSCONFIG() {
    SYSCONFIG* self = this;
    // Clears the slot only while it still names this object, so a newer server keeps its place and
    // its key lister. The local copy is needed because a failed exchange overwrites it.
    if (g_sysConfig.compare_exchange_strong(self, nullptr)) REPOSITORY::SetConfigKeyLister(nullptr);
    // Both lookups point at the member lookup_, so they have to be withdrawn before the members
    // are destroyed, and only if nobody has replaced them since.
    if (GetConfigTextLookup() == &lookup_) SetConfigTextLookup(nullptr);
    if (WORKER_THREAD::GetConfigLookup() == &lookup_) WORKER_THREAD::SetConfigLookup(nullptr);
    // The members go now: the tree destroys its nodes and every layer.
}

// --- File objects ---

CONFIG_FILE* SYSCONFIG::NewFile(bool caseSensitive) { return new CONFIG_FILE(caseSensitive); }

// A null stream gives an empty file object, not null. The encoding is detected first because the
// text node needs it to decode the stream. The server keeps no pointer to the result, so the
// caller owns it.
CONFIG_FILE* SYSCONFIG::LoadStream(FILE_STREAM* stream, CONFIG_INCLUDE_OPENER* opener, bool caseSensitive) {
    CONFIG_FILE* file = new CONFIG_FILE(caseSensitive);
    if (stream != nullptr) {
        const int encoding = DetectStreamEncoding(*stream);
        file->GetTextNode().Load(*stream, encoding, opener, -1, WSTRING());
    }
    return file;
}

CONFIG_FILE* SYSCONFIG::LoadFile(const CSTRING& rootName, const WSTRING& path, bool writable, bool caseSensitive,
                                bool checksum) {
    // The constructor reads the file, so the text is present on return; a missing or unreadable
    // file gives an empty object. If writable, it also starts with auto-save on.
    return new PERSISTENT_CONFIG_FILE(rootName, path, writable, caseSensitive, checksum);
}

void SYSCONFIG::SetFlag() {}

// --- Layers ---

void SYSCONFIG::Flush() {
    // Persistent files have no lock of their own and rely on this one, which their auto-save timer
    // takes too, through LockTree.
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    root_.Flush();
}

void SYSCONFIG::EnableAutoSave(bool on) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    root_.SetAutoSave(on);
}

// Takes ownership of the layer and returns the id in every case, even for a null layer. The layer
// must not already sit under another id, since the tree would then own it twice.
int32_t SYSCONFIG::AddLayer(SETTINGS_STORE* layer, int32_t id) {
    if (layer == nullptr) {
        LOG(main, 2, "SYSCONFIG::AddLayer - no layer given for id %d", id);
        return id;
    }
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    // Wrapping the same pointer in a second unique_ptr would give it two owners, so this case only
    // counts a change and goes on to the rebuild.
    if (root_.GetLayer(id) == layer) {
        // Entered again under its own id: it stays where it is.
        root_.CountChange();
    } else {
        // The autoconfig store is about to be replaced, so the plain pointer to it is dropped
        // first. Nothing in AddLayer sets it again, even for a new layer under the same id.
        if (root_.GetLayer(id) == autoConfig_) autoConfig_ = nullptr;
        root_.SetRootLayer(id, std::unique_ptr<SETTINGS_STORE>(layer));
    }
    root_.Rebuild();
    return id;
}

// An id without a layer returns early, with no rebuild and no change counted.
void SYSCONFIG::RemoveLayer(int32_t id) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    SETTINGS_STORE* layer = root_.GetLayer(id);
    if (layer == nullptr) return;
    if (layer == autoConfig_) autoConfig_ = nullptr;
    root_.RemoveRootLayer(id);
    root_.Rebuild();
    root_.CountChange();
}

// Callers use the tree through the guard; pointers got from its root belong to the tree and should
// not be used after the guard is gone.
CONFIG_TREE_GUARD SYSCONFIG::LockTree() { return CONFIG_TREE_GUARD(&root_, &lock_); }

// The guard may carry a null store: autoConfig_ is cleared once that layer has been replaced or
// removed.
AUTOCONFIG_GUARD SYSCONFIG::LockAutoConfig() { return AUTOCONFIG_GUARD(autoConfig_, &lock_); }

// Call with lock_ held. Asking with create set means that even a read of an unknown section may
// add a node, which is why callers use the result without a null check.
CONFIG_TREE_NODE* SYSCONFIG::Section(const WSTRING& name) {
    return static_cast<CONFIG_TREE_NODE*>(root_.GetSubSection(name, true));
}

// The lock covers the lookup only. The layer stays owned by the tree, and a later RemoveLayer or
// AddLayer for the id can end its life, so longer use belongs under LockTree.
SETTINGS_STORE* SYSCONFIG::GetLayer(int32_t id) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return root_.GetLayer(id);
}

void SYSCONFIG::GetLayerIds(std::vector<int32_t>& ids) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    root_.GetLayerIds(ids);
}

WSTRING SYSCONFIG::GetLayerName(int32_t id) {
    // The range is tested before the table, and the number printed is the id itself, not its
    // distance from the first extension. No lock is needed, as only constants are read.
    if (id >= LAYER_UI_EXTENSION_FIRST && id <= LAYER_UI_EXTENSION_LAST) {
        return FormatWString(u"UI_EXTENSION_%d", id);
    }
    for (const LAYER_NAME& entry : LAYER_NAMES) {
        if (entry.id == id) return WSTRING::ConstructLiteral(entry.name);
    }
    return FormatWString(u"%d", id);
}

// --- Reads ---

bool SYSCONFIG::GetBool(const WSTRING& section, const WSTRING& key, bool fallback) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    // The pattern of the typed reads: value starts as the fallback, and the node's result is
    // ignored because a key that yields nothing is expected to leave value as it was.
    bool value = fallback;
    Section(section)->GetBool(key, value);
    return value;
}

// The forms ending in W only wrap their zero-terminated names; the lock is taken in the function
// they call.
bool SYSCONFIG::GetBoolW(const char16_t* section, const char16_t* key, bool fallback) {
    return GetBool(Name(section), Name(key), fallback);
}

int32_t SYSCONFIG::GetInt(const WSTRING& section, const WSTRING& key, int32_t fallback) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    int32_t value = fallback;
    Section(section)->GetInt(key, value);
    return value;
}

int32_t SYSCONFIG::GetIntW(const char16_t* section, const char16_t* key, int32_t fallback) {
    return GetInt(Name(section), Name(key), fallback);
}

uint32_t SYSCONFIG::GetUInt(const WSTRING& section, const WSTRING& key, uint32_t fallback) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    uint32_t value = fallback;
    Section(section)->GetUInt(key, value);
    return value;
}

uint32_t SYSCONFIG::GetUIntW(const char16_t* section, const char16_t* key, uint32_t fallback) {
    return GetUInt(Name(section), Name(key), fallback);
}

double SYSCONFIG::GetDouble(const WSTRING& section, const WSTRING& key, double fallback) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    double value = fallback;
    Section(section)->GetDouble(key, value);
    return value;
}

double SYSCONFIG::GetDoubleW(const char16_t* section, const char16_t* key, double fallback) {
    return GetDouble(Name(section), Name(key), fallback);
}

// Mind the order of the arguments: fallback, key, section, the reverse of the other reads. Section
// and key are widened as Latin-1.
CSTRING SYSCONFIG::GetNarrowString(const char* fallback, const char* key, const char* section) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    WSTRING text;
    // The result is tested here, unlike in the other reads, because the fallback is narrow and
    // cannot be preset in the wide text.
    if (Section(WidenLatin1(section))->GetString(WidenLatin1(key), text)) return text.ToNarrow();
    return CSTRING::ConstructCopy(fallback);
}

WSTRING SYSCONFIG::GetString(const WSTRING& section, const WSTRING& key, const WSTRING& fallback) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    WSTRING value = fallback;
    Section(section)->GetString(key, value);
    return value;
}

// Has no fallback argument, so a missing key and a key with an empty text look the same to the
// caller.
WSTRING SYSCONFIG::GetStringW(const char16_t* section, const char16_t* key) {
    return GetString(Name(section), Name(key), WSTRING());
}

TIMETYPE SYSCONFIG::GetTime(const WSTRING& section, const WSTRING& key, const TIMETYPE& fallback) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    TIMETYPE value = fallback;
    Section(section)->GetTime(key, value);
    return value;
}

TIMETYPE SYSCONFIG::GetTimeW(const char16_t* section, const char16_t* key, const TIMETYPE& fallback) {
    return GetTime(Name(section), Name(key), fallback);
}

DATETYPE SYSCONFIG::GetDate(const WSTRING& section, const WSTRING& key, const DATETYPE& fallback) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    DATETYPE value = fallback;
    Section(section)->GetDate(key, value);
    return value;
}

DATETYPE SYSCONFIG::GetDateW(const char16_t* section, const char16_t* key, const DATETYPE& fallback) {
    return GetDate(Name(section), Name(key), fallback);
}

// --- Writes ---

void SYSCONFIG::SetBool(const WSTRING& section, const WSTRING& key, bool value) {
    // The pattern of the writes: the caller names no layer, and the merged node decides where the
    // value goes. Section adds the node if the name is new.
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    Section(section)->SetBool(key, value);
}

void SYSCONFIG::SetUInt(const WSTRING& section, const WSTRING& key, uint32_t value) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    Section(section)->SetUInt(key, value);
}

void SYSCONFIG::SetInt(const WSTRING& section, const WSTRING& key, int32_t value) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    Section(section)->SetInt(key, value);
}

void SYSCONFIG::SetDouble(const WSTRING& section, const WSTRING& key, double value) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    Section(section)->SetDouble(key, value);
}

void SYSCONFIG::SetString(const WSTRING& section, const WSTRING& key, const WSTRING& value) {
    // The auto-save of a persistent file runs under the same lock, so it writes the text from
    // before or after this change, not from the middle of it.
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    Section(section)->SetString(key, value);
}

void SYSCONFIG::SetTime(const WSTRING& section, const WSTRING& key, const TIMETYPE& value) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    Section(section)->SetTime(key, value);
}

void SYSCONFIG::SetDate(const WSTRING& section, const WSTRING& key, const DATETYPE& value) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    Section(section)->SetDate(key, value);
}

// --- Reserved ---

int32_t SYSCONFIG::ReservedFirst() { return 0; }

// Hands out the server itself without counting a reference.
ISYSCONFIG* SYSCONFIG::ReservedSecond() { return this; }

ISYSCONFIG* SYSCONFIG::ReservedThird() { return this; }

int32_t SYSCONFIG::ReservedFourth() { return 0; }

// --- The base library's view ---

bool SYSCONFIG::LOOKUP::GetText(const WSTRING& section, const WSTRING& key, WSTRING* value) {
    // Uses the server's own lock, so these lookups are ordered with its other reads and writes.
    // The value pointer must not be null; the return value tells whether the key was read, and
    // there is no fallback.
    platform::CRITICAL_SECTION_GUARD guard(server_.lock_);
    return server_.Section(section)->GetString(key, *value);
}

bool SYSCONFIG::LOOKUP::GetInt(const WSTRING& section, const WSTRING& key, int32_t* value) {
    platform::CRITICAL_SECTION_GUARD guard(server_.lock_);
    return server_.Section(section)->GetInt(key, *value);
}

// False means that no server exists; a section without keys still returns true and adds nothing.
bool SYSCONFIG::ListSectionKeys(const WSTRING& section, WSTRINGLIST* keys) {
    SYSCONFIG* server = GetSysConfig();
    if (server == nullptr) return false;
    WSTRING_SET names;
    {
        // The names are gathered under the lock and passed to the caller's list after it is
        // released, so the lock is held no longer than the tree is read.
        platform::CRITICAL_SECTION_GUARD guard(server->lock_);
        server->Section(section)->ListValueNames(names);
    }
    for (const WSTRING& name : names) keys->AddPart(name.GetText(), name.GetLength(), true);
    return true;
}
