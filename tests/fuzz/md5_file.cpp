// fuzz-libs: mergebox_engine
// The ".md5" reader: 32 hexadecimal digits of a stored digest.
#include "app/engine/file_data.h"
#include "tests/fuzz/fuzz_input.h"

#include <memory>

namespace {

// The reader as the file list calls it.
class READER : public MD5_FILE_DATA {
public:
    using MD5_FILE_DATA::MD5_FILE_DATA;
    using MD5_FILE_DATA::Load;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<FILE_STREAM> stream(fuzz_input::NewStream(data, size));
    READER file(nullptr, WSTRING::ConstructLiteral(u"\\card\\update\\a.fbl.md5"),
                       WSTRING::ConstructLiteral(u"\\a.fbl.md5"), nullptr);
    if (file.Load(*stream)) file.GetStoredDigest().ToHexString();
    return 0;
}
