// ISDCARD_FACTORY: finds or makes the storage-card devices ("DSK<n>:") by
// DSK number, by folder, or as the first card present. The manager holds
// what it returns.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class SDCARD_DEVICE;

class ISDCARD_FACTORY : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    virtual SDCARD_DEVICE* GetCardByPath(const WSTRING& path) = 0;
    virtual SDCARD_DEVICE* GetCardByIndex(int32_t number) = 0;
    virtual SDCARD_DEVICE* GetFirstCard() = 0;
};
