// fuzz-libs: mergebox_skin
// An update package's ".md5" side file: exactly 32 hexadecimal digits.
#include <cctype>
#include <cstdlib>
#include <string>

#include "app/skin/updater_files.h"
#include "filesys/md5_digest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    MD5_DIGEST digest;
    if (!ParsePackageDigest(text, &digest)) return 0;
    // Accepted text spells the digest, whatever its case.
    std::string upper = text;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (upper != digest.ToHexString().GetText()) std::abort();
    return 0;
}
