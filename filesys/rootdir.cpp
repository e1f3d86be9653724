/*
 * Gives the defaults for operations that a kind of directory need not provide itself. Most are
 * fixed answers meaning "not supported" or "nothing to do"; the two whole-file reads are built on
 * the virtual Open, so they work for any directory that implements it.
 */
#include "filesys/rootdir.h"

#include "basic/memory_buffer.h"
#include "basic/wide_path.h"
#include "filesys/file_helpers.h"
#include "filesys/file_stream.h"
#include "filesys/stream_codes.h"

ROOTDIR::~ROOTDIR() = default;

bool ROOTDIR::IsRootView() { return false; }

bool ROOTDIR::IsOsBacked() { return false; }

MEMORY_BUFFER* ROOTDIR::ReadWholeFile(const CSTRING& path, bool terminate, bool option) {
    FILE_STREAM* stream = Open(path, option ? (OPEN_WHOLE_FILE | OPEN_READ) : OPEN_READ, OPEN_EXISTING_DISPOSITION);
    if (!stream) return nullptr;
    MEMORY_BUFFER* buffer = stream->ReadAll(terminate);
    delete stream;
    return buffer;
}

void ROOTDIR::SetMountPrefix(const WSTRING&) {}

bool ROOTDIR::MakeWritable(const WSTRING&) { return false; }

WSTRING ROOTDIR::GetPath() { return WSTRING(); }

bool ROOTDIR::ReadFileToBuffer(const WSTRING& path, std::vector<uint8_t>& out) {
    FILE_STREAM* stream = Open(WidePathToUtf8(path), OPEN_READ, OPEN_EXISTING_DISPOSITION);
    if (!stream) {
        // Emptied so that what the caller had in the buffer is not taken for the file's content.
        out.clear();
        return false;
    }
    const bool ok = ReadStreamRest(*stream, out);
    delete stream;
    return ok;
}

// With nothing kept in memory there is nothing to store, which counts as success.
bool ROOTDIR::Flush() { return true; }

bool ROOTDIR::RenameReplacing(const CSTRING&, const CSTRING&) { return false; }

bool ROOTDIR::SyncVolume(const CSTRING&) { return false; }

bool ROOTDIR::SyncFolders(const std::vector<CSTRING>&) { return false; }
