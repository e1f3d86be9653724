// Test tools for the zip archive directories: a device root holding copies
// of the fixture archives (made by tools/make_zip_fixtures.py) in "/zips",
// with a root directory factory, a thread server and an object cache.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "filesys/file_stream.h"
#include "filesys/rootdir_factory.h"
#include "filesys/zip_rootdir.h"
#include "tests/filesys/rootdir_test_support.h"

class CACHE_IMP;
class THREAD_SERVER;

namespace zip_test {

// The bytes of a fixture archive.
std::string Fixture(const std::string& name);
// Everything from the stream's position to its end; fails the test on -1.
std::string ReadRest(FILE_STREAM& stream, uint32_t chunk = 4096);

class ZipTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A stream over the file of "/zips" (the fixtures are there), or null.
    FILE_STREAM* OpenFile(const std::string& name);
    // A directory over the archive of that file at the base offset; fails
    // the test when the archive does not open.
    std::unique_ptr<ZIP_ROOTDIR> Mount(const std::string& name, uint32_t base = 0);
    // The whole content of an archive entry.
    std::string ReadEntry(ROOTDIR& dir, const std::string& path);

    fs_test::DEVICE_ROOT device_;
    std::unique_ptr<ROOTDIR_FACTORY> factory_;
    THREAD_SERVER* server_ = nullptr;
    CACHE_IMP* cache_ = nullptr;
};

}  // namespace zip_test
