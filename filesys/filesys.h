// FILESYS: the file system service (IFILESYS). It owns the named roots,
// splits "%name%/path" names, makes stream objects and copies files.
//
// The root map is guarded by a mutex, so roots may be looked up from any
// thread; a root, once made, stays at its address until Shutdown. The roots
// themselves take no lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "kvcore/interface/ifilesys.h"

class FILESYS_ROOT;

// The roots "app", "userdata", "content", "cache" and "debug", filled when
// the service is made and cleared by its Shutdown; read directly by code
// that does not look the service up.
struct STANDARD_ROOT_SLOTS {
    FILESYS_ROOT* app = nullptr;
    FILESYS_ROOT* userdata = nullptr;
    FILESYS_ROOT* content = nullptr;
    FILESYS_ROOT* cache = nullptr;
    FILESYS_ROOT* debug = nullptr;
};

STANDARD_ROOT_SLOTS& GetStandardRootSlots();

class FILESYS : public IFILESYS {
public:
    // A copy that writes no byte this many times in a row fails.
    static constexpr int ZERO_WRITE_LIMIT = 5;
    static constexpr uint32_t COPY_BUFFER_SIZE = 4096;

    // Makes the standard roots and fills their slots.
    FILESYS();
    // Destroys roots that Shutdown did not.
    ~FILESYS() override;

    // The repository's last call before Destroy: Shutdown.
    SERVICE_OBJECT* Self() override;

    using IFILESYS::GetRoot;
    FILESYS_ROOT* GetRoot(const CSTRING& name) override;
    FILESYS_ROOT* CreateRoot() override;
    // Null (and the block freed) for a negative size.
    FILE_STREAM* CreateMemoryStream(void* block, int32_t size) override;
    FILE_STREAM* CreateBlockStream(int32_t blockSize) override;
    // Null for an empty holder or a stream whose size cannot be told.
    FILE_STREAM* CreatePreloadStream(FILE_STREAM*& stream) override;
    MAPPED_FILE* OpenMappedFile(const WSTRING& path) override;
    [[nodiscard]] int ResolvePath(const WSTRING& path, FILESYS_ROOT** root, WSTRING& relative, CSTRING* rootName) override;
    STREAM_RING_SOURCE* CreateTextReader(FILE_STREAM* stream) override;
    // Each path names its root by its folder part (the text before the last
    // separator) and is opened whole in it.
    [[nodiscard]] int CopyFileByPath(const WSTRING& source, const WSTRING& target) override;
    [[nodiscard]] int CopyFile(const FILE_REF& source, const FILE_REF& target) override;
    void Shutdown() override;

private:
    std::mutex mutex_;
    std::map<CSTRING, std::unique_ptr<FILESYS_ROOT>, CStringLess> roots_;
};

// Start-up hooks: registry 0 order 6 creates the service; phase ConfigReady
// (order 100) reads device.flush_files_after_write for the device files.
void CreateFileSysAtStart(void* repository);
void ReadFlushSetting(void* argument);
