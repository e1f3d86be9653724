// fuzz-libs: regional
// A voice's "info.ini": the input read as a configuration text whose [info]
// and [dynamiccompressor] sections a voice record reads (without a file
// system, so external content is reported missing).
#include "basic/stream_encoding.h"
#include "basic/text_types.h"
#include "config/config_file.h"
#include "config/config_text_node.h"
#include "regional/voice_record.h"
#include "tests/fuzz/fuzz_input.h"

#include <memory>

namespace {

// Reaches the record's section readers.
class FUZZ_VOICE : public VOICE_RECORD {
public:
    FUZZ_VOICE() : VOICE_RECORD(WSTRING::ConstructLiteral(u"voice/fuzz.zip")) {}
    void Read(CONFIG_FILE& file) {
        if (SETTINGS_STORE* info = FindSection(file, u"info")) ReadInfo(*info);
        if (SETTINGS_STORE* compressor = FindSection(file, u"dynamiccompressor")) ReadDynamicCompressor(*compressor);
        for (int32_t i = -1; i < 3; ++i) GetExternalContentMarker(i);
        GetDescription();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<FILE_STREAM> stream(fuzz_input::NewStream(data, size));
    CONFIG_FILE file(false);
    file.GetTextNode().Load(*stream, DetectStreamEncoding(*stream), nullptr, -1, WSTRING());
    FUZZ_VOICE voice;
    voice.Read(file);
    return 0;
}
