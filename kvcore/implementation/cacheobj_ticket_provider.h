// CACHEOBJ_TICKET_PROVIDER: the ticket service ("CACHEOBJ_TICKET_PROVIDER"
// of ICACHEOBJ_TICKET_PROVIDER), a provider of the object cache whose
// objects are made by its callers. Ticket ids: low word the ticket number,
// high word the provider index shifted left by 24 with 1234 in the low 24 bits.
#pragma once

#include "kvcore/implementation/cacheobj.h"
#include "kvcore/interface/icacheobj_ticket_provider.h"
#include "platform/critical_section.h"

class CACHEOBJ_TICKET_PROVIDER : public ICACHEOBJ_TICKET_PROVIDER, public CACHEOBJ_PROVIDER {
public:
    static constexpr uint32_t TICKET_TAG = 1234;

    // Registers with the global cache.
    CACHEOBJ_TICKET_PROVIDER();
    // Gives its index back to the cache.
    ~CACHEOBJ_TICKET_PROVIDER() override;

    CACHE_TICKET GetTicket(CACHEOBJ* object) override;
    CACHEOBJ* CheckTicket(CACHE_TICKET* ticket) override;

    // The object being entered by GetTicket, when the id is its; else null.
    CACHEOBJ* Create(uint32_t idLow, uint32_t idHigh, void* extra) override;
    const char* GetName() const override { return "TICKET_PROVIDE"; }

    // The high word of this provider's ticket ids.
    uint32_t GetIdHigh() const;

private:
    platform::CRITICAL_SECTION lock_;
    int32_t lastTicket_ = 0;
    CACHEOBJ* entering_ = nullptr;
};
