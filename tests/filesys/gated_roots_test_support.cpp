/*
 * Wraps a writable directory so that a test can make chosen paths fail or wait and can count
 * opens, while other calls go straight to the real folder. GATED_DIR::Open does the gating: it
 * counts the call, looks the path up in the lists the test has filled, may block, and only then
 * opens through the inner directory. Lists, counters and the release flag are shared between
 * threads under one mutex and one condition variable. The fixture mounts three such directories at
 * Boot and drops its pointers at Shutdown.
 */
#include "tests/filesys/gated_roots_test_support.h"

#include <algorithm>
#include <chrono>

#include "basic/text_convert.h"
#include "filesys/file_checksums.h"
#include "filesys/file_stream.h"
#include "filesys/filesys.h"
#include "filesys/filesys_root.h"
#include "filesys/md5_imp.h"
#include "filesys/os_rootdir.h"
#include "filesys/stream_codes.h"

namespace gated_roots_test {

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A stream whose reads fail; everything else goes to the inner stream.
class FAILING_READS : public FILE_STREAM {
public:
    explicit FAILING_READS(FILE_STREAM* inner) : inner_(inner) {}
    ~FAILING_READS() override { delete inner_; }

    int32_t GetError() const override { return FILE_READ_FAILED; }
    // Leaves the buffer and the inner position as they are, so a caller sees a failed read and not
    // a short one.
    int32_t Read(void*, uint32_t) override { return -1; }
    bool Truncate() override { return inner_->Truncate(); }
    int64_t GetSize() override { return inner_->GetSize(); }
    uint32_t GetStreamFlags() override { return inner_->GetStreamFlags(); }
    bool IsSeekable() override { return inner_->IsSeekable(); }
    bool Seek(int64_t offset, int origin) override { return inner_->Seek(offset, origin); }
    int64_t GetPosition() override { return inner_->GetPosition(); }
    bool IsReadOnly() override { return true; }
    void Fingerprint(HASH128& hash) override { inner_->Fingerprint(hash); }
    int32_t Write(const void*, uint32_t) override { return -1; }
    bool Flush() override { return false; }

private:
    FILE_STREAM* inner_;
};

}  // namespace

std::string Narrow(const WSTRING& text) {
    const CSTRING utf8 = WideToUtf8N(text.GetText(), text.GetLength());
    return std::string(utf8.GetText(), static_cast<size_t>(utf8.GetLength()));
}

// Returns the raw digest bytes, not hex text. The size is cast to 32 bits, so the input must stay
// below 4 GiB.
std::string Md5(const std::string& bytes) {
    MD5_IMP md5;
    MD5_DIGEST digest;
    md5.DigestBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), &digest);
    return std::string(reinterpret_cast<const char*>(digest.bytes), 16);
}

WSTRING Wide(const std::string& utf8) { return Utf8ToWString(utf8.data(), static_cast<int32_t>(utf8.size())); }

CSTRING Utf8(const std::string& text) {
    return CSTRING::ConstructFromChars(text.data(), static_cast<int32_t>(text.size()));
}

std::string Bytes(const void* data, uint32_t size) {
    // A string must not be built from a null pointer and a nonzero size, so null gives an empty
    // string whatever the size.
    return data ? std::string(static_cast<const char*>(data), size) : std::string();
}

// --- GATED_DIR ---

GATED_DIR::GATED_DIR(const std::string& deviceFolder)
    : inner_(new WRITABLE_OS_ROOTDIR(Wide(deviceFolder), true, false)) {}

GATED_DIR::~GATED_DIR() = default;

void GATED_DIR::FailWrites(const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    failWrites_.push_back(path);
}

// The open itself still succeeds; Open then wraps the stream in FAILING_READS. Streams opened
// before this call keep reading normally.
void GATED_DIR::FailReads(const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    failReads_.push_back(path);
}

void GATED_DIR::FailOpens(const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    failOpens_.push_back(path);
}

// Leaves holds_ alone, which Release empties, and does not mend streams that Open has already
// wrapped.
void GATED_DIR::Heal() {
    std::lock_guard<std::mutex> guard(mutex_);
    failWrites_.clear();
    failReads_.clear();
    failOpens_.clear();
}

void GATED_DIR::HoldWrites(const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    holds_.push_back(path);
    // Without this reset an earlier Release would let the next held open pass at once.
    released_ = false;
}

void GATED_DIR::Release() {
    std::lock_guard<std::mutex> guard(mutex_);
    // Lets go of all held paths together; later opens of them do not wait until they are held
    // again.
    holds_.clear();
    released_ = true;
    changed_.notify_all();
}

bool GATED_DIR::WaitUntilHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked before sleeping, so an open that began to wait before this call is
    // noticed too. With several holds the result does not tell which path was reached.
    return changed_.wait_for(lock, std::chrono::seconds(5), [this] { return waiting_ > 0; });
}

int GATED_DIR::WriteOpens(const std::string& path) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = writeOpens_.find(path);
    return found == writeOpens_.end() ? 0 : found->second;
}

int GATED_DIR::AllOpens() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return allOpens_;
}

bool GATED_DIR::CanWrite(const CSTRING& path, uint32_t flags, int32_t disposition) {
    // Does not consult failWrites_: a path set to fail can still be reported writable, and the
    // failure shows only in Open.
    return inner_->CanWrite(path, flags, disposition);
}

FILE_STREAM* GATED_DIR::Open(const CSTRING& pathText, uint32_t flags, int32_t disposition) {
    const std::string path = pathText.GetText();
    const bool write = (flags & OPEN_WRITE) != 0;
    bool failReads = false;
    {
        // The wait below needs a lock it can give up, hence unique_lock. The block ends before the
        // inner open, so file access runs without the mutex.
        std::unique_lock<std::mutex> lock(mutex_);
        // Counted before the checks, so failed and held opens count as well.
        ++allOpens_;
        if (write) {
            ++writeOpens_[path];
            // Comes before the hold: a path in both lists fails without waiting.
            if (Contains(failWrites_, path)) return nullptr;
            if (Contains(holds_, path)) {
                ++waiting_;
                // Wakes WaitUntilHeld, which sleeps on the same condition variable.
                changed_.notify_all();
                // Unlocks the mutex while asleep; otherwise Release could not set released_ and
                // other opens would block.
                changed_.wait(lock, [this] { return released_; });
                --waiting_;
            }
        } else {
            if (Contains(failOpens_, path)) return nullptr;
            failReads = Contains(failReads_, path);
        }
    }
    FILE_STREAM* stream = inner_->Open(pathText, flags, disposition);
    if (stream && failReads) return new FAILING_READS(stream);
    return stream;
}

bool GATED_DIR::DeleteFile(const CSTRING& path) { return inner_->DeleteFile(path); }
bool GATED_DIR::CreateDirectory(const CSTRING& path) { return inner_->CreateDirectory(path); }
bool GATED_DIR::DeleteDirectory(const CSTRING& path, bool contentsOnly) {
    return inner_->DeleteDirectory(path, contentsOnly);
}
bool GATED_DIR::CopyTree(const CSTRING& source, const CSTRING& target) { return inner_->CopyTree(source, target); }
DIR_LISTING* GATED_DIR::ListFiles(const CSTRING& folder, const CSTRING& pattern) {
    return inner_->ListFiles(folder, pattern);
}
DIR_LISTING* GATED_DIR::ListDirs(const CSTRING& folder, const CSTRING& pattern) {
    return inner_->ListDirs(folder, pattern);
}
FILE_INFO* GATED_DIR::GetFileInfo(const CSTRING& path) { return inner_->GetFileInfo(path); }
bool GATED_DIR::SetFileTime(const CSTRING& path, const DATETIMETYPE& time) { return inner_->SetFileTime(path, time); }
void GATED_DIR::Fingerprint(const CSTRING& path, HASH128& hash) { inner_->Fingerprint(path, hash); }
// The result comes from the inner directory, so opens through it are neither counted nor gated
// here.
ROOTDIR* GATED_DIR::OpenSubDirectory(const WSTRING& path) { return inner_->OpenSubDirectory(path); }
bool GATED_DIR::UsesAlternateIo() { return inner_->UsesAlternateIo(); }
int64_t GATED_DIR::TotalBytes() { return inner_->TotalBytes(); }
int64_t GATED_DIR::FreeBytes() { return inner_->FreeBytes(); }
bool GATED_DIR::Rename(const CSTRING& from, const CSTRING& to) { return inner_->Rename(from, to); }
bool GATED_DIR::IsAccessible() { return inner_->IsAccessible(); }
bool GATED_DIR::Refresh() { return inner_->Refresh(); }
int32_t GATED_DIR::GetLastError() { return inner_->GetLastError(); }
void GATED_DIR::SetOwnerRoot(FILESYS_ROOT* root) { inner_->SetOwnerRoot(root); }
FILESYS_ROOT* GATED_DIR::GetOwnerRoot() { return inner_->GetOwnerRoot(); }

// --- GatedRootsTest ---

void GatedRootsTest::SetUp() {
    WRITABLE_OS_ROOTDIR::ResetCreateGuards();
    // The folders are made here and not in Boot, so a second Boot within a test works over the
    // same ones.
    device_.MakeFolder("/userdata");
    device_.MakeFolder("/cache");
    device_.MakeFolder("/content");
    Boot();
}

void GatedRootsTest::Boot() {
    SetUpDirector(false);
    fileSystem_ = repository_->GetService(IFILESYS::NAME());
    ASSERT_NE(fileSystem_, nullptr);
    MountRoots();
}

void GatedRootsTest::MountRoots() {
    STANDARD_ROOT_SLOTS& roots = GetStandardRootSlots();
    ASSERT_NE(roots.userdata, nullptr);
    // The fixture keeps raw pointers to steer the mounted directories and deletes none of them
    // itself.
    userdata_ = new GATED_DIR("/userdata");
    cache_ = new GATED_DIR("/cache");
    content_ = new GATED_DIR("/content");
    roots.userdata->Mount(userdata_, 100);
    roots.cache->Mount(cache_, 100);
    roots.content->Mount(content_, 100);
}

void GatedRootsTest::Shutdown() {
    // Released before the base TearDown, while repository_ can still be used. The null check keeps
    // TearDown from releasing twice when a test has already called Shutdown.
    if (fileSystem_) repository_->ReleaseService(IFILESYS::NAME(), fileSystem_);
    fileSystem_ = nullptr;
    userdata_ = cache_ = content_ = nullptr;
    DirectorTest::TearDown();
    FILE_CHECKSUMS::Destroy();
}

void GatedRootsTest::TearDown() { Shutdown(); }

}  // namespace gated_roots_test
