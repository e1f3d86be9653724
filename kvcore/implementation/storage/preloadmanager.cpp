/*
 * Opens and creates cached preload files, letting a reader through only when the program version
 * and the caller's digest at the head of the file both match. Both opens first pass EnsureFolder,
 * which until it has succeeded once prepares the folder and checks its stamp, using the same two
 * opens to do so. An open that is refused gives null, which callers must expect. SumFingerprints
 * stands apart: it works only on the entries and the hash it is given.
 */
#include "kvcore/implementation/storage/preloadmanager.h"

#include <cstring>

#include "basic/debug_logger.h"
#include "basic/hash128.h"
#include "basic/implementation_registry.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "filesys/buffered_reader.h"
#include "filesys/dir_entry.h"
#include "filesys/file_helpers.h"
#include "filesys/file_info.h"
#include "filesys/filesys_root.h"
#include "filesys/persistent_input_stream.h"
#include "filesys/persistent_output_stream.h"
#include "kvcore/implementation/storage/program_version.h"
#include "kvcore/implementation/storage/rootdir_by_name.h"
#include "kvcore/interface/ipersistencymanager.h"

namespace {

class PRELOADMANAGER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new PRELOADMANAGER(GetPackedProgramVersion()); }
};

PRELOADMANAGER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IPRELOADMANAGER::NAME(), "PRELOADMANAGER");

const char CACHE_ROOT[] = "cache";
const char STAMP_NAME[] = "preloadmgr";

// Shifting fixes the byte order whatever the machine's own is: 0x090C2C30 is stored as 30 2C 0C
// 09, which OpenForRead puts together again.
void PutLittleEndian32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}


}  // namespace

PRELOADMANAGER::PRELOADMANAGER(uint32_t version) : version_(version) { fileSystem_.Acquire(); }

// Mixes nothing but the version into a fresh hash, so a later run of the same version arrives at
// the same 16 bytes and accepts the stamp.
void PRELOADMANAGER::StampDigest(uint32_t version, uint8_t digest[16]) {
    HASH128 hash;
    hash.MixWord(version);
    PutLittleEndian32(digest, hash.h0);
    PutLittleEndian32(digest + 4, hash.h1);
    PutLittleEndian32(digest + 8, hash.h2);
    PutLittleEndian32(digest + 12, hash.h3);
}

void PRELOADMANAGER::GetPath(WSTRING* path, const CSTRING& name) {
    WSTRING result = WSTRING::ConstructLiteral(u"preloads/");
    const WSTRING wide = WidenLatin1(name);
    result.Append(wide.GetText(), wide.GetLength());
    result.AppendCStr(u".prl");
    *path = result;
}

bool PRELOADMANAGER::EnsureFolder() {
    std::lock_guard<std::recursive_mutex> guard(folderMutex_);
    if (ready_) return true;
    FILESYS_ROOT* cache = fileSystem_ ? fileSystem_->GetRoot(CACHE_ROOT) : nullptr;
    // Asked again next time: a directory may be mounted later.
    if (!cache || cache->GetMountCount() == 0) return false;
    const WSTRING folder = WSTRING::ConstructLiteral(u"preloads");
    PrepareFolderByName(*cache, folder);
    // The lookup decides, not the answer of the call above: a missing entry or a plain file of
    // that name leaves ready_ false, and the next open tries again.
    FILE_INFO* info = cache->GetFileInfo(WidePathToUtf8(folder), -1);
    const bool isFolder = info && info->directory;
    delete info;
    if (!isFolder) return false;

    // From here the opens below skip this check.
    ready_ = true;
    uint8_t stamp[16];
    StampDigest(version_, stamp);
    const CSTRING stampName = CSTRING::ConstructLiteral(STAMP_NAME);
    // This open enters EnsureFolder again on the same thread: the recursive mutex lets it in and
    // ready_, already set, ends it at once. Other threads wait at the lock until the stamp is
    // settled.
    if (BUFFERED_READER* reader = OpenForRead(stampName, stamp)) {
        delete reader;
        return true;
    }
    // Made by another version (or never): nothing in the folder is valid.
    RemoveFolderByName(*cache, folder, 1);
    // The stamp is a header without payload, so the holder is dropped at once; a null one is
    // harmless to delete.
    delete OpenForWrite(stampName, stamp);
    return true;
}

BUFFERED_READER* PRELOADMANAGER::OpenForRead(const CSTRING& name, const uint8_t digest[16]) {
    if (!EnsureFolder()) return nullptr;
    WSTRING path;
    GetPath(&path, name);
    const CSTRING narrowPath = WideToUtf8(path);
    PERSISTENT_INPUT_STREAM* stream =
        new PERSISTENT_INPUT_STREAM(CSTRING::ConstructLiteral(CACHE_ROOT), path, 1, 0);
    if (!stream->HasContent() || stream->GetSize() == 0) {
        LOG(preload, 3, "Preload file missing: '%s'", narrowPath.GetText());
        delete stream;
        return nullptr;
    }
    BUFFERED_READER* reader = new BUFFERED_READER(stream, READ_BLOCK_SIZE);
    uint8_t header[4] = {};
    // A file too short for the four bytes counts as version 0.
    const uint32_t found = reader->Read(header, 4) ? uint32_t(header[0]) | (uint32_t(header[1]) << 8) |
                                                         (uint32_t(header[2]) << 16) | (uint32_t(header[3]) << 24)
                                                   : 0;
    if (found != version_) {
        LOG(preload, 3, "Preload file version mismatch: '%s' (%08lX - %08lX)", narrowPath.GetText(), found, version_);
        delete reader;
        return nullptr;
    }
    uint8_t stored[16] = {};
    if (!reader->Read(stored, 16) || std::memcmp(stored, digest, 16) != 0) {
        LOG(preload, 3, "Preload file CRC mismatch: '%s'", narrowPath.GetText());
        delete reader;
        return nullptr;
    }
    // The 20 header bytes are consumed, so the caller's first read starts at the payload.
    return reader;
}

STREAM_HOLDER* PRELOADMANAGER::OpenForWrite(const CSTRING& name, const uint8_t digest[16]) {
    if (!EnsureFolder()) return nullptr;
    WSTRING path;
    GetPath(&path, name);
    const CSTRING root = CSTRING::ConstructLiteral(CACHE_ROOT);
    {
        // The inner scope gives the manager back before the output stream is made; without a
        // manager the write goes ahead with no deletion first.
        SERVICE_REF<IPERSISTENCYMANAGER> manager;
        if (manager.Acquire()) manager->DeleteFile(root, path);
    }
    PERSISTENT_OUTPUT_STREAM* stream = new PERSISTENT_OUTPUT_STREAM(root, path, 1, 0, 51);
    uint8_t version[4];
    PutLittleEndian32(version, version_);
    const bool written = stream->Write(version, 4) == 4 && stream->Write(digest, 16) == 16;
    if (!written) {
        delete stream;
        return nullptr;
    }
    return new STREAM_HOLDER(stream);
}

uint32_t PRELOADMANAGER::SumFingerprints(const std::map<WSTRING, DIR_ENTRY, PathNoCaseLess>& entries,
                                         HASH128& hash) {
    uint32_t sum = 0;
    for (const auto& entry : entries) {
        // The hash takes the entries in the map's sorted order, so insertion order has no
        // influence.
        FileEntryFingerprint(entry.second, hash);
        // The sum wraps at 32 bits: sizes 0xFFFFFFFF and 2 give 1.
        sum += static_cast<uint32_t>(entry.second.size);
    }
    return sum;
}
