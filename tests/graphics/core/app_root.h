// A repository whose file system's "app" root is a fresh temporary folder,
// for the tests that read files by bare name.
#pragma once

#include <string>

#include "kvcore/implementation/repository.h"
#include "tests/support/test_support.h"

class FILESYS_ROOT;
class IFILESYS;
class SERVICE_OBJECT;

namespace graphics_test {

class APP_ROOT {
public:
    APP_ROOT();
    ~APP_ROOT();
    APP_ROOT(const APP_ROOT&) = delete;
    APP_ROOT& operator=(const APP_ROOT&) = delete;

    void Write(const std::string& name, const std::string& bytes) { testing_support::WriteFile(dir_.file(name), bytes); }
    IFILESYS* FileSystem() const;
    REPOSITORY* Repository() const { return repository_; }
    // Enters test implementations (preferred by their flags) into the
    // repository.
    void Register(const IMPL_ENTRY* entries, uint32_t count);

private:
    testing_support::TempDir dir_;
    MODULE_RECORD executable_;
    REPOSITORY* repository_ = nullptr;
    SERVICE_OBJECT* fileSystem_ = nullptr;
};

}  // namespace graphics_test
