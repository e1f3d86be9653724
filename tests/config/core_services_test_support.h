// A test fixture base with a repository over a test executable record and
// one reference each to the services most tests above the configuration
// need: the event server, the system model registry, the configuration and
// the file system. Shared with the tests of the libraries above.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "basic/kvstring.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/repository_records.h"

class IEVENT_SERVER;
class IFILESYS;
class ISYSCONFIG;
class ISYSMODEL;

namespace config_test {

class CORE_SERVICES_TEST : public ::testing::Test {
protected:
    // Makes the repository; a fixture may register doubles in it before
    // AcquireCoreServices.
    void CreateRepository();
    // Takes the four references; a missing service fails the test (check
    // HasFatalFailure).
    void AcquireCoreServices();
    // Gives the references back and destroys the repository with every
    // service; nothing without a repository.
    void DestroyRepository();
    // Enters a configuration text (8-bit) as a layer under the id.
    void AddConfigText(const std::string& text, int32_t id);

    MODULE_RECORD executable_{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")};
    REPOSITORY* repository_ = nullptr;
    ISYSCONFIG* config_ = nullptr;
    IFILESYS* fileSystem_ = nullptr;
    IEVENT_SERVER* events_ = nullptr;
    ISYSMODEL* sysModel_ = nullptr;
};

}  // namespace config_test
