// The garbage-collection profiles of the object cache and the periodic
// collector that runs the profile "periodic_gc".
#include <atomic>
#include <cstring>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/settings_store.h"
#include "basic/text_convert.h"
#include "kvcore/implementation/cache_imp.h"
#include "kvcore/implementation/cache_map.h"
#include "kvcore/implementation/cacheobj.h"
#include "kvcore/implementation/worker_thread.h"

namespace {

// Admits one profile run at a time, process-wide.
std::atomic<int32_t> g_profileRuns{0};

const char16_t GC_PROFILES[] = u"gc_profiles";

// The text of a key of "gc_profiles"; false (text untouched) when absent.
bool ReadProfileKey(const WSTRING& key, WSTRING* value) {
    // Without a lookup the text stays as it was, so RunGcProfile sees an empty value and treats
    // the profile as absent.
    CONFIG_TEXT_LOOKUP* lookup = GetConfigTextLookup();
    return lookup && lookup->GetText(WSTRING::ConstructLiteral(GC_PROFILES), key, value);
}

// A number of "gc_profiles"; `fallback` when absent or no number.
int32_t ReadProfileNumber(const char16_t* key, int32_t fallback) { return ReadConfigInt(GC_PROFILES, key, fallback); }

// The run that raises the count from 0 is admitted. A refused run lowers the count again too, so
// the count returns to 0 once all runs have ended.
class PROFILE_RUN {
public:
    PROFILE_RUN() : admitted_(g_profileRuns.fetch_add(1) == 0) {}
    ~PROFILE_RUN() { g_profileRuns.fetch_sub(1); }
    PROFILE_RUN(const PROFILE_RUN&) = delete;
    PROFILE_RUN& operator=(const PROFILE_RUN&) = delete;
    bool IsAdmitted() const { return admitted_; }

private:
    bool admitted_;
};

}  // namespace

// The profile's value is a comma-separated list of provider names; idle objects of the listed
// providers are freed, from the highest index down. Returns 1 when a provider freed bytes, and 0
// for a refused run or an empty profile.
int CACHE_IMP::RunGcProfile(const char* profileName) {
    PROFILE_RUN run;
    if (!run.IsAdmitted() || !profileName) return 0;

    WSTRING value;
    ReadProfileKey(Utf8ToWString(profileName, static_cast<int32_t>(std::strlen(profileName))), &value);
    if (value.IsEmpty()) return 0;

    const bool dump = ReadProfileNumber(u"dumpstatistics", 0) != 0;
    if (dump) {
        CSTRING title = CSTRING::ConstructLiteral("BEFORE ");
        title.AppendCStr(profileName);
        DumpStatistics(title.GetText());
    }

    // Names match whole: ",name," within ",value,".
    CSTRING list = CSTRING::ConstructLiteral(",");
    // Spaces are not trimmed: the value "a, b" becomes ",a, b,", where ",a," is found but ",b," is
    // not.
    const CSTRING narrow = WideToUtf8(value.GetText());
    list.AppendChars(narrow.GetText(), narrow.GetLength());
    list.AppendChar(',');

    int freedAny = 0;
    // This is only a starting point: the lock is free between rounds, so each round tests the
    // index against slotCount_ again.
    lock_.Enter();
    int32_t index = static_cast<int32_t>(slotCount_) - 1;
    lock_.Leave();
    for (; index >= 0; --index) {
        CSTRING pattern;
        lock_.Enter();
        const bool real = static_cast<uint32_t>(index) < slotCount_ && slots_[index].provider;
        // The name is copied under the lock, because the slot may change once it is left. Reserved
        // indexes have no provider and are passed over.
        if (real) {
            pattern = CSTRING::ConstructLiteral(",");
            pattern.AppendCStr(slots_[index].provider->GetName());
            pattern.AppendChar(',');
        }
        lock_.Leave();
        if (real && list.Find(pattern.GetText()) >= 0 && FreeProviderIdle(index, 0x7FFFFFFF)) freedAny = 1;
    }

    if (dump) {
        CSTRING title = CSTRING::ConstructLiteral("AFTER ");
        title.AppendCStr(profileName);
        DumpStatistics(title.GetText());
    }
    return freedAny;
}

void CACHE_IMP::StartPeriodicCollector() {
    const uint32_t period = static_cast<uint32_t>(ReadProfileNumber(u"periodic_gc_timer_ms", 0));
    // A timer that already exists is kept, so a second call does not start another.
    if (period == 0 || !mainThread_ || !gcTimer_.IsEmpty()) return;
    TIMER_SPEC spec{period, TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED, nullptr};
    gcTimer_ = mainThread_->AddTimer(NewCallback(this, &CACHE_IMP::OnGcTimer), &spec, 0, nullptr);
}

void CACHE_IMP::OnGcTimer(const TIMER_PAYLOAD*) {
    RunGcProfile("periodic_gc");
    LOG(cache, 3, "Periodic garbage collector timer shotted on cache");
}
