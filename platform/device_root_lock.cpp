/*
 * Takes a non-blocking exclusive flock on the opened folder and keeps the descriptor as the sign
 * of ownership, turning the outcome into wait codes.
 */
#include "platform/device_root_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/wait.h"

namespace platform {

DEVICE_ROOT_LOCK::~DEVICE_ROOT_LOCK() { Release(); }

uint32_t DEVICE_ROOT_LOCK::TryTake(const std::string& hostFolder) {
    Release();
    const int fd = open(hostFolder.empty() ? "." : hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return WAIT_FAILED;
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // errno is read before close, which may change it.
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? WAIT_TIMEOUT : WAIT_FAILED;
    }
    // Stored only once the lock is held, so a failed attempt leaves nothing owned.
    fd_ = fd;
    return WAIT_OBJECT_0;
}

void DEVICE_ROOT_LOCK::Release() {
    if (fd_ < 0) return;
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
}

}  // namespace platform
