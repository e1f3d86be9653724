/*
 * Detects damaged or half-written files by keeping a small side file next to each one, holding
 * either its length and last four bytes or its MD5 digest. Update computes and writes that record,
 * and the two Verify methods recompute it from a buffer or stream and compare. With generations
 * on, the side file also carries a counter that tells which of a save's two copies is newer, so
 * writes go to the older copy and reads to the newer. Side files already read or written are
 * remembered in a cache under one lock. A mode must be set before generations can be enabled.
 */
#include "filesys/file_checksums.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "basic/debug_logger.h"
#include "basic/wide_path.h"
#include "filesys/file_helpers.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root_base.h"
#include "filesys/little_endian.h"
#include "filesys/md5_context.h"
#include "filesys/md5_digest.h"
#include "filesys/md5_imp.h"
#include "filesys/replace_file.h"
#include "filesys/save_file.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/cleanup_chain.h"

namespace {

std::atomic<FILE_CHECKSUMS*> g_instance{nullptr};
std::mutex g_instanceMutex;

CLEANUP_NODE g_cleanupNode{0, &FILE_CHECKSUMS::Destroy};
// Ties Destroy to the postRelease chain, so the instance is deleted when that chain runs.
CLEANUP_REGISTRATION g_cleanupLink(&g_releaseChains.postRelease, &g_cleanupNode);

// Side files are read whole into memory and only from directories that can
// be written.
constexpr uint32_t SIDE_FILE_READ_FLAGS = OPEN_READ | OPEN_IN_MEMORY;
constexpr uint32_t SIDE_FILE_WRITE_FLAGS = OPEN_WRITE | OPEN_BUFFERED_WRITE;

}  // namespace

bool FILE_CHECKSUMS::CACHE_LESS::operator()(const CACHE_KEY& a, const CACHE_KEY& b) const {
    // std::less gives a total order even for pointers to unrelated objects, which a plain < does
    // not promise; the map needs that order.
    if (a.first != b.first) return std::less<const FILESYS_ROOT_BASE*>()(a.first, b.first);
    return a.second.Less(b.second);
}

FILE_CHECKSUMS* FILE_CHECKSUMS::Create() {
    FILE_CHECKSUMS* instance = g_instance.load(std::memory_order_acquire);
    if (instance) return instance;
    std::lock_guard<std::mutex> guard(g_instanceMutex);
    // Checked again under the mutex, because another thread may have made the instance between the
    // first load and the lock.
    instance = g_instance.load(std::memory_order_acquire);
    if (!instance) {
        instance = new FILE_CHECKSUMS();
        g_instance.store(instance, std::memory_order_release);
    }
    return instance;
}

FILE_CHECKSUMS* FILE_CHECKSUMS::Get() { return g_instance.load(std::memory_order_acquire); }

// Pointers obtained earlier from Create or Get dangle after this. Returns 1 if there was an
// instance and 0 if not; a later Create makes a fresh one with default settings.
int FILE_CHECKSUMS::Destroy() {
    std::lock_guard<std::mutex> guard(g_instanceMutex);
    FILE_CHECKSUMS* instance = g_instance.exchange(nullptr, std::memory_order_acq_rel);
    delete instance;
    return instance ? 1 : 0;
}

FILE_CHECKSUMS::FILE_CHECKSUMS() = default;

FILE_CHECKSUMS::~FILE_CHECKSUMS() = default;

void FILE_CHECKSUMS::SetMode(int32_t mode) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    // An unknown mode writes and checks nothing.
    if (mode != MODE_CHECKSUM && mode != MODE_MD5) mode = MODE_OFF;
    // Made at the first switch to MD5 and kept afterwards; ComputeChecksum leaves its result all
    // zero in MD5 mode without it.
    if (mode == MODE_MD5 && !md5_) md5_.reset(new MD5_IMP());
    if (mode != mode_) {
        // Side files of another mode have another name and layout.
        cache_.clear();
        mode_ = mode;
        // Turning the mode off also drops generations, and a later mode does not bring them back.
        // A switch between the two checksum modes keeps them.
        if (mode_ == MODE_OFF) generations_ = false;
    }
}

int32_t FILE_CHECKSUMS::GetMode() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return mode_;
}

void FILE_CHECKSUMS::SetGenerationEnabled(bool flag) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    const bool enabled = flag && mode_ != MODE_OFF;
    if (enabled != generations_) {
        // The generation adds four bytes in front of the checksum, so entries cached under the
        // other layout no longer apply.
        cache_.clear();
        generations_ = enabled;
    }
}

bool FILE_CHECKSUMS::IsGenerationEnabled() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return generations_;
}

WSTRING FILE_CHECKSUMS::GetSideFileExtension() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (mode_ == MODE_CHECKSUM) return WSTRING::ConstructLiteral(u".cks");
    if (mode_ == MODE_MD5) return WSTRING::ConstructLiteral(u".md5");
    return WSTRING();
}

// The whole path is lowered, not just the extension: in mode 1 "Save/A.dat" gives
// "save/a.dat.cks". Empty when the mode is off.
WSTRING FILE_CHECKSUMS::GetSideFilePath(const WSTRING& path) {
    const WSTRING extension = GetSideFileExtension();
    if (extension.IsEmpty()) return WSTRING();
    WSTRING side = path;
    side.Append(extension.GetText(), extension.GetLength());
    side.MakeLower();
    return side;
}

// Reads mode_ without locking, so the caller must hold lock_.
uint32_t FILE_CHECKSUMS::ChecksumSize() const { return mode_ == MODE_MD5 ? 16 : mode_ == MODE_CHECKSUM ? 8 : 0; }

uint32_t FILE_CHECKSUMS::SideFileSize() const { return ChecksumSize() + (generations_ ? 4 : 0); }

uint32_t FILE_CHECKSUMS::GetSideFileSize() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return SideFileSize();
}

// In mode 1, the six bytes 01 02 03 04 05 06 give 06 00 00 00 03 04 05 06. Shorter data keeps
// zeros at the end: AA BB gives 02 00 00 00 AA BB 00 00. Only a changed length or tail is noticed,
// not a change in the middle.
void FILE_CHECKSUMS::ComputeChecksum(const void* data, uint32_t length, uint8_t out[16]) {
    std::memset(out, 0, 16);
    if (mode_ == MODE_CHECKSUM) {
        WriteLe32(out, length);
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        const uint32_t tail = length < 4 ? length : 4;
        if (tail) std::memcpy(out + 4, bytes + length - tail, tail);
    } else if (mode_ == MODE_MD5 && md5_) {
        MD5_DIGEST digest;
        md5_->DigestBuffer(data, length, &digest);
        std::memcpy(out, digest.bytes, 16);
    }
}

// Must give the same bytes as ComputeChecksum for the same content, since both are compared with
// the same side file. Reads from the stream's current position to its end and does not rewind; a
// negative read count fails the whole computation.
bool FILE_CHECKSUMS::ComputeStreamChecksum(FILE_STREAM& stream, uint8_t out[16]) {
    std::memset(out, 0, 16);
    std::vector<uint8_t> piece(STREAM_PIECE);
    MD5_CONTEXT context;
    context.Init();
    // Mode 1 needs the length (32 bits, as in VerifyBuffer) and the last
    // 4 bytes, which may straddle two pieces.
    uint32_t length = 0;
    uint8_t tail[4] = {};
    uint32_t tailSize = 0;
    for (;;) {
        const int32_t count = stream.Read(piece.data(), STREAM_PIECE);
        if (count < 0) return false;
        if (count == 0) break;
        const uint32_t n = static_cast<uint32_t>(count);
        length += n;
        if (mode_ == MODE_MD5) {
            context.Update(piece.data(), n);
        } else if (n >= 4) {
            std::memcpy(tail, piece.data() + n - 4, 4);
            tailSize = 4;
        } else {
            for (uint32_t i = 0; i < n; ++i) {
                // A short piece pushes its bytes in one at a time, dropping the oldest when full:
                // tail 01 02 03 04 followed by a one-byte piece 05 becomes 02 03 04 05.
                if (tailSize == 4) {
                    std::memmove(tail, tail + 1, 3);
                    --tailSize;
                }
                tail[tailSize++] = piece[i];
            }
        }
    }
    if (mode_ == MODE_CHECKSUM) {
        WriteLe32(out, length);
        std::memcpy(out + 4, tail, tailSize);
    } else if (mode_ == MODE_MD5) {
        context.Final();
        const MD5_DIGEST digest = context.GetDigest();
        std::memcpy(out, digest.bytes, 16);
    }
    return true;
}

// The caller holds lock_. The cache is keyed by the data file's path, not the side file's.
// Failures are not cached, so a side file that appears later is found by the next call.
bool FILE_CHECKSUMS::LoadSideFile(FILESYS_ROOT_BASE* root, const WSTRING& path, SIDE_FILE* out) {
    const auto cached = cache_.find(CACHE_KEY(root, path));
    if (cached != cache_.end()) {
        *out = cached->second;
        return true;
    }
    const CSTRING sidePath = WidePathToUtf8(GetSideFilePath(path));
    FILE_STREAM* stream = root->Open(sidePath, SIDE_FILE_READ_FLAGS, OPEN_EXISTING_DISPOSITION, -1, true);
    if (!stream && RestoreInterruptedReplace(*root, sidePath)) {
        stream = root->Open(sidePath, SIDE_FILE_READ_FLAGS, OPEN_EXISTING_DISPOSITION, -1, true);
    }
    if (!stream) return false;
    const uint32_t expected = SideFileSize();
    const int64_t size = stream->GetSize();
    // The size must match exactly: 8 or 16 bytes for the checksum, plus 4 with generations. This
    // rejects truncated files and those written under another mode or generation setting.
    if (size != static_cast<int64_t>(expected)) {
        LOG(main, 1, "Checksum VerifyBuffer failed: %s, ChecksumSize = %d, FileSize = %d", sidePath.GetText(),
            static_cast<int32_t>(expected), static_cast<int32_t>(size));
        delete stream;
        return false;
    }
    uint8_t bytes[20] = {};
    const bool read = ReadStreamExactly(*stream, bytes, expected);
    delete stream;
    if (!read) return false;
    // Zeroed so that the generation reads as 0 when generations are off.
    SIDE_FILE side{};
    uint32_t offset = 0;
    if (generations_) {
        side.generation = ReadLe32(bytes);
        offset = 4;
    }
    std::memcpy(side.checksum, bytes + offset, ChecksumSize());
    cache_[CACHE_KEY(root, path)] = side;
    *out = side;
    return true;
}

// True when the mode is off, even without a root. Otherwise a missing or unreadable side file
// counts as a failed check, just like a mismatch.
bool FILE_CHECKSUMS::VerifyBuffer(const void* data, uint32_t length, FILESYS_ROOT_BASE* root, const WSTRING& path) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (mode_ == MODE_OFF) return true;
    if (!root) return false;
    SIDE_FILE side;
    if (!LoadSideFile(root, path, &side)) return false;
    uint8_t checksum[16];
    ComputeChecksum(data, length, checksum);
    return std::memcmp(checksum, side.checksum, ChecksumSize()) == 0;
}

bool FILE_CHECKSUMS::VerifyStream(FILE_STREAM& stream, FILESYS_ROOT_BASE* root, const WSTRING& path) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (mode_ == MODE_OFF) return true;
    if (!root) return false;
    SIDE_FILE side;
    // Loaded before the stream is touched, so a missing side file fails without consuming any of
    // it.
    if (!LoadSideFile(root, path, &side)) return false;
    uint8_t checksum[16];
    if (!ComputeStreamChecksum(stream, checksum)) return false;
    return std::memcmp(checksum, side.checksum, ChecksumSize()) == 0;
}

// An empty path means the save's own path or, with generations on, the older of its two copies. A
// given path is used as it stands but still gets the next generation number. False when the mode
// is off, there is no root or the write fails.
bool FILE_CHECKSUMS::Update(SAVE_FILE& file, const void* data, uint32_t length, const WSTRING& path,
                            int32_t limit, REPLACE_DURABILITY durability) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (mode_ == MODE_OFF || !file.root) return false;
    WSTRING chosen = path.IsEmpty() ? file.path : path;
    if (path.IsEmpty() && generations_) {
        // Takes lock_ again while this method holds it, as NextGeneration and GetSideFilePath do,
        // so the lock has to be re-entrant.
        PickWriteTarget(file);
        chosen = file.writePath;
    }
    SIDE_FILE side{};
    side.generation = generations_ ? NextGeneration(file) : 0;
    ComputeChecksum(data, length, side.checksum);
    uint8_t bytes[20];
    uint32_t size = 0;
    if (generations_) {
        WriteLe32(bytes, side.generation);
        size = 4;
    }
    std::memcpy(bytes + size, side.checksum, ChecksumSize());
    size += ChecksumSize();
    const CSTRING sidePath = WidePathToUtf8(GetSideFilePath(chosen));
    if (ReplaceFileContent(*file.root, sidePath, bytes, size, SIDE_FILE_WRITE_FLAGS, limit, true, durability) !=
        REPLACE_DONE) {
        // The side file keeps its old state; so does the cache.
        return false;
    }
    cache_[CACHE_KEY(file.root, chosen)] = side;
    return true;
}

// Fills the two numbers once per SAVE_FILE; later calls keep them until generationsKnown is
// cleared. A copy without a readable side file gets 0, which therefore means "no valid copy".
void FILE_CHECKSUMS::ReadGenerations(SAVE_FILE& file) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (file.generationsKnown) return;
    SIDE_FILE side;
    file.generationA = file.root && LoadSideFile(file.root, file.pathA, &side) ? side.generation : 0;
    file.generationB = file.root && LoadSideFile(file.root, file.pathB, &side) ? side.generation : 0;
    file.generationsKnown = true;
}

uint32_t FILE_CHECKSUMS::NextGeneration(SAVE_FILE& file) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    ReadGenerations(file);
    const uint32_t newer = IsCopyBNewer(file.generationA, file.generationB) ? file.generationB : file.generationA;
    // Stays within 1 to GENERATION_LIMIT: 0 gives 1, and GENERATION_LIMIT wraps to 1. The result
    // must never be 0, as that marks a missing copy.
    return newer % GENERATION_LIMIT + 1;
}

void FILE_CHECKSUMS::PickWriteTarget(SAVE_FILE& file) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (!generations_) return;
    ReadGenerations(file);
    // Overwrites the older copy so the newer one survives a failed write. With neither present (0
    // and 0) B counts as newer, so the first save goes to A as generation 1 and the next to B as
    // generation 2.
    file.writePath = IsCopyBNewer(file.generationA, file.generationB) ? file.pathA : file.pathB;
}

void FILE_CHECKSUMS::PickReadTarget(SAVE_FILE& file) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (!generations_) return;
    ReadGenerations(file);
    file.readPath = IsCopyBNewer(file.generationA, file.generationB) ? file.pathB : file.pathA;
}

// A small lead for B means newer, while a lead beyond GENERATION_WINDOW means A has wrapped and is
// the newer one. A missing A (0) lets B win whatever its lead.
bool FILE_CHECKSUMS::IsCopyBNewer(uint32_t a, uint32_t b) {
    const int32_t difference = static_cast<int32_t>(b - a);
    if (difference >= 0 && (a == 0 || difference <= GENERATION_WINDOW)) return true;
    // Far behind: B's counter wrapped past A's.
    return difference < -GENERATION_WINDOW && b != 0;
}

// Takes the data file's path. The next check then reads the side file from storage again, which is
// needed once it has been changed or removed other than through Update.
void FILE_CHECKSUMS::Forget(FILESYS_ROOT_BASE* root, const WSTRING& path) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    cache_.erase(CACHE_KEY(root, path));
}
