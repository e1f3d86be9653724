#include "ui/description/description_files.h"

#include "basic/memory.h"
#include "basic/memory_buffer.h"
#include "basic/text_types.h"
#include "filesys/file_helpers.h"
#include "filesys/filesys_root.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/service_ref.h"

#include <cstring>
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
    std::unique_ptr<MEMORY_BUFFER> data(ReadWholeFileW(root, wide, location, false, false));
    if (data == nullptr || data->GetSize() > uint32_t(INT32_MAX - 2)) return nullptr;
    const uint32_t length = data->GetSize();
    char* buffer = static_cast<char*>(AllocMemory(size_t(length) + 2));
    if (buffer == nullptr) return nullptr;
    if (length > 0) std::memcpy(buffer, data->GetData(), length);
    buffer[length] = 0;
    buffer[length + 1] = 0;
    size = int32_t(length);
    return buffer;
}

STYLE_SHEET_READING::STYLE_SHEET_READING(const CSTRING& path, int32_t location) : entered_(true) {
    for (const SHEET_IN_READING& sheet : SheetsInReading()) {
        if (sheet.location == location && SameIncludePath(sheet.path, path)) entered_ = false;
    }
    if (entered_) SheetsInReading().push_back({path, location});
}

STYLE_SHEET_READING::~STYLE_SHEET_READING() {
    if (entered_) SheetsInReading().pop_back();
}
