/*
 * Reads description files and style sheets from the "app" root and expands an import path into the
 * files it stands for. Nested style-sheet reads share one static chain: each read adds its sheet,
 * hands the text to a callback that may read further sheets, and removes the sheet afterwards.
 * Import paths have their prefixes resolved first, and the "all" forms then list a folder.
 */
#include "ui/description/description_files.h"

#include "basic/memory.h"
#include "basic/memory_buffer.h"
#include "basic/text_types.h"
#include "filesys/dir_entry.h"
#include "filesys/file_helpers.h"
#include "filesys/filesys_root.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/itheme_manager.h"
#include "kvcore/interface/service_ref.h"
#include "ui/description/parse_error.h"
#include "ui/description/ui_parser.h"

#include <memory>
#include <vector>

const char* const RECURSIVE_IMPORT = "Recursive import";

namespace {

struct SHEET_IN_READING {
    CSTRING path;
    int32_t location;
};

std::vector<SHEET_IN_READING>& SheetsInReading() {
    static std::vector<SHEET_IN_READING> chain;
    return chain;
}

// Folds ASCII letters only; other bytes, such as those of multi-byte UTF-8 characters, must match
// exactly.
char FoldPathChar(char c) {
    if (c == '\\') return '/';
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

CSTRING FromRef(CSTRING_REF text) { return CSTRING::ConstructFromChars(text.text, text.length); }

}  // namespace

// The search begins at position - 1, so passing the length covers the whole path. In "a/b/c",
// position 5 gives 3 and position 3 gives 1.
int32_t LastSeparatorBefore(const CSTRING& path, int32_t position) {
    const char* text = path.GetText();
    for (int32_t i = position - 1; i >= 0; --i) {
        if (text[i] == '/' || text[i] == '\\') return i;
    }
    return -1;
}

// The service reference belongs to the caller so that the service stays held while the returned
// root is in use.
FILESYS_ROOT* AppRoot(SERVICE_REF<IFILESYS>& fileSystem) {
    return fileSystem.Acquire() ? fileSystem->GetRoot(CSTRING::ConstructLiteral("app")) : nullptr;
}

bool SameIncludePath(const CSTRING& a, const CSTRING& b) {
    const int32_t length = a.GetLength();
    // Folding maps one byte to one byte, so paths of different lengths cannot match.
    if (length != b.GetLength()) return false;
    const char* x = a.GetText();
    const char* y = b.GetText();
    for (int32_t i = 0; i < length; ++i) {
        if (FoldPathChar(x[i]) != FoldPathChar(y[i])) return false;
    }
    return true;
}

char* ReadDescriptionFile(const CSTRING& path, int32_t location, int32_t& size) {
    size = 0;
    SERVICE_REF<IFILESYS> fileSystem;
    if (!fileSystem.Acquire()) return nullptr;
    FILESYS_ROOT* root = fileSystem->GetRoot(CSTRING::ConstructLiteral("app"));
    const WSTRING wide = Utf8ToWString(path.GetText(), path.GetLength());
    // Read with the two 0 bytes after it, into the block handed on.
    std::unique_ptr<MEMORY_BUFFER> data(ReadWholeFileW(root, wide, location, true, false));
    // The size counts the two 0 bytes: a file of 10 bytes arrives as 12, and an empty one as 2,
    // which succeeds with size 0. The upper bound keeps the later cast to int32_t in range.
    if (data == nullptr || data->GetSize() < 2 || data->GetSize() > uint32_t(INT32_MAX)) return nullptr;
    const uint32_t length = data->GetSize() - 2;
    char* buffer = reinterpret_cast<char*>(data->TakeData());
    if (buffer == nullptr) return nullptr;
    size = int32_t(length);
    return buffer;
}

const char* const STYLE_SHEETS_TOO_DEEP = "Style sheets imported more than 32 deep";
static_assert(MAX_STYLE_SHEET_NESTING == 32, "the message names the limit");

bool ReadStyleSheetFile(const CSTRING& path, int32_t location,
                        const std::function<void(const char* text, int32_t size)>& read) {
    std::vector<SHEET_IN_READING>& chain = SheetsInReading();
    for (const SHEET_IN_READING& sheet : chain) {
        // The source location is part of a sheet's identity, so a sheet may import the same path
        // from another source.
        if (sheet.location == location && SameIncludePath(sheet.path, path)) {
            ReportParseError(PARSE_ERROR_CODE, RECURSIVE_IMPORT);
            return true;
        }
    }
    // This also bounds chains in which each sheet differs: with 32 sheets open, the next one is
    // refused.
    if (chain.size() >= MAX_STYLE_SHEET_NESTING) {
        ReportParseError(PARSE_ERROR_CODE, STYLE_SHEETS_TOO_DEEP);
        return true;
    }
    int32_t size = 0;
    char* text = ReadDescriptionFile(path, location, size);
    if (text == nullptr) return false;
    chain.push_back({path, location});
    // The sheet must be on the chain during this call for nested imports to see it. The text is
    // freed right afterwards, so the callback must not keep pointers into it.
    read(text, size);
    chain.pop_back();
    FreeMemory(text);
    return true;
}

// Prefixes come off from the left: "if_exists:~/a.css" sets optional, then resolves "a.css" with
// kind 0. A path without a location prefix is returned unchanged, and without the theme manager
// the remainder is returned with its prefix removed.
CSTRING UI_PARSER::ResolveIncludePath(CSTRING_REF path, bool& optional) {
    optional = false;
    CSTRING_REF rest = path;
    if (ByteSpanStartsWith(rest, "if_exists:")) {
        optional = true;
        rest = CSTRING_REF(rest.text + 10, rest.length - 10);
    }
    int32_t kind = -1;
    int32_t prefix = 0;
    if (ByteSpanStartsWith(rest, "~/")) {
        kind = 0;
        prefix = 2;
    } else if (ByteSpanStartsWith(rest, "~res/")) {
        kind = 1;
        prefix = 5;
    } else if (ByteSpanStartsWith(rest, "+/")) {
        kind = 7;
        prefix = 2;
    }
    if (kind < 0) return FromRef(rest);
    rest = CSTRING_REF(rest.text + prefix, rest.length - prefix);
    SERVICE_REF<ITHEME_MANAGER> themes;
    if (!themes.Acquire()) return FromRef(rest);
    WSTRING resolved;
    themes->ResolvePath(resolved, Utf8ToWString(rest.text, rest.length), kind);
    return WideToUtf8(resolved);
}

bool UI_PARSER::BuildIncludeList(CSTRING_REF path, std::vector<INCLUDE_ENTRY>& entries) {
    int32_t order = 0;   // 1 ascending sources, -1 descending, 0 one file
    if (ByteSpanStartsWith(path, "all<:")) {
        order = 1;
    } else if (ByteSpanStartsWith(path, "all>:")) {
        order = -1;
    }
    // Both "all" prefixes are five characters long.
    if (order != 0) path = CSTRING_REF(path.text + 5, path.length - 5);
    bool optional = false;
    const CSTRING resolved = ResolveIncludePath(path, optional);
    if (order == 0) {
        entries.push_back({resolved, -1, optional});
        return true;
    }
    const int32_t separator = LastSeparatorBefore(resolved, resolved.GetLength());
    // "ui/skins/main.css" splits into folder "ui/skins" and name "main.css". Without a separator
    // the folder is empty and the name starts at position 0.
    CSTRING folder = separator >= 0 ? resolved.Left(separator) : CSTRING();
    folder.ReplaceChar('\\', '/');
    const CSTRING name = resolved.Tail(separator + 1);
    SERVICE_REF<IFILESYS> fileSystem;
    FILESYS_ROOT* root = AppRoot(fileSystem);
    std::unique_ptr<DIR_LISTING> listing(root != nullptr ? root->ListFiles(folder, name) : nullptr);
    // Entries are appended to whatever the caller passed in, so this result also counts those that
    // were there before.
    if (listing == nullptr) return !entries.empty();
    for (const auto& pair : *listing) {
        const DIR_ENTRY& file = pair.second;
        const CSTRING filePath = WideToUtf8(file.key);
        // A file found in sources 1 and 3 gives two entries, 1 then 3 for "all<:" and 3 then 1 for
        // "all>:". Only the order within a file is reversed, not the order of the files.
        if (order > 0) {
            for (auto it = file.priorities.begin(); it != file.priorities.end(); ++it) {
                entries.push_back({filePath, *it, false});
            }
        } else {
            for (auto it = file.priorities.rbegin(); it != file.priorities.rend(); ++it) {
                entries.push_back({filePath, *it, false});
            }
        }
    }
    return !entries.empty();
}
