// Platform detection and device auto-configuration. At phase First of
// every pass DetectPlatform fills the process-wide platform record; at
// PreInit InitAutoConfig writes the device type, its type id, the platform
// code and the storage-card folders into the automatic configuration
// layer, where configuration files, scripts and services read them.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"

struct PLATFORM_RECORD {
    int32_t platformCode = 3;  // 3 default, 7 "PocketPC", 11 "SmartPhone"
    uint32_t osMajor = 0;
    uint32_t osMinor = 0;
    bool pocketPcFamily = false;  // code 7, 11 or 17
};

const PLATFORM_RECORD& GetPlatformRecord();
// A Pocket PC or Smartphone device (platform code 7 or 11).
bool IsPdaPlatform();

// Registry-0 start-up hook (order 100).
void DetectPlatform(void* repository);
// Start-up hook of phase PreInit (registry 1, order 100).
void InitAutoConfig(void* repository);

// Refines the OEM text of one maker's devices into a model name (in
// place); answers the model's type id, 0.
int32_t RefineDeviceModel(CSTRING* oemText);
// The maker's model as its device answers it; empty when unknown.
void DetectDeviceModel(CSTRING* model);
