/*
 * Serves an in-memory directory to file system tests through streams that work on the stored
 * strings themselves. Opening finds or creates the string for a path and hands a pointer to it,
 * with a copy of the fault settings, to a new stream; reads and writes then move that stream's own
 * position. Opening a missing file without creating it yields null and leaves a code for the
 * directory's last-error call. The remaining helpers drain a stream into a string and convert
 * between narrow and wide text.
 */
#include "tests/filesys/rootdir_test_support.h"


#include "basic/text_convert.h"
#include "filesys/file_info.h"

namespace fs_test {

namespace {

// A stream over one file of a FAKE_DIR.
class FAKE_STREAM : public FILE_STREAM {
public:
    FAKE_STREAM(std::string* data, const FAKE_FAULTS& faults, bool readOnly)
        : data_(data), faults_(faults), readOnly_(readOnly) {}

    int32_t GetError() const override { return error_; }
    int32_t Read(void* buffer, uint32_t length) override {
        const int64_t size = static_cast<int64_t>(data_->size());
        int64_t n = std::min<int64_t>(length, size - position_);
        if (n < 0) n = 0;
        // The end of the read decides, after it is cut to the file's size. With failReadAt at 10
        // in a longer file, a 4-byte read from 6 succeeds, while one from 8 fails with nothing
        // copied and the position kept.
        if (faults_.failReadAt >= 0 && position_ + n > faults_.failReadAt) {
            error_ = 6;
            return -1;
        }
        std::copy(data_->begin() + position_, data_->begin() + position_ + n, static_cast<char*>(buffer));
        position_ += n;
        return static_cast<int32_t>(n);
    }
    bool Truncate() override {
        data_->resize(static_cast<size_t>(position_));
        return true;
    }
    int64_t GetSize() override { return static_cast<int64_t>(data_->size()); }
    uint32_t GetStreamFlags() override { return 0; }
    bool IsSeekable() override { return true; }
    bool Seek(int64_t offset, int origin) override {
        // Origins other than 0 and 1 count from the end. A position past the end is accepted, and
        // a later write fills the gap with zero bytes.
        const int64_t base = origin == 0 ? 0 : origin == 1 ? position_ : static_cast<int64_t>(data_->size());
        if (base + offset < 0) return false;
        position_ = base + offset;
        return true;
    }
    int64_t GetPosition() override { return position_; }
    bool IsReadOnly() override { return readOnly_; }
    void Fingerprint(HASH128&) override {}
    int32_t Write(const void* data, uint32_t length) override {
        if (readOnly_) {
            error_ = 7;
            return -1;
        }
        if (faults_.zeroWritesForever || zeroWrites_ < faults_.zeroWritesFirst) {
            ++zeroWrites_;
            return 0;
        }
        uint32_t n = length;
        // The cap applies before the fault check: with writeAtMost 10 and failWriteAt 25, writes
        // of 100 bytes store 10 and 10, and the third, ending at 30, fails.
        if (faults_.writeAtMost != 0 && n > faults_.writeAtMost) n = faults_.writeAtMost;
        if (faults_.failWriteAt >= 0 && position_ + n > faults_.failWriteAt) {
            error_ = 7;
            return -1;
        }
        if (data_->size() < static_cast<size_t>(position_ + n)) data_->resize(static_cast<size_t>(position_ + n));
        std::copy(static_cast<const char*>(data), static_cast<const char*>(data) + n, data_->begin() + position_);
        position_ += n;
        return static_cast<int32_t>(n);
    }
    bool Flush() override { return !faults_.failFlush; }

private:
    // Points into the directory's map, whose entries stay in place when other files are added; the
    // entry and the directory must outlive the stream.
    std::string* data_;
    // Copied at open, so later changes to the directory's faults reach new streams alone.
    FAKE_FAULTS faults_;
    bool readOnly_;
    int64_t position_ = 0;
    int32_t error_ = 0;
    int zeroWrites_ = 0;
};

}  // namespace

FILE_STREAM* FAKE_DIR::Open(const CSTRING& pathIn, uint32_t flags, int32_t disposition) {
    const std::string path = pathIn.GetText();
    if (opens) opens->push_back(label_ + ":" + path);
    const bool write = (flags & 2) != 0 && writable_;
    auto it = files.find(path);
    // Disposition 2 empties or creates the file; 4 creates a missing one and keeps existing
    // contents. Without write access the file must already exist.
    if (write && disposition == 2) {
        files[path].clear();
        it = files.find(path);
    } else if (it == files.end()) {
        if (!write || disposition != 4) {
            lastError_ = errorOnMissing;
            return nullptr;
        }
        it = files.emplace(path, std::string()).first;
    }
    lastError_ = 0;
    return new FAKE_STREAM(&it->second, faults, !write);
}

bool FAKE_DIR::DeleteFile(const CSTRING& path) {
    if (!writable_) return false;
    return files.erase(path.GetText()) != 0;
}

DIR_LISTING* FAKE_DIR::ListFiles(const CSTRING& folder, const CSTRING&) {
    const auto it = listings.find(folder.GetText());
    // An unlisted folder gives null, a listed folder without names an empty listing; the pattern
    // plays no part.
    if (it == listings.end()) return nullptr;
    auto* listing = new DIR_LISTING();
    for (const std::string& name : it->second) {
        DIR_ENTRY entry;
        entry.name = Wide(name);
        entry.key = Wide(folder.IsEmpty() ? name : std::string(folder.GetText()) + "\\" + name);
        const WSTRING key = entry.key;
        listing->emplace(key, entry);
    }
    return listing;
}

DIR_LISTING* FAKE_DIR::ListDirs(const CSTRING& folder, const CSTRING& pattern) { return ListFiles(folder, pattern); }

FILE_INFO* FAKE_DIR::GetFileInfo(const CSTRING& path) {
    const auto it = files.find(path.GetText());
    if (it == files.end()) {
        lastError_ = errorOnMissing;
        return nullptr;
    }
    auto* info = new FILE_INFO();
    info->writable = writable_;
    info->size = static_cast<int64_t>(it->second.size());
    return info;
}

std::string ReadAllText(FILE_STREAM& stream) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const int32_t n = stream.Read(buffer, sizeof(buffer));
        // A failure ends the loop just like the end of the stream. With 6000 bytes and failReadAt
        // at 5000, the result is the first 4096.
        if (n <= 0) return text;
        text.append(buffer, static_cast<size_t>(n));
    }
}

std::string Narrow(const WSTRING& text) {
    const CSTRING utf8 = WideToUtf8N(text.GetText(), text.GetLength());
    return std::string(utf8.GetText(), static_cast<size_t>(utf8.GetLength()));
}

WSTRING Wide(const std::string& utf8) { return Utf8ToWString(utf8.data(), static_cast<int32_t>(utf8.size())); }

CSTRING Utf8(const std::string& text) {
    return CSTRING::ConstructFromChars(text.data(), static_cast<int32_t>(text.size()));
}

}  // namespace fs_test
