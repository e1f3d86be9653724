/*
 * Holds one process-wide hook pointer. The Inject functions turn a hook's yes into true plus an
 * errno, while the Note functions only report to it; with no hook installed they answer false or
 * do nothing.
 */
#include "platform/file_fault_hook.h"

#include <atomic>
#include <cerrno>

namespace platform {

namespace {

std::atomic<FILE_FAULT_HOOK*> g_hook{nullptr};

}  // namespace

// Returns the hook it replaces, so a caller can put that one back; neither is deleted here.
FILE_FAULT_HOOK* SetFileFaultHook(FILE_FAULT_HOOK* hook) { return g_hook.exchange(hook); }

bool InjectFileFault(FILE_OPERATION operation) {
    // Loaded once, so FailFile's or Fail's answer and Kind come from the same hook even if another
    // is installed in between.
    FILE_FAULT_HOOK* hook = g_hook.load();
    if (hook == nullptr || !hook->Fail(operation)) return false;
    errno = hook->Kind(operation) == FILE_FAULT_NO_SPACE ? ENOSPC : EIO;
    return true;
}

bool InjectFileFault(FILE_OPERATION operation, int fd) {
    FILE_FAULT_HOOK* hook = g_hook.load();
    if (hook == nullptr || !hook->FailFile(operation, fd)) return false;
    errno = hook->Kind(operation) == FILE_FAULT_NO_SPACE ? ENOSPC : EIO;
    return true;
}

bool InjectRenameFault(const std::string& fromHostPath, const std::string& toHostPath) {
    FILE_FAULT_HOOK* hook = g_hook.load();
    if (hook == nullptr || !hook->FailRename(fromHostPath, toHostPath)) return false;
    errno = hook->Kind(FILE_OP_RENAME) == FILE_FAULT_NO_SPACE ? ENOSPC : EIO;
    return true;
}

void NoteOpenedFile(int fd, const std::string& hostPath) {
    if (FILE_FAULT_HOOK* hook = g_hook.load()) hook->Opened(fd, hostPath);
}

void NoteLookedUp(const std::string& hostPath, bool found) {
    if (FILE_FAULT_HOOK* hook = g_hook.load()) hook->LookedUp(hostPath, found);
}

}  // namespace platform
