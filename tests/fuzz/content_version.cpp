// fuzz-libs: mergebox_engine
// The content version file ("dbver.pinfo"): parsed, formatted and compared
// with a fixed device version.
#include "app/engine/content_version.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CONTENT_VERSION medium;
    if (!ParseContentVersion(medium, CSTRING::ConstructFromChars(bytes.data(), int32_t(bytes.size())))) return 0;
    FormatContentVersion(medium);
    CONTENT_VERSION device;
    if (ParseContentVersion(device, CSTRING::ConstructLiteral("EUROPE;v10.2;100"))) {
        CompareContentVersions(device, medium);
    }
    return 0;
}
