#include "platform/file_fault_hook.h"

#include <atomic>
#include <cerrno>

namespace platform {

namespace {

std::atomic<FILE_FAULT_HOOK*> g_hook{nullptr};

}  // namespace

FILE_FAULT_HOOK* SetFileFaultHook(FILE_FAULT_HOOK* hook) { return g_hook.exchange(hook); }

bool InjectFileFault(FILE_OPERATION operation) {
    FILE_FAULT_HOOK* hook = g_hook.load();
    if (hook == nullptr || !hook->Fail(operation)) return false;
    errno = EIO;
    return true;
}

}  // namespace platform
