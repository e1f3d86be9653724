// A file system for the ini store tests: a repository whose "app" root is
// a fresh temporary folder.
#pragma once

#include "kvcore/implementation/repository.h"
#include "tests/support/test_support.h"

#include <string>

class FILESYS_ROOT;
class SERVICE_OBJECT;

namespace ini_test {

class APP_FOLDER {
public:
    APP_FOLDER();
    ~APP_FOLDER();
    APP_FOLDER(const APP_FOLDER&) = delete;
    APP_FOLDER& operator=(const APP_FOLDER&) = delete;

    // Writes the bytes to a file below the folder.
    void Write(const std::string& name, const std::string& bytes) { testing_support::WriteFile(dir_.file(name), bytes); }
    FILESYS_ROOT* App() const { return app_; }

private:
    testing_support::TempDir dir_;
    MODULE_RECORD executable_;
    REPOSITORY* repository_ = nullptr;
    SERVICE_OBJECT* fileSystem_ = nullptr;
    FILESYS_ROOT* app_ = nullptr;
};

}  // namespace ini_test
