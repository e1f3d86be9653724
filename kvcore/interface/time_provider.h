// TIME_PROVIDER: a source of the current UTC for the time manager. A
// provider has a name, a priority (higher wins, -1 disabled), may deliver
// its UTC when asked (CAN_GET_UTC) or start an update whose result it
// pushes later with ITIME_MANAGER::SetUtc (CAN_START_UPDATE), and may be
// reliable. The base answers with its stored name, priority and enabled
// flag and can do nothing else; concrete providers override.
#pragma once

#include <cstdint>

#include "basic/date_time.h"
#include "basic/kvstring.h"

class TIME_PROVIDER {
public:
    enum : uint32_t {
        CAN_GET_UTC = 1,       // GetUtc answers at once
        CAN_START_UPDATE = 2,  // StartUpdate starts an update pushed later
    };

    TIME_PROVIDER(const WSTRING& name, int32_t priority);
    virtual ~TIME_PROVIDER();
    TIME_PROVIDER(const TIME_PROVIDER&) = delete;
    TIME_PROVIDER& operator=(const TIME_PROVIDER&) = delete;

    virtual WSTRING GetName();
    // CAN_GET_UTC and CAN_START_UPDATE bits; the base has none.
    virtual uint32_t GetCapabilities();
    // True when a UTC was written to *out; the base writes none.
    virtual bool GetUtc(DATETIMETYPE* out, int32_t argument);
    // True when an update was started; the base starts none.
    virtual bool StartUpdate();
    // Not used by the time manager; the base answers -1.
    virtual int32_t GetReserved();
    // The stored priority; -1 is disabled.
    virtual int32_t GetPriority();
    // False when the provider cannot serve now; the base answers its
    // enabled flag.
    virtual bool IsAvailable(int32_t argument);
    // True for a source whose UTC can be trusted; the base is not.
    virtual bool IsReliable();

    // After a change of priority, tell the time manager (SortTimeProviders).
    void SetPriority(int32_t priority) { priority_ = priority; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }

protected:
    WSTRING name_;
    int32_t priority_;
    bool enabled_ = true;
};
