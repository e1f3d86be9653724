// A hook that makes file operations fail, for tests of the retry paths of
// the file layer (a card that vanishes, a read that fails once). Every file
// operation of files.h asks the installed hook first; when it answers true
// the operation fails with EIO without touching the file.
#pragma once

namespace platform {

enum FILE_OPERATION {
    FILE_OP_OPEN,
    FILE_OP_READ,
    FILE_OP_WRITE,
    FILE_OP_SEEK,
    FILE_OP_SIZE,
    FILE_OP_TRUNCATE,
    FILE_OP_FLUSH,
};

class FILE_FAULT_HOOK {
public:
    virtual ~FILE_FAULT_HOOK() = default;
    // True makes this call of the operation fail.
    virtual bool Fail(FILE_OPERATION operation) = 0;
};

// Installs a hook (null removes it); answers the previous one. The hook
// must outlive its installation.
FILE_FAULT_HOOK* SetFileFaultHook(FILE_FAULT_HOOK* hook);

// Asks the installed hook; false without one. Sets errno to EIO on true.
bool InjectFileFault(FILE_OPERATION operation);

}  // namespace platform
