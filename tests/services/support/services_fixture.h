// A repository with the thread server (the test's thread is the main
// thread), the event server, the program director, the system model
// registry, the configuration (a writable layer taking the writes) and the
// file system with the roots "app" over a temporary folder and "userdata"
// over its writable folder "userdata", for the tests of the framework
// services.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "basic/kvstring.h"
#include "tests/kvcore/director_test_support.h"
#include "tests/support/test_support.h"

class IFILESYS;
class ISYSCONFIG;
class ISYSMODEL;

namespace services_test {

std::string Narrow(const CSTRING& text);
WSTRING WideFromNarrow(const std::string& text);

class ServicesFixture : public director_test::DirectorTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A file below the app folder.
    void WriteAppFile(const std::string& path, const std::string& bytes);
    // Enters a configuration text as a layer above the writable one.
    void AddConfig(const std::string& text);
    // Replaces the writable layer by the file "writable.ini" of the root
    // "userdata" (read again from disk), which saves on Flush.
    void LoadWritableFile();
    void FlushConfig();

    testing_support::TempDir app_;
    ISYSCONFIG* config_ = nullptr;
    IFILESYS* fileSystem_ = nullptr;
    ISYSMODEL* sysModel_ = nullptr;
    int nextLayer_ = 1000;
};

}  // namespace services_test
