// Copies that carry an expected digest: compared on any queue, covering
// the part of the target kept by an append.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "filesys/content_crc.h"
#include "filesys/md5_context.h"
#include "filesys/transfer_queue.h"
#include "filesys/stream_codes.h"
#include "filesys/transfer_results.h"
#include "platform/file_fault_hook.h"
#include "tests/filesys/transfer_test_support.h"
#include "tests/support/log_capture.h"

namespace {

using namespace transfer_test;

// Computes the reference digest in one pass over the whole content, independently of how the queue
// splits the copy into blocks.
MD5_DIGEST Digest(const std::string& bytes) {
    MD5_CONTEXT md5;
    md5.Init();
    md5.Update(bytes.data(), uint32_t(bytes.size()));
    md5.Final();
    return md5.GetDigest();
}

// The parameter is the size of the source in bytes.
class VerifiedCopy : public testing::TestWithParam<size_t> {};

// In one block, and across several blocks of the pipe.
INSTANTIATE_TEST_SUITE_P(Sizes, VerifiedCopy, testing::Values(size_t(150000), size_t(3u << 20) + 4321));

// Each row queues two copies, gives the first an expected digest and runs the queue to its end.
// The second copy shows whether the queue went on: it has to exist after a match and be missing
// after a mismatch.
TEST_P(VerifiedCopy, TheTargetMustHaveTheExpectedDigest) {
    const std::string source = Pattern(GetParam(), 3);
    std::string corrupt = source;
    // Changes one byte and keeps the length, so only the content can reveal it. Position 10 lies
    // far before the start offset of 69000, so an append notices the change only if the digest
    // covers the kept part as well.
    corrupt[10] = char(corrupt[10] ^ 0x55);
    // Selects the digest given to the job: that of the source, that of unrelated bytes, or a
    // default-constructed one, with which nothing is compared.
    enum EXPECT { SOURCE, OTHER, NONE };
    struct Case {
        const char* name;
        bool resumable;
        const std::string* kept;  // target bytes before the copy (null: none)
        int64_t startOffset;
        EXPECT expected;
        int32_t result;
    };
    // An append re-reads the end of what is there (from the start offset).
    const std::string head = source.substr(0, 70000);
    const std::string corruptHead = corrupt.substr(0, 70000);
    // In the append rows the target holds 70000 bytes and the job starts at 69000, so 1000 bytes
    // overlap and a source of 150000 has 80000 left to copy. In the last two rows the offset
    // equals the source size: nothing is left to copy, yet the digest of the target still decides
    // the result.
    const Case cases[] = {
        {"whole copy", false, nullptr, 0, SOURCE, 0},
        {"whole copy, other digest", false, nullptr, 0, OTHER, TRANSFER_DIGEST_MISMATCH},
        {"whole copy, no digest", false, nullptr, 0, NONE, 0},
        {"resumable queue, other digest", true, nullptr, 0, OTHER, TRANSFER_DIGEST_MISMATCH},
        {"append", false, &head, 69000, SOURCE, 0},
        {"append to a changed head", false, &corruptHead, 69000, SOURCE, TRANSFER_DIGEST_MISMATCH},
        {"already complete", false, &source, int64_t(source.size()), SOURCE, 0},
        {"already complete but changed", false, &corrupt, int64_t(source.size()), SOURCE, TRANSFER_DIGEST_MISMATCH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::LOG_CAPTURE log("power");
        FAKE_CLOCK clock;
        DEVICE_FOLDER device;
        // Declared before the queue, so they are destroyed after it; the queue is only given plain
        // pointers to them.
        std::unique_ptr<ROOTDIR> src(device.Directory("src"));
        std::unique_ptr<ROOTDIR> dst(device.Directory("dst"));
        device.Write("src/a.bin", source);
        device.Write("src/b.bin", "next");
        if (c.kept) device.Write("dst/a.bin", *c.kept);
        TRANSFER queue;
        // Without this the mismatch would not have to keep the second copy from running, and the
        // check for b.bin would prove nothing.
        queue.SetStopOnError(true);
        queue.SetResumable(c.resumable);
        ASSERT_TRUE(queue.AddCopy(W(u""), src.get(), W(u"a.bin"), nullptr, dst.get(), W(u"a.bin"), false,
                                  c.startOffset, 0, {}, false, 0, nullptr, nullptr, false));
        ASSERT_TRUE(queue.AddCopy(W(u""), src.get(), W(u"b.bin"), nullptr, dst.get(), W(u"b.bin"), false, 0, 0, {},
                                  false, 0, nullptr, nullptr, false));
        const MD5_DIGEST expected = c.expected == SOURCE ? Digest(source)
                                    : c.expected == OTHER ? Digest("other")
                                                          : MD5_DIGEST();
        // The digest is set on the queued job and has to be there before Start, because the copy
        // may finish at any time after that.
        queue.GetJob(0)->expectedDigest = expected;
        ASSERT_TRUE(queue.Start());
        // Results, digests and target files are settled only after this wait.
        queue.WaitForEnd();

        EXPECT_EQ(queue.GetJob(0)->result, c.result);
        if (c.result == 0) {
            // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of content.
            EXPECT_TRUE(device.Read("dst/a.bin") == source);
            EXPECT_TRUE(device.Exists("dst/b.bin"));
            if (c.expected == NONE) {
                // With nothing to compare against, and no resumable queue, no MD5 is taken and the
                // job's digest stays zero.
                EXPECT_TRUE(queue.GetJob(0)->digest.IsZero());
            } else {
                // For an append, too, the digest is that of the whole file, not just of the bytes
                // added.
                EXPECT_TRUE(queue.GetJob(0)->digest.Equals(expected));
            }
        } else {
            // The queue stops at the mismatch.
            EXPECT_EQ(queue.GetLastResult(), TRANSFER_DIGEST_MISMATCH);
            // The first job's result alone would not show that the queue stopped; the missing
            // second file does.
            EXPECT_FALSE(device.Exists("dst/b.bin"));
            EXPECT_EQ(log.Count("power", 1, "Job copy, digest mismatch, Target file : /dst\\a.bin"), 1) << log.Dump();
        }
    }
}

// A copy with an expected crc32 checks only that, where the queue keeps no
// MD5 of the target; made in line, in one block and across several.
class CrcCheckedCopy : public testing::TestWithParam<size_t> {};

// The sizes come to 3000, 150000 and 3145745 bytes, the last being 3 MiB and 17 more.
INSTANTIATE_TEST_SUITE_P(Sizes, CrcCheckedCopy, testing::Values(size_t(3000), size_t(150000), size_t(3u << 20) + 17));

// The job carries both an expected MD5 and an expected crc32, and the rows show which of them
// decides. The job's digest tells whether an MD5 was taken at all.
TEST_P(CrcCheckedCopy, TheWrittenBytesMustHaveTheExpectedCrc) {
    const std::string source = Pattern(GetParam(), 5);
    const uint32_t crc = ContentCrc(0, source.data(), source.size());
    struct Case {
        const char* name;
        bool resumable;
        uint32_t expectedCrc;
        int32_t result;
        bool md5Taken;
    };
    // Flipping the lowest bit gives a crc that is certain to differ. The last row passes with that
    // wrong crc because the resumable queue compares the MD5, which is right.
    const Case cases[] = {
        {"the source's crc", false, crc, 0, false},
        {"another crc", false, crc ^ 1u, TRANSFER_DIGEST_MISMATCH, false},
        // A resumable queue keeps the MD5 and checks that instead.
        {"resumable queue", true, crc ^ 1u, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::LOG_CAPTURE log("power");
        FAKE_CLOCK clock;
        DEVICE_FOLDER device;
        std::unique_ptr<ROOTDIR> src(device.Directory("src"));
        std::unique_ptr<ROOTDIR> dst(device.Directory("dst"));
        device.Write("src/a.bin", source);
        device.Write("src/b.bin", "next");
        TRANSFER queue;
        queue.SetStopOnError(true);
        queue.SetResumable(c.resumable);
        ASSERT_TRUE(queue.AddCopy(W(u""), src.get(), W(u"a.bin"), nullptr, dst.get(), W(u"a.bin"), false, 0, 0, {},
                                  false, 0, nullptr, nullptr, false));
        ASSERT_TRUE(queue.AddCopy(W(u""), src.get(), W(u"b.bin"), nullptr, dst.get(), W(u"b.bin"), false, 0, 0, {},
                                  false, 0, nullptr, nullptr, false));
        // The MD5 is right in every row, so the failure in the second row can only come from the
        // crc.
        queue.GetJob(0)->expectedDigest = Digest(source);
        queue.GetJob(0)->checkCrc = 1;
        queue.GetJob(0)->expectedCrc = c.expectedCrc;
        ASSERT_TRUE(queue.Start());
        queue.WaitForEnd();

        EXPECT_EQ(queue.GetJob(0)->result, c.result);
        // A zero digest after a successful copy shows that the crc check took the place of the MD5
        // instead of being added to it.
        EXPECT_EQ(queue.GetJob(0)->digest.IsZero(), !c.md5Taken);
        if (c.result == 0) {
            EXPECT_TRUE(device.Read("dst/a.bin") == source);
            EXPECT_TRUE(device.Exists("dst/b.bin"));
        } else {
            EXPECT_FALSE(device.Exists("dst/b.bin"));
            EXPECT_EQ(log.Count("power", 1, "Job copy, digest mismatch, Target file : /dst\\a.bin"), 1) << log.Dump();
        }
    }
}

// Fails the flushes of open files.
class FAILING_FLUSHES : public platform::FILE_FAULT_HOOK {
public:
    // Installs itself for its lifetime and keeps the hook it replaces, so such objects must be
    // destroyed in reverse order of creation.
    FAILING_FLUSHES() { previous_ = platform::SetFileFaultHook(this); }
    ~FAILING_FLUSHES() override { platform::SetFileFaultHook(previous_); }
    bool Fail(platform::FILE_OPERATION) override { return false; }
    // Only flushes fail; opening, reading and writing go on as usual, so the copy gets as far as
    // its flush.
    bool FailFile(platform::FILE_OPERATION operation, int) override { return operation == platform::FILE_OP_FLUSH; }

private:
    platform::FILE_FAULT_HOOK* previous_;
};

// A target that cannot be flushed is no copy: the job fails, with a target
// error, not with a mismatch; whether it checks a crc32, an MD5 or keeps
// checkpoints.
TEST_P(CrcCheckedCopy, ATargetThatCannotBeFlushedFailsTheCopy) {
    const std::string source = Pattern(GetParam(), 6);
    // Each row turns on one way of keeping track of the target, so that each has to notice the
    // failed flush by itself.
    struct Case {
        const char* name;
        bool crc;
        bool md5;
        bool resumable;
    } cases[] = {
        {"crc32", true, false, false},
        {"MD5", false, true, false},
        {"resumable", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FAKE_CLOCK clock;
        DEVICE_FOLDER device;
        std::unique_ptr<ROOTDIR> src(device.Directory("src"));
        std::unique_ptr<ROOTDIR> dst(device.Directory("dst"));
        device.Write("src/a.bin", source);
        TRANSFER queue;
        queue.SetStopOnError(true);
        queue.SetResumable(c.resumable);
        ASSERT_TRUE(queue.AddCopy(W(u""), src.get(), W(u"a.bin"), nullptr, dst.get(), W(u"a.bin"), false, 0, 0, {}, false,
                                  0, nullptr, nullptr, false));
        queue.GetJob(0)->checkCrc = c.crc;
        // The expected values are the right ones, so a failed job cannot be put down to a
        // mismatch.
        queue.GetJob(0)->expectedCrc = ContentCrc(0, source.data(), source.size());
        if (c.md5) queue.GetJob(0)->expectedDigest = Digest(source);
        // Installed after the source file is written, so the faults meet the queue's work and not
        // the preparation. As the last local it is also destroyed first, before the queue.
        FAILING_FLUSHES faults;
        ASSERT_TRUE(queue.Start());
        queue.WaitForEnd();
        // The expected code comes from the same conversion that the queue's target errors use,
        // which keeps it apart from TRANSFER_DIGEST_MISMATCH.
        EXPECT_EQ(queue.GetJob(0)->result, TransferTargetResult(FILE_WRITE_FAILED));
    }
}

}  // namespace
