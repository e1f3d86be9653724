/*
 * Maps text keys to event objects and publishes one instance of the map through an atomic pointer
 * as the global event server. A connect by class name builds the key, finds or creates the event
 * object under it and links the callback there. The map itself has no lock: lookups belong on the
 * thread that constructed the server, which an assert checks.
 */
#include "kvcore/implementation/event_server.h"

#include <atomic>
#include <cassert>
#include <cstring>

#include "basic/implementation_registry.h"
#include "basic/string_format.h"
#include "kvcore/implementation/event_base.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/director_phase.h"
#include "platform/thread.h"

DEFINE_INTERFACE_NAME(IEVENT_SERVER)

namespace {

std::atomic<EVENT_SERVER*> g_eventServer{nullptr};

class EVENT_SERVER_FACTORY : public IMPL_FACTORY {
public:
    // The repository's instance is the global event server.
    SERVICE_OBJECT* Create() override {
        EVENT_SERVER* server = new EVENT_SERVER();
        EVENT_SERVER::SetGlobal(server);
        return server;
    }
};

// Preference class 0, shutdown order 2.
constexpr int32_t EVENT_SERVER_FLAGS = ImplFlagsWithShutdownOrder(0, 2);
static_assert(EVENT_SERVER_FLAGS == 72, "registration flags of the event server");

EVENT_SERVER_FACTORY g_eventServerFactory;
IMPL_REGISTRATION g_eventServerRegistration(&g_eventServerFactory, &IEVENT_SERVER::NAME(), "EVENT_SERVER",
                                            EVENT_SERVER_FLAGS);
HOOK_REGISTRATION g_eventServerHook(PHASE_FIRST, &AcquireEventServerEarly, nullptr, 2);

}  // namespace

IEVENT_SERVER* GetGlobalEventServer() { return g_eventServer.load(); }

void AcquireEventServerEarly(void* repository) {
    REPOSITORY* target = repository ? static_cast<REPOSITORY*>(repository) : GetRepository();
    if (!target) return;
    target->ReleaseService(IEVENT_SERVER::NAME(), target->GetService(IEVENT_SERVER::NAME()));
}

bool EVENT_SERVER::KEY_LESS::operator()(const CSTRING& a, const CSTRING& b) const {
    int32_t lengthA = a.GetLength();
    int32_t lengthB = b.GetLength();
    // Compares the common length first and lets the length decide a tie: for "AB" and "ABC" two
    // bytes match, then 2 < 3 puts "AB" first.
    int order = std::memcmp(a.GetText(), b.GetText(), static_cast<size_t>(lengthA < lengthB ? lengthA : lengthB));
    return order != 0 ? order < 0 : lengthA < lengthB;
}

EVENT_SERVER::EVENT_SERVER() : ownerThread_(platform::GetCurrentThreadId()) {}

EVENT_SERVER::~EVENT_SERVER() {
    for (auto& entry : events_) delete entry.second;
    events_.clear();
    // A failed exchange overwrites its first argument, hence the local copy. Destroying a private
    // instance fails the exchange and leaves the global server in place.
    EVENT_SERVER* self = this;
    g_eventServer.compare_exchange_strong(self, nullptr);
}

void EVENT_SERVER::SetGlobal(EVENT_SERVER* server) { g_eventServer.store(server); }

void EVENT_SERVER::CheckThread() const {
    assert(ownerThread_ == platform::GetCurrentThreadId() && "event server used off its thread");
}

EVENT_BASE* EVENT_SERVER::Find(const CSTRING& key) {
    CheckThread();
    auto found = events_.find(key);
    return found == events_.end() ? nullptr : found->second;
}

// Returns the map's own slot, null for a new key, so the caller can install or replace the event
// object through it. The reference outlasts later insertions, as std::map does not move its nodes.
EVENT_BASE*& EVENT_SERVER::GetEntry(const CSTRING& key) {
    CheckThread();
    auto found = events_.find(key);
    if (found != events_.end()) return found->second;
    // The node keeps its own copy of the text, whatever the key refers to.
    CSTRING ownKey = CSTRING::ConstructFromChars(key.GetText(), key.GetLength());
    return events_.emplace(std::move(ownKey), nullptr).first->second;
}

CALLBACK_HOLDER* EVENT_SERVER::Connect(CALLBACK_HOLDER* holder, const CSTRING& className,
                                       CALLBACK_OBJECT<void()>* callback, CONNECTION_LIST* list, int32_t priority) {
    return EVENT_BASE::ConnectCallback(GetEventByClassName(className), holder, callback, 0, list, priority);
}

IEVENT_SERVER* EVENT_SERVER::CreateInstance() { return new EVENT_SERVER(); }

EVENT_BASE* EVENT_SERVER::GetEventByClassName(const CSTRING& className) {
    // "MUTE_DONE_EVENT" gives "MUTE_DONE_EVENT::GetName()", the very text that type's GetName
    // returns, so both ways lead to one entry.
    EVENT_BASE*& entry = GetEntry(FormatString("%s::GetName()", className.GetText()));
    // entry refers to the slot in the map, so this assignment also hands the object to the server,
    // whose destructor deletes it.
    if (!entry) entry = new UNTYPED_EVENT();
    return entry;
}
