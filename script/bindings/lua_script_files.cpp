// Running script files: the compiled-chunk cache in the preload manager,
// and dofile / myDoFile.
#include "basic/debug_logger.h"
#include "basic/hash128.h"
#include "basic/outside_path.h"
#include "basic/text_convert.h"
#include "filesys/buffered_reader.h"
#include "filesys/file_helpers.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/app_folder.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/ipreloadmanager.h"
#include "kvcore/interface/service_ref.h"
#include "script/bindings/lua_imp.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const uint8_t kPrecompiledSignature[6] = {0x1B, 'L', 'u', 'a', 'Q', 0x00};
const uint8_t kUtf8Mark[3] = {0xEF, 0xBB, 0xBF};

// The size is compared first, so memcmp never reads past the end of a short buffer.
bool StartsWith(const std::vector<uint8_t>& bytes, const uint8_t* prefix, size_t length) {
    return bytes.size() >= length && std::memcmp(bytes.data(), prefix, length) == 0;
}

// Whether the file begins with the precompiled signature; the stream is
// back at its start afterwards.
bool IsPrecompiledFile(FILE_STREAM& stream) {
    uint8_t head[6] = {};
    // A file shorter than six bytes gives a short read and counts as source; memcmp then isn't
    // reached.
    const bool precompiled = stream.Read(head, sizeof head) == static_cast<int32_t>(sizeof head) &&
                             std::memcmp(head, kPrecompiledSignature, sizeof head) == 0;
    // The rewind happens whatever the answer, because the loaders take the stream from its start.
    stream.Seek(0, 0);
    return precompiled;
}

// "compiled_lua_<title>_<hash of the full path>".
CSTRING CacheKey(const WSTRING& path) {
    const char16_t* text = path.GetText();
    const int32_t length = path.GetLength();
    // For "scripts/ui/menu.lua" the last separator is at index 10, so start is 11; the dot at 15
    // becomes end and the title is "menu". The backward search stops at start, so a dot in a
    // folder name is not taken for an extension. A name without a dot is used whole.
    int32_t start = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] == u'/' || text[i] == u'\\') start = i + 1;
    }
    int32_t end = length;
    for (int32_t i = length - 1; i >= start; --i) {
        if (text[i] == u'.') {
            end = i;
            break;
        }
    }
    const CSTRING title = WSTRING::ConstructFromChars(text + start, end - start).ToNarrow();
    char key[600];
    // The title is cut to 500 bytes so that the hash always fits: 13 + 500 + 1 + 8 hex digits and
    // the terminator make 523 of the 600 bytes. The hash covers the whole path and so tells apart
    // files of the same title in different folders.
    std::snprintf(key, sizeof key, "compiled_lua_%.500s_%x", title.GetText(), path.Hash());
    CSTRING result;
    result.AssignCStr(key);
    return result;
}

// The stream's identity with 1 mixed in: any change of the file gives
// another stamp.
void CacheStamp(FILE_STREAM& stream, uint8_t digest[16]) {
    HASH128 hash;
    stream.Fingerprint(hash);
    hash.MixWord(1);
    const uint32_t lanes[4] = {hash.h0, hash.h1, hash.h2, hash.h3};
    for (int lane = 0; lane < 4; ++lane) {
        // Bytes go out lowest first, whatever the machine's order: a lane of 0x11223344 becomes 44
        // 33 22 11.
        for (int b = 0; b < 4; ++b) digest[lane * 4 + b] = static_cast<uint8_t>(lanes[lane] >> (8 * b));
    }
}

// Collects a dump and, when it goes, writes it into its cache item: the
// length (4 bytes, little-endian), then the chunk.
class COMPILED_CHUNK_WRITER {
public:
    explicit COMPILED_CHUNK_WRITER(STREAM_HOLDER* item) : item_(item) {}
    ~COMPILED_CHUNK_WRITER() {
        // Without an item the writer only collects, which lets the caller dump in the same way
        // when there is no cache.
        if (item_ == nullptr) return;
        FILE_STREAM* stream = item_->GetStream();
        uint8_t length[4];
        // A chunk of 300 bytes gets the prefix 2C 01 00 00. An empty dump leaves a length of 0,
        // which LoadCachedChunk refuses. The item is still alive here, since members are destroyed
        // after this body.
        for (int b = 0; b < 4; ++b) length[b] = static_cast<uint8_t>(bytes.size() >> (8 * b));
        if (stream->Write(length, 4) == 4 && !bytes.empty()) {
            stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        }
    }
    COMPILED_CHUNK_WRITER(const COMPILED_CHUNK_WRITER&) = delete;
    COMPILED_CHUNK_WRITER& operator=(const COMPILED_CHUNK_WRITER&) = delete;

    // The callback for LuaChunkDump, which may deliver the chunk in several pieces; each is
    // appended. Returning 0 lets the dump go on.
    static int32_t Write(lua_State*, const void* data, size_t count, void* writer) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        static_cast<COMPILED_CHUNK_WRITER*>(writer)->bytes.insert(static_cast<COMPILED_CHUNK_WRITER*>(writer)->bytes.end(),
                                                                  bytes, bytes + count);
        return 0;
    }

    std::vector<uint8_t> bytes;

private:
    std::unique_ptr<STREAM_HOLDER> item_;
};

// The cached chunk, loaded; false (nothing pushed) when the item is
// missing, cut or does not load.
bool LoadCachedChunk(lua_State* L, IPRELOADMANAGER& preload, const CSTRING& key, const uint8_t digest[16],
                     const CSTRING& chunkName) {
    std::unique_ptr<BUFFERED_READER> reader(preload.OpenForRead(key, digest));
    if (!reader) return false;
    uint8_t length[4];
    if (!reader->Read(length, 4)) return false;
    // Each byte is widened to unsigned before its shift; otherwise a high byte of 0x80 or more
    // would be shifted into the sign bit of an int.
    const uint32_t size = uint32_t(length[0]) | (uint32_t(length[1]) << 8) | (uint32_t(length[2]) << 16) |
                          (uint32_t(length[3]) << 24);
    // The length comes from the stored item, so it is bounded before it decides the size of the
    // allocation.
    if (size == 0 || size > MEMORY_IMAGE_LIMIT) return false;
    std::vector<char> chunk(size);
    if (!reader->Read(chunk.data(), size)) return false;
    if (LuaLoadBuffer(L, chunk.data(), chunk.size(), chunkName.GetText(), true) == LUA_STATUS_OK) return true;
    // A failed load leaves its error message on the stack. It is dropped without a report, as the
    // caller then compiles the source anew.
    LuaPop(L, 1);
    return false;
}

}  // namespace

bool LUA_IMP::RunScriptFile(FILE_STREAM* stream) {
    // A stream of a native caller: from the program's folder when its file
    // lies there.
    const CSTRING app = GetAppFolder();
    // The null test must stay first, because the path test calls into the stream. An empty program
    // folder counts as outside.
    const bool inProgramFolder = stream != nullptr && !app.IsEmpty() &&
                                 IsPathInside(stream->GetName(), Utf8ToWString(app.GetText(), app.GetLength()));
    return RunFile(stream, inProgramFolder);
}

bool LUA_IMP::RunFile(FILE_STREAM* stream, bool fromProgramRoot) {
    // Ownership passes in here, so the stream is destroyed on every return, the early one below
    // included. Callers must not touch it afterwards.
    const std::unique_ptr<FILE_STREAM> owned(stream);
    if (stream == nullptr || state_ == nullptr) return false;
    // Both loaders leave either the chunk or an error state on the stack; restoring this height at
    // the end clears whatever loading and running left there.
    const int32_t top = LuaGetTop(state_);
    // Only source files go through the cache. A precompiled file takes the direct path even with
    // compileOnTheFly_ set, and there fromProgramRoot decides whether it is accepted.
    const bool loaded = compileOnTheFly_ && !IsPrecompiledFile(*stream) ? LoadCachedOrCompiled(*stream)
                                                                        : LoadWholeFile(*stream, fromProgramRoot);
    const bool ran = loaded && RunLoaded();
    LuaSetTop(state_, top);
    return ran;
}

bool LUA_IMP::LoadCachedOrCompiled(FILE_STREAM& stream) {
    lua_State* L = state_;
    const WSTRING path = stream.GetName();
    const CSTRING chunkName = path.ToNarrow();
    const CSTRING key = CacheKey(path);
    uint8_t digest[16];
    // Taken once, before lookup, so that a chunk stored below carries the same stamp that the
    // lookup used.
    CacheStamp(stream, digest);
    SERVICE_REF<IPRELOADMANAGER> preload;
    const bool cached = preload.Acquire();
    // Without the preload manager the script still runs; it is just compiled on each call.
    if (cached && LoadCachedChunk(L, *preload.Get(), key, digest, chunkName)) return true;

    std::vector<uint8_t> text;
    // The stream is rewound first, since the text must be read whole wherever the fingerprint left
    // the position.
    if (!stream.Seek(0, 0) || !ReadStreamRest(stream, text)) return false;
    int32_t status;
    // Text with a UTF-8 mark is widened and compiled as a wide string; other text is compiled from
    // its bytes as they are.
    if (StartsWith(text, kUtf8Mark, sizeof kUtf8Mark)) {
        const WSTRING wide = Utf8ToWString(reinterpret_cast<const char*>(text.data()), static_cast<int32_t>(text.size()));
        status = LuaLoadWideString(L, wide.GetText());
    } else {
        // The source also serves as the chunk name, which must be zero-terminated. The added zero
        // is left out of the length passed to the loader.
        text.push_back(0);
        const char* source = reinterpret_cast<const char*>(text.data());
        status = LuaLoadBuffer(L, source, text.size() - 1, source);
    }
    if (status != LUA_STATUS_OK) {
        ReportLoadError();
        return false;
    }
    // The stripped dump is what runs now and on every later start.
    std::vector<uint8_t> chunk;
    {
        // The inner block matters: its end destroys the writer, which stores the item. The bytes
        // are copied out before that. The dump leaves the compiled function on the stack, so it is
        // popped before the stripped chunk is loaded in its place.
        COMPILED_CHUNK_WRITER writer(cached ? preload->OpenForWrite(key, digest) : nullptr);
        LuaChunkDump(L, &COMPILED_CHUNK_WRITER::Write, &writer, 1, '=');
        chunk = writer.bytes;
    }
    LuaPop(L, 1);
    if (LuaLoadBuffer(L, reinterpret_cast<const char*>(chunk.data()), chunk.size(), chunkName.GetText(), true) !=
        LUA_STATUS_OK) {
        ReportLoadError();
        return false;
    }
    return true;
}

bool LUA_IMP::LoadWholeFile(FILE_STREAM& stream, bool fromProgramRoot) {
    std::vector<uint8_t> bytes;
    // An empty file is a failure here, without a load error being reported.
    if (!stream.Seek(0, 0) || !ReadStreamRest(stream, bytes) || bytes.empty()) return false;
    if (!compileOnTheFly_ && StartsWith(bytes, kUtf8Mark, sizeof kUtf8Mark)) {
        // 16-bit source, low byte first, after the mark's FF FE.
        const WSTRING wide = Utf8ToWString(reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size()));
        bytes.clear();
        for (int32_t i = 0; i < wide.GetLength(); ++i) {
            // Each unit becomes two bytes, so 'A' (0x0041) is stored as 41 00.
            bytes.push_back(static_cast<uint8_t>(wide.GetText()[i] & 0xFF));
            bytes.push_back(static_cast<uint8_t>(wide.GetText()[i] >> 8));
        }
    }
    // Precompiled files are taken only from the program's own root.
    if (LuaLoadBuffer(state_, reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                      stream.GetName().ToNarrow().GetText(), fromProgramRoot) != LUA_STATUS_OK) {
        ReportLoadError();
        return false;
    }
    return true;
}

// Accepts one wide path, which the file system splits into root and relative path, or a root name
// and a wide relative path. Any other arguments, or no file system, leave resolved false and end
// in the script error below.
void LUA_IMP::ScriptDoFile(LuaObjectVector& arguments, LuaObjectVector&) {
    SERVICE_REF<IFILESYS> fileSystem;
    FILESYS_ROOT* root = nullptr;
    WSTRING relative;
    CSTRING rootName;
    bool resolved = false;
    if (fileSystem.Acquire()) {
        if (arguments.size() == 1 && arguments[0].GetType() == LUA_TAG_WSTRING) {
            const WSTRING path = WSTRING::ConstructFromChars(static_cast<const char16_t*>(arguments[0].GetStringData()),
                                                             static_cast<int32_t>(arguments[0].GetSize()));
            resolved = fileSystem->ResolvePath(path, &root, relative, &rootName) != 0 && root != nullptr;
        } else if (arguments.size() == 2 && arguments[0].IsString() && arguments[1].GetType() == LUA_TAG_WSTRING) {
            CSTRING name;
            name.AssignChars(static_cast<const char*>(arguments[0].GetStringData()),
                             static_cast<int32_t>(arguments[0].GetSize()));
            root = fileSystem->GetRoot(name);
            relative = WSTRING::ConstructFromChars(static_cast<const char16_t*>(arguments[1].GetStringData()),
                                                   static_cast<int32_t>(arguments[1].GetSize()));
            resolved = root != nullptr;
        }
    }
    // A script's path never leaves its root.
    FILE_STREAM* stream = resolved && IsSafeRelativePath(relative)
                              ? OpenFileW(root, relative, OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, 0)
                              : nullptr;
    // Remembered now because RunFile destroys the stream; the flag later picks the error message.
    const bool opened = stream != nullptr;
    // Only the root named "app" may supply precompiled files. The file system is used here only
    // after opened is true, which implies that it was acquired.
    if (opened && RunFile(stream, root == fileSystem->GetRoot("app"))) return;
    const char* message = opened ? "dofile file processing failed" : "dofile could not open file on path";
    LOG(lua, 1, "Error: %s Path: %s - %s (%d)", message, rootName.GetText(), relative.ToNarrow().GetText(),
        resolved ? 1 : 0);
    // The service is given back before the error is raised, as control does not come back here.
    fileSystem.Release();
    LuaErrorFormatted(state_, "%s", message);
}
