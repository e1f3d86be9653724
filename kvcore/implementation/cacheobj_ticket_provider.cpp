/*
 * Lets callers put objects of their own making into the object cache and get them back by number.
 * GetTicket parks the object in entering_ and looks its new id up; the miss comes back to Create,
 * which hands the parked object over. CheckTicket later rebuilds the id from the number and
 * searches the cache. lock_ covers the counter and entering_ for the whole entry.
 */
#include "kvcore/implementation/cacheobj_ticket_provider.h"

#include "basic/implementation_registry.h"
#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/cache_imp.h"

DEFINE_INTERFACE_NAME(ICACHEOBJ_TICKET_PROVIDER)

namespace {

class TICKET_PROVIDER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new CACHEOBJ_TICKET_PROVIDER(); }
};

TICKET_PROVIDER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &ICACHEOBJ_TICKET_PROVIDER::NAME(), "CACHEOBJ_TICKET_PROVIDER");

}  // namespace

CACHEOBJ_TICKET_PROVIDER::CACHEOBJ_TICKET_PROVIDER() { RegisterWithCache(); }

CACHEOBJ_TICKET_PROVIDER::~CACHEOBJ_TICKET_PROVIDER() { UnregisterFromCache(); }

uint32_t CACHEOBJ_TICKET_PROVIDER::GetIdHigh() const {
    // Index 3 gives 0x030004D2. While unregistered the index is -1 and the top byte becomes 0xFF,
    // so GetTicket and CheckTicket test the index first.
    return (static_cast<uint32_t>(GetProviderIndex()) << 24) | TICKET_TAG;
}

CACHE_TICKET CACHEOBJ_TICKET_PROVIDER::GetTicket(CACHEOBJ* object) {
    CACHE_IMP* cache = GetGlobalCache();
    if (!object || !cache || GetProviderIndex() < 0) return NO_CACHE_TICKET;
    const uint32_t byte = object->GetProviderByte();
    // Only an object in no map, or one this provider already entered, can have a ticket.
    if (byte != CACHEOBJ::NO_PROVIDER && byte != static_cast<uint32_t>(GetProviderIndex())) return NO_CACHE_TICKET;
    if (byte == CACHEOBJ::NO_PROVIDER) {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        ++lastTicket_;
        object->SetId(static_cast<uint32_t>(lastTicket_), GetIdHigh());
        entering_ = object;
        // The miss asks Create, which answers the object being entered.
        CACHEOBJ* entered = cache->GetObj(static_cast<uint32_t>(lastTicket_), GetIdHigh(), nullptr);
        entering_ = nullptr;
        if (entered != object) {
            // Not entered (the cache lost the index meanwhile): the caller keeps it.
            if (entered) cache->Release(entered);
            // Back to the id of an object in no map, so that a later GetTicket can try again.
            object->SetId(0xFFFFFFFFu, 0xFFFFFFFFu);
            return NO_CACHE_TICKET;
        }
    }
    const CACHE_TICKET ticket = static_cast<CACHE_TICKET>(object->GetIdLow());
    // Reached on both paths: for an object entered earlier nothing was acquired here, so the
    // caller's own reference goes.
    cache->Release(object);
    return ticket;
}

CACHEOBJ* CACHEOBJ_TICKET_PROVIDER::Create(uint32_t idLow, uint32_t idHigh, void*) {
    // GetTicket holds the lock while its lookup asks here (the lock nests).
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    CACHEOBJ* object = entering_;
    if (!object || object->GetIdLow() != idLow || object->GetIdHigh() != idHigh) return nullptr;
    return object;
}

CACHEOBJ* CACHEOBJ_TICKET_PROVIDER::CheckTicket(CACHE_TICKET* ticket) {
    if (!ticket || *ticket == NO_CACHE_TICKET) return nullptr;
    CACHE_IMP* cache = GetGlobalCache();
    CACHEOBJ* object = cache && GetProviderIndex() >= 0 ? cache->Find(static_cast<uint32_t>(*ticket), GetIdHigh())
                                                         : nullptr;
    if (!object) *ticket = NO_CACHE_TICKET;
    return object;
}
