// Tools for the file system tests: a configuration of texts, a device root
// in a temporary folder, an in-memory directory whose streams can be made
// to fail, and text helpers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basic/config_text_lookup.h"
#include "filesys/file_stream.h"
#include "filesys/rootdir.h"
#include "tests/support/device_root.h"
#include "tests/support/test_config.h"
#include "tests/support/test_support.h"

namespace fs_test {

using test_support::TEST_CONFIG;

using testing_support::DEVICE_ROOT;

// How the streams of a FAKE_DIR behave.
struct FAKE_FAULTS {
    int64_t failReadAt = -1;        // a read reaching this offset answers -1
    int64_t failWriteAt = -1;       // a write reaching this offset answers -1
    uint32_t writeAtMost = 0;       // a write takes at most this many bytes (0: all)
    int zeroWritesFirst = 0;        // the first writes of a stream take 0 bytes
    bool zeroWritesForever = false; // every write takes 0 bytes
    bool failFlush = false;         // a flush to the disk fails
};

// A directory of files kept in memory. Writes land in `files` at once, so
// a partly written file is visible. Opens are recorded as "label:path".
class FAKE_DIR : public ROOTDIR {
public:
    FAKE_DIR(const std::string& label, bool writable) : label_(label), writable_(writable) {}

    std::map<std::string, std::string> files;
    // Names listed by folder (ListFiles and ListDirs answer the same).
    std::map<std::string, std::vector<std::string>> listings;
    FAKE_FAULTS faults;
    int32_t errorOnMissing = 9;
    int64_t totalBytes = 0;
    std::vector<std::string>* opens = nullptr;

    const std::string& Label() const { return label_; }

    bool CanWrite(const CSTRING&, uint32_t, int32_t) override { return writable_; }
    FILE_STREAM* Open(const CSTRING& path, uint32_t flags, int32_t disposition) override;
    bool DeleteFile(const CSTRING& path) override;
    bool CreateDirectory(const CSTRING&) override { return writable_; }
    bool DeleteDirectory(const CSTRING&, bool) override { return writable_; }
    bool CopyTree(const CSTRING&, const CSTRING&) override { return false; }
    DIR_LISTING* ListFiles(const CSTRING& folder, const CSTRING& pattern) override;
    DIR_LISTING* ListDirs(const CSTRING& folder, const CSTRING& pattern) override;
    FILE_INFO* GetFileInfo(const CSTRING& path) override;
    bool SetFileTime(const CSTRING&, const DATETIMETYPE&) override { return false; }
    void Fingerprint(const CSTRING&, HASH128&) override {}
    ROOTDIR* OpenSubDirectory(const WSTRING&) override { return nullptr; }
    bool UsesAlternateIo() override { return false; }
    int64_t TotalBytes() override { return totalBytes; }
    int64_t FreeBytes() override { return totalBytes / 2; }
    bool Rename(const CSTRING&, const CSTRING&) override { return false; }
    bool IsAccessible() override { return true; }
    bool Refresh() override { return true; }
    int32_t GetLastError() override { return lastError_; }
    void SetOwnerRoot(FILESYS_ROOT* root) override { owner_ = root; }
    FILESYS_ROOT* GetOwnerRoot() override { return owner_; }

private:
    std::string label_;
    bool writable_;
    int32_t lastError_ = 0;
    FILESYS_ROOT* owner_ = nullptr;
};

// Reads a stream from its position to its end.
std::string ReadAllText(FILE_STREAM& stream);
// Narrow text for messages and comparisons.
std::string Narrow(const WSTRING& text);
WSTRING Wide(const std::string& utf8);
CSTRING Utf8(const std::string& text);
inline WSTRING W(const char16_t* text) { return WSTRING::ConstructLiteral(text); }

}  // namespace fs_test
