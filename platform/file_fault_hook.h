// A hook that makes file operations fail, for tests of the retry paths of
// the file layer (a card that vanishes, a read that fails once). Every file
// operation of files.h, and the renames of folders.h and replace_rename.h,
// ask the installed hook first; when it answers true
// the operation fails without touching the file, with EIO, or with ENOSPC
// when the hook's Kind says the volume is full. A hook may also make an
// operation wait (a slow medium) by not returning from Fail at once.
#pragma once

#include <string>

#include "platform/slots.h"

namespace platform {

enum FILE_OPERATION {
    FILE_OP_OPEN,
    FILE_OP_READ,
    FILE_OP_WRITE,
    FILE_OP_SEEK,
    FILE_OP_SIZE,
    FILE_OP_TRUNCATE,
    FILE_OP_FLUSH,
    FILE_OP_RENAME,  // MoveFile and RenameReplacing
};

enum FILE_FAULT_KIND {
    FILE_FAULT_IO_ERROR,  // EIO
    FILE_FAULT_NO_SPACE,  // ENOSPC
};

class FILE_FAULT_HOOK {
public:
    virtual ~FILE_FAULT_HOOK() = default;
    // True makes this call of the operation fail.
    virtual bool Fail(FILE_OPERATION operation) = 0;
    // Asked after Fail answered true: how the operation fails.
    virtual FILE_FAULT_KIND Kind(FILE_OPERATION) { return FILE_FAULT_IO_ERROR; }
    // Told of every file that OpenFile opened: its descriptor and host path.
    virtual void Opened(int /*fd*/, const std::string& /*hostPath*/) {}
    // Asked instead of Fail by the operations on an open descriptor (read,
    // write, seek, size, truncate, flush); by default Fail.
    virtual bool FailFile(FILE_OPERATION operation, int /*fd*/) { return Fail(operation); }
    // Told of every look at a host path's entry (a stat of a path, not of
    // an open file) and whether the entry was there; it cannot fail them.
    virtual void LookedUp(const std::string& /*hostPath*/, bool /*found*/) {}
    // Asked instead of Fail by a rename, with its host paths; by default
    // Fail(FILE_OP_RENAME).
    virtual bool FailRename(const std::string& /*fromHostPath*/, const std::string& /*toHostPath*/) {
        return Fail(FILE_OP_RENAME);
    }
};

// Asks the installed hook; false without one. Sets errno (EIO or ENOSPC,
// see FILE_FAULT_KIND) on true.
bool InjectFileFault(FILE_OPERATION operation);
// The same for an operation on the open descriptor fd.
bool InjectFileFault(FILE_OPERATION operation, int fd);
// The same for a rename of one host path to another.
bool InjectRenameFault(const std::string& fromHostPath, const std::string& toHostPath);
// Tells the installed hook that fd was opened for hostPath.
void NoteOpenedFile(int fd, const std::string& hostPath);
// Tells the installed hook that the entry at hostPath was looked at.
void NoteLookedUp(const std::string& hostPath, bool found);

}  // namespace platform
