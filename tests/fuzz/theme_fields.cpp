// fuzz-libs: services
// The fields a theme package's "info.ini" gives (compatibility lists and
// supported resolutions) and the skin file names of "file://" resources:
// the input split at the first newline into a package field and a name.
#include "services/theme/theme_descriptor.h"
#include "services/theme/theme_paths.h"
#include "tests/fuzz/fuzz_input.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t newline = text.find('\n');
    std::u16string field;
    std::u16string name;
    for (size_t i = 0; i < text.size(); ++i) {
        (newline == std::string::npos || i < newline ? field : name).push_back(static_cast<unsigned char>(text[i]));
    }
    THEME_DESCRIPTOR theme(u"T", u"skin\\t.gro", false, 0);
    theme.contentId = 1234;
    theme.ParseCompatibility(0, field);
    theme.ParseCompatibility(1, field);
    theme.CheckVersion(1234, 100);
    theme.resolutions.push_back(field);
    theme.SupportsScreen(800, 480, false);
    theme.SupportsScreen(800, 480, true);
    THEME_PATHS paths;
    paths.skinRoot = u"ovu";
    for (int32_t kind = 0; kind <= 9; ++kind) ResolveThemePath(paths, field, name, kind);
    NormalizeThemePath(name);
    return 0;
}
