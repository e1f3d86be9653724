// fuzz-libs: ui_lists
// The content database "copy.db" as the content list reads it from the
// writable content root: the header and index, then the records of the
// first content ids of the index and of a few more, each into a row.
#include "tests/fuzz/fuzz_input.h"
#include "ui/lists/content/content_row.h"
#include "ui/lists/content/copy_db.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    COPY_DB db;
    db.Open(std::unique_ptr<FILE_STREAM>(fuzz_input::NewStream(data, size)));
    CONTENT_ITEM item;
    CONTENT_ROW row(item, nullptr, 0);
    for (uint32_t id = 0; id < 4; ++id) (void)db.FillRow(id, row);
    for (size_t at = 12; at + 4 <= size && at < 12 + 8 * 4; at += 8) {
        const uint32_t id = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                            uint32_t(data[at + 3]) << 24;
        (void)db.FillRow(id, row);
    }
    return 0;
}
