/*
 * Checks reading a whole file into memory by bare name, asking whether a file exists, and the
 * gamma tables filled from gamma.dat. Each test that reads files first builds an APP_ROOT and
 * writes its files there. Failures are produced by a missing file, a short file, or a hook that
 * makes reads fail.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "basic/memory_buffer.h"
#include "filesys/stream_codes.h"
#include "graphics/core/file_buffer.h"
#include "graphics/core/gamma_tables.h"
#include "platform/file_fault_hook.h"
#include "tests/filesys/app_root_test_support.h"

namespace {

using filesys_test::APP_ROOT;

class FAIL_READS : public platform::FILE_FAULT_HOOK {
public:
    // Other operations go through, so the file can still be opened and the failure comes from the
    // read itself.
    bool Fail(platform::FILE_OPERATION operation) override { return operation == platform::FILE_OP_READ; }
};

// 192 + extra bytes: byte i holds i.
std::string Counting(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i);
    return bytes;
}

TEST(LoadFileBufferTest, AnswersTheContentWithTwoZeroBytesOrOneWithoutABuffer) {
    APP_ROOT app;
    app.Write("data.bin", "abc");
    std::unique_ptr<MEMORY_BUFFER> buffer;
    uint32_t size = 99;
    ASSERT_EQ(LoadFileBuffer("data.bin", &buffer, &size, false), 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(size, 3u);
    // Compares five bytes although the size is 3: the two zero bytes after the content are present
    // but not counted.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->GetData()), 5), std::string("abc\0\0", 5));
    ASSERT_EQ(LoadFileBufferW(WSTRING::ConstructLiteral(u"data.bin"), &buffer, &size, true), 0);
    EXPECT_EQ(size, 3u);

    // Starts with the buffer still filled by the load above, so the null check shows that a failed
    // load also drops the old content.
    EXPECT_EQ(LoadFileBuffer("none.bin", &buffer, &size, false), 1);
    EXPECT_EQ(buffer, nullptr);

    FAIL_READS failReads;
    platform::FILE_FAULT_HOOK* previous = platform::SetFileFaultHook(&failReads);
    EXPECT_EQ(LoadFileBuffer("data.bin", &buffer, &size, false), 1);
    // The hook object is local to this test, so the previous one must be put back before it goes
    // out of scope. The check above is an EXPECT, which lets the test run on to this line even
    // when it fails.
    platform::SetFileFaultHook(previous);
    EXPECT_EQ(buffer, nullptr);
}

TEST(LoadFileBufferTest, FileExistsAsksTheFileSystem) {
    APP_ROOT app;
    app.Write("here.txt", "x");
    EXPECT_TRUE(FileExists(app.FileSystem(), WSTRING::ConstructLiteral(u"here.txt"), OPEN_READ));
    EXPECT_TRUE(FileExists(app.FileSystem(), WSTRING::ConstructLiteral(u"%app%\\here.txt"), OPEN_READ));
    EXPECT_FALSE(FileExists(app.FileSystem(), WSTRING::ConstructLiteral(u"gone.txt"), OPEN_READ));
    EXPECT_FALSE(FileExists(nullptr, WSTRING::ConstructLiteral(u"here.txt"), OPEN_READ));
}

TEST(GammaTablesTest, TheFileFillsBothSetsInItsOrder) {
    APP_ROOT app;
    // Eight bytes more than the tables take; the extra ones do not prevent loading.
    std::string bytes = Counting(200);
    bytes[0] = static_cast<char>(0xFF);  // masked to the channel's 5 bits
    app.Write("gamma.dat", bytes);
    GAMMA_TABLES gamma;
    gamma.Load();
    ASSERT_TRUE(gamma.loaded);
    EXPECT_EQ(gamma.rbA[0], 0x1F);
    EXPECT_EQ(gamma.rbA[31], 31);
    // The tables follow each other as 32, 64, 32 and 64 bytes, so they start at bytes 0, 32, 96
    // and 128. Green entries keep 6 bits: byte 95 becomes 95 - 64 = 31.
    EXPECT_EQ(gamma.gA[0], 32);
    EXPECT_EQ(gamma.gA[63], 95 & 0x3F);
    EXPECT_EQ(gamma.rbB[0], 96 & 0x1F);
    EXPECT_EQ(gamma.rbB[31], 127 & 0x1F);
    EXPECT_EQ(gamma.gB[0], 128 & 0x3F);
    EXPECT_EQ(gamma.gB[63], 191 & 0x3F);
}

TEST(GammaTablesTest, AMissingOrShortFileLeavesTheCorrectionOff) {
    {
        APP_ROOT app;
        GAMMA_TABLES gamma;
        gamma.Load();
        EXPECT_FALSE(gamma.loaded);
    }
    APP_ROOT app;
    // One byte less than the 192 the four tables need.
    app.Write("gamma.dat", Counting(191));
    GAMMA_TABLES gamma;
    gamma.Load();
    EXPECT_FALSE(gamma.loaded);
}

TEST(GammaTablesTest, SetAServesOddPositionsAndSetBEvenOnes) {
    GAMMA_TABLES gamma;
    std::string bytes(192, '\0');
    bytes[31] = 1;   // RB_A[31]
    bytes[95] = 2;   // G_A[63]
    bytes[127] = 3;  // RB_B[31]
    bytes[191] = 4;  // G_B[63]
    ASSERT_TRUE(gamma.SetFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), 192));
    // 0xFFFF has red 31, green 63 and blue 31, so it picks the last entry of each table; red and
    // blue share one. The set depends on x + y: 1 + 0 and 2 + 1 are odd and use A, 0 + 0 is even
    // and uses B.
    EXPECT_EQ(gamma.Correct(0xFFFF, 1, 0), (1 << 11) | (2 << 5) | 1);
    EXPECT_EQ(gamma.Correct(0xFFFF, 0, 0), (3 << 11) | (4 << 5) | 3);
    EXPECT_EQ(gamma.Correct(0xFFFF, 2, 1), (1 << 11) | (2 << 5) | 1);
}

}  // namespace
