/*
 * Turns markup into the bytes of a definition file and feeds them to a configuration, and builds a
 * repository around each fixture test. SetUp takes the event server and then the configuration
 * server; TearDown gives them back in the opposite order and deletes the repository last, since
 * both come from it.
 */
#include "tests/config/hconfig_test_support.h"

#include "basic/text_convert.h"
#include "config/hierarchical_config.h"
#include "kvcore/interface/ievent_server.h"
#include "tests/config/config_test_support.h"

#include <memory>

namespace hconfig_test {

CSTRING C(const char* text) { return CSTRING::ConstructCopy(text); }

std::string DefinitionBytes(const std::string& markup) {
    const WSTRING wide = Utf8ToWString(markup.data(), int32_t(markup.size()));
    std::string bytes("\xFF\xFE", 2);
    for (int32_t i = 0; i < wide.GetLength(); ++i) {
        // The low byte goes first, so '<' (0x003C) becomes 3C 00, matching the FF FE mark in
        // front.
        bytes.push_back(char(wide.GetText()[i] & 0xFF));
        bytes.push_back(char(wide.GetText()[i] >> 8));
    }
    return bytes;
}

void Load(HIERARCHICAL_CONFIG& config, const std::string& markup) {
    std::unique_ptr<FILE_STREAM> stream(config_test::MakeStream(DefinitionBytes(markup)));
    config.Load(stream.get());
}

void SERVICES_FIXTURE::SetUp() {
    executable_.library = nullptr;
    executable_.fileName = WSTRING::ConstructLiteral(u"NA");
    executable_.configuration = WSTRING::ConstructLiteral(u"Executable");
    repository_ = new REPOSITORY(&executable_);
    events_ = repository_->GetService(IEVENT_SERVER::NAME());
    server_ = static_cast<IHIERARCHICAL_CONFIG_SERVER*>(repository_->GetService(IHIERARCHICAL_CONFIG_SERVER::NAME()));
    ASSERT_NE(server_, nullptr);
}

void SERVICES_FIXTURE::TearDown() {
    repository_->ReleaseService(IHIERARCHICAL_CONFIG_SERVER::NAME(), server_);
    repository_->ReleaseService(IEVENT_SERVER::NAME(), events_);
    delete repository_;
}

}  // namespace hconfig_test
