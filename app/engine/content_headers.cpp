#include "app/engine/content_headers.h"

namespace {

// No header format is known to this build: every file has none.
class NO_CONTENT_HEADER_READER : public CONTENT_HEADER_READER {
public:
    bool ReadFileHeaders(FILESYS_ROOT*, const WSTRING&, CONTENT_HEADER_LIST&) override { return false; }
    bool ReadPackageHeader(FILESYS_ROOT*, const WSTRING&, CONTENT_HEADER&) override { return false; }
};

CONTENT_HEADER_READER* g_reader = nullptr;

}  // namespace

CONTENT_HEADER_READER& GetContentHeaderReader() {
    static NO_CONTENT_HEADER_READER none;
    return g_reader ? *g_reader : none;
}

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
