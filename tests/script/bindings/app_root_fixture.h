// The gated roots' fixture (repository, director, file system) with root
// "app" over the device folder "/app", which is also the program's folder.
#pragma once

#include "tests/filesys/gated_roots_test_support.h"

namespace script_bindings_test {

class AppRootTest : public gated_roots_test::GatedRootsTest {
protected:
    void Boot() override;
    void Shutdown() override;

    gated_roots_test::GATED_DIR* app_ = nullptr;
};

}  // namespace script_bindings_test
