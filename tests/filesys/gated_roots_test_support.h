// Test tools for services over the file system's roots: a device root in a
// temporary folder, a directory over a device folder that fails or holds
// chosen file operations, and a fixture with the repository, the director
// and the file system's roots over such directories.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "basic/kvstring.h"
#include "filesys/rootdir.h"
#include "tests/kvcore/director_test_support.h"
#include "tests/support/device_root.h"
#include "tests/support/test_config.h"
#include "tests/support/test_support.h"

class FILESYS_ROOT;
class SERVICE_OBJECT;

namespace gated_roots_test {

std::string Narrow(const WSTRING& text);
WSTRING Wide(const std::string& utf8);
CSTRING Utf8(const std::string& text);
std::string Bytes(const void* data, uint32_t size);
// The 16 bytes of the MD5 digest of the bytes.
std::string Md5(const std::string& bytes);

using testing_support::DEVICE_ROOT;

// A writable directory over a device folder. Paths are matched exactly as
// the directory receives them ("x.sav.new").
class GATED_DIR : public ROOTDIR {
public:
    explicit GATED_DIR(const std::string& deviceFolder);
    ~GATED_DIR() override;

    // Opens for writing of the path fail until healed.
    void FailWrites(const std::string& path);
    // Reads of streams opened for reading of the path fail.
    void FailReads(const std::string& path);
    // Opens for reading of the path fail.
    void FailOpens(const std::string& path);
    void Heal();
    // Opens for writing of the path wait until Release.
    void HoldWrites(const std::string& path);
    void Release();
    // True once an open of a held path is waiting (up to 5 s).
    bool WaitUntilHeld();
    // Opens for writing of the path so far, and all opens.
    int WriteOpens(const std::string& path) const;
    int AllOpens() const;

    bool CanWrite(const CSTRING& path, uint32_t flags, int32_t disposition) override;
    FILE_STREAM* Open(const CSTRING& path, uint32_t flags, int32_t disposition) override;
    bool DeleteFile(const CSTRING& path) override;
    bool CreateDirectory(const CSTRING& path) override;
    bool DeleteDirectory(const CSTRING& path, bool contentsOnly) override;
    bool CopyTree(const CSTRING& source, const CSTRING& target) override;
    DIR_LISTING* ListFiles(const CSTRING& folder, const CSTRING& pattern) override;
    DIR_LISTING* ListDirs(const CSTRING& folder, const CSTRING& pattern) override;
    FILE_INFO* GetFileInfo(const CSTRING& path) override;
    bool SetFileTime(const CSTRING& path, const DATETIMETYPE& time) override;
    void Fingerprint(const CSTRING& path, HASH128& hash) override;
    ROOTDIR* OpenSubDirectory(const WSTRING& path) override;
    bool UsesAlternateIo() override;
    int64_t TotalBytes() override;
    int64_t FreeBytes() override;
    bool Rename(const CSTRING& from, const CSTRING& to) override;
    bool IsAccessible() override;
    bool Refresh() override;
    int32_t GetLastError() override;
    void SetOwnerRoot(FILESYS_ROOT* root) override;
    FILESYS_ROOT* GetOwnerRoot() override;

private:
    std::unique_ptr<ROOTDIR> inner_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> failWrites_;
    std::vector<std::string> failReads_;
    std::vector<std::string> failOpens_;
    std::vector<std::string> holds_;
    bool released_ = false;
    int waiting_ = 0;
    std::map<std::string, int> writeOpens_;
    int allOpens_ = 0;
};

// The repository with the director, thread and event servers (the test's
// thread is the main thread), the file system with its roots "userdata",
// "cache" and "content" over GATED_DIRs in a temporary device root, and a
// test configuration.
class GatedRootsTest : public director_test::DirectorTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the repository and the file system again over the same folders
    // (a new start of the program).
    virtual void Boot();
    virtual void Shutdown();
    // Mounts fresh GATED_DIRs over the device folders into the three roots.
    void MountRoots();

    // True once the condition holds, pumping the main thread meanwhile.
    bool Eventually(const std::function<bool()>& condition) { return PumpUntil(condition, 5000); }

    DEVICE_ROOT device_;
    test_support::TEST_CONFIG config_;
    GATED_DIR* userdata_ = nullptr;
    GATED_DIR* cache_ = nullptr;
    GATED_DIR* content_ = nullptr;
    // The file system service, held by this Boot (the storage fixture leaves
    // that to the persistence manager).
    SERVICE_OBJECT* fileSystem_ = nullptr;
};

}  // namespace gated_roots_test
