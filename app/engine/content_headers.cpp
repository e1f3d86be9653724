/*
 * Supplies the reader for content header records, either an installed one or a built-in fallback.
 * The choice is made on each GetContentHeaderReader call, so a replacement applies from the next
 * call on, while references handed out earlier still name the old reader.
 */
#include "app/engine/content_headers.h"

#include <memory>

#include "basic/wide_path.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/stream_codes.h"

namespace {

// Packages carry their record in the block in front of their archive; no
// other content file has a header block this build can read.
class BUILTIN_CONTENT_HEADER_READER : public CONTENT_HEADER_READER {
public:
    bool ReadFileHeaders(FILESYS_ROOT*, const WSTRING&, CONTENT_HEADER_LIST&) override { return false; }
    bool ReadPackageHeader(FILESYS_ROOT* root, const WSTRING& path, CONTENT_HEADER& record) override {
        if (root == nullptr) return false;
        std::unique_ptr<FILE_STREAM> stream(
            root->Open(WidePathToUtf8(path), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false));
        // The leading colons select the free function; the plain name would find this
        // three-argument member instead.
        return stream && ::ReadPackageHeader(*stream, record);
    }
};

CONTENT_HEADER_READER* g_reader = nullptr;

}  // namespace

CONTENT_HEADER_READER& GetContentHeaderReader() {
    static BUILTIN_CONTENT_HEADER_READER builtin;
    return g_reader ? *g_reader : builtin;
}

// Takes no ownership. A null result stands for the built-in reader, and passing it back restores
// that.
CONTENT_HEADER_READER* SetContentHeaderReader(CONTENT_HEADER_READER* reader) {
    CONTENT_HEADER_READER* previous = g_reader;
    g_reader = reader;
    return previous;
}

uint32_t LatestTimestamp(const CONTENT_HEADER_LIST& records) {
    uint32_t latest = 0;
    for (const CONTENT_HEADER& record : records) {
        if (record.timestamp > latest) latest = record.timestamp;
    }
    return latest;
}
