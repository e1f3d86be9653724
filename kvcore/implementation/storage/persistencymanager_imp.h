// PERSISTENCYMANAGER_IMP: the implementation "PERSISTENCYMANAGER_IMP" of
// IPERSISTENCYMANAGER.
//
// Before phase Startup saves are written at once; from Startup on they are
// queued for the LAZY_WRITER. Every write goes to a temporary file that
// replaces the file only when complete (filesys/replace_file.h). With the
// two-copy scheme (FILE_CHECKSUMS with generations on) a save overwrites
// the older copy and a load reads the newer copy whose side file matches;
// only a proven mismatch deletes a copy. Each call works in the root it
// names; no call changes state that another call sees.
//
// At Startup the manager also compares the stored program version
// ("OVU_VERSION") and content fingerprint ("CONTENT_CRC") with the current
// ones and fires OVU_VERSION_CHANGED_EVENT and CONTENT_CHANGED_EVENT when
// they changed.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "basic/kvstring.h"
#include "basic/string_list.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "kvcore/interface/service_ref.h"

class FILESYS_ROOT_BASE;
class LAZY_WRITER;
struct PENDING_SAVE;

class PERSISTENCYMANAGER_IMP : public IPERSISTENCYMANAGER {
public:
    // Takes the file system and its "userdata" root and registers for
    // phase Startup.
    PERSISTENCYMANAGER_IMP();
    // Writes what is queued, then gives the file system back.
    ~PERSISTENCYMANAGER_IMP() override;

    int SaveFile(const CSTRING& rootName, const WSTRING& path, const void* data, uint32_t size, int32_t twoCopies,
                 uint32_t openFlags, int32_t attributes) override;
    int Save(const CSTRING& rootName, const CSTRING& name, const void* data, uint32_t size, int32_t twoCopies,
             uint32_t openFlags, int32_t attributes) override;
    int SaveName(const CSTRING& name, const void* data, uint32_t size, int32_t twoCopies, uint32_t openFlags,
                 int32_t attributes, bool addExtension) override;
    int Load(const CSTRING& rootName, const CSTRING& name, void** data, uint32_t* size, int32_t twoCopies,
             uint32_t openFlags) override;
    int LoadFile(const CSTRING& rootName, const WSTRING& path, void** data, uint32_t* size, int32_t twoCopies,
                 uint32_t openFlags) override;
    int LoadName(const CSTRING& name, void** data, uint32_t* size, int32_t twoCopies, uint32_t openFlags,
                 bool addExtension) override;
    int Delete(const CSTRING& rootName, const CSTRING& name, bool addExtension) override;
    int DeleteFile(const CSTRING& rootName, const WSTRING& path) override;
    int DeleteName(const CSTRING& name, bool addExtension) override;
    int Query() override { return 0; }
    intptr_t Pass(intptr_t value) override { return value; }
    FILE_STREAM* OpenStreamHere(const WSTRING& path, int32_t twoCopies, uint32_t mode, int32_t attributes) override;
    FILE_STREAM* OpenStream(const CSTRING& rootName, const WSTRING& path, int32_t twoCopies, uint32_t mode,
                            int32_t attributes) override;
    void RestartLazyWriter() override;

    // The phase Startup callback: starts the lazy writer, then checks the
    // version and content markers.
    void OnStartup();
    void CheckOvuVersionChanged();
    void CheckContentChanged();

    // Writes a queued record (the lazy writer's work); false with the
    // reason when nothing complete was written.
    bool WriteRecord(const PENDING_SAVE& record, CSTRING* reason);

private:
    // Under writerMutex_: a new writer, or none when it has no thread.
    void StartLazyWriter();
    // Where a call works: the named root, or the manager's folder for an
    // empty name. Null without a file system.
    FILESYS_ROOT_BASE* RootOf(const CSTRING& rootName);
    CSTRING EffectiveRootName(const CSTRING& rootName);
    bool IsDiscarded(const CSTRING& rootName, const WSTRING& name);
    // Queues the save, or writes it at once before the lazy writer runs.
    int Store(const CSTRING& rootName, const WSTRING& path, const WSTRING& keyPath, const void* data, uint32_t size,
              int32_t twoCopies, uint32_t openFlags, int32_t attributes);
    // The waiting data of the file, else the file itself.
    int Fetch(const CSTRING& rootName, const WSTRING& path, const WSTRING& keyPath, void** data, uint32_t* size,
              int32_t twoCopies, uint32_t openFlags);
    int Remove(const CSTRING& rootName, const WSTRING& path, const WSTRING& keyPath);
    // The path of a named file in the manager's folder, and its key in the
    // lazy writer's queue.
    void PathsInFolder(const CSTRING& name, bool addExtension, WSTRING& path, WSTRING& keyPath);

    std::unique_ptr<LAZY_WRITER> lazyWriter_;
    WSTRING keyPrefix_;
    CSTRING currentRootName_;
    SERVICE_REF<IFILESYS> fileSystem_;
    FILESYS_ROOT_BASE* currentDirectory_ = nullptr;
    WSTRING pathPrefix_;
    WSTRINGLIST discardList_;
    bool discardLoaded_ = false;
    // Guards the lazy writer pointer and the names above while a call
    // picks its way (queue or direct).
    std::mutex writerMutex_;
    std::mutex discardMutex_;
};

// The init hook of registry 0 (order 7): builds the manager early.
void CreatePersistencyManagerAtStart(void* repository);
