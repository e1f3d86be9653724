#include "tests/drivers/sound/sound_test_support.h"

#include "basic/text_types.h"
#include "config/config_file.h"
#include "config/sysconfig.h"

namespace sound_test {

SOUND_SETTINGS::SOUND_SETTINGS() : config_(new SYSCONFIG()), layer_(new CONFIG_FILE(false)) {
    config_->AddLayer(layer_, ISYSCONFIG::LAYER_SYS_TXT);
}

SOUND_SETTINGS::~SOUND_SETTINGS() = default;

void SOUND_SETTINGS::Set(const std::string& key, const std::string& value) {
    layer_->GetSubSection(WidenLatin1("sound"), true)->SetString(WidenLatin1(key.c_str()), WidenLatin1(value.c_str()));
}

}  // namespace sound_test
