// IPERSISTENCYMANAGER: the program's saved state. Subsystems store small
// files ("saved-state files") and read them back across runs and crashes.
//
// A file is named by a root of the file system ("userdata", "cache", ...)
// and a path inside it, or by a name in the manager's own folder (the
// "userdata" root), to which ".sav" is appended on request. Once the
// system is up (phase Startup) saves are queued and written by the
// "lazywriter" thread; a load sees queued data before the file.
//
// Common arguments:
//   twoCopies   nonzero: keep the file as two copies with checksum side
//               files and generations, when the checksum store has them on;
//   openFlags   extra open-mode bits handed to the file system's open;
//   attributes  handed to the file system's open (-1: default).
// Results are 1 for success and 0 for failure. A load hands out a new
// block from AllocMemory (the caller frees it with FreeMemory) and its size;
// a failed load gives null and 0.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class FILE_STREAM;

class IPERSISTENCYMANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // The file at path in the named root (empty: the manager's folder).
    [[nodiscard]] virtual int SaveFile(const CSTRING& rootName, const WSTRING& path, const void* data, uint32_t size,
                         int32_t twoCopies, uint32_t openFlags, int32_t attributes) = 0;
    // The file name + ".sav" in the named root (empty: the manager's
    // folder).
    [[nodiscard]] virtual int Save(const CSTRING& rootName, const CSTRING& name, const void* data, uint32_t size, int32_t twoCopies,
                     uint32_t openFlags, int32_t attributes) = 0;
    // The file name (+ ".sav" with addExtension) in the manager's folder.
    [[nodiscard]] virtual int SaveName(const CSTRING& name, const void* data, uint32_t size, int32_t twoCopies, uint32_t openFlags,
                         int32_t attributes, bool addExtension) = 0;
    [[nodiscard]] virtual int Load(const CSTRING& rootName, const CSTRING& name, void** data, uint32_t* size, int32_t twoCopies,
                     uint32_t openFlags) = 0;
    [[nodiscard]] virtual int LoadFile(const CSTRING& rootName, const WSTRING& path, void** data, uint32_t* size,
                         int32_t twoCopies, uint32_t openFlags) = 0;
    [[nodiscard]] virtual int LoadName(const CSTRING& name, void** data, uint32_t* size, int32_t twoCopies, uint32_t openFlags,
                         bool addExtension) = 0;
    // Deletes cancel a queued save of the file first.
    [[nodiscard]] virtual int Delete(const CSTRING& rootName, const CSTRING& name, bool addExtension) = 0;
    [[nodiscard]] virtual int DeleteFile(const CSTRING& rootName, const WSTRING& path) = 0;
    [[nodiscard]] virtual int DeleteName(const CSTRING& name, bool addExtension) = 0;
    // Answers 0.
    virtual int Query() = 0;
    // Answers its argument.
    virtual intptr_t Pass(intptr_t value) = 0;
    // OpenStream in the manager's folder.
    virtual FILE_STREAM* OpenStreamHere(const WSTRING& path, int32_t twoCopies, uint32_t mode,
                                        int32_t attributes) = 0;
    // A stream over a saved-state file by the mode bits: 1 and 2 a read and
    // write stream, 1 the content (null when there is none), 2 a stream
    // saved when it is destroyed. The caller owns it.
    virtual FILE_STREAM* OpenStream(const CSTRING& rootName, const WSTRING& path, int32_t twoCopies, uint32_t mode,
                                    int32_t attributes) = 0;
    // Writes what is queued, then starts a new writer.
    virtual void RestartLazyWriter() = 0;
};
