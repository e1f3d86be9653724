/*
 * Keeps UTC as a reference time with the tick it belongs to, and gets the current time by adding
 * the ticks since then. RequestUtc asks a provider, SetUtc decides whether its answer replaces the
 * reference, and FireEvents announces the change on the main thread. A provider that fails to
 * deliver goes into the pending list, which a retry timer works through until it is empty. Without
 * a reference, GetUtc starts one from the system clock. lock_ guards the reference, the lists and
 * the retry timer, and is released before a provider is asked for the time or an event fires.
 */
#include "kvcore/implementation/time_manager.h"

#include <algorithm>
#include <atomic>

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/kernel_clock.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/time_provider.h"
#include "platform/utf8_text.h"

DEFINE_INTERFACE_NAME(ITIME_MANAGER)

namespace {

// Null means the platform clock. GetUtc reads this only while it has no reference, so a source set
// later does not change a running time.
std::atomic<TIME_MANAGER::SYSTEM_CLOCK_SOURCE> g_systemClock{nullptr};
// The live instance: a retry posted from another thread finds out whether
// its manager still exists.
std::atomic<TIME_MANAGER*> g_instance{nullptr};

class TIME_MANAGER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new TIME_MANAGER(); }
};

TIME_MANAGER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &ITIME_MANAGER::NAME(), "TIME_MANAGER", 2);

// Both parts must be set: a time of -1 or a packed date of 0 alone means that there is no
// reference.
bool HasReference(const DATETIMETYPE& reference) {
    return reference.time.value != -1 && reference.date.GetPacked() != 0;
}

DATETIMETYPE NoReference() {
    DATETIMETYPE value;
    value.time.value = -1;
    return value;
}

}  // namespace

void TIME_MANAGER::SetSystemClockSource(SYSTEM_CLOCK_SOURCE source) { g_systemClock = source; }

TIME_MANAGER::TIME_MANAGER() : reference_(NoReference()) {
    g_instance = this;
    if (WORKER_THREAD* main = MainThread()) {
        TIMER_SPEC spec{REBASE_MS, TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED, nullptr};
        // Moves the reference forward even when nobody asks for the time.
        refreshTimer_ = main->AddTimer(NewCallback(this, &TIME_MANAGER::OnRefreshTimer), &spec, 0, nullptr);
    }
}

TIME_MANAGER::~TIME_MANAGER() {
    TIME_MANAGER* self = this;
    // Done first, so that a retry posted from another thread and arriving later leaves this object
    // alone.
    g_instance.compare_exchange_strong(self, nullptr);
    CALLBACK_HOLDER retry;
    {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        // The registration is taken into a local under the lock and ended after it, so Reset does
        // not run while holding lock_, which OnRetryTimer needs too.
        retry = retryTimer_;
        retryTimer_ = CALLBACK_HOLDER();
    }
    retry.Reset(0);
    refreshTimer_.Reset(0);
}

WORKER_THREAD* TIME_MANAGER::MainThread() {
    THREAD_SERVER* server = GetThreadServer();
    return server ? server->GetMainThread() : nullptr;
}

// Keeps the low 32 bits, so the value starts again at 0 after about 49.7 days of milliseconds.
uint32_t TIME_MANAGER::GetTicks() { return static_cast<uint32_t>(KernelTickCount64()); }

void TIME_MANAGER::GetUtc(DATETIMETYPE* out) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    // Read under the lock, as in SetUtc, so it cannot be older than referenceTick_ and make the
    // unsigned difference wrap.
    const uint64_t now = KernelTickCount64();
    if (HasReference(reference_)) {
        const uint64_t elapsed = now - referenceTick_;
        *out = DATETIMETYPE::Plus(reference_, TIMESPAN(static_cast<int64_t>(elapsed)));
        // Time and tick move together, so later results stay the same: 12:00:00 at tick 1000 and
        // 12:01:00 at tick 61000 describe the same clock.
        if (elapsed >= REBASE_MS) {
            reference_ = *out;
            referenceTick_ = now;
        }
        return;
    }
    platform::SYSTEM_TIME system{};
    if (SYSTEM_CLOCK_SOURCE source = g_systemClock.load()) {
        source(&system);
    } else {
        platform::GetSystemTime(&system);
    }
    // Sets neither current_ nor reliable_, so the first provider with a priority other than -1 can
    // replace this time.
    reference_.date.Set(system.year, system.month, system.day);
    reference_.time.Set(system.hour, system.minute, system.second, system.milliseconds);
    referenceTick_ = now;
    *out = reference_;
}

bool TIME_MANAGER::HasReliableUtc() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return reliable_;
}

// Expects lock_ to be held. Each priority is read once before sorting, so the comparison stays
// consistent even if a provider changes its answer. The highest comes first and equals keep their
// order: 1, 5, 5 becomes 5, 5, 1.
void TIME_MANAGER::SortLocked() {
    std::vector<std::pair<int32_t, TIME_PROVIDER*>> ranked;
    for (TIME_PROVIDER* provider : providers_) ranked.emplace_back(provider->GetPriority(), provider);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const std::pair<int32_t, TIME_PROVIDER*>& a, const std::pair<int32_t, TIME_PROVIDER*>& b) {
                         return a.first > b.first;
                     });
    for (size_t i = 0; i < ranked.size(); ++i) providers_[i] = ranked[i].second;
}

void TIME_MANAGER::AddTimeProvider(TIME_PROVIDER* provider) {
    if (!provider) return;
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    providers_.push_back(provider);
    SortLocked();
}

void TIME_MANAGER::RemoveTimeProvider(TIME_PROVIDER* provider) {
    CALLBACK_HOLDER retry;
    {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        // Erases each entry of the provider, since one added twice is listed twice.
        providers_.erase(std::remove(providers_.begin(), providers_.end(), provider), providers_.end());
        SortLocked();
        pending_.erase(std::remove(pending_.begin(), pending_.end(), provider), pending_.end());
        // SetUtc calls GetPriority on current_, so it must not point to a removed provider. The
        // reference stays and the time runs on; the next provider is then accepted without a
        // comparison of rank.
        if (current_ == provider) current_ = nullptr;
        if (pending_.empty()) {
            retry = retryTimer_;
            retryTimer_ = CALLBACK_HOLDER();
        }
    }
    retry.Reset(0);
}

// For use after a provider's priority has changed, as the list is otherwise sorted only on adding
// and removing.
void TIME_MANAGER::SortTimeProviders() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    SortLocked();
}

std::vector<TIME_PROVIDER*> TIME_MANAGER::GetProviders() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return providers_;
}

std::vector<TIME_PROVIDER*> TIME_MANAGER::GetPendingProviders() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return pending_;
}

bool TIME_MANAGER::IsRetryTimerRunning() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return !retryTimer_.IsEmpty();
}

void TIME_MANAGER::SetUtc(TIME_PROVIDER* provider, const DATETIMETYPE& utc) {
    if (!provider) return;
    const int32_t priority = provider->GetPriority();
    // A provider of priority -1 cannot set the time, even when there is no current one.
    if (priority == -1) return;
    const bool reliable = provider->IsReliable();
    bool firstReliable = false;
    int64_t jump = 0;
    {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        if (current_) {
            // Equal priority passes, so the current provider can update its own time. With a
            // current priority of 5, a provider of 3 is refused; one of 7 is refused too if it is
            // not reliable while the time already is.
            if (priority < current_->GetPriority()) return;
            if (reliable_ && !reliable) return;
        }
        if (!reliable_ && reliable) {
            reliable_ = true;
            firstReliable = true;
        }
        const uint64_t now = KernelTickCount64();
        // Without a reference the old one counts as 1970-01-01 00:00.
        const DATETIMETYPE old = HasReference(reference_) ? reference_ : DATETIMETYPE(DATETYPE(1970, 1, 1), TIMETYPE());
        const int64_t delta = DATETIMETYPE::Subtract(utc, old).value;
        const int64_t elapsed = static_cast<int64_t>(now - referenceTick_);
        current_ = provider;
        referenceTick_ = now;
        reference_ = utc;
        // How far the new time is from what the old reference would give now: a reference of
        // 12:00:00 taken 10000 ms ago and a new time of 12:00:12 give 12000 - 10000 = 2000.
        jump = delta - elapsed;
    }
    if (firstReliable) {
        const std::string name = platform::Utf16ToUtf8(provider->GetName().GetText());
        LOG(time_manager, 3, "Reliable UTC received %d.%02d.%02d %02d:%02d:%02d from %s", utc.date.GetYear(),
            utc.date.GetMonth(), utc.date.GetDay(), utc.time.GetHour(), utc.time.GetMinute(), utc.time.GetSecond(),
            name.c_str());
    }
    FireEvents(utc, jump);
}

void TIME_MANAGER::FireEvents(const DATETIMETYPE& utc, int64_t jump) {
    // Captures by value, because the main thread may run this after SetUtc has returned.
    auto fire = [utc, jump]() {
        IEVENT_SERVER* server = GetGlobalEventServer();
        UTC_CHANGED_EVENT::Fire(UTC_CHANGED_EVENT::GetSignal(server), &utc);
        // Both limits are exclusive: a jump of exactly the threshold, forward or back, fires only
        // the change event.
        if (jump > JUMP_THRESHOLD_MS || jump < -JUMP_THRESHOLD_MS) {
            const UTC_JUMP_PAYLOAD payload{utc, TIMESPAN(jump)};
            UTC_JUMP_EVENT::Fire(UTC_JUMP_EVENT::GetSignal(server), &payload);
        }
    };
    if (WORKER_THREAD* main = MainThread()) {
        WORKER_THREAD::CallOnThread(main, 0, fire);
    } else {
        fire();
    }
}

// Returns 1 when there is nothing to retry, which includes a null, unavailable or incapable
// provider, and 0 when the provider did not deliver. In that case it is queued for the retry
// timer, provided there is a main thread.
int TIME_MANAGER::RequestUtc(TIME_PROVIDER* provider, int32_t argument) {
    if (!provider || !provider->IsAvailable(argument)) return 1;
    const uint32_t capabilities = provider->GetCapabilities();
    // Fetching wins over starting an update: a provider with both capabilities whose GetUtc fails
    // goes to the retry and is not asked to StartUpdate.
    if (capabilities & TIME_PROVIDER::CAN_GET_UTC) {
        DATETIMETYPE utc = NoReference();
        if (provider->GetUtc(&utc, 0)) {
            SetUtc(provider, utc);
            return 1;
        }
    } else if (capabilities & TIME_PROVIDER::CAN_START_UPDATE) {
        if (provider->StartUpdate()) return 1;
    } else {
        return 1;
    }
    WORKER_THREAD* main = MainThread();
    if (!main) {
        LOG(time_manager, 2, "TIME_MANAGER::RequestUtc - no main thread to retry on");
        return 0;
    }
    if (main->IsCurrentThread()) {
        AppendPending(provider);
    } else {
        // The provider may be gone when the post arrives: only a provider
        // still registered with a live manager is queued.
        WORKER_THREAD::CallOnThread(main, WORKER_THREAD::CALL_ALWAYS_POST, [this, provider]() {
            // Tested before any member is touched, since lock_ itself belongs to the manager that
            // may be gone.
            if (g_instance.load() != this) return;
            {
                platform::CRITICAL_SECTION_GUARD guard(lock_);
                if (std::find(providers_.begin(), providers_.end(), provider) == providers_.end()) return;
            }
            AppendPending(provider);
        });
    }
    return 0;
}

void TIME_MANAGER::AppendPending(TIME_PROVIDER* provider) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    pending_.push_back(provider);
    // One timer serves the whole list, so a provider added while it runs waits at most for the
    // rest of the current period.
    if (!retryTimer_.IsEmpty()) return;
    WORKER_THREAD* main = MainThread();
    if (!main) return;
    TIMER_SPEC spec{RETRY_PERIOD_MS, TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED, nullptr};
    retryTimer_ = main->AddTimer(NewCallback(this, &TIME_MANAGER::OnRetryTimer), &spec, 0, nullptr);
}

void TIME_MANAGER::OnRetryTimer(const TIMER_PAYLOAD* payload) {
    (void)payload;
    // Walks a copy, because the lock is released while providers are asked and the list may change
    // meanwhile; the lookup below skips those removed since.
    const std::vector<TIME_PROVIDER*> snapshot = GetPendingProviders();
    for (TIME_PROVIDER* provider : snapshot) {
        {
            platform::CRITICAL_SECTION_GUARD guard(lock_);
            if (std::find(pending_.begin(), pending_.end(), provider) == pending_.end()) continue;
        }
        // Stays true for a provider that is unavailable or has neither capability, which ends its
        // retries; only a failed GetUtc or StartUpdate keeps it for the next period.
        bool drop = true;
        if (provider->IsAvailable(0)) {
            const uint32_t capabilities = provider->GetCapabilities();
            if (capabilities & TIME_PROVIDER::CAN_GET_UTC) {
                DATETIMETYPE utc = NoReference();
                drop = provider->GetUtc(&utc, 0);
                if (drop) SetUtc(provider, utc);
            } else if (capabilities & TIME_PROVIDER::CAN_START_UPDATE) {
                drop = provider->StartUpdate();
            }
        }
        if (!drop) continue;
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        auto found = std::find(pending_.begin(), pending_.end(), provider);
        // Removes one entry only; a provider queued twice is also in the snapshot twice and gets a
        // second turn.
        if (found != pending_.end()) pending_.erase(found);
    }
    CALLBACK_HOLDER retry;
    {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        // Tested under the same lock that takes the timer away, so AppendPending cannot add a
        // provider in between and rely on a timer about to end.
        if (!pending_.empty()) return;
        retry = retryTimer_;
        retryTimer_ = CALLBACK_HOLDER();
    }
    retry.Reset(0);
}

void TIME_MANAGER::OnRefreshTimer(const TIMER_PAYLOAD* payload) {
    (void)payload;
    DATETIMETYPE unused;
    // Called for its side effect of renewing the reference once REBASE_MS has passed; the time
    // itself is not needed.
    GetUtc(&unused);
}
