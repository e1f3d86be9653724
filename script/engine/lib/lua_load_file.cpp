/*
 * Loads script files by feeding them block by block to the protected parse. The chunk name is
 * pushed first and stays below the result until the end, where it is removed, or replaced by a
 * message when the file fails. Names that come from scripts are first checked and resolved against
 * the folder kept in the registry, then take the same path as native ones.
 */
#include "script/engine/lib/lua_load_file.h"

#include "script/engine/compiler/lua_chunk_stream.h"
#include "script/engine/lib/lua_load.h"
#include "script/engine/lua_api.h"

#include <cstring>
#include <string>

namespace {

constexpr int kEscape = 0x1B;
constexpr const char* kScriptFolderKey = "_SCRIPTFOLDER";

// Closes an opened file however the load ends.
struct FileCloser {
    FILE* file = nullptr;
    ~FileCloser() {
        // The standard input belongs to the process and stays open.
        if (file != nullptr && file != stdin) std::fclose(file);
    }
};

// Skips the rest of the line; answers the character after it.
int SkipLine(FILE* file) {
    int c;
    do {
        c = std::getc(file);
    } while (c != EOF && c != '\n');
    return c == EOF ? EOF : std::getc(file);
}

// True when the name may be opened inside the script folder.
bool IsInsideName(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    size_t start = 0;
    // Checks one component per round. "a/../b" is refused at its second component, while "a..b"
    // passes because only a component of exactly two dots counts.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

const char* LuaFileReader(lua_State*, void* data, size_t* size) {
    LuaFileReaderState* reader = static_cast<LuaFileReaderState*>(data);
    if (reader->extraLine != 0) {
        reader->extraLine = 0;
        *size = 1;
        return "\n";
    }
    if (std::feof(reader->file)) return nullptr;
    *size = std::fread(reader->block, 1, sizeof reader->block, reader->file);
    // A failed read also ends the stream here; LuaLoadFile tells the two apart afterwards with
    // ferror.
    return *size > 0 ? reader->block : nullptr;
}

int32_t LuaFileError(lua_State* L, const char* action, int32_t nameIndex) {
    // Steps over the '@' or '=' that starts the chunk name.
    const char* name = LuaToLString(L, nameIndex, nullptr) + 1;
    LuaPushFormatted(L, "cannot %s %s: %s", action, name, "(unsupported)");
    // The message already lies on top, so nameIndex must be an absolute index; a negative one
    // would now mean another slot.
    LuaRemove(L, nameIndex);
    return LUA_STATUS_FILE;
}

int32_t LuaLoadFile(lua_State* L, const char* fileName, bool acceptPrecompiled) {
    LuaCheckStack(L, 2);
    const int32_t nameIndex = LuaGetTop(L) + 1;
    LuaFileReaderState reader;
    reader.extraLine = 0;
    FileCloser closer;
    if (fileName == nullptr) {
        LuaPushString(L, "=stdin");
        reader.file = stdin;
    } else {
        LuaPushFormatted(L, "@%s", fileName);
        reader.file = std::fopen(fileName, "r");
        if (reader.file == nullptr) return LuaFileError(L, "open", nameIndex);
        closer.file = reader.file;
    }
    int c = std::getc(reader.file);
    if (c == '#' || c == '@') {
        reader.extraLine = 1;
        c = SkipLine(reader.file);
    }
    if (c == kEscape && fileName != nullptr && acceptPrecompiled) {
        std::fclose(closer.file);
        // Cleared before the reopen, since otherwise a failed reopen would close the old file a
        // second time.
        closer.file = nullptr;
        reader.file = std::fopen(fileName, "rb");
        if (reader.file == nullptr) return LuaFileError(L, "reopen", nameIndex);
        closer.file = reader.file;
        // Runs up to the ESC byte again, passing over a skipped first line. No newline may come
        // before ESC, hence the reset of extraLine below.
        do {
            c = std::getc(reader.file);
        } while (c != EOF && c != kEscape);
        reader.extraLine = 0;
    }
    // The character read ahead goes back, so that the reader starts with it.
    if (c != EOF) std::ungetc(c, reader.file);
    LuaChunkStream stream;
    LuaStreamInit(L, &stream, &LuaFileReader, &reader);
    const char* chunkName = LuaToLString(L, nameIndex, nullptr);
    const int32_t status = LuaProtectedParse(L, &stream, chunkName != nullptr ? chunkName : "?", acceptPrecompiled);
    // Taken before clearerr wipes it. A read error looks like the end of the text to the parser,
    // so even a successful status does not prove that the whole file was read.
    const bool readFailed = std::ferror(reader.file) != 0;
    if (reader.file == stdin) std::clearerr(stdin);
    if (readFailed) {
        // Drops the function or message of the parse, leaving the chunk name on top for
        // LuaFileError.
        LuaSetTop(L, nameIndex);
        return LuaFileError(L, "read", nameIndex);
    }
    LuaRemove(L, nameIndex);
    return status;
}

void LuaSetScriptFolder(lua_State* L, const char* folder) {
    LuaPushString(L, folder);
    LuaSetField(L, LUA_REGISTRY_INDEX, kScriptFolderKey);
}

bool LuaScriptFilePath(lua_State* L, const char* name, std::string* path) {
    std::string relative(name);
    for (char& c : relative) {
        if (c == '\\') c = '/';
    }
    // The check looks for '/' only, so it has to follow the conversion of '\'. On refusal path is
    // left untouched.
    if (!IsInsideName(relative)) return false;
    path->clear();
    LuaCheckStack(L, 1);
    LuaGetField(L, LUA_REGISTRY_INDEX, kScriptFolderKey);
    const char* folder = LuaToLString(L, -1, nullptr);
    if (folder != nullptr && *folder != '\0') {
        *path = folder;
        // The folder was copied before the pop below, after which its string may no longer be
        // held.
        if (path->back() != '/') *path += '/';
    }
    LuaPop(L, 1);
    *path += relative;
    return true;
}

int32_t LuaLoadScriptFile(lua_State* L, const char* name) {
    if (name == nullptr) return LuaLoadFile(L, nullptr);
    std::string path;
    if (!LuaScriptFilePath(L, name, &path)) {
        LuaCheckStack(L, 1);
        LuaPushFormatted(L, "cannot open %s: (unsupported)", name);
        return LUA_STATUS_FILE;
    }
    // acceptPrecompiled keeps its default of false, so a precompiled file named by a script is
    // refused.
    return LuaLoadFile(L, path.c_str());
}
