// fuzz-libs: services
// The icon definition files: the input read as a ".icons" file and as a
// ".icon" file, every icon registered with one manager (overrides
// included), then the list rebuilt and every icon's entries asked for.
#include "services/icons/icon_files.h"
#include "services/icons/icon_manager.h"
#include "tests/fuzz/fuzz_input.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ICON_MANAGER manager;
    const ICON_GROUP_SINK sink = [&manager](std::unique_ptr<ICON_GROUP> group) {
        manager.RegisterGroup(std::move(group));
    };
    std::unique_ptr<FILE_STREAM> stream(fuzz_input::NewStream(data, size));
    ReadIconsFile(*stream, "sys", sink);
    stream.reset(fuzz_input::NewStream(data, size));
    ReadIconFile(*stream, "sys", "day", sink);
    manager.RebuildIconList();
    for (int32_t i = 0; i < manager.GetIconCount(); ++i) {
        manager.GetIconEntry(i, 1000);
        manager.GetIconNamePart(i);
        manager.GetIconGroupPart(i);
    }
    return 0;
}
