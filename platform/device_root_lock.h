// One run per device: an exclusive lock on the device root folder itself
// (flock on the folder's descriptor), so that two runs with different
// writable folders cannot work on the same device at once. Nothing is
// written in the folder. The lock goes with the process: an owner that
// died leaves it free.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class DEVICE_ROOT_LOCK {
public:
    DEVICE_ROOT_LOCK() = default;
    // Gives the lock back.
    ~DEVICE_ROOT_LOCK();
    DEVICE_ROOT_LOCK(const DEVICE_ROOT_LOCK&) = delete;
    DEVICE_ROOT_LOCK& operator=(const DEVICE_ROOT_LOCK&) = delete;

    // Opens the host folder and takes the lock without waiting:
    // WAIT_OBJECT_0, WAIT_TIMEOUT while another holder has it, WAIT_FAILED
    // when the folder cannot be opened. A second call while held gives the
    // first lock back first.
    uint32_t TryTake(const std::string& hostFolder);
    void Release();

    bool IsOwned() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace platform
