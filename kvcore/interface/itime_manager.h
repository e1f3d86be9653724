// ITIME_MANAGER: the program's current UTC. It keeps one reference point
// (a UTC and the tick at which it held), extrapolates from it with the
// millisecond clock, and takes new reference points from time providers
// ranked by priority. Every change fires UTC_CHANGED_EVENT on the main
// thread; a change of more than 500 ms against the running clock also
// fires UTC_JUMP_EVENT.
//
//     ITIME_MANAGER* time = ...;  // "ITIME_MANAGER::NAME()" from the repository
//     DATETIMETYPE now;
//     time->GetUtc(&now);
#pragma once

#include <cstdint>

#include "basic/date_time.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class TIME_PROVIDER;

class ITIME_MANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // The current UTC; before any provider answered, the system clock,
    // which becomes the reference. Any thread.
    virtual void GetUtc(DATETIMETYPE* out) = 0;
    // The millisecond tick count (the low 32 bits of the kernel clock).
    virtual uint32_t GetTicks() = 0;
    // True once a reliable provider has set the UTC.
    virtual bool HasReliableUtc() = 0;
    // Adds a provider (not owned) and re-sorts by descending priority.
    virtual void AddTimeProvider(TIME_PROVIDER* provider) = 0;
    // Removes it from the providers and the retries; it is no longer the
    // current provider.
    virtual void RemoveTimeProvider(TIME_PROVIDER* provider) = 0;
    // A provider reports a UTC. Any thread.
    virtual void SetUtc(TIME_PROVIDER* provider, const DATETIMETYPE& utc) = 0;
    // Asks a provider for the UTC; 1 when the request is settled at once,
    // 0 when it is retried every 5 seconds on the main thread.
    virtual int RequestUtc(TIME_PROVIDER* provider, int32_t argument) = 0;
    // Re-sorts after a provider's priority changed.
    virtual void SortTimeProviders() = 0;
};
