/*
 * Models single files of the device or the update medium, gives each a digest, and turns what
 * should happen to them into jobs for a JOB_SINK. Load comes first: it records the size and
 * whatever the kind needs from the open stream, and for md5 and .stm files it sets the digest at
 * once. Real and shadow files get theirs on the first GetDigest, from the bytes and from the
 * fingerprint text respectively. AttachTo gives the object to its FILE_ENTRY, and the Queue
 * methods check paths before anything reaches the sink.
 */
#include "app/engine/file_data.h"

#include <cstring>
#include <memory>
#include <string>

#include "app/engine/debug_options.h"
#include "app/engine/file_group.h"
#include "app/engine/file_patterns.h"
#include "app/engine/job_sink.h"
#include "app/engine/mergebox_interrupt_handler.h"
#include "basic/debug_logger.h"
#include "basic/memory.h"
#include "basic/outside_path.h"
#include "basic/string_list.h"
#include "basic/text_convert.h"
#include "basic/stream_encoding.h"
#include "basic/wide_path.h"
#include "config/config_file.h"
#include "config/config_text_node.h"
#include "filesys/content_crc.h"
#include "filesys/file_stream.h"
#include "filesys/memory_image_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/md5_context.h"
#include "filesys/md5_imp.h"
#include "filesys/stream_codes.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/service_ref.h"

namespace {


FILE_STREAM* OpenForReading(FILESYS_ROOT* root, const WSTRING& path) {
    if (root == nullptr) return nullptr;
    return root->Open(WidePathToUtf8(path), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false);
}

// The rest of the stream; false when a read fails.
bool ReadRest(FILE_STREAM& file, std::string& bytes) {
    char buffer[8192];
    for (;;) {
        // A short read is fine, as only 0 ends the loop: 20000 bytes may come as 8192, 8192 and
        // 3616. After a failure bytes keeps what arrived before it.
        const int32_t got = file.Read(buffer, sizeof buffer);
        if (got < 0) return false;
        if (got == 0) return true;
        bytes.append(buffer, static_cast<size_t>(got));
    }
}

// The length reaches Update as 32 bits, so the data must stay below 4 GiB.
MD5_DIGEST DigestOf(const void* data, size_t length) {
    MD5_CONTEXT md5;
    md5.Init();
    md5.Update(data, static_cast<uint32_t>(length));
    md5.Final();
    return md5.GetDigest();
}

// Expects the extension without its dot. A match makes GetContentHeaders ask for one package
// record instead of a list.
bool IsPackageExtension(const WSTRING& extension) {
    static const char16_t* const packages[] = {u"zip", u"vn1", u"vns", u"vnb"};
    for (const char16_t* package : packages) {
        if (extension.Compare(package) == 0) return true;
    }
    return false;
}

}  // namespace

// The set and the map rely on this being a strict order. Case is not folded: "B" (0x42) sorts
// before "a" (0x61), and names that differ only in case are separate keys.
bool CODE_UNIT_LESS::operator()(const WSTRING& a, const WSTRING& b) const {
    const char16_t* x = a.GetText();
    const char16_t* y = b.GetText();
    const int32_t n = a.GetLength() < b.GetLength() ? a.GetLength() : b.GetLength();
    for (int32_t i = 0; i < n; ++i) {
        if (x[i] != y[i]) return x[i] < y[i];
    }
    return a.GetLength() < b.GetLength();
}

// --- FILE_DATA ---

FILE_DATA::FILE_DATA(FILE_DATA_KIND kind, FILESYS_ROOT* root, const WSTRING& path, const WSTRING& relativeName,
                     const FILE_GROUP* group)
    : root_(root), path_(path), relativeName_(relativeName), keyName_(relativeName), group_(group), kind_(kind) {
    // ".md5" and ".stm" are both four units long, so "\maps\a.bin.md5" gets the key "\maps\a.bin"
    // and meets its content file in one entry. A name shorter than four units gets an empty key.
    if (kind == FILE_DATA_MD5 || kind == FILE_DATA_STM) {
        keyName_ = relativeName.Left(relativeName.GetLength() >= 4 ? relativeName.GetLength() - 4 : 0);
    }
}

FILE_DATA::~FILE_DATA() = default;

bool FILE_DATA::Load(FILE_STREAM& file) {
    const int64_t size = file.GetSize();
    // A negative size is recorded as 0.
    size_ = size > 0 ? size : 0;
    return true;
}

void FILE_DATA::SetDigest(const MD5_DIGEST& digest) {
    digest_.Copy(digest);
    digestValid_ = true;
}

const MD5_DIGEST& FILE_DATA::GetDigest() {
    if (!digestValid_) {
        // The result is marked valid whatever ComputeDigest achieved, so a real file that could
        // not be read keeps its empty digest and is not tried again.
        ComputeDigest();
        digestValid_ = true;
    }
    if (CurrentDebugOptions().logMd5s) {
        LOG(mergebox, 3, "Checksum of %s (%s) is %s", WideToUtf8(path_).GetText(), GetTypeName(),
            digest_.ToHexString().GetText());
    }
    return digest_;
}

const CONTENT_HEADER_LIST* FILE_DATA::GetContentHeaders(const HEADER_SOURCE* override) {
    if (headersRead_) return headers_.get();
    // Set before reading, so the first call decides: its result, even null after a failure,
    // answers later calls whatever override they pass.
    headersRead_ = true;
    FILESYS_ROOT* root = override ? override->root : root_;
    const WSTRING& path = override ? override->path : path_;
    std::unique_ptr<CONTENT_HEADER_LIST> records(new CONTENT_HEADER_LIST());
    CONTENT_HEADER_READER& reader = GetContentHeaderReader();
    if (IsPackageExtension(PathGetExtension(path))) {
        CONTENT_HEADER record;
        if (reader.ReadPackageHeader(root, path, record)) records->push_back(record);
    } else if (!reader.ReadFileHeaders(root, path, *records)) {
        // Drops records gathered before the failure, so a partly read file counts as having none.
        records->clear();
    }
    if (!records->empty()) headers_ = std::move(records);
    return headers_.get();
}

bool FILE_DATA::JoinBelow(const WSTRING& folder, const WSTRING& relative, WSTRING& out) const {
    WSTRING joined = PathCombine(folder, relative);
    joined.NormalizePath();
    // A parent component is refused even where the normalized path would still lie below the
    // folder. On refusal out is left untouched.
    if (HasParentComponent(relative) || !IsPathBelow(joined, folder)) {
        LOG(mergebox, 1, "FILE_DATA: <%s> does not lie below <%s>", WideToUtf8(joined).GetText(), WideToUtf8(folder).GetText());
        return false;
    }
    out = joined;
    return true;
}

bool FILE_DATA::QueueDelete(JOB_SINK& sink, const WSTRING& dir) {
    WSTRING path;
    if (!JoinBelow(dir, relativeName_, path)) return false;
    sink.AddDelete(path, 0);
    return true;
}

bool FILE_DATA::QueueCopyAs(JOB_SINK& sink, const WSTRING& sourceDir, const WSTRING& targetDir,
                            const WSTRING& targetName, FILE_DATA* md5File) {
    WSTRING source;
    WSTRING target;
    // Both paths are checked before anything is queued, so a refused target leaves no job behind.
    if (!JoinBelow(sourceDir, relativeName_, source) || !JoinBelow(targetDir, targetName, target)) return false;
    MD5_DIGEST expected;
    // The cast gives null for a null md5File and for other kinds alike; expected then stays as
    // constructed.
    if (const MD5_FILE_DATA* md5 = dynamic_cast<const MD5_FILE_DATA*>(md5File)) expected.Copy(md5->GetStoredDigest());
    sink.AddCopy(source, target, expected, this);
    return true;
}

bool FILE_DATA::QueueCopy(JOB_SINK& sink, const WSTRING& sourceDir, const WSTRING& targetDir, FILE_DATA* md5File) {
    return QueueCopyAs(sink, sourceDir, targetDir, relativeName_, md5File);
}

bool FILE_DATA::QueueRename(JOB_SINK& sink, const WSTRING& from, const WSTRING& to) {
    // Both paths arrive complete, with no base folder to test them against, so only parent
    // components can be refused here.
    if (HasParentComponent(from) || HasParentComponent(to)) {
        LOG(mergebox, 1, "FILE_DATA: refused to rename <%s> to <%s>", WideToUtf8(from).GetText(), WideToUtf8(to).GetText());
        return false;
    }
    sink.AddRename(from, to);
    return true;
}

// --- REAL_FILE_DATA ---

REAL_FILE_DATA::REAL_FILE_DATA(FILESYS_ROOT* root, const WSTRING& path, const WSTRING& relativeName,
                               const FILE_GROUP* group)
    : FILE_DATA(FILE_DATA_REAL, root, path, relativeName, group) {}

bool REAL_FILE_DATA::Load(FILE_STREAM& file) { return FILE_DATA::Load(file); }

void REAL_FILE_DATA::ComputeDigest() {
    std::vector<uint8_t> buffer;
    // The buffer serves this one file. A caller with many files can run DigestContent with a
    // shared buffer and pass the results to AdoptDigests.
    AdoptDigests(DigestContent(OpenContent().get(), buffer));
}

std::unique_ptr<FILE_STREAM> REAL_FILE_DATA::OpenContent() const {
    return std::unique_ptr<FILE_STREAM>(OpenForReading(GetRoot(), GetPath()));
}

REAL_FILE_DATA::CONTENT_DIGESTS REAL_FILE_DATA::DigestContent(FILE_STREAM* file, std::vector<uint8_t>& buffer) {
    CONTENT_DIGESTS digests;
    if (file == nullptr) return digests;
    MD5_CONTEXT md5;
    md5.Init();
    uint32_t crc = 0;
    // The results are filled in only after the whole stream was read, so a digest of part of a
    // file does not get out.
    if (!DigestStreamWithCrc(file, md5, crc, buffer)) return digests;
    digests.md5 = md5.GetDigest();
    digests.crc = crc;
    digests.known = true;
    return digests;
}

void REAL_FILE_DATA::AdoptDigests(const CONTENT_DIGESTS& digests) {
    // This marks the digest as known even after a failed read; crcKnown_ is what tells the two
    // cases apart.
    SetDigest(digests.md5);
    crcKnown_ = digests.known;
    crc_ = digests.crc;
}

bool REAL_FILE_DATA::GetContentCrc(uint32_t* crc) const {
    if (!crcKnown_ || !IsDigestKnown()) return false;
    *crc = crc_;
    return true;
}

bool REAL_FILE_DATA::StoreStatus(JOB_SINK& sink, const WSTRING& sourceDir, const WSTRING& targetDir) {
    return QueueCopy(sink, sourceDir, targetDir, nullptr);
}

// Having nothing to queue counts as success here, while a shadow answers false.
bool REAL_FILE_DATA::ApplyUpdate(JOB_SINK&, const WSTRING&, const WSTRING&) { return true; }

// Ownership passes to the entry through this, so the object must come from new and no other owner
// may still hold it.
void REAL_FILE_DATA::AttachTo(FILE_ENTRY& entry) { entry.SetContent(std::unique_ptr<FILE_DATA>(this)); }

// --- MD5_FILE_DATA ---

MD5_FILE_DATA::MD5_FILE_DATA(FILESYS_ROOT* root, const WSTRING& path, const WSTRING& relativeName,
                             const FILE_GROUP* group)
    : FILE_DATA(FILE_DATA_MD5, root, path, relativeName, group) {}

bool MD5_FILE_DATA::Load(FILE_STREAM& file) {
    FILE_DATA::Load(file);
    std::string bytes;
    const bool read = ReadRest(file, bytes);
    CSTRING digits;
    // Only the first 32 characters count, so a file name after the digits is ignored. A shorter
    // file or a failed read leaves digits empty and takes the error path below.
    if (read && bytes.size() >= 32) digits = CSTRING::ConstructFromChars(bytes.data(), 32);
    digits.MakeUpper();
    if (digits.IsEmpty() || !stored_.FromHexString(digits)) {
        if (!CurrentDebugOptions().ignoreMd5FileErrors) return false;
        // With the switch on, a bad file is kept with a cleared digest, free of anything a failed
        // parse may have left.
        stored_.Clear();
    }
    SetDigest(stored_);
    return true;
}

void MD5_FILE_DATA::ComputeDigest() { SetDigest(stored_); }

bool MD5_FILE_DATA::StoreStatus(JOB_SINK& sink, const WSTRING& sourceDir, const WSTRING& targetDir) {
    return QueueCopy(sink, sourceDir, targetDir, nullptr);
}

bool MD5_FILE_DATA::ApplyUpdate(JOB_SINK&, const WSTRING&, const WSTRING&) { return true; }

void MD5_FILE_DATA::AttachTo(FILE_ENTRY& entry) { entry.SetMd5(std::unique_ptr<FILE_DATA>(this)); }

// --- SHADOW_FILE_DATA ---

SHADOW_FILE_DATA::SHADOW_FILE_DATA(FILESYS_ROOT* root, const WSTRING& path, const WSTRING& relativeName,
                                   const FILE_GROUP* group)
    : FILE_DATA(FILE_DATA_SHADOW, root, path, relativeName, group) {}

// The shadow's digest is taken over this text, so changing a space, the order or a line break
// changes the digest. Without records the three header values are 0.
CSTRING SHADOW_FILE_DATA::FormatFingerprint(uint32_t size, const CONTENT_HEADER_LIST* records) {
    uint32_t contentId = 0;
    uint32_t headerId = 0;
    uint32_t timestamp = 0;
    if (records && !records->empty()) {
        headerId = records->front().headerId;
        contentId = records->front().contentId;
        // With both top bits clear, bits 13 to 18 are dropped: 0x00012345 becomes 0x345 and is
        // printed as 837, while 0xC0012345 stays whole. The ids come from the first record, the
        // timestamp from the whole list.
        if ((contentId & 0xC0000000u) == 0) contentId &= ~0x7E000u;
        timestamp = LatestTimestamp(*records);
    }
    CSTRING text;
    text.Format("purpose = shadow\nsize = %u\ncontent_id = %u\nheader_id = %u\ntimestamp = %u", size, contentId,
                headerId, timestamp);
    return text;
}

bool SHADOW_FILE_DATA::Load(FILE_STREAM& file) {
    FILE_DATA::Load(file);
    // The fingerprint text is shared with the program that prepares media:
    // it keeps the low 32 bits of the size.
    if (GetSize() > 0xFFFFFFFFll) {
        LOG(mergebox, 2, "Fingerprint of %s keeps only the low 32 bits of its size", WideToUtf8(GetPath()).GetText());
    }
    // Needs the size set by FILE_DATA::Load above. A size of 4294967396 is written as 100. This
    // call also fills the header cache, so a later override has no effect on a shadow.
    fingerprint_ = FormatFingerprint(static_cast<uint32_t>(GetSize()), GetContentHeaders());
    return true;
}

void SHADOW_FILE_DATA::ComputeDigest() {
    // Covers the text, not the file's bytes. An .stm file holding exactly this text gets the same
    // digest, because STM_FILE_DATA hashes its raw bytes.
    SetDigest(DigestOf(fingerprint_.GetText(), static_cast<size_t>(fingerprint_.GetLength())));
}

bool SHADOW_FILE_DATA::StoreStatus(JOB_SINK& sink, const WSTRING&, const WSTRING& targetDir) {
    WSTRING target;
    // Only the fingerprint goes to the medium: "\maps\a.bin" is stored as "\maps\a.bin.stm", whose
    // key name leads back to "\maps\a.bin". Unlike the copies, this answers what the sink
    // answered.
    if (!JoinBelow(targetDir, ConcatWStringText(GetRelativeName(), u".stm"), target)) return false;
    return sink.AddWriteFile(target, fingerprint_);
}

bool SHADOW_FILE_DATA::ApplyUpdate(JOB_SINK&, const WSTRING&, const WSTRING&) { return false; }

bool SHADOW_FILE_DATA::QueueCopy(JOB_SINK&, const WSTRING&, const WSTRING&, FILE_DATA*) { return false; }

void SHADOW_FILE_DATA::AttachTo(FILE_ENTRY& entry) { entry.SetFingerprint(std::unique_ptr<FILE_DATA>(this)); }

// --- STM_FILE_DATA (ApplyUpdate lives with the file replacement) ---

STM_FILE_DATA::STM_FILE_DATA(FILESYS_ROOT* root, const WSTRING& path, const WSTRING& relativeName,
                             const FILE_GROUP* group)
    : FILE_DATA(FILE_DATA_STM, root, path, relativeName, group) {}

bool STM_FILE_DATA::Load(FILE_STREAM& file) {
    FILE_DATA::Load(file);
    std::string bytes;
    if (!ReadRest(file, bytes)) {
        LOG(mergebox, 1, "%s, file: %s", "Unable to open", WideToUtf8(GetPath()).GetText());
        return false;
    }
    // Taken over the raw bytes before parsing, so spacing and line ends count too.
    SetDigest(DigestOf(bytes.data(), bytes.size()));
    // Stays invalid when the purpose is absent or unknown, or when no memory is available for the
    // copy. Load still succeeds then, so the file keeps its digest and can be attached.
    purpose_ = STM_PURPOSE_INVALID;
    WSTRING purpose;
    // The instruction is read from the bytes at hand, not from the file again.
    if (uint8_t* copy = static_cast<uint8_t*>(AllocMemory(bytes.empty() ? 1 : bytes.size()))) {
        // An empty file still gets a block of one byte, but the image is told a length of 0.
        if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
        MEMORY_IMAGE_STREAM image(copy, static_cast<int64_t>(bytes.size()));
        CONFIG_FILE text(false);
        text.GetTextNode().Load(image, DetectStreamEncoding(image), nullptr, -1, WSTRING());
        text.GetString(WSTRING::ConstructLiteral(u"purpose"), purpose);
    }
    if (purpose.Compare(u"shadow") == 0) {
        purpose_ = STM_PURPOSE_SHADOW;
    } else if (purpose.Compare(u"delete") == 0) {
        purpose_ = STM_PURPOSE_DELETE;
    } else if (purpose.Compare(u"copy") == 0) {
        purpose_ = STM_PURPOSE_COPY;
    } else {
        LOG(mergebox, 2, "Error parsing: %s", WideToUtf8(GetPath()).GetText());
    }
    return true;
}

// Nothing is left to compute, as Load has already set the digest.
void STM_FILE_DATA::ComputeDigest() {}

bool STM_FILE_DATA::StoreStatus(JOB_SINK&, const WSTRING&, const WSTRING&) { return false; }

// Shadows and instructions share this place, so attaching one destroys the other if it was there.
void STM_FILE_DATA::AttachTo(FILE_ENTRY& entry) { entry.SetFingerprint(std::unique_ptr<FILE_DATA>(this)); }

// --- FILE_ENTRY ---

void FILE_ENTRY::SetContent(std::unique_ptr<FILE_DATA> data) {
    // The back pointer is set before the move, which leaves data null. A null argument just
    // empties the place. The pointer is not counted, so the entry must stay at its address while
    // it holds the object, and the Take methods do not reset it.
    if (data) data->SetEntry(this);
    content_ = std::move(data);
}

void FILE_ENTRY::SetMd5(std::unique_ptr<FILE_DATA> data) {
    if (data) data->SetEntry(this);
    md5_ = std::move(data);
}

void FILE_ENTRY::SetFingerprint(std::unique_ptr<FILE_DATA> data) {
    if (data) data->SetEntry(this);
    fingerprint_ = std::move(data);
}
