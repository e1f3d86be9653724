// DEVICE_INFO_PROVIDER: an optional process-wide object that tells the
// operating system's name, version and build for the device status. It is
// installed through IMERGEBOX_ENGINE::SetDeviceInfoProvider; from then on
// the engine owns it. Without one those texts stay empty.
#pragma once

#include "basic/kvstring.h"

class DEVICE_INFO_PROVIDER {
public:
    DEVICE_INFO_PROVIDER() = default;
    virtual ~DEVICE_INFO_PROVIDER() = default;
    DEVICE_INFO_PROVIDER(const DEVICE_INFO_PROVIDER&) = delete;
    DEVICE_INFO_PROVIDER& operator=(const DEVICE_INFO_PROVIDER&) = delete;

    virtual void GetOsInfo(CSTRING& name, CSTRING& version, CSTRING& build) = 0;
};

// The installed provider, or null.
DEVICE_INFO_PROVIDER* GetDeviceInfoProvider();
// Installs the provider (null: none). A different provider installed
// before is destroyed: the holder owns what it holds.
void InstallDeviceInfoProvider(DEVICE_INFO_PROVIDER* provider);
// Empties the holder and hands its provider (or null) to the caller.
DEVICE_INFO_PROVIDER* TakeDeviceInfoProvider();
// Destroys the installed provider and empties the holder.
void DestroyDeviceInfoProvider();
