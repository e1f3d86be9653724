#include "app/engine/device_info_provider.h"

#include <atomic>

namespace {

// Installed and destroyed on the main thread; read by the device status.
std::atomic<DEVICE_INFO_PROVIDER*> g_provider{nullptr};

}  // namespace

DEVICE_INFO_PROVIDER* GetDeviceInfoProvider() { return g_provider.load(); }

void InstallDeviceInfoProvider(DEVICE_INFO_PROVIDER* provider) {
    DEVICE_INFO_PROVIDER* previous = g_provider.exchange(provider);
    if (previous != provider) delete previous;
}

DEVICE_INFO_PROVIDER* TakeDeviceInfoProvider() { return g_provider.exchange(nullptr); }

void DestroyDeviceInfoProvider() { delete g_provider.exchange(nullptr); }
