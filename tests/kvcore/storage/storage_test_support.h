// Test tools for the storage services: the file system fixture of the
// gated roots, with the persistence manager.
#pragma once

#include <string>

#include "tests/filesys/gated_roots_test_support.h"

class IPERSISTENCYMANAGER;

namespace storage_test {

using gated_roots_test::Bytes;
using gated_roots_test::DEVICE_ROOT;
using gated_roots_test::GATED_DIR;
using gated_roots_test::Md5;
using gated_roots_test::Narrow;
using gated_roots_test::Utf8;
using gated_roots_test::Wide;

// The gated roots' fixture with the persistence manager, acquired before
// the roots are mounted.
class StorageTest : public gated_roots_test::GatedRootsTest {
protected:
    void Boot() override;
    void Shutdown() override;
    // Lets the director walk past phase Startup.
    void RunToStartup();

    // Saved bytes through the manager; "<none>" when the load fails.
    std::string LoadText(const char* root, const char* name);

    IPERSISTENCYMANAGER* manager_ = nullptr;
};

}  // namespace storage_test
