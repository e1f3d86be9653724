/*
 * Latches the first caller's thread id in a static initialised once.
 */
#include "basic/owner_thread.h"

#include <thread>

bool IsOwnerThread() {
    static const std::thread::id owner = std::this_thread::get_id();
    return owner == std::this_thread::get_id();
}
