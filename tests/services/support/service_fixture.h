// The fixture of the service tests: the repository with the director, the
// file system with its roots "userdata", "cache" and "content" and a root
// "app" over folders of a temporary device root, the persistence and
// preload managers, the system model registry and a test configuration.
// Restart builds everything again over the same folders, as a new start of
// the program does.
#pragma once

#include <string>

#include "tests/filesys/gated_roots_test_support.h"

class IMODEL;
class ISYSCONFIG;

namespace services_test {

using gated_roots_test::Narrow;
using gated_roots_test::Utf8;
using gated_roots_test::Wide;

class ServiceTest : public gated_roots_test::GatedRootsTest {
protected:
    void SetUp() override;
    void Boot() override;
    void Shutdown() override;
    void Restart() {
        Shutdown();
        Boot();
    }

    // A file below the device folder "/app".
    void WriteApp(const std::string& path, const std::string& bytes) { device_.Write("/app/" + path, bytes); }
    void WriteContent(const std::string& path, const std::string& bytes) { device_.Write("/content/" + path, bytes); }
    // Enters a configuration text ("[section]\nkey=value\n") as a layer.
    void AddConfig(const std::string& text);
    // A model of the registry by path ("screen.icons"), or null.
    IMODEL* FindModel(int32_t kind, const char* path);

    // Whether the director runs the repository's start-up job (the
    // registry's hooks) at First, as in the program.
    bool withStartupJob_ = false;
    // The directory of the root "app" (owned by the root).
    gated_roots_test::GATED_DIR* app_ = nullptr;
    SERVICE_OBJECT* persistency_ = nullptr;
    SERVICE_OBJECT* sysModel_ = nullptr;
    ISYSCONFIG* sysConfig_ = nullptr;
    int nextLayer_ = 1000;  // counts down: a later text wins
};

// Wide text from UTF-16 units, and UTF-16 units from narrow text.
std::u16string U16(const std::string& text);
std::string U8(const std::u16string& text);

}  // namespace services_test
