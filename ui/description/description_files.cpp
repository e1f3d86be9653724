#include "ui/description/description_files.h"

#include "basic/memory.h"
#include "basic/memory_buffer.h"
#include "basic/text_types.h"
#include "filesys/file_helpers.h"
#include "filesys/filesys_root.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/service_ref.h"
#include "ui/description/parse_error.h"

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

char FoldPathChar(char c) {
    if (c == '\\') return '/';
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

}  // namespace

bool SameIncludePath(const CSTRING& a, const CSTRING& b) {
    const int32_t length = a.GetLength();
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
        if (sheet.location == location && SameIncludePath(sheet.path, path)) {
            ReportParseError(PARSE_ERROR_CODE, RECURSIVE_IMPORT);
            return true;
        }
    }
    if (chain.size() >= MAX_STYLE_SHEET_NESTING) {
        ReportParseError(PARSE_ERROR_CODE, STYLE_SHEETS_TOO_DEEP);
        return true;
    }
    int32_t size = 0;
    char* text = ReadDescriptionFile(path, location, size);
    if (text == nullptr) return false;
    chain.push_back({path, location});
    read(text, size);
    chain.pop_back();
    FreeMemory(text);
    return true;
}
