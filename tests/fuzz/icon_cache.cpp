// fuzz-libs: services
// The icon cache blob "imgr" as a later start reads it: the magic, then
// the icons, entered into a manager when the blob is whole.
#include "filesys/buffered_reader.h"
#include "services/icons/icon_cache.h"
#include "services/icons/icon_manager.h"
#include "tests/fuzz/fuzz_input.h"

#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BUFFERED_READER reader(fuzz_input::NewStream(data, size), 4096);
    uint32_t magic = 0;
    if (!ReadIconCacheMagic(reader, magic)) return 0;
    std::vector<std::unique_ptr<ICON_GROUP>> groups;
    if (!ReadIconCache(reader, static_cast<int64_t>(size), groups)) return 0;
    ICON_MANAGER manager;
    for (auto& group : groups) manager.InsertGroup(std::move(group));
    for (int32_t i = 0; i < manager.GetIconCount(); ++i) manager.GetIconEntry(i, 3);
    return 0;
}
