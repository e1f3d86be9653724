/*
 * Gives the zip tests an archive in three forms: its raw bytes, a plain stream opened through the
 * device root, and a directory mounted over such a stream. SetUp writes the files that OpenFile
 * later looks for, so the last two forms depend on it. Mount builds on OpenFile, and ReadEntry
 * drains the opened entry through ReadRest.
 */
#include "tests/filesys/zip_test_support.h"

#include "filesys/os_rootdir.h"
#include "filesys/zip_dir_info_cache.h"
#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/cache_imp.h"
#include "kvcore/implementation/thread_server.h"
#include "tests/support/test_support.h"

namespace zip_test {

namespace {
const char* const FIXTURES[] = {"tree.zip", "stored.zip", "deflated.zip", "empty.zip", "base100.bin",
                                "damaged_stored.zip", "damaged_deflated.zip", "bad_local_header.zip",
                                "central_overrun.zip", "name_60000.zip", "truncated.zip", "unsafe.zip"};
}  // namespace

std::string Fixture(const std::string& name) {
    return testing_support::ReadFile(testing_support::FixturePath("filesys/zip/" + name));
}

std::string ReadRest(FILE_STREAM& stream, uint32_t chunk) {
    std::string text;
    std::string buffer(chunk, '\0');
    // A short read does not end the loop, only zero or an error does: ten bytes in chunks of four
    // may come as 4, 4, 2 and then 0.
    for (;;) {
        const int32_t got = stream.Read(&buffer[0], chunk);
        EXPECT_GE(got, 0) << "read failed with error " << stream.GetError();
        if (got <= 0) break;
        text.append(buffer, 0, static_cast<size_t>(got));
    }
    return text;
}

void ZipTest::SetUp() {
    for (const char* name : FIXTURES) {
        const std::string bytes = Fixture(name);
        // A fatal failure returns from SetUp before the server and cache exist; TearDown still
        // runs, and deleting their null pointers does nothing.
        ASSERT_FALSE(bytes.empty()) << name;
        device_.Write(std::string("/zips/") + name, bytes);
    }
    factory_.reset(new ROOTDIR_FACTORY());
    server_ = new THREAD_SERVER;
    server_->Init();
    cache_ = new CACHE_IMP;
}

void ZipTest::TearDown() {
    ZIP_DIR_INFO_CACHE::DestroyInstance();
    delete cache_;
    cache_ = nullptr;
    delete server_;
    server_ = nullptr;
    factory_.reset();
}

FILE_STREAM* ZipTest::OpenFile(const std::string& name) {
    OS_ROOTDIR folder(fs_test::W(u"\\zips"), false);
    return folder.Open(fs_test::Utf8(name), OPEN_READ, OPEN_EXISTING_DISPOSITION);
}

std::unique_ptr<ZIP_ROOTDIR> ZipTest::Mount(const std::string& name, uint32_t base) {
    std::unique_ptr<ZIP_ROOTDIR> dir(ZIP_ROOTDIR::Create());
    FILE_STREAM* stream = OpenFile(name);
    EXPECT_NE(stream, nullptr) << name;
    EXPECT_TRUE(dir->OpenArchive(stream, base)) << name;
    return dir;
}

std::string ZipTest::ReadEntry(ROOTDIR& dir, const std::string& path) {
    std::unique_ptr<FILE_STREAM> stream(dir.Open(fs_test::Utf8(path), OPEN_READ, OPEN_EXISTING_DISPOSITION));
    EXPECT_NE(stream, nullptr) << path << " error " << dir.GetLastError();
    // A missing entry gives the same empty text as an entry without content; only the recorded
    // failure tells them apart.
    return stream ? ReadRest(*stream) : std::string();
}

}  // namespace zip_test
