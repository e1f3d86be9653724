// The gated roots' fixture (repository, director, file system) with root
// "app" over the device folder "/app", which is also the program's folder.
#pragma once

#include "tests/filesys/gated_roots_test_support.h"

#include <string>

namespace script_bindings_test {

class AppRootTest : public gated_roots_test::GatedRootsTest {
protected:
    void Boot() override;
    void Shutdown() override;
    // Adds the settings text (ini form) as a layer of the configuration.
    void Configure(const std::string& text);

    gated_roots_test::GATED_DIR* app_ = nullptr;
    SERVICE_OBJECT* sysConfig_ = nullptr;
};

}  // namespace script_bindings_test
