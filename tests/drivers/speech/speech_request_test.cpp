/*
 * Checks how a SPEECH_REQUEST takes its timeout, spacing, queue and priorities from the "media"
 * configuration while it is being constructed. One request is made before anything is loaded and
 * shows the defaults. The test then parses a small definition from memory into the configuration
 * server and makes one request per kind. The order matters, because the load changes the values
 * that later requests see.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "basic/memory.h"
#include "basic/text_convert.h"
#include "config/hierarchical_config.h"
#include "drivers/speech/speech_request.h"
#include "filesys/memory_image_stream.h"
#include "kvcore/interface/ihierarchical_config_server.h"
#include "tests/drivers/speech/speech_test_support.h"

namespace speech_test {
namespace {

// A definition file: a byte-order mark, then the markup in UTF-16LE.
FILE_STREAM* Definition(const std::string& markup) {
    const WSTRING wide = Utf8ToWString(markup.data(), int32_t(markup.size()));
    std::string bytes("\xFF\xFE", 2);
    // Low byte first, as the FF FE mark announces: '<' (0x3C) is written as 3C 00.
    for (int32_t i = 0; i < wide.GetLength(); ++i) {
        bytes.push_back(char(wide.GetText()[i] & 0xFF));
        bytes.push_back(char(wide.GetText()[i] >> 8));
    }
    // The spare byte is not part of the content: the stream is given bytes.size() as its length.
    uint8_t* data = static_cast<uint8_t*>(AllocMemory(bytes.size() + 1));
    std::memcpy(data, bytes.data(), bytes.size());
    return new MEMORY_IMAGE_STREAM(data, int64_t(bytes.size()));
}

TEST_F(SpeechTest, RequestReadsItsQueueSettingsForItsKind) {
    // Defaults without a "media" configuration.
    SPEECH_REQUEST plain(2, CSTRING(), Wide("left"));
    EXPECT_EQ(plain.timeout, 10000);
    EXPECT_EQ(plain.minSpace, 1000);
    EXPECT_TRUE(plain.queueName.IsEmpty());
    EXPECT_EQ(plain.priority, 1);
    EXPECT_EQ(plain.boostedPriority, 1);
    // The estimate grows with the text: the four letters of "left" at 80 each give 320.
    EXPECT_EQ(plain.estimatedDuration, 4 * 80);
    EXPECT_EQ(plain.goalDistance, -1);

    SERVICE_OBJECT* service = repository_->GetService(IHIERARCHICAL_CONFIG_SERVER::NAME());
    auto* server = static_cast<IHIERARCHICAL_CONFIG_SERVER*>(service);
    HIERARCHICAL_CONFIG* media = server->GetOrCreate(CSTRING::ConstructLiteral("media"));
    std::unique_ptr<FILE_STREAM> stream(Definition(
        "<config>"
        "  <group name=\"speech\" timeout=\"4000\" queue_name=\"voice\" priority=\"5\"/>"
        "  <layer name=\"3\">"
        "    <group name=\"speech\" min_space=\"250\" boosted_priority=\"2\"/>"
        "  </layer>"
        "  <layer name=\"4\">"
        "    <group name=\"speech\" boosted_priority=\"9\" queue_name=\"alerts\"/>"
        "  </layer>"
        "</config>"));
    media->Load(stream.get());

    struct CASE {
        int32_t kind;
        int32_t timeout, minSpace;
        const char* queue;
        int32_t priority, boosted;
    };
    // Neither the root nor layer 4 sets min_space, so kinds 0 and 4 keep the default 1000. Kind 3
    // joins its own 250 to the root's timeout and queue, and its boosted priority 2 becomes 5.
    const CASE cases[] = {
        {0, 4000, 1000, "voice", 5, 5},  // no layer of its own: the root's values
        {3, 4000, 250, "voice", 5, 5},   // a boosted priority below the priority is raised
        {4, 4000, 1000, "alerts", 5, 9},
    };
    for (const CASE& c : cases) {
        SPEECH_REQUEST request(c.kind, CSTRING::ConstructLiteral("tag"), Wide("turn"));
        EXPECT_EQ(request.timeout, c.timeout) << c.kind;
        EXPECT_EQ(request.minSpace, c.minSpace) << c.kind;
        EXPECT_STREQ(request.queueName.GetText(), c.queue) << c.kind;
        EXPECT_EQ(request.priority, c.priority) << c.kind;
        EXPECT_EQ(request.boostedPriority, c.boosted) << c.kind;
    }
    repository_->ReleaseService(IHIERARCHICAL_CONFIG_SERVER::NAME(), service);
}

}  // namespace
}  // namespace speech_test
