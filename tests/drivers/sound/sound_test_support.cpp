/*
 * Supplies what the sound tests share: a configuration they can write to, a byte stream with
 * optional seeking, a node that records what reaches it, and a way to load fixture files. Settings
 * go through one layer held by the configuration server, so the code under test reads them as it
 * would read any others.
 */
#include "tests/drivers/sound/sound_test_support.h"

#include "basic/text_types.h"
#include "config/config_file.h"
#include "config/sysconfig.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace sound_test {

// The server takes over the layer, so the raw pointer kept here must not be deleted.
SOUND_SETTINGS::SOUND_SETTINGS() : config_(new SYSCONFIG()), layer_(new CONFIG_FILE(false)) {
    config_->AddLayer(layer_, ISYSCONFIG::LAYER_SYS_TXT);
}

// Defined here because unique_ptr needs the complete SYSCONFIG to destroy it, and the header just
// declares that class.
SOUND_SETTINGS::~SOUND_SETTINGS() = default;

void SOUND_SETTINGS::Set(const std::string& key, const std::string& value) { SetIn("sound", key, value); }

void SOUND_SETTINGS::SetIn(const std::string& section, const std::string& key, const std::string& value) {
    // Worker threads read their sections through the configuration at any
    // time: the layer changes only under its lock.
    const CONFIG_TREE_GUARD guard = config_->LockTree();
    layer_->GetSubSection(WidenLatin1(section.c_str()), true)
        ->SetString(WidenLatin1(key.c_str()), WidenLatin1(value.c_str()));
}

int32_t BYTES_STREAM::Read(void* buffer, uint32_t length) {
    reads.push_back(length);
    const int64_t left = int64_t(bytes_.size()) - position_;
    // A short read near the end: with 10 bytes, position 8 and a request for 4, it returns 2, and
    // after that 0.
    const int64_t n = std::max<int64_t>(0, std::min<int64_t>(left, length));
    if (n > 0) std::memcpy(buffer, bytes_.data() + position_, size_t(n));
    position_ += n;
    return int32_t(n);
}

bool BYTES_STREAM::Seek(int64_t offset, int origin) {
    if (!seekable_) return false;
    // Origins other than 1 and 2 count from the start.
    const int64_t base = origin == 1 ? position_ : origin == 2 ? int64_t(bytes_.size()) : 0;
    const int64_t target = base + offset;
    // The end itself is a valid position.
    if (target < 0 || target > int64_t(bytes_.size())) return false;
    position_ = target;
    return true;
}

std::vector<int32_t> CAPTURE_NODE::Trace() const {
    std::vector<int32_t> trace;
    for (const auto& buffer : received) trace.push_back(buffer->IsControl() ? -buffer->controlKind : buffer->frames);
    return trace;
}

void Capture(SOUND_NODE& node, CAPTURE_NODE& capture) {
    node.Setup();
    capture.Setup();
    SOUND_NODE::Connect(node, 0, capture, 0);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

}  // namespace sound_test
