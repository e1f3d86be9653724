/*
 * Checks how the preload manager stores items in the preloads folder of the cache root and when it
 * refuses to return them. An item file starts with the program version and a digest, and both must
 * match before its payload is handed out. A separate stamp file, preloadmgr.prl, holds the version
 * of the whole folder, and a mismatch there empties the folder. The tests write and read through
 * the manager, then look at the device and the captured log to learn why a read gave null.
 * Managers with different version numbers stand for successive program versions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "basic/hash128.h"
#include "filesys/buffered_reader.h"
#include "filesys/dir_entry.h"
#include "filesys/file_checksums.h"
#include "filesys/file_helpers.h"
#include "filesys/file_stream.h"
#include "filesys/filesys.h"
#include "filesys/filesys_root.h"
#include "kvcore/implementation/storage/preloadmanager.h"
#include "kvcore/implementation/storage/program_version.h"
#include "tests/kvcore/storage/storage_test_support.h"
#include "tests/support/log_capture.h"

namespace preloadmanager_test {

using storage_test::Narrow;
using storage_test::Wide;

namespace {

CSTRING C(const char* text) { return CSTRING::ConstructCopy(text); }

struct DIGEST {
    uint8_t bytes[16];
};

// Digest(1) holds the bytes 1 to 16. Two different seeds differ in every byte, and a sum above 255
// wraps around.
DIGEST Digest(uint8_t seed) {
    DIGEST digest;
    for (int i = 0; i < 16; ++i) digest.bytes[i] = static_cast<uint8_t>(seed + i);
    return digest;
}

class PreloadManagerTest : public storage_test::StorageTest {
protected:
    // Writes an item through the manager and destroys the holder.
    bool WriteItem(PRELOADMANAGER& preload, const char* name, const DIGEST& digest, const std::string& payload) {
        // The holder lives until the function returns, after the write result is known. A null
        // holder, as when the cache root has no directory, is reported as false.
        std::unique_ptr<STREAM_HOLDER> holder(preload.OpenForWrite(C(name), digest.bytes));
        if (!holder) return false;
        return holder->GetStream()->Write(payload.data(), static_cast<uint32_t>(payload.size())) ==
               static_cast<int32_t>(payload.size());
    }
    // The payload read back, or "<null>".
    std::string ReadItem(PRELOADMANAGER& preload, const char* name, const DIGEST& digest, size_t length) {
        // With length 0 the read is skipped and an opened item gives an empty string, so callers
        // can ask merely whether the manager accepts it. "<null>" and "<short>" keep a refusal and
        // a truncated payload apart.
        std::unique_ptr<BUFFERED_READER> reader(preload.OpenForRead(C(name), digest.bytes));
        if (!reader) return "<null>";
        std::string payload(length, '\0');
        if (length && !reader->Read(&payload[0], static_cast<uint32_t>(length))) return "<short>";
        return payload;
    }
};

TEST_F(PreloadManagerTest, ItemsComeBackWithTheirVersionAndDigest) {
    test_support::LOG_CAPTURE log("preload");
    PRELOADMANAGER preload(GetPackedProgramVersion());
    // A fresh folder gets its stamp first.
    EXPECT_EQ(ReadItem(preload, "item", Digest(1), 0), "<null>");
    // One read of an item reports two missing files, because the stamp is looked for before the
    // item.
    EXPECT_EQ(log.Count("preload", 3, "Preload file missing: 'preloads/preloadmgr.prl'"), 1) << log.Dump();
    EXPECT_EQ(log.Count("preload", 3, "Preload file missing: 'preloads/item.prl'"), 1);
    EXPECT_TRUE(device_.Exists("/cache/preloads/preloadmgr.prl"));

    ASSERT_TRUE(WriteItem(preload, "item", Digest(1), "payload"));
    const std::string file = device_.Read("/cache/preloads/item.prl");
    // 4 bytes of version, 16 of digest and 7 of "payload" make 27.
    ASSERT_EQ(file.size(), 27u);
    const uint32_t version = GetPackedProgramVersion();
    // The version is compared as it lies in memory, so the expected bytes follow the byte order of
    // the machine running the test.
    EXPECT_EQ(file.substr(0, 4), std::string(reinterpret_cast<const char*>(&version), 4));
    EXPECT_EQ(file.substr(4, 16), std::string(reinterpret_cast<const char*>(Digest(1).bytes), 16));
    EXPECT_EQ(ReadItem(preload, "item", Digest(1), 7), "payload");

    DIGEST other = Digest(1);
    // Changes just the lowest bit of the last byte, 16 to 17, to show that the comparison reaches
    // the end of the digest.
    other.bytes[15] ^= 1;
    log.Clear();
    EXPECT_EQ(ReadItem(preload, "item", other, 0), "<null>");
    EXPECT_EQ(log.Count("preload", 3, "Preload file CRC mismatch: 'preloads/item.prl'"), 1) << log.Dump();

    // An empty file counts as missing.
    device_.Write("/cache/preloads/empty.prl", "");
    EXPECT_EQ(ReadItem(preload, "empty", Digest(1), 0), "<null>");
    EXPECT_EQ(log.Count("preload", 3, "Preload file missing: 'preloads/empty.prl'"), 1);
}

TEST_F(PreloadManagerTest, AnotherVersionWipesTheFolder) {
    {
        // This manager stamps the folder with its own version, which the one below then finds.
        PRELOADMANAGER old(0x01020300u);
        ASSERT_TRUE(WriteItem(old, "item", Digest(3), "old data"));
        EXPECT_EQ(ReadItem(old, "item", Digest(3), 8), "old data");
    }
    test_support::LOG_CAPTURE log("preload");
    PRELOADMANAGER preload(0x090C2C30u);
    // The first access compares the stamps and empties the folder. The item is then reported as
    // missing, not as a version mismatch, since its file is already gone.
    EXPECT_EQ(ReadItem(preload, "item", Digest(3), 0), "<null>");
    EXPECT_EQ(log.Count("preload", 3, "Preload file version mismatch: 'preloads/preloadmgr.prl' (01020300 - 090C2C30)"),
              1)
        << log.Dump();
    EXPECT_EQ(log.Count("preload", 3, "Preload file missing: 'preloads/item.prl'"), 1) << log.Dump();
    EXPECT_FALSE(device_.Exists("/cache/preloads/item.prl"));
    EXPECT_TRUE(device_.Exists("/cache/preloads"));
    // The new stamp is there: a later start of this version keeps items.
    ASSERT_TRUE(WriteItem(preload, "item", Digest(3), "new data"));
    PRELOADMANAGER again(0x090C2C30u);
    EXPECT_EQ(ReadItem(again, "item", Digest(3), 8), "new data");
}

TEST_F(PreloadManagerTest, AnItemOfAnotherVersionIsRefused) {
    PRELOADMANAGER preload(0x090C2C30u);
    ASSERT_TRUE(WriteItem(preload, "item", Digest(5), "x"));
    std::string file = device_.Read("/cache/preloads/item.prl");
    // On a little-endian machine byte 0 is the lowest of the version, so 090C2C30 becomes
    // 090C2C31. The folder's stamp is untouched, so the single item is refused.
    file[0] = 0x31;
    device_.Write("/cache/preloads/item.prl", file);
    test_support::LOG_CAPTURE log("preload");
    EXPECT_EQ(ReadItem(preload, "item", Digest(5), 0), "<null>");
    EXPECT_EQ(log.Count("preload", 3, "Preload file version mismatch: 'preloads/item.prl' (090C2C31 - 090C2C30)"), 1)
        << log.Dump();
}

TEST_F(PreloadManagerTest, ACacheRootThatCannotHoldPreloadsAnswersNull) {
    FILESYS_ROOT* cache = GetStandardRootSlots().cache;
    // Unmounting hands the directory back, and this pointer owns it until release() passes it to
    // the root again.
    std::unique_ptr<ROOTDIR> away(cache->Unmount(cache_));
    ASSERT_NE(away, nullptr);
    test_support::LOG_CAPTURE log("preload");
    PRELOADMANAGER preload(GetPackedProgramVersion());
    EXPECT_EQ(ReadItem(preload, "item", Digest(1), 0), "<null>");
    EXPECT_FALSE(WriteItem(preload, "item", Digest(1), "x"));
    // The refusal is silent: neither the stamp nor the item is logged as missing.
    EXPECT_EQ(log.Lines().size(), 0u) << log.Dump();
    // Asked again once the root has a directory.
    cache->Mount(away.release(), 100);
    // The same manager now works, so the earlier failure must not be remembered as final.
    ASSERT_TRUE(WriteItem(preload, "item", Digest(1), "x"));
    EXPECT_EQ(ReadItem(preload, "item", Digest(1), 1), "x");
}

TEST_F(PreloadManagerTest, ItemsUseTheTwoCopiesWhenTheChecksumsHaveThem) {
    FILE_CHECKSUMS* checksums = FILE_CHECKSUMS::Create();
    // Mode 1 together with generation makes an item a copy with an upper-case letter and a side
    // file with a lower-case one.
    checksums->SetMode(1);
    checksums->SetGenerationEnabled(true);
    PRELOADMANAGER preload(GetPackedProgramVersion());
    ASSERT_TRUE(WriteItem(preload, "item", Digest(9), "twice"));
    EXPECT_TRUE(device_.Exists("/cache/preloads/item_A.prl"));
    EXPECT_TRUE(device_.Exists("/cache/preloads/item_a.prl.cks"));
    EXPECT_EQ(ReadItem(preload, "item", Digest(9), 5), "twice");
    // Queued once the system runs; the reader sees the queued item.
    RunToStartup();
    ASSERT_TRUE(WriteItem(preload, "queued", Digest(9), "later"));
    // Reads straight after the write, without waiting for the queue.
    EXPECT_EQ(ReadItem(preload, "queued", Digest(9), 5), "later");
}

TEST_F(PreloadManagerTest, FingerprintsOfEntriesAreSummed) {
    PRELOADMANAGER preload(GetPackedProgramVersion());
    DIR_LISTING entries;
    DIR_ENTRY a;
    a.key = Wide("dir\\a.bin");
    a.size = 10;
    DIR_ENTRY b;
    b.key = Wide("dir\\b.bin");
    // Larger than 32 bits on purpose: the returned sum takes in 0x20 of this size, giving 10 + 32
    // = 42.
    b.size = 0x100000020LL;
    entries.emplace(a.key, a);
    entries.emplace(b.key, b);
    HASH128 hash;
    EXPECT_EQ(preload.SumFingerprints(entries, hash), 10u + 0x20u);
    HASH128 expected;
    // Each call adds to the hash it is given, so two calls build the combined value.
    FileEntryFingerprint(a, expected);
    FileEntryFingerprint(b, expected);
    EXPECT_TRUE(HASH128::Equals(hash, expected));

    WSTRING path;
    preload.GetPath(&path, C("zip_dir_info_1a"));
    // The name given to GetPath is bare; folder and extension are added to it.
    EXPECT_EQ(Narrow(path), "preloads/zip_dir_info_1a.prl");
}

}  // namespace

}  // namespace preloadmanager_test
