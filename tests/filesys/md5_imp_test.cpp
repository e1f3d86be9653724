/*
 * Tests MD5_IMP on streams and buffers, then the free functions ComputeStreamMD5 and
 * ComputeFileMD5. DigestStream reads pieces until one comes back short, and writes its result only
 * on success. The free functions return no success flag and answer with the zero digest on
 * failure. ComputeStreamMD5 gets its implementation through the repository that the fixture sets
 * up, and destroys the stream it is given.
 */
#include "filesys/md5_imp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/repository_records.h"
#include "kvcore/interface/service_ref.h"
#include "tests/filesys/transfer_test_support.h"

namespace md5_imp_test {

namespace {

using namespace transfer_test;

std::string Hex(const MD5_DIGEST& digest) { return digest.ToHexString().GetText(); }

TEST(Md5Service, DigestsStreamsFromTheirPositionToTheEnd) {
    struct Case {
        size_t size;
        uint32_t chunk;  // largest piece a read delivers (0: all asked)
    };
    // 65536 bytes: a full first read and an empty second one.
    const Case cases[] = {{0, 0}, {1, 0}, {65535, 0}, {65536, 0}, {65537, 0}, {200000, 0}, {70000, 4096}};
    MD5_IMP md5;
    for (const Case& c : cases) {
        const std::string bytes = Pattern(c.size, uint32_t(c.size));
        TEST_STREAM stream(bytes);
        stream.chunk = c.chunk;
        MD5_DIGEST digest;
        ASSERT_TRUE(md5.DigestStream(&stream, &digest)) << c.size;
        if (c.chunk == 0) {
            EXPECT_EQ(Hex(digest), Md5Hex(bytes)) << c.size;
        } else {
            // A short piece ends the stream: only the first piece counts.
            EXPECT_EQ(Hex(digest), Md5Hex(bytes.substr(0, c.chunk))) << c.size;
        }
    }
    TEST_STREAM empty("");
    MD5_DIGEST digest;
    ASSERT_TRUE(md5.DigestStream(&empty, &digest));
    EXPECT_EQ(Hex(digest), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(Md5Service, AFailingReadLeavesTheOutputUntouched) {
    MD5_IMP md5;
    // Offsets 0 and 1 lie in the first 65536 bytes; 65536 and 100000 lie beyond them, so the
    // failure comes after some data has been digested.
    for (int64_t failAt : {0, 1, 65536, 100000}) {
        TEST_STREAM stream(Pattern(150000));
        stream.failAt = failAt;
        MD5_DIGEST digest;
        // The marker in byte 0 and the zero in byte 1 show that nothing was written.
        digest.bytes[0] = 0xAB;
        EXPECT_FALSE(md5.DigestStream(&stream, &digest)) << failAt;
        EXPECT_EQ(digest.bytes[0], 0xAB);
        EXPECT_EQ(digest.bytes[1], 0);
    }
    MD5_DIGEST digest;
    EXPECT_FALSE(md5.DigestStream(nullptr, &digest));
    TEST_STREAM stream("x");
    EXPECT_FALSE(md5.DigestStream(&stream, nullptr));
}

TEST(Md5Service, DigestsBuffersAndIgnoresMissingArguments) {
    MD5_IMP md5;
    MD5_DIGEST digest;
    md5.DigestBuffer("abc", 3, &digest);
    EXPECT_EQ(Hex(digest), "900150983CD24FB0D6963F7D28E17F72");
    // Null with size 0 counts as empty input and gives its digest; null with a nonzero size writes
    // nothing.
    md5.DigestBuffer(nullptr, 0, &digest);
    EXPECT_EQ(Hex(digest), "D41D8CD98F00B204E9800998ECF8427E");
    MD5_DIGEST untouched;
    md5.DigestBuffer(nullptr, 5, &untouched);
    EXPECT_TRUE(untouched.IsZero());
    md5.DigestBuffer("abc", 3, nullptr);  // nothing to write to
}

// Registers MD5_IMP under the name of IMD5 in a fresh repository for each test, so that a lookup
// by that name finds it.
class Md5WithRepository : public ::testing::Test {
protected:
    void SetUp() override {
        repository_ = new REPOSITORY(&executable_);
        // Static, like factory_, so that the entry and the factory it points to outlive the
        // repository of each test.
        static const IMPL_ENTRY entry{&factory_, &IMD5::NAME(), "MD5_IMP", 2};
        repository_->RegisterImplementations(&executable_, &entry, 1);
        repository_->RegisterFactories(&entry, 1);
    }
    void TearDown() override { repository_->Destroy(); }

    class FACTORY : public IMPL_FACTORY {
    public:
        SERVICE_OBJECT* Create() override { return new MD5_IMP(); }
    };
    static FACTORY factory_;
    MODULE_RECORD executable_{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")};
    REPOSITORY* repository_ = nullptr;
};

Md5WithRepository::FACTORY Md5WithRepository::factory_;

// Counts its destruction.
class COUNTED_STREAM : public TEST_STREAM {
public:
    COUNTED_STREAM(const std::string& bytes, int* destroyed) : TEST_STREAM(bytes), destroyed_(destroyed) {}
    ~COUNTED_STREAM() override { ++*destroyed_; }

private:
    // Points to the test's counter, which has to outlive the stream.
    int* destroyed_;
};

TEST_F(Md5WithRepository, ComputeStreamMD5DigestsThroughTheServiceAndDestroysTheStream) {
    EXPECT_STREQ(IMD5::NAME().text, "IMD5::NAME()");
    int destroyed = 0;
    MD5_DIGEST digest = ComputeStreamMD5(new COUNTED_STREAM("message digest", &destroyed));
    EXPECT_EQ(Hex(digest), "F96B697D7CB7938D525A2F31AAF161D0");
    EXPECT_EQ(destroyed, 1);

    COUNTED_STREAM* failing = new COUNTED_STREAM(Pattern(1000), &destroyed);
    failing->failAt = 10;
    // The stream is destroyed after a failed read too, so the caller must not touch it afterwards,
    // whatever the result.
    EXPECT_TRUE(ComputeStreamMD5(failing).IsZero());
    EXPECT_EQ(destroyed, 2);
    EXPECT_TRUE(ComputeStreamMD5(nullptr).IsZero());
}

TEST(Md5Files, ComputeFileMD5ReadsTheFileOfTheDirectory) {
    DEVICE_FOLDER device;
    // Two full pieces of 65536 bytes and a last one of 17.
    const std::string bytes = Pattern(65536 * 2 + 17);
    device.Write("data/file.bin", bytes);
    std::unique_ptr<ROOTDIR> directory(device.Directory("data"));
    EXPECT_EQ(Hex(ComputeFileMD5(directory.get(), CSTRING::ConstructLiteral("file.bin"))), Md5Hex(bytes));
    EXPECT_TRUE(ComputeFileMD5(directory.get(), CSTRING::ConstructLiteral("missing.bin")).IsZero());
    EXPECT_TRUE(ComputeFileMD5(nullptr, CSTRING::ConstructLiteral("file.bin")).IsZero());
}

}  // namespace

}  // namespace md5_imp_test
