/*
 * Keeps one typed value in step with a section and key of the configuration tree. Init binds the
 * setting and loads it, Get reloads it when the tree's change count differs from the remembered
 * one, and Set compares with what Get answers before it writes and remembers the new count. The
 * ReadValue, WriteValue and SameValue overloads choose the store's calls by the value's type. The
 * tree is touched only while a lock guard lives.
 */
#include "services/shared/saved_setting.h"

#include "basic/debug_logger.h"
#include "basic/fatal_exit.h"
#include "basic/text_types.h"
#include "config/config_tree_node.h"
#include "config/sysconfig.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"

namespace {


bool ReadValue(SETTINGS_STORE* section, const WSTRING& key, int32_t& value) { return section->GetInt(key, value); }
bool ReadValue(SETTINGS_STORE* section, const WSTRING& key, int64_t& value) { return section->GetInt64(key, value); }
bool ReadValue(SETTINGS_STORE* section, const WSTRING& key, DATETIMETYPE& value) {
    return section->GetDateTime(key, value);
}

void WriteValue(SETTINGS_STORE* section, const WSTRING& key, int32_t value) { section->SetInt(key, value); }
void WriteValue(SETTINGS_STORE* section, const WSTRING& key, int64_t value) { section->SetInt64(key, value); }
void WriteValue(SETTINGS_STORE* section, const WSTRING& key, const DATETIMETYPE& value) {
    section->SetDateTime(key, value);
}

bool SameValue(int32_t a, int32_t b) { return a == b; }
bool SameValue(int64_t a, int64_t b) { return a == b; }
bool SameValue(const DATETIMETYPE& a, const DATETIMETYPE& b) { return DATETIMETYPE::Equals(a, b); }

// The calling framework thread's name when it is not the main thread; null
// on the main thread, and when there is no thread server to tell.
bool CalledOffMainThread(CSTRING& threadName) {
    THREAD_SERVER* server = GetThreadServer();
    if (server == nullptr) return false;
    WORKER_THREAD* main = server->GetMainThread();
    if (main == nullptr || main->IsCurrentThread()) return false;
    threadName = server->CurrentThreadName();
    return true;
}

}  // namespace

// The default goes into value_ before Load runs, because Load leaves value_ alone when the key
// cannot be read.
template <typename T>
void SAVED_SETTING<T>::Init(const char* section, const char* key, const T& defaultValue) {
    config_ = GetSysConfig();
    section_ = CSTRING::ConstructCopy(section);
    key_ = CSTRING::ConstructCopy(key);
    value_ = defaultValue;
    Load();
}

template <typename T>
void SAVED_SETTING<T>::Load() {
    if (config_ == nullptr) return;
    CONFIG_TREE_GUARD view = config_->LockTree();
    CONFIG_TREE_NODE* root = view.GetRoot();
    SETTINGS_STORE* section = root->GetSubSection(WidenLatin1(section_), true);
    // Read into a copy, so that value_ changes only when the store reports success.
    T read = value_;
    if (section != nullptr && key_.GetLength() > 0 && ReadValue(section, WidenLatin1(key_), read)) value_ = read;
    // Taken under the same lock as the read, and also when the key was not found: Get then asks
    // the store again only after the tree has changed.
    changeCount_ = root->GetChangeCount();
}

template <typename T>
T SAVED_SETTING<T>::Get() {
    if (config_ != nullptr) {
        bool moved = false;
        {
            // The guard ends with this block, before Load takes the lock itself.
            CONFIG_TREE_GUARD view = config_->LockTree();
            moved = view.GetRoot()->GetChangeCount() != changeCount_;
        }
        if (moved) Load();
    }
    return value_;
}

template <typename T>
void SAVED_SETTING<T>::Set(const T& value) {
    CSTRING threadName;
    if (CalledOffMainThread(threadName)) {
        LOG(main, 3, "CRITICAL ERROR: Saved var (%s.%s) set from thread: '%s'", section_.GetText(), key_.GetText(),
            threadName.GetText());
        FatalExit(1, u"CRITICAL ERROR! FAT OVERWRITE.");
    }
    // Get rather than value_, so that an outside change counts: with 5 cached and 7 now in the
    // tree, Set(5) reloads 7, sees a difference and writes 5.
    if (SameValue(Get(), value)) return;
    value_ = value;
    if (config_ == nullptr || key_.GetLength() == 0) return;
    CONFIG_TREE_GUARD view = config_->LockTree();
    CONFIG_TREE_NODE* root = view.GetRoot();
    SETTINGS_STORE* section = root->GetSubSection(WidenLatin1(section_), true);
    if (section == nullptr) return;
    WriteValue(section, WidenLatin1(key_), value_);
    // Our own write is no outside change: it need not be read back.
    changeCount_ = root->GetChangeCount();
}

// The member bodies are visible only here, so the types declared extern in the header are
// instantiated here; a further type also needs its three overloads above.
template class SAVED_SETTING<int32_t>;
template class SAVED_SETTING<int64_t>;
template class SAVED_SETTING<DATETIMETYPE>;
