// ICACHEOBJ_TICKET_PROVIDER: puts an object that its caller made into the
// object cache and hands back a weak handle to it, a CACHE_TICKET. The
// object stays in the cache until a purge destroys it; checking the ticket
// answers the object while it is still there.
//
//     CACHE_TICKET ticket = tickets->GetTicket(object);  // hands the reference over
//     ...
//     if (CACHEOBJ* again = tickets->CheckTicket(&ticket)) { ...; cache->Release(again); }
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class CACHEOBJ;

// Stands for an object of the ticket provider; -1 means none.
typedef int32_t CACHE_TICKET;
constexpr CACHE_TICKET NO_CACHE_TICKET = -1;

class ICACHEOBJ_TICKET_PROVIDER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Takes over the caller's reference and answers the object's ticket;
    // -1 for null and for an object of another provider.
    virtual CACHE_TICKET GetTicket(CACHEOBJ* object) = 0;
    // The object with one reference added, or null; a ticket whose object
    // is gone becomes -1.
    virtual CACHEOBJ* CheckTicket(CACHE_TICKET* ticket) = 0;
};
