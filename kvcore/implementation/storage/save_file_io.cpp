#include "kvcore/implementation/storage/save_file_io.h"

#include <algorithm>
#include <cstring>

#include "basic/debug_logger.h"
#include "basic/memory.h"
#include "basic/memory_hooks.h"
#include "basic/wide_path.h"
#include "filesys/file_checksums.h"
#include "filesys/file_helpers.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root_base.h"
#include "filesys/replace_file.h"
#include "filesys/save_file.h"
#include "filesys/stream_codes.h"
#include "platform/folder_listings.h"

namespace {

// Saved-state files are read whole into memory.
constexpr uint32_t READ_FLAGS = OPEN_READ | OPEN_IN_MEMORY;

enum READ_RESULT { READ_OK, READ_OPEN_FAILED, READ_SHORT, READ_NO_MEMORY, READ_MISMATCH };

FILE_CHECKSUMS* ChecksumsWithGenerations() {
    FILE_CHECKSUMS* checksums = FILE_CHECKSUMS::Get();
    return checksums && checksums->IsGenerationEnabled() ? checksums : nullptr;
}

READ_RESULT ReadWhole(FILESYS_ROOT_BASE& root, const WSTRING& path, uint32_t openFlags, bool verify, void** data,
                      uint32_t* size) {
    const CSTRING narrow = WidePathToUtf8(path);
    FILE_STREAM* stream = root.Open(narrow, openFlags | READ_FLAGS, OPEN_EXISTING_DISPOSITION, -1, false);
    if (!stream && RestoreInterruptedReplace(root, narrow)) {
        stream = root.Open(narrow, openFlags | READ_FLAGS, OPEN_EXISTING_DISPOSITION, -1, false);
    }
    if (!stream) {
        if (FILE_CHECKSUMS* checksums = FILE_CHECKSUMS::Get()) checksums->Forget(&root, path);
        return READ_OPEN_FAILED;
    }
    const int64_t length = stream->GetSize();
    if (length < 0 || length > int64_t(UINT32_MAX) - 3) {
        delete stream;
        return READ_SHORT;
    }
    const uint32_t bytes = static_cast<uint32_t>(length);
    uint8_t* buffer;
    {
        // The size comes from the file: a file too large to hold fails this
        // read, not the program.
        NON_FATAL_ALLOCATION_SCOPE nonFatal;
        buffer = static_cast<uint8_t*>(AllocMemory((bytes + 3) & ~uint32_t(3)));
    }
    if (!buffer) {
        delete stream;
        LOG(main, 1, "PERSISTENCYMANAGER_IMP::Load no memory for %s (%u bytes)", narrow.GetText(), bytes);
        return READ_NO_MEMORY;
    }
    const bool complete = ReadStreamExactly(*stream, buffer, bytes);
    delete stream;
    if (!complete) {
        FreeMemory(buffer);
        LOG(main, 1, "PERSISTENCYMANAGER_IMP::Load cannot read %s whole", narrow.GetText());
        return READ_SHORT;
    }
    if (verify) {
        FILE_CHECKSUMS* checksums = FILE_CHECKSUMS::Get();
        if (checksums && !checksums->VerifyBuffer(buffer, bytes, &root, path)) {
            FreeMemory(buffer);
            return READ_MISMATCH;
        }
    }
    *data = buffer;
    *size = bytes;
    return READ_OK;
}

// Deletes a file and its side file, and drops the side file from the
// cache.
// Most of the names asked for do not exist (only one of the plain file and
// the two copies is in use), so a false answer is no failure here.
void DeleteWithSideFile(FILESYS_ROOT_BASE& root, const WSTRING& path) {
    (void)DeleteFileAndLeftovers(root, WidePathToUtf8(path));
    FILE_CHECKSUMS* checksums = FILE_CHECKSUMS::Get();
    if (!checksums) return;
    const WSTRING side = checksums->GetSideFilePath(path);
    if (!side.IsEmpty()) (void)DeleteFileAndLeftovers(root, WidePathToUtf8(side));
    checksums->Forget(&root, path);
}

// Whether the file holds exactly size bytes equal to data and, with
// sideFile, its side file vouches for them. Reads in pieces, touches
// nothing.
bool HoldsContent(FILESYS_ROOT_BASE& root, const WSTRING& path, uint32_t openFlags, const void* data, uint32_t size,
                  FILE_CHECKSUMS* sideFile) {
    const uint32_t flags = (openFlags & ~uint32_t(OPEN_WRITE | OPEN_IN_MEMORY)) | OPEN_READ;
    FILE_STREAM* stream = root.Open(WidePathToUtf8(path), flags, OPEN_EXISTING_DISPOSITION, -1, false);
    if (!stream) return false;
    bool same = stream->GetSize() == int64_t(size);
    const uint8_t* expected = static_cast<const uint8_t*>(data);
    uint8_t piece[4096];
    for (uint32_t done = 0; same && done < size;) {
        const uint32_t want = std::min<uint32_t>(size - done, sizeof piece);
        same = ReadStreamExactly(*stream, piece, want) && std::memcmp(piece, expected + done, want) == 0;
        done += want;
    }
    delete stream;
    return same && (!sideFile || sideFile->VerifyBuffer(data, size, &root, path));
}

// Whether a save of the buffer would leave what is there already (see
// WriteSaveFile).
bool SaveChangesNothing(FILESYS_ROOT_BASE& root, const SAVE_FILE& file, int32_t twoCopies, uint32_t openFlags,
                        const void* data, uint32_t size) {
    FILE_CHECKSUMS* checksums = FILE_CHECKSUMS::Get();
    FILE_CHECKSUMS* sideFiles =
        twoCopies && checksums && checksums->GetMode() != FILE_CHECKSUMS::MODE_OFF ? checksums : nullptr;
    if (sideFiles && sideFiles->IsGenerationEnabled()) {
        // Either copy may be the one read after a fault of the other.
        return HoldsContent(root, file.pathA, openFlags, data, size, sideFiles) &&
               HoldsContent(root, file.pathB, openFlags, data, size, sideFiles);
    }
    return HoldsContent(root, file.writePath, openFlags, data, size, sideFiles);
}

}  // namespace

bool WriteSaveFile(FILESYS_ROOT_BASE& root, const WSTRING& path, const void* data, uint32_t size, int32_t twoCopies,
                   uint32_t openFlags, int32_t attributes, bool writableOnly, CSTRING* reason,
                   REPLACE_DURABILITY durability) {
    // A save looks for its file, its temporary and their leftovers, most of
    // them missing, each a read of the folder: the folder is read once.
    platform::FOLDER_LISTING_SCOPE listings;
    SAVE_FILE file = SAVE_FILE::Create(&root, path);
    FILE_CHECKSUMS* checksums = FILE_CHECKSUMS::Get();
    if (twoCopies && checksums) checksums->PickWriteTarget(file);
    if (SaveChangesNothing(root, file, twoCopies, openFlags, data, size)) return true;
    const REPLACE_RESULT result = ReplaceFileContent(root, WidePathToUtf8(file.writePath), data, size,
                                                     openFlags | OPEN_WRITE, attributes, writableOnly, durability);
    if (result != REPLACE_DONE) {
        *reason = CSTRING::ConstructCopy(DescribeReplaceResult(result));
        return false;
    }
    if (twoCopies && checksums && checksums->GetMode() != FILE_CHECKSUMS::MODE_OFF &&
        !checksums->Update(file, data, size, WSTRING(), attributes, durability)) {
        *reason = CSTRING::ConstructLiteral("cannot write the side file");
        return false;
    }
    return true;
}

int ReadSaveFile(FILESYS_ROOT_BASE& root, const WSTRING& path, int32_t twoCopies, uint32_t openFlags, void** data,
                 uint32_t* size) {
    *data = nullptr;
    *size = 0;
    FILE_CHECKSUMS* checksums = twoCopies ? ChecksumsWithGenerations() : nullptr;
    if (checksums) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            // A fresh record reads the generations again: a copy deleted by
            // the first attempt no longer counts.
            SAVE_FILE file = SAVE_FILE::Create(&root, path);
            checksums->PickReadTarget(file);
            const bool readsB = FILE_CHECKSUMS::IsCopyBNewer(file.generationA, file.generationB);
            // Only a copy with a side file can be verified.
            if ((readsB ? file.generationB : file.generationA) == 0) break;
            const READ_RESULT result = ReadWhole(root, file.readPath, openFlags, true, data, size);
            if (result == READ_OK) return 1;
            if (result != READ_MISMATCH) return 0;
            LOG(main, 2, "PERSISTENCYMANAGER_IMP::Load %s does not match its side file; deleted",
                WidePathToUtf8(file.readPath).GetText());
            DeleteWithSideFile(root, file.readPath);
        }
    }
    // A file saved without the two copies.
    return ReadWhole(root, path, openFlags, false, data, size) == READ_OK ? 1 : 0;
}

void DeleteSaveFile(FILESYS_ROOT_BASE& root, const WSTRING& path) {
    DeleteWithSideFile(root, path);
    if (ChecksumsWithGenerations()) {
        const SAVE_FILE file = SAVE_FILE::Create(&root, path);
        DeleteWithSideFile(root, file.pathA);
        DeleteWithSideFile(root, file.pathB);
    }
}
