/*
 * Keeps a tree of keys and typed values in memory and mirrors it to one file. Open fills the hives
 * from that file through ReadWholeFile, ParseFile and ReadKey; until it has run, lookups and
 * changes fail. A change edits the tree, then Save rewrites the complete file, so there is no
 * separate commit step. Names are matched by their folded form, while the spelling given is kept
 * for listing and saving. Public methods take the one mutex in DATA, directly or through GetValue
 * and SetValue, and the helpers rely on it being held.
 */
#include "platform/registry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/debug_output.h"
#include "platform/folder_listings.h"
#include "platform/utf8_text.h"

namespace platform {

namespace {

constexpr char MAGIC[8] = {'M', 'B', 'R', 'E', 'G', 'S', 'T', '1'};
constexpr uint32_t FORMAT_VERSION = 1;
// The 8 bytes of MAGIC, then version, payload size and checksum of 4 bytes each: 8 + 3 * 4 = 20.
constexpr size_t HEADER_SIZE = 20;
// The file holds the hives one after another without a count, so ParseFile can only read files
// written with this same number and order.
constexpr size_t HIVE_COUNT = 4;
// A larger file is not one this store wrote.
constexpr uint64_t MAX_FILE_SIZE = 256ull << 20;
// KeepAside tries the numbers 0 to 99; once all those names are taken, a damaged file stays in
// place and the store refuses changes.
constexpr int MAX_CORRUPT_COPIES = 100;

// Case folding for names: Latin, Greek and Cyrillic letters fold to upper
// case; other characters stand for themselves.
char16_t FoldChar(char16_t c) {
    if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
    // 0xE9 becomes 0xC9. 0xF7 is the division sign, which would otherwise fold to 0xD7, the
    // multiplication sign.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs: even upper, odd lower, except the ranges
        // that pair odd upper with even lower.
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // 0x13A folds to 0x139 here, while 0x101 folds to 0x100 in the last line of this block.
        if (oddUpper) return (c & 1) == 0 ? static_cast<char16_t>(c - 1) : c;
        // Without this line the odd ones would fold onto an unrelated neighbour, such as 0x131
        // (dotless i) onto 0x130 (dotted capital I).
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        return (c & 1) == 1 ? static_cast<char16_t>(c - 1) : c;
    }
    // Must come before the range below, which would give 0x3A2; this way final sigma and ordinary
    // sigma (0x3C3) both fold to 0x3A3.
    if (c == 0x3C2) return 0x3A3;  // final sigma
    if (c >= 0x3B1 && c <= 0x3C9) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
    // These letters lie 0x50 above their capitals, not 0x20: 0x451 folds to 0x401.
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
    return c;
}

// Folds unit by unit, so the length stays the same and surrogates pass through. If the folding
// rules change, two names in an existing file may become equal, and ReadKey then rejects that file
// as having duplicates.
std::u16string Fold(const std::u16string& name) {
    std::u16string folded(name);
    for (char16_t& c : folded) c = FoldChar(c);
    return folded;
}

// The common reflected CRC-32, one table step per byte. call_once guards the table because two
// stores, each with its own mutex, may get here at the same time.
uint32_t Crc32(const uint8_t* data, size_t size) {
    static uint32_t table[256];
    static std::once_flag once;
    std::call_once(once, [] {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    });
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The data is kept and saved as raw bytes; SetDword and SetString are what fix the byte order, low
// byte first.
struct VALUE {
    std::u16string name;
    REG_TYPE type;
    std::vector<uint8_t> data;
};

// Owns its sub-keys, so erasing one from subKeys frees the whole branch below it. The map keys are
// not saved; they must equal Fold(name), or lookups miss the entry.
struct KEY {
    std::u16string name;
    std::map<std::u16string, VALUE> values;                 // by folded name
    std::map<std::u16string, std::unique_ptr<KEY>> subKeys;  // by folded name
};

// Takes the type as a plain number so that ReadKey can judge one from a file before casting it to
// REG_TYPE. A REG_SZ needs whole 16-bit units but no terminator, and size 0 passes.
bool ValidData(uint32_t type, size_t size) {
    switch (type) {
    case REG_DWORD:
        return size == 4;
    case REG_SZ:
        return size % 2 == 0;
    case REG_BINARY:
        return true;
    default:
        return false;
    }
}

// Splits a key path at '\'. A leading or trailing separator is ignored;
// empty names inside the path and over-long names are refused.
bool SplitPath(const char16_t* path, std::vector<std::u16string>* names) {
    names->clear();
    if (!path) return true;
    std::u16string text(path);
    if (!text.empty() && text.front() == u'\\') text.erase(0, 1);
    if (!text.empty() && text.back() == u'\\') text.pop_back();
    // No names means the hive itself: a null path or a lone separator ends up here too.
    if (text.empty()) return true;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(u'\\', start);
        std::u16string name = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        // For A\\B the second search finds a separator at once, the name is empty and the path is
        // refused; A\B gives two names.
        if (name.empty() || name.size() > REGISTRY_STORE::MAX_KEY_NAME) return false;
        names->push_back(std::move(name));
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    // ReadKey applies the same limit, so a tree built through paths is never too deep to load
    // again.
    return names->size() <= REGISTRY_STORE::MAX_DEPTH;
}

// ---- file form ----

void PutU16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The length counts 16-bit units, not bytes, and no terminator follows: a two-letter name takes 2
// + 4 = 6 bytes.
void PutName(std::vector<uint8_t>* out, const std::u16string& name) {
    PutU16(out, static_cast<uint16_t>(name.size()));
    for (char16_t c : name) PutU16(out, c);
}

// The counterpart of ReadKey; a change of layout has to be made in both. Values come before
// sub-keys, each list behind its count, so an empty key takes 8 bytes. The maps are sorted, so the
// same tree gives the same bytes.
void PutKey(std::vector<uint8_t>* out, const KEY& key) {
    PutU32(out, static_cast<uint32_t>(key.values.size()));
    for (const auto& entry : key.values) {
        const VALUE& value = entry.second;
        PutName(out, value.name);
        PutU32(out, value.type);
        PutU32(out, static_cast<uint32_t>(value.data.size()));
        out->insert(out->end(), value.data.begin(), value.data.end());
    }
    PutU32(out, static_cast<uint32_t>(key.subKeys.size()));
    for (const auto& entry : key.subKeys) {
        PutName(out, entry.second->name);
        PutKey(out, *entry.second);
    }
}

// Reads numbers low byte first and never runs past the end. pos_ never exceeds size_, so size_ -
// pos_ cannot wrap, and comparing that rest with the wanted count avoids an overflow in pos_ +
// count. After a false the position may lie inside a record, so reading must not go on.
class READER {
public:
    READER(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool U16(uint16_t* v) {
        if (size_ - pos_ < 2) return false;
        *v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }

    bool U32(uint32_t* v) {
        if (size_ - pos_ < 4) return false;
        *v = 0;
        for (int i = 0; i < 4; ++i) *v |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
        pos_ += 4;
        return true;
    }

    bool Bytes(size_t count, std::vector<uint8_t>* out) {
        if (size_ - pos_ < count) return false;
        out->assign(data_ + pos_, data_ + pos_ + count);
        pos_ += count;
        return true;
    }

    bool Name(std::u16string* name) {
        uint16_t length;
        // Halving the rest compares units with units: with 7 bytes left, 3 units fit.
        if (!U16(&length) || (size_ - pos_) / 2 < length) return false;
        name->resize(length);
        for (uint16_t i = 0; i < length; ++i) {
            uint16_t c = 0;
            // The store's methods take names as null-terminated text, so a name holding a zero
            // unit could never be looked up.
            if (!U16(&c) || c == 0) return false;
            (*name)[i] = c;
        }
        return true;
    }

    bool AtEnd() const { return pos_ == size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Reads a key body; *why tells what was wrong.
bool ReadKey(READER* in, KEY* key, size_t depth, const char** why) {
    uint32_t count;
    if (!in->U32(&count)) return (*why = "truncated value count", false);
    // Nothing is reserved from count, so an absurd number merely fails at the first read past the
    // end.
    for (uint32_t i = 0; i < count; ++i) {
        VALUE value;
        uint32_t type;
        uint32_t size;
        if (!in->Name(&value.name) || !in->U32(&type) || !in->U32(&size) || !in->Bytes(size, &value.data)) {
            return (*why = "truncated value", false);
        }
        if (value.name.size() > REGISTRY_STORE::MAX_VALUE_NAME || !ValidData(type, size)) {
            return (*why = "invalid value", false);
        }
        value.type = static_cast<REG_TYPE>(type);
        // std::move is only a cast here; the value is moved inside emplace, after Fold has read
        // its name. Names that differ only in case, such as Foo and FOO, count as duplicates.
        if (!key->values.emplace(Fold(value.name), std::move(value)).second) return (*why = "duplicate value", false);
    }
    if (!in->U32(&count)) return (*why = "truncated sub-key count", false);
    // depth is 0 for a hive, so a key MAX_DEPTH names below it may hold values but no sub-keys.
    // This also bounds the recursion.
    if (count > 0 && depth >= REGISTRY_STORE::MAX_DEPTH) return (*why = "keys nested too deep", false);
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<KEY> sub(new KEY);
        if (!in->Name(&sub->name)) return (*why = "truncated key name", false);
        // SplitPath could never produce such a name, so the key would be out of reach.
        if (sub->name.empty() || sub->name.size() > REGISTRY_STORE::MAX_KEY_NAME ||
            sub->name.find(u'\\') != std::u16string::npos) {
            return (*why = "invalid key name", false);
        }
        if (!ReadKey(in, sub.get(), depth + 1, why)) return false;
        std::u16string folded = Fold(sub->name);
        if (!key->subKeys.emplace(std::move(folded), std::move(sub)).second) return (*why = "duplicate key", false);
    }
    return true;
}

// Parses a whole file into hives; false with a reason when it is damaged.
bool ParseFile(const std::vector<uint8_t>& file, KEY* hives, const char** why) {
    if (file.size() < HEADER_SIZE || memcmp(file.data(), MAGIC, sizeof MAGIC) != 0) {
        return (*why = "not a registry file", false);
    }
    // The size test above guarantees 12 bytes for the three numbers, so these reads cannot fail.
    READER header(file.data() + sizeof MAGIC, HEADER_SIZE - sizeof MAGIC);
    uint32_t version;
    uint32_t size;
    uint32_t crc;
    header.U32(&version);
    header.U32(&size);
    header.U32(&crc);
    if (version != FORMAT_VERSION) return (*why = "unknown format version", false);
    // Has to come before the checksum, which reads size bytes of payload.
    if (size != file.size() - HEADER_SIZE) return (*why = "wrong payload size", false);
    const uint8_t* payload = file.data() + HEADER_SIZE;
    if (Crc32(payload, size) != crc) return (*why = "checksum mismatch", false);
    READER in(payload, size);
    // Four empty hives make a payload of 4 * 8 = 32 bytes and a file of 52.
    for (size_t i = 0; i < HIVE_COUNT; ++i) {
        if (!ReadKey(&in, &hives[i], 0, why)) return false;
    }
    if (!in.AtEnd()) return (*why = "trailing bytes", false);
    return true;
}

void Log(const char* method, const std::string& line) {
    OutputDebugStringUtf8(("REGISTRY_STORE::" + std::string(method) + " " + line).c_str());
}

// write may take only part of the data or be interrupted by a signal, so the loop goes on from
// where it stopped. On false, errno still holds the cause for Save to report.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// MISSING is kept apart because Open may start fresh when there is no file, while FAILED means
// contents that must not be replaced. A file over the size limit gives OK with *tooLarge set and
// no bytes read.
enum class READ_RESULT { OK, MISSING, FAILED };

// Reads a whole file; *error is the errno value of a failure.
READ_RESULT ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, bool* tooLarge, int* error) {
    *tooLarge = false;
    *error = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return *error == ENOENT ? READ_RESULT::MISSING : READ_RESULT::FAILED;
    }
    struct stat info;
    READ_RESULT result = READ_RESULT::OK;
    if (fstat(fd, &info) != 0) {
        *error = errno;
        result = READ_RESULT::FAILED;
    } else if (static_cast<uint64_t>(info.st_size) > MAX_FILE_SIZE) {
        *tooLarge = true;
    } else {
        bytes->resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < bytes->size()) {
            const ssize_t got = read(fd, bytes->data() + done, bytes->size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) *error = errno;
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        if (done != bytes->size()) {
            if (*error == 0) *error = EIO;  // the file shrank while being read
            result = READ_RESULT::FAILED;
        }
    }
    close(fd);
    return result;
}

}  // namespace

// The helpers take no lock: callers hold mutex, which is not recursive. readOnly marks a file that
// could be neither loaded nor moved away, so that no Save replaces it.
struct REGISTRY_STORE::DATA {
    mutable std::mutex mutex;
    std::string folder;
    bool isOpen = false;
    bool readOnly = false;
    KEY hives[HIVE_COUNT];

    std::string FilePath() const { return folder + "/" + FILE_NAME; }

    void Clear() {
        for (KEY& hive : hives) {
            hive.values.clear();
            hive.subKeys.clear();
        }
    }

    // The key returned belongs to the tree, so use it only while the lock is held. Null stands for
    // a store not open, a bad hive, a bad path or a missing key; nothing is created.
    KEY* Find(HIVE hive, const char16_t* path) {
        if (!isOpen || hive >= HIVE_COUNT) return nullptr;
        std::vector<std::u16string> names;
        if (!SplitPath(path, &names)) return nullptr;
        KEY* key = &hives[hive];
        for (const std::u16string& name : names) {
            auto it = key->subKeys.find(Fold(name));
            if (it == key->subKeys.end()) return nullptr;
            key = it->second.get();
        }
        return key;
    }

    bool CanChange() const { return isOpen && !readOnly; }

    // Writes the whole store to a temporary file, flushes it and renames it
    // over the store file.
    bool Save() {
        std::vector<uint8_t> payload;
        for (const KEY& hive : hives) PutKey(&payload, hive);
        std::vector<uint8_t> file(MAGIC, MAGIC + sizeof MAGIC);
        PutU32(&file, FORMAT_VERSION);
        PutU32(&file, static_cast<uint32_t>(payload.size()));
        PutU32(&file, Crc32(payload.data(), payload.size()));
        file.insert(file.end(), payload.begin(), payload.end());

        // The temporary file lies in the same folder because rename can replace a file in one step
        // only within one file system. Until then the old store file is untouched.
        std::string temp = folder + "/" + FILE_NAME + ".tmp.XXXXXX";
        // Writes the chosen name over the X characters in temp, which rename and unlink use below.
        const int fd = mkostemp(&temp[0], O_CLOEXEC);
        if (fd < 0) {
            Log("Save", "cannot create a temporary file in " + folder + ": " + std::strerror(errno));
            return false;
        }
        // The data must reach the disk before the rename, or a crash could leave the store's name
        // on an incomplete file.
        bool ok = WriteAll(fd, file.data(), file.size()) && fsync(fd) == 0;
        // Taken at once, since close and unlink may set errno again.
        int error = errno;
        if (close(fd) != 0 && ok) {
            ok = false;
            error = errno;
        }
        if (ok && rename(temp.c_str(), FilePath().c_str()) != 0) {
            ok = false;
            error = errno;
        }
        if (!ok) {
            unlink(temp.c_str());
            Log("Save", "cannot save " + FilePath() + ": " + std::strerror(error));
            return false;
        }
        NoteEntryAdded(FilePath());
        // The rename is a change to the folder, so the folder is flushed too. A failure here does
        // not fail the save, as the new file is already in place.
        const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fsync(dir);
            close(dir);
        }
        return true;
    }

    // Renames a damaged file to the first free "registry.dat.corrupt[.N]".
    bool KeepAside(std::string* keptAs) {
        for (int i = 0; i < MAX_CORRUPT_COPIES; ++i) {
            std::string name = FilePath() + ".corrupt";
            if (i > 0) name += "." + std::to_string(i);
            // rename would overwrite an earlier copy, so taken names are skipped: first .corrupt,
            // then .corrupt.1, up to .corrupt.99.
            if (access(name.c_str(), F_OK) == 0) continue;
            if (rename(FilePath().c_str(), name.c_str()) == 0) {
                NoteEntryRenamed(FilePath(), name);
                *keptAs = name;
                return true;
            }
            return false;
        }
        return false;
    }
};

REGISTRY_STORE::REGISTRY_STORE() : data_(new DATA) {}

REGISTRY_STORE::~REGISTRY_STORE() = default;

// Drops what was loaded before, whatever the outcome. The store is open afterwards in every case,
// but empty unless the result is LOADED, and only UNREADABLE refuses changes. CREATED writes
// nothing; the file appears with the first saved change.
REGISTRY_LOAD REGISTRY_STORE::Open(const std::string& folder) {
    std::lock_guard<std::mutex> lock(data_->mutex);
    DATA& d = *data_;
    d.Clear();
    d.folder = folder;
    d.isOpen = true;
    d.readOnly = false;
    std::vector<uint8_t> bytes;
    bool tooLarge = false;
    int error = 0;
    const READ_RESULT read = ReadWholeFile(d.FilePath(), &bytes, &tooLarge, &error);
    if (read == READ_RESULT::MISSING) return REGISTRY_LOAD::CREATED;
    if (read == READ_RESULT::FAILED) {
        Log("Open", "cannot read " + d.FilePath() + ": " + std::strerror(error) + "; changes are refused");
        d.readOnly = true;
        return REGISTRY_LOAD::UNREADABLE;
    }
    const char* why = "file too large";
    if (!tooLarge && ParseFile(bytes, d.hives, &why)) return REGISTRY_LOAD::LOADED;
    // ParseFile may have filled some hives before it met the damage.
    d.Clear();
    std::string keptAs;
    // Must succeed before changes are allowed, since the next Save would rename a new file over
    // the damaged one.
    if (!d.KeepAside(&keptAs)) {
        Log("Open", "damaged " + d.FilePath() + " (" + why + ") cannot be kept aside; starting empty, changes are refused");
        d.readOnly = true;
        return REGISTRY_LOAD::UNREADABLE;
    }
    Log("Open", "damaged " + d.FilePath() + " (" + why + ") kept as " + keptAs + "; starting empty");
    return REGISTRY_LOAD::CORRUPT;
}

// Adds each missing key on the path but saves once, and not at all when the whole path exists.
// With A present, A\B\C adds B and C and writes one file.
bool REGISTRY_STORE::CreateKey(HIVE hive, const char16_t* path) {
    std::lock_guard<std::mutex> lock(data_->mutex);
    DATA& d = *data_;
    std::vector<std::u16string> names;
    if (!d.CanChange() || hive >= HIVE_COUNT || !SplitPath(path, &names)) return false;
    KEY* key = &d.hives[hive];
    bool created = false;
    for (std::u16string& name : names) {
        // A missing key gets an empty slot, which is filled right below; Find and PutKey
        // dereference the pointers without a test, so none may stay null.
        std::unique_ptr<KEY>& slot = key->subKeys[Fold(name)];
        if (!slot) {
            slot.reset(new KEY);
            // Only a new key takes the spelling given; an existing one keeps its own.
            slot->name = std::move(name);
            created = true;
        }
        key = slot.get();
    }
    return !created || d.Save();
}

bool REGISTRY_STORE::KeyExists(HIVE hive, const char16_t* path) const {
    std::lock_guard<std::mutex> lock(data_->mutex);
    return data_->Find(hive, path) != nullptr;
}

// Removes the key with all its values and sub-keys. A path without names is refused, which
// protects the hive itself and keeps names.back() valid.
bool REGISTRY_STORE::DeleteKey(HIVE hive, const char16_t* path) {
    std::lock_guard<std::mutex> lock(data_->mutex);
    DATA& d = *data_;
    std::vector<std::u16string> names;
    if (!d.CanChange() || hive >= HIVE_COUNT || !SplitPath(path, &names) || names.empty()) return false;
    KEY* parent = &d.hives[hive];
    // Stops at the parent: for A\B\C it walks A and B, then C is erased from B.
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        auto it = parent->subKeys.find(Fold(names[i]));
        if (it == parent->subKeys.end()) return false;
        parent = it->second.get();
    }
    if (parent->subKeys.erase(Fold(names.back())) == 0) return false;
    return d.Save();
}

// Needs an existing key; unlike CreateKey it makes none. The checks come before the tree is
// touched, so a refused call adds nothing. An existing value is replaced whole, with its type and
// spelling.
bool REGISTRY_STORE::SetValue(HIVE hive, const char16_t* path, const char16_t* name, REG_TYPE type,
                              const void* data, uint32_t size) {
    std::lock_guard<std::mutex> lock(data_->mutex);
    DATA& d = *data_;
    const std::u16string valueName = name ? name : u"";
    if (!d.CanChange() || valueName.size() > MAX_VALUE_NAME || !ValidData(type, size) || (size > 0 && !data)) {
        return false;
    }
    KEY* key = d.Find(hive, path);
    if (!key) return false;
    VALUE& value = key->values[Fold(valueName)];
    value.name = valueName;
    value.type = type;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    value.data.assign(bytes, bytes + size);
    return d.Save();
}

// type and data may be null and are written only on success. The bytes are copied under the lock,
// so later changes to the store do not reach them.
bool REGISTRY_STORE::GetValue(HIVE hive, const char16_t* path, const char16_t* name, REG_TYPE* type,
                              std::vector<uint8_t>* data) const {
    std::lock_guard<std::mutex> lock(data_->mutex);
    const KEY* key = data_->Find(hive, path);
    if (!key) return false;
    auto it = key->values.find(Fold(name ? name : u""));
    if (it == key->values.end()) return false;
    if (type) *type = it->second.type;
    if (data) *data = it->second.data;
    return true;
}

// A value that is not there gives false without writing the file.
bool REGISTRY_STORE::DeleteValue(HIVE hive, const char16_t* path, const char16_t* name) {
    std::lock_guard<std::mutex> lock(data_->mutex);
    DATA& d = *data_;
    if (!d.CanChange()) return false;
    KEY* key = d.Find(hive, path);
    if (!key || key->values.erase(Fold(name ? name : u"")) == 0) return false;
    return d.Save();
}

// Shifts give the same bytes on any host: 0x12345678 is stored as 78 56 34 12. The lock is left to
// SetValue, as taking it here too would deadlock.
bool REGISTRY_STORE::SetDword(HIVE hive, const char16_t* path, const char16_t* name, uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return SetValue(hive, path, name, REG_DWORD, bytes, 4);
}

// The terminator is stored with the text: Hi becomes 48 00 69 00 00 00, 6 bytes. The size is thus
// even, as ValidData demands.
bool REGISTRY_STORE::SetString(HIVE hive, const char16_t* path, const char16_t* name, const char16_t* text) {
    std::vector<uint8_t> bytes;
    for (const char16_t* c = text ? text : u""; *c; ++c) PutU16(&bytes, *c);
    PutU16(&bytes, 0);
    return SetValue(hive, path, name, REG_SZ, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool REGISTRY_STORE::SetBinary(HIVE hive, const char16_t* path, const char16_t* name, const void* data,
                               uint32_t size) {
    return SetValue(hive, path, name, REG_BINARY, data, size);
}

bool REGISTRY_STORE::GetDword(HIVE hive, const char16_t* path, const char16_t* name, uint32_t* value) const {
    REG_TYPE type;
    std::vector<uint8_t> bytes;
    if (!GetValue(hive, path, name, &type, &bytes) || type != REG_DWORD || bytes.size() != 4) return false;
    // The top byte is cast first because a plain byte is promoted to int, where 0x80 << 24 does
    // not fit.
    if (value) *value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

bool REGISTRY_STORE::GetString(HIVE hive, const char16_t* path, const char16_t* name, std::u16string* text) const {
    REG_TYPE type;
    std::vector<uint8_t> bytes;
    if (!GetValue(hive, path, name, &type, &bytes) || type != REG_SZ) return false;
    if (text) {
        text->clear();
        // Stops at the first zero unit or at the end of the data, since SetValue also accepts a
        // REG_SZ without a terminator.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
            if (c == 0) break;
            text->push_back(c);
        }
    }
    return true;
}

bool REGISTRY_STORE::GetBinary(HIVE hive, const char16_t* path, const char16_t* name,
                               std::vector<uint8_t>* data) const {
    REG_TYPE type;
    std::vector<uint8_t> bytes;
    if (!GetValue(hive, path, name, &type, &bytes) || type != REG_BINARY) return false;
    // bytes is a private copy, so swapping hands it over without copying again.
    if (data) data->swap(bytes);
    return true;
}

// Lists direct sub-keys only, sorted by folded name but in their own spelling: b and A come out as
// A, b. The list is cleared once the key is found, so a failure leaves it as it was.
bool REGISTRY_STORE::GetSubKeyNames(HIVE hive, const char16_t* path, std::vector<std::u16string>* names) const {
    std::lock_guard<std::mutex> lock(data_->mutex);
    const KEY* key = data_->Find(hive, path);
    if (!key || !names) return false;
    names->clear();
    for (const auto& entry : key->subKeys) names->push_back(entry.second->name);
    return true;
}

// The names are copies, so the caller may delete values while walking the list.
bool REGISTRY_STORE::GetValueNames(HIVE hive, const char16_t* path, std::vector<std::u16string>* names) const {
    std::lock_guard<std::mutex> lock(data_->mutex);
    const KEY* key = data_->Find(hive, path);
    if (!key || !names) return false;
    names->clear();
    for (const auto& entry : key->values) names->push_back(entry.second.name);
    return true;
}

}  // namespace platform
