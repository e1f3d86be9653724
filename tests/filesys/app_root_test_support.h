// A repository whose file system's "app" root is a fresh temporary folder
// (also the device root), for the tests that read files by bare name or
// through "%app%". Shared with the tests of the libraries above.
#pragma once

#include <memory>
#include <string>

#include "kvcore/implementation/repository.h"
#include "tests/support/device_root.h"

class FILESYS_ROOT;
class IFILESYS;
class SERVICE_OBJECT;

namespace filesys_test {

class APP_ROOT {
public:
    APP_ROOT();
    ~APP_ROOT();
    APP_ROOT(const APP_ROOT&) = delete;
    APP_ROOT& operator=(const APP_ROOT&) = delete;

    // Writes the bytes to a file below the folder.
    void Write(const std::string& name, const std::string& bytes) { device_.Write(name, bytes); }
    IFILESYS* FileSystem() const;
    FILESYS_ROOT* App() const { return app_; }
    REPOSITORY* Repository() const { return repository_.get(); }
    // Enters test implementations (preferred by their flags) into the
    // repository.
    void Register(const IMPL_ENTRY* entries, uint32_t count);

private:
    testing_support::DEVICE_ROOT device_;
    MODULE_RECORD executable_;
    std::unique_ptr<REPOSITORY> repository_;
    SERVICE_OBJECT* fileSystem_ = nullptr;  // a reference, given back by the destructor
    FILESYS_ROOT* app_ = nullptr;
};

}  // namespace filesys_test
