// Test tools for the update engine: a repository with the linked services,
// the system model registry, the event server and the file system, whose
// root "root" holds a writable device folder in a temporary folder.
#pragma once

#include <cstdint>
#include <string>

#include "basic/kvstring.h"
#include "filesys/md5_digest.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/repository_records.h"
#include "tests/support/device_root.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

class IEVENT_SERVER;
class IFILESYS;
class ISYSMODEL;
class MERGEBOX_ENGINE;
class ROOTDIR;

namespace engine_test {

class ENGINE_ENVIRONMENT : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The engine through the repository (one reference, given back at tear
    // down).
    MERGEBOX_ENGINE* Engine();
    // Destroys the repository and with it every service.
    void DestroyRepository();

    void Write(const std::string& devicePath, const std::string& bytes) const { device_.Write(devicePath, bytes); }
    std::string Read(const std::string& devicePath) const { return device_.Read(devicePath); }
    bool Exists(const std::string& devicePath) const { return device_.Exists(devicePath); }
    std::string Host(const std::string& devicePath) const { return device_.Host(devicePath); }

    test_support::LOG_CAPTURE log_{"mergebox,power"};
    testing_support::DEVICE_ROOT device_;
    MODULE_RECORD executable_{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")};
    REPOSITORY* repository_ = nullptr;
    ISYSMODEL* sysModel_ = nullptr;
    IEVENT_SERVER* eventServer_ = nullptr;
    IFILESYS* fileSystem_ = nullptr;
    SERVICE_OBJECT* engine_ = nullptr;
    ROOTDIR* deviceDirectory_ = nullptr;  // mounted in the root "root"
};

// A UTF-8 (ASCII) path or text as WSTRING.
WSTRING Wide(const std::string& text);
std::string Narrow(const WSTRING& text);
MD5_DIGEST Md5Of(const std::string& bytes);
// n bytes that differ from position to position.
std::string Pattern(size_t n, uint32_t seed = 1);

}  // namespace engine_test
