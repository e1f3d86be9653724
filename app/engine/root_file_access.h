// ROOT_FILE_ACCESS: the file system's root "root" (absolute device paths,
// with the update packages mounted above the device) and the directory it
// lists first, the device itself. The engine's file jobs write through
// that directory and read copy sources through the root; the checksum and
// version files are read through it too.
//
// One process-wide record. Each Get looks both up again: the device
// directory is mounted only when the program's folders are set up, and a
// restart of the program makes a new file system, so a kept pointer would
// be stale. Main thread only.
#pragma once

class FILESYS_ROOT;
class ROOTDIR;

class ROOT_FILE_ACCESS {
public:
    static ROOT_FILE_ACCESS& Get();

    // Null without a file system service.
    FILESYS_ROOT* GetRoot() const { return root_; }
    // Null while nothing is mounted in the root.
    ROOTDIR* GetDirectory() const { return directory_; }

private:
    ROOT_FILE_ACCESS() = default;
    void Refresh();

    FILESYS_ROOT* root_ = nullptr;
    ROOTDIR* directory_ = nullptr;
};
