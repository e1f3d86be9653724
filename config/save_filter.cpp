#include "config/save_filter.h"

#include "config/config_tree_node.h"
#include "config/sysconfig.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/interface/ievent_server.h"

namespace {

// One lock over the slot and the count: a node made on one thread while the
// last holder releases on another must find either the old filter still
// counted or no filter at all.
std::mutex g_slotLock;
SAVE_FILTER* g_filter = nullptr;

constexpr int32_t CONFIG_READY_PRIORITY = 10000;

bool IsText(const WSTRING& text, const char16_t* word) { return text.Compare(word) == 0; }

}  // namespace

void SAVE_FILTER::Acquire() {
    SAVE_FILTER* made = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_slotLock);
        if (g_filter == nullptr) made = g_filter = new SAVE_FILTER();
        ++g_filter->references_;
    }
    // Outside the slot lock: a phase already passed loads the settings at
    // once, and loading may make text nodes. The caller's reference keeps
    // the new filter alive meanwhile.
    if (made != nullptr) made->RegisterConfigReady();
}

void SAVE_FILTER::Release() {
    SAVE_FILTER* last = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_slotLock);
        if (g_filter == nullptr) return;
        if (--g_filter->references_ == 0) {
            last = g_filter;
            g_filter = nullptr;
        }
    }
    delete last;
}

SAVE_FILTER* SAVE_FILTER::Get() {
    std::lock_guard<std::mutex> guard(g_slotLock);
    return g_filter;
}

SAVE_FILTER::~SAVE_FILTER() {
    // A registration still pending must never reach this filter. It died
    // with its director when that is gone.
    if (!configReady_.IsEmpty() && GetProgramDirector() == director_) configReady_.Reset(0);
    if (GetGlobalEventServer()) {
        connections_.Clear(0);
    } else {
        connections_.Forget();
    }
}

void SAVE_FILTER::RegisterConfigReady() {
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    if (director == nullptr) return;
    director_ = director;
    const PHASE_CALLBACK_SPEC spec{PHASE_CONFIG_READY, nullptr, 0, CONFIG_READY_PRIORITY};
    // The director fills the holder before the callback can run on its
    // thread; it stays empty when the phase had passed and the callback ran
    // at once.
    director->RegisterPhaseCallback(&configReady_, NewCallback(this, &SAVE_FILTER::RunConfigReady), &spec);
    if (configReady_.IsEmpty()) return;
    CALLBACK_HOLDER holder;
    SHUTDOWN_INITIATED::Connect(GetGlobalEventServer(), &holder,
                                NewCallback(this, &SAVE_FILTER::OnShutdownInitiated), &connections_, 100);
}

void SAVE_FILTER::OnShutdownInitiated(const SHUTDOWN_INITIATED_PAYLOAD*) {
    configReady_.Reset(0);
}

void SAVE_FILTER::RunConfigReady(SAVE_FILTER* filter) {
    {
        std::lock_guard<std::mutex> guard(g_slotLock);
        if (g_filter != filter) return;
        ++filter->references_;
    }
    if (!filter->IsLoaded()) filter->Load();
    // Lets the next phase begin; the director frees this callback.
    filter->configReady_.Reset(0);
    Release();
}

void SAVE_FILTER::Load() {
    MODE mode = INCLUDE_ALL;
    std::map<WSTRING, WSTRING_SET, WStringLess> lists;
    if (SYSCONFIG* server = GetSysConfig()) {
        CONFIG_TREE_GUARD guard = server->LockTree();
        SETTINGS_STORE* section = guard.GetRoot()->GetSubSection(WSTRING::ConstructLiteral(u"savefilter"), true);
        const WSTRING modeKey = WSTRING::ConstructLiteral(u"mode");
        WSTRING text;
        if (section->GetString(modeKey, text)) {
            if (IsText(text, u"exclude_all")) mode = EXCLUDE_ALL;
            else if (IsText(text, u"include")) mode = INCLUDE_LISTED;
            else if (IsText(text, u"exclude")) mode = EXCLUDE_LISTED;
        }
        if (mode == INCLUDE_LISTED || mode == EXCLUDE_LISTED) {
            WSTRING_SET keys;
            section->ListValueNames(keys);
            for (const WSTRING& key : keys) {
                WSTRING list;
                if (IsText(key, u"mode") || !section->GetString(key, list)) continue;
                if (IsText(list, u"*")) {
                    lists[key].clear();
                    continue;
                }
                // Pieces between commas, unchanged, up to the first empty one.
                const char16_t* text16 = list.GetText();
                const int32_t length = list.GetLength();
                int32_t start = 0;
                while (start <= length) {
                    int32_t end = start;
                    while (end < length && text16[end] != u',') ++end;
                    if (end == start) break;
                    lists[key].insert(WSTRING::ConstructFromChars(text16 + start, end - start));
                    start = end + 1;
                }
            }
        }
    }
    std::lock_guard<std::mutex> guard(lock_);
    mode_ = mode;
    lists_.swap(lists);
    loaded_ = true;
}

bool SAVE_FILTER::Passes(const WSTRING& section, const WSTRING& key) const {
    switch (GetMode()) {
        case EXCLUDE_ALL:
            return false;
        case INCLUDE_LISTED:
            return IsListed(section, key);
        case EXCLUDE_LISTED:
            return !IsListed(section, key);
        case INCLUDE_ALL:
            break;
    }
    return true;
}

bool SAVE_FILTER::IsListed(const WSTRING& section, const WSTRING& key) const {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = lists_.find(section);
    if (found == lists_.end()) return false;
    return found->second.empty() || found->second.count(key) != 0;
}

SAVE_FILTER::MODE SAVE_FILTER::GetMode() const {
    std::lock_guard<std::mutex> guard(lock_);
    return mode_;
}

bool SAVE_FILTER::IsLoaded() const {
    std::lock_guard<std::mutex> guard(lock_);
    return loaded_;
}
