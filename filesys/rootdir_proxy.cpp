/*
 * Stands between a root and one directory. Translate takes the mount prefix off incoming paths,
 * the inner directory does the work, and WithPrefix puts the prefix back on the keys of listings;
 * until SetMountPrefix is called both leave everything as it is. Open also wraps the inner stream
 * as the flags ask, in a fixed order: cache, write buffer, memory image. It keeps its failures in
 * lastError_, which GetLastError prefers to the inner directory's error.
 */
#include "filesys/rootdir_proxy.h"

#include <string>

#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "filesys/buffered_write_stream.h"
#include "filesys/cached_file.h"
#include "filesys/file_cache.h"
#include "filesys/file_stream.h"
#include "filesys/memory_image_stream.h"
#include "filesys/stream_codes.h"

ROOTDIR_PROXY::ROOTDIR_PROXY(ROOTDIR* inner, FILECACHE* fileCache) : inner_(inner), fileCache_(fileCache) {}

ROOTDIR_PROXY::~ROOTDIR_PROXY() = default;

// False means that the path does not lie under the mount prefix, and the callers then fail without
// asking the inner directory. With prefix "data/maps/" the path "data/maps/a.txt" becomes "a.txt";
// with "data/maps" it becomes "/a.txt", whose leading separator still means relative to the base.
bool ROOTDIR_PROXY::Translate(const CSTRING& path, CSTRING& inner) const {
    if (!hasPrefix_) {
        inner = path;
        return true;
    }
    const char* text = path.GetText();
    const int32_t length = path.GetLength();
    const char* prefix = prefix_.GetText();
    int32_t n = prefix_.GetLength();
    // An empty prefix counts as ending with a slash, so that the boundary test below lets every
    // path through.
    const bool prefixEndsWithSlash = n == 0 || prefix[n - 1] == '/';
    // The folder itself, named without the prefix's trailing '/'.
    if (n > 0 && prefixEndsWithSlash && length == n - 1 && std::char_traits<char>::compare(text, prefix, length) == 0) {
        // For prefix "data/maps/" (10 characters) the path "data/maps" has 9 and would fail the
        // prefix test below, though it names the mounted folder itself.
        inner = CSTRING();
        return true;
    }
    // The comparison is exact, upper and lower case included.
    if (length < n || std::char_traits<char>::compare(text, prefix, n) != 0) return false;
    // The prefix must end at a component boundary: "data/map" may not claim "data/maps/a.txt".
    if (!prefixEndsWithSlash && n < length && text[n] != '/' && text[n] != '\\') return false;
    inner = path.Tail(n);
    inner.ReplaceChar('\\', '/');
    return true;
}

bool ROOTDIR_PROXY::CanWrite(const CSTRING& path, uint32_t flags, int32_t disposition) {
    return inner_->CanWrite(path, flags, disposition);
}

FILE_STREAM* ROOTDIR_PROXY::Open(const CSTRING& path, uint32_t flags, int32_t disposition) {
    CSTRING inner;
    if (!Translate(path, inner)) return nullptr;
    // Asked with the translated path and before the open, so a directory that does not accept the
    // write is not touched.
    if ((flags & OPEN_WRITE) && !inner_->CanWrite(inner, flags, disposition)) return nullptr;
    // Cleared first, so that an earlier failure is not reported for this open.
    lastError_ = STREAM_OK;
    FILE_STREAM* stream = inner_->Open(inner, flags, disposition);
    if (!stream) {
        lastError_ = inner_->GetLastError();
        return nullptr;
    }
    // A stream that already caches is not wrapped a second time. From here on stream names the
    // outermost wrapper, and the later steps work on that.
    if ((flags & OPEN_CACHED) && !(stream->GetStreamFlags() & STREAM_FLAG_CACHED)) {
        stream = new CACHEDFILE(stream, FILECACHE::CHUNK_SHIFT, (flags & OPEN_CACHE_OPTION) != 0, false);
    }
    if (flags & OPEN_BUFFERED_WRITE) stream = new BUFFERED_WRITE_STREAM(stream, WRITE_BUFFER_SIZE);
    if (flags & (OPEN_IN_MEMORY | OPEN_MEMORY_IF_SMALL)) {
        const int64_t size = stream->GetSize();
        if (size <= MEMORY_IMAGE_LIMIT) {
            int32_t error = STREAM_OK;
            // The stream is not used again after this call, whether or not an image came out.
            FILE_STREAM* image = MEMORY_IMAGE_STREAM::Load(stream, &error);
            if (!image) lastError_ = error;
            return image;
        }
        // Too large for an image: OPEN_MEMORY_IF_SMALL settles for the ordinary stream, also when
        // both flags are set, while OPEN_IN_MEMORY alone makes the open fail.
        if (!(flags & OPEN_MEMORY_IF_SMALL)) {
            delete stream;
            lastError_ = STREAM_ERROR_UNNAMED;
            return nullptr;
        }
    }
    return stream;
}

void ROOTDIR_PROXY::SetMountPrefix(const WSTRING& path) {
    prefix_ = WidePathToUtf8(path);
    // Kept apart from the text because an empty prefix is a prefix too: paths then still have '\'
    // turned into '/', and listing keys still go through PathCombine.
    hasPrefix_ = true;
}

bool ROOTDIR_PROXY::DeleteFile(const CSTRING& path) {
    CSTRING inner;
    return Translate(path, inner) && inner_->DeleteFile(inner);
}

bool ROOTDIR_PROXY::CreateDirectory(const CSTRING& path) {
    CSTRING inner;
    return Translate(path, inner) && inner_->CreateDirectory(inner);
}

bool ROOTDIR_PROXY::DeleteDirectory(const CSTRING& path, bool contentsOnly) {
    CSTRING inner;
    return Translate(path, inner) && inner_->DeleteDirectory(inner, contentsOnly);
}

bool ROOTDIR_PROXY::CopyTree(const CSTRING& source, const CSTRING& target) {
    CSTRING innerSource, innerTarget;
    return Translate(source, innerSource) && Translate(target, innerTarget) &&
           inner_->CopyTree(innerSource, innerTarget);
}

// The counterpart of Translate for results. It takes over the listing and returns either the same
// one or a new one after deleting the old.
DIR_LISTING* ROOTDIR_PROXY::WithPrefix(DIR_LISTING* listing) const {
    if (!listing || !hasPrefix_) return listing;
    const WSTRING prefix = Utf8ToWString(prefix_.GetText(), prefix_.GetLength());
    auto* result = new DIR_LISTING();
    for (auto& entry : *listing) {
        DIR_ENTRY copy = std::move(entry.second);
        copy.key = PathCombine(prefix, entry.first);
        // Copied out because the entry that holds it is moved in the next call.
        const WSTRING key = copy.key;
        result->emplace(key, std::move(copy));
    }
    delete listing;
    return result;
}

DIR_LISTING* ROOTDIR_PROXY::ListFiles(const CSTRING& folder, const CSTRING& pattern) {
    CSTRING inner;
    if (!Translate(folder, inner)) return nullptr;
    return WithPrefix(inner_->ListFiles(inner, pattern));
}

DIR_LISTING* ROOTDIR_PROXY::ListDirs(const CSTRING& folder, const CSTRING& pattern) {
    CSTRING inner;
    if (!Translate(folder, inner)) return nullptr;
    return WithPrefix(inner_->ListDirs(inner, pattern));
}

FILE_INFO* ROOTDIR_PROXY::GetFileInfo(const CSTRING& path) {
    CSTRING inner;
    return Translate(path, inner) ? inner_->GetFileInfo(inner) : nullptr;
}

bool ROOTDIR_PROXY::SetFileTime(const CSTRING& path, const DATETIMETYPE& time) {
    CSTRING inner;
    return Translate(path, inner) && inner_->SetFileTime(inner, time);
}

void ROOTDIR_PROXY::Fingerprint(const CSTRING& path, HASH128& hash) {
    CSTRING inner;
    if (Translate(path, inner)) inner_->Fingerprint(inner, hash);
}

ROOTDIR* ROOTDIR_PROXY::OpenSubDirectory(const WSTRING& path) {
    CSTRING inner;
    if (!Translate(WidePathToUtf8(path), inner)) return nullptr;
    // Translate works on UTF-8 while this operation takes wide text, so the path is converted
    // there and back.
    return inner_->OpenSubDirectory(Utf8ToWString(inner.GetText(), inner.GetLength()));
}

bool ROOTDIR_PROXY::UsesAlternateIo() { return inner_->UsesAlternateIo(); }

int64_t ROOTDIR_PROXY::TotalBytes() { return inner_->TotalBytes(); }

int64_t ROOTDIR_PROXY::FreeBytes() { return inner_->FreeBytes(); }

bool ROOTDIR_PROXY::Rename(const CSTRING& from, const CSTRING& to) {
    CSTRING innerFrom, innerTo;
    // Both names must lie under this mount; a rename that leads out of it answers false with
    // nothing moved.
    return Translate(from, innerFrom) && Translate(to, innerTo) && inner_->Rename(innerFrom, innerTo);
}

bool ROOTDIR_PROXY::RenameReplacing(const CSTRING& from, const CSTRING& to) {
    CSTRING innerFrom, innerTo;
    return Translate(from, innerFrom) && Translate(to, innerTo) && inner_->RenameReplacing(innerFrom, innerTo);
}

bool ROOTDIR_PROXY::SyncVolume(const CSTRING& folder) {
    CSTRING inner;
    return Translate(folder, inner) && inner_->SyncVolume(inner);
}

bool ROOTDIR_PROXY::SyncFolders(const std::vector<CSTRING>& folders) {
    std::vector<CSTRING> inner(folders.size());
    for (size_t i = 0; i < folders.size(); ++i) {
        // All folders are translated before the inner directory is called, so one that lies
        // outside the mount means that none is synced.
        if (!Translate(folders[i], inner[i])) return false;
    }
    return inner_->SyncFolders(inner);
}

bool ROOTDIR_PROXY::IsAccessible() { return inner_->IsAccessible(); }

bool ROOTDIR_PROXY::Refresh() {
    // A proxy made without a cache falls back on the process-wide one. That cache is shared, so
    // the drop reaches chunks of other directories too.
    FILECACHE* cache = fileCache_ ? fileCache_ : FILECACHE::GetInstance();
    if (cache) cache->DropUnusedChunks();
    return inner_->Refresh();
}

int32_t ROOTDIR_PROXY::GetLastError() {
    // Some failures are known only here: when a file is too large for its image, the inner open
    // has succeeded and the inner directory has no error to tell.
    const int32_t own = lastError_;
    return own != 0 ? own : inner_->GetLastError();
}

WSTRING ROOTDIR_PROXY::GetPath() { return inner_->GetPath(); }

bool ROOTDIR_PROXY::Flush() { return inner_->Flush(); }
