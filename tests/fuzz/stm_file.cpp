// fuzz-libs: mergebox_engine
// The ".stm" instruction reader: digest and purpose of one file.
#include "app/engine/file_data.h"
#include "tests/fuzz/fuzz_input.h"

#include <memory>

namespace {

// The reader as the file list calls it.
class READER : public STM_FILE_DATA {
public:
    using STM_FILE_DATA::STM_FILE_DATA;
    using STM_FILE_DATA::Load;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<FILE_STREAM> stream(fuzz_input::NewStream(data, size));
    READER file(nullptr, WSTRING::ConstructLiteral(u"\\card\\update\\a.fbl.stm"),
                       WSTRING::ConstructLiteral(u"\\a.fbl.stm"), nullptr);
    if (file.Load(*stream)) file.GetPurpose();
    return 0;
}
