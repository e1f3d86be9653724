/*
 * Redirects the platform's device root to the object's temporary folder, and does its file work
 * through host paths built by one mapping.
 */
#include "tests/support/device_root.h"

#include <filesystem>

#include "platform/device_root.h"

namespace testing_support {

DEVICE_ROOT::DEVICE_ROOT() { platform::SetDeviceRoot(dir_.path()); }

// Members are destroyed after this body, so the root is reset while the folder still exists.
DEVICE_ROOT::~DEVICE_ROOT() { platform::SetDeviceRoot(std::string()); }

std::string DEVICE_ROOT::Host(const std::string& devicePath) const {
    // Both "/base/x.txt" and "base/x.txt" end as the folder plus "/base/x.txt"; an empty path
    // gives the folder itself.
    if (devicePath.empty() || devicePath[0] == '/') return dir_.path() + devicePath;
    return dir_.path() + "/" + devicePath;
}

void DEVICE_ROOT::Write(const std::string& devicePath, const std::string& bytes) const {
    WriteFile(Host(devicePath), bytes);
}

std::string DEVICE_ROOT::Read(const std::string& devicePath) const { return ReadFile(Host(devicePath)); }

bool DEVICE_ROOT::Exists(const std::string& devicePath) const { return std::filesystem::exists(Host(devicePath)); }

void DEVICE_ROOT::MakeFolder(const std::string& devicePath) const {
    std::filesystem::create_directories(Host(devicePath));
}

}  // namespace testing_support
