// IFILESYS: the file system service. It owns the named roots (FILESYS_ROOT)
// through which every file is reached: a file is named by a root name and
// a path inside the root, written "%name%/path" in settings and scripts.
// It also makes stream objects and copies files.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class FILE_REF;
class FILE_STREAM;
class FILESYS_ROOT;
class MAPPED_FILE;
class STREAM_RING_SOURCE;

class IFILESYS : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // The root of that name (names are case-sensitive; any text is a
    // name), made empty on first use. It stays at its address until
    // Shutdown.
    virtual FILESYS_ROOT* GetRoot(const CSTRING& name) = 0;
    FILESYS_ROOT* GetRoot(const char* name) { return GetRoot(CSTRING::ConstructCopy(name)); }
    // A new empty root outside the map; the caller owns it.
    virtual FILESYS_ROOT* CreateRoot() = 0;
    // A read-only stream at 0 over a block from AllocMemory, which the
    // stream takes over and frees.
    virtual FILE_STREAM* CreateMemoryStream(void* block, int32_t size) = 0;
    // An empty growable stream of blocks of that many bytes.
    virtual FILE_STREAM* CreateBlockStream(int32_t blockSize) = 0;
    // A preloading stream (whole file in memory, read ahead on request)
    // over the stream, which it takes out of the holder; when none can be
    // made the stream is destroyed and the result is null.
    virtual FILE_STREAM* CreatePreloadStream(FILE_STREAM*& stream) = 0;
    // The file mapped for reading, or null.
    virtual MAPPED_FILE* OpenMappedFile(const WSTRING& path) = 0;
    // Splits "%name%" and the rest of a path: *root the named root (null
    // when the path has no such form), relative the rest without the one
    // character after the second '%' (the whole path without a root), and
    // *rootName when given. 1, or 0 when no root could be made.
    [[nodiscard]] virtual int ResolvePath(const WSTRING& path, FILESYS_ROOT** root, WSTRING& relative, CSTRING* rootName) = 0;
    // A ring source filled from the stream, which it takes over; null for
    // a null stream.
    virtual STREAM_RING_SOURCE* CreateTextReader(FILE_STREAM* stream) = 0;
    // Copies a file: 0 done, 2 the source failed, 3 the target failed. No
    // half-written target is left after a read or write error.
    [[nodiscard]] virtual int CopyFileByPath(const WSTRING& source, const WSTRING& target) = 0;
    [[nodiscard]] virtual int CopyFile(const FILE_REF& source, const FILE_REF& target) = 0;
    // Destroys every root of the map and clears the standard root slots.
    virtual void Shutdown() = 0;
};
