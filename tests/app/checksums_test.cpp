/*
 * Checks the digests that decide whether an update may go ahead: the checksum of a file set, the
 * stored checksum files, the comparison of files with their ".md5" files, and the decision
 * ValidateChecksums draws from them. The tests write files below "/media" and "/dev", call Prepare
 * to gather them into the file sets of sync_, and then run the function under test on those sets.
 * That order matters, because answers and digests are kept with the gathered sets and a later
 * change on disk may go unseen until the next Prepare. Tests that count log lines after Prepare
 * clear the log first where earlier lines could disturb the count.
 */
#include "app/engine/checksums.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/engine/file_set.h"
#include "tests/app/operation_log_sink.h"
#include "tests/app/sync_data_fixture.h"

namespace {

using namespace engine_test;

std::string Hex(const MD5_DIGEST& digest) { return digest.ToHexString().GetText(); }

// Takes the first digest by value, so the caller's operand is left unchanged.
MD5_DIGEST Xor(MD5_DIGEST a, const MD5_DIGEST& b) {
    a.Xor(b);
    return a;
}

class Checksums : public SYNC_FIXTURE {
protected:
    // Both trees go, so no file of an earlier layout or case can enter the next set.
    void ClearSides() {
        std::filesystem::remove_all(Host("/media"));
        std::filesystem::remove_all(Host("/dev"));
    }
    // Gathers again on each call, so the sum reflects the files just written. A failed Prepare is
    // reported with EXPECT_TRUE because the ASSERT macros cannot be used in a function that
    // returns a value.
    MD5_DIGEST MediaSum(bool includeMd5) {
        EXPECT_TRUE(Prepare(DefaultGroups())) << log_.Dump();
        return ComputeSetChecksum(sync_->updateMediaFileSet, includeMd5);
    }
};

// The set checksum is the XOR of the digests of single files. XOR does not depend on order, which
// is why swapping the contents of two files or renaming one gives the same sum.
TEST_F(Checksums, SetChecksumIgnoresOrderAndNamesButNotBytes) {
    const std::string md5 = Hex(Md5Of("content"));
    auto layout = [&](const char* first, const char* firstText, const char* second, const char* secondText) {
        ClearSides();
        Write(std::string("/media/update/pseudo/") + first, firstText);
        Write(std::string("/media/update/pseudo/") + second, secondText);
        Write("/media/update/copy/c.dat", "content");
        Write("/media/update/copy/c.dat.md5", md5);
    };
    layout("a.fbl.stm", "purpose = copy\n", "b.fbl.stm", "purpose = delete\n");
    // Without MD5s only the two ".stm" files count; c.dat does not enter the sum.
    const MD5_DIGEST stms = Xor(Md5Of("purpose = copy\n"), Md5Of("purpose = delete\n"));
    EXPECT_EQ(Hex(MediaSum(false)), Hex(stms));
    const MD5_DIGEST base = MediaSum(true);
    // With MD5s the digest named in c.dat.md5 joins the XOR. It is the digest of "content", not a
    // digest of the text inside the ".md5" file.
    EXPECT_EQ(Hex(base), Hex(Xor(stms, Md5Of("content"))));

    layout("a.fbl.stm", "purpose = delete\n", "b.fbl.stm", "purpose = copy\n");
    EXPECT_EQ(Hex(MediaSum(true)), Hex(base)) << "swapped";
    layout("z.fbl.stm", "purpose = copy\n", "b.fbl.stm", "purpose = delete\n");
    EXPECT_EQ(Hex(MediaSum(true)), Hex(base)) << "renamed";
    // Only the line end differs, "\r" for "\n", so the digest is taken over the raw bytes and line
    // ends are not normalised.
    layout("a.fbl.stm", "purpose = copy\r", "b.fbl.stm", "purpose = delete\n");
    EXPECT_NE(Hex(MediaSum(true)), Hex(base)) << "one byte changed";
}

TEST_F(Checksums, ChecksumFilesHoldExactly32Digits) {
    ASSERT_TRUE(Prepare(DefaultGroups()));
    const MD5_DIGEST digest = Md5Of("x");
    OPERATION_LOG_SINK sink;
    EXPECT_TRUE(WriteChecksumFile(sync_->deviceFileSet, sink, Wide("device_checksum.md5"), digest));
    ASSERT_EQ(sink.ops.size(), 1u);
    // The write appears as an operation in the sink, with the 32 digits and nothing after them.
    // The reader below relies on that exact length.
    EXPECT_EQ(sink.ops[0], "write \\dev\\checksum\\device_checksum.md5 " + Hex(digest));

    std::string lower = Hex(digest);
    for (char& c : lower) c = char(tolower(c));
    struct Case {
        const char* name;
        std::string bytes;
        bool present;
    } cases[] = {
        {"upper case", Hex(digest), true},
        {"lower case", lower, true},
        {"with a line end", Hex(digest) + "\n", false},
        {"31 digits", Hex(digest).substr(1), false},
        {"not hexadecimal", std::string(31, '0') + "g", false},
    };
    // Either letter case is read back to the same digest. A file of 33 or 31 bytes, or one with a
    // "g" among its digits, is treated like a missing file, and the digest then shows 32 zeros.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("/dev/checksum/device_checksum.md5", c.bytes);
        MD5_DIGEST read;
        EXPECT_EQ(ReadChecksumFile(sync_->deviceFileSet, Wide("device_checksum.md5"), read), c.present);
        EXPECT_EQ(Hex(read), c.present ? Hex(digest) : std::string(32, '0'));
    }
    MD5_DIGEST read;
    EXPECT_FALSE(ReadChecksumFile(sync_->deviceFileSet, Wide("missing.md5"), read));
}

// a.dat has a wrong MD5 and b.dat a right one, so the check has to fail on the first file.
TEST_F(Checksums, Md5CheckStopsAtTheFirstMismatchAndKeepsItsAnswer) {
    Write("/media/update/copy/a.dat", "a");
    Write("/media/update/copy/a.dat.md5", Hex(Md5Of("not a")));
    Write("/media/update/copy/b.dat", "b");
    Write("/media/update/copy/b.dat.md5", Hex(Md5Of("b")));
    ASSERT_TRUE(Prepare(DefaultGroups()));
    sync_->debugOptions.logMd5s = 1;
    log_.Clear();
    EXPECT_FALSE(VerifyMd5Files(sync_->updateMediaFileSet));
    EXPECT_EQ(log_.Count("mergebox", 3, "Saved and calculated checksum doesn't match for : \\media\\update\\copy\\a.dat"),
              1);
    // One "(real)" line means one computed digest was logged: the check stopped at a.dat and did
    // not go on to b.dat.
    EXPECT_EQ(log_.Count("(real)"), 1) << "b.dat was read: " << log_.Dump();

    // Correcting the file on disk does not help by itself; the failed answer stays with the file
    // set until Prepare gathers it anew.
    Write("/media/update/copy/a.dat.md5", Hex(Md5Of("a")));
    EXPECT_FALSE(VerifyMd5Files(sync_->updateMediaFileSet)) << "kept until gathered again";
    ASSERT_TRUE(Prepare(DefaultGroups()));
    EXPECT_TRUE(VerifyMd5Files(sync_->updateMediaFileSet));
}

// Many files are digested side by side; the answer and every digest are
// those of the check done one file after the other.
TEST_F(Checksums, Md5CheckOfManyFilesFindsTheOneDamagedOrMissingFile) {
    // Sixteen files with one fault at most. The fault sits at the start, in the middle or at the
    // end, so that neither a stop too early nor a missed last file goes unnoticed.
    struct Case {
        const char* name;
        int damaged;  // index of the file whose MD5 file is wrong, -1: none
        int removed;  // index of the file gone after gathering, -1: none
    } cases[] = {{"all good", -1, -1}, {"first damaged", 0, -1}, {"one in the middle damaged", 7, -1},
                 {"last damaged", 15, -1}, {"one gone", -1, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearSides();
        std::vector<std::string> names;
        for (int i = 0; i < 16; ++i) {
            // Numbering from 10 to 25 keeps two digits in each name, so order by name equals order
            // by index and the index can be cut out of the name later.
            const std::string name = "/media/update/copy/f" + std::to_string(10 + i) + ".dat";
            // Each file has its own length and letter, so a digest given to the wrong file shows
            // up. File 9, for example, is 9001 times "j".
            const std::string bytes(size_t(1000 * i + 1), char('a' + i));
            Write(name, bytes);
            // For the damaged file the ".md5" holds the digest of the bytes plus one "x"; the data
            // file itself is intact.
            Write(name + ".md5", Hex(Md5Of(i == c.damaged ? bytes + "x" : bytes)));
            names.push_back(name);
        }
        ASSERT_TRUE(Prepare(DefaultGroups()));
        // Removed only after Prepare, so the entry is still in the set but its file can no longer
        // be read. The check must report this as a mismatch.
        if (c.removed >= 0) std::filesystem::remove(Host(names[size_t(c.removed)]));
        log_.Clear();
        const int bad = c.damaged >= 0 ? c.damaged : c.removed;
        EXPECT_EQ(VerifyMd5Files(sync_->updateMediaFileSet), bad < 0);
        // Exactly one line, although several files may be digested at the same time: the outcome
        // must look like that of a check that stops at the first bad file.
        EXPECT_EQ(log_.Count("Saved and calculated checksum doesn't match"), bad < 0 ? 0 : 1) << log_.Dump();
        if (bad >= 0) {
            std::string shown = names[size_t(bad)];
            for (char& ch : shown) ch = ch == '/' ? '\\' : ch;
            EXPECT_EQ(log_.Count("mergebox", 3, "Saved and calculated checksum doesn't match for : " + shown), 1);
        }
        int checked = 0;
        ForEachEntry(sync_->updateMediaFileSet, [&](FILE_ENTRY& entry, const WSTRING&, const WSTRING&) {
            FILE_DATA* content = entry.GetContent();
            // Passes over entries without content or an MD5 file, and those whose digest was not
            // computed, which is normal for files behind the bad one.
            if (content == nullptr || entry.GetMd5() == nullptr || !content->IsDigestKnown()) return;
            const std::string number = content->GetRelativeName().ToNarrow().GetText();
            // The name ends in two digits and ".dat", six characters in all: "f17.dat" yields 17,
            // and 17 - 10 is index 7.
            const int i = std::stoi(number.substr(number.size() - 6, 2)) - 10;
            const std::string bytes(size_t(1000 * i + 1), char('a' + i));
            // The removed file counts as digested too, but with the value of a default-constructed
            // digest.
            EXPECT_EQ(Hex(content->GetDigest()), i == c.removed ? Hex(MD5_DIGEST()) : Hex(Md5Of(bytes))) << number;
            ++checked;
        });
        // Files up to and including the bad one must have a known digest: with file 7 damaged
        // these are 0 to 7, at least 8. More are allowed, since later files may have been digested
        // already.
        EXPECT_GE(checked, bad < 0 ? 16 : bad + 1);
    }
}

// A missing ".md5" file is logged for each data file but does not make the check fail.
TEST_F(Checksums, MediumWithoutMd5FilesPasses) {
    Write("/media/update/copy/a.dat", "a");
    Write("/media/update/pseudo/b.fbl", "b");
    ASSERT_TRUE(Prepare(DefaultGroups()));
    EXPECT_TRUE(VerifyMd5Files(sync_->updateMediaFileSet));
    EXPECT_EQ(log_.Count("mergebox", 3, "MD5File doesn't exists for: \\media\\update\\copy\\a.dat"), 1);
    EXPECT_EQ(log_.Count("mergebox", 3, "MD5File doesn't exists for: \\media\\update\\pseudo\\b.fbl"), 1);
}

// The device holds a pseudocopy file with its ".md5"; the medium a copy
// instruction for it. The stored checksums match what the files give.
class ValidateChecksumsTest : public Checksums {
protected:
    // Rebuilds both sides from nothing, since the cases delete and overwrite files. It also sets
    // the two switches that some cases turn off. The store_md5_files capability makes the
    // recomputed device checksum include the MD5s.
    void Baseline() {
        ClearSides();
        Write("/dev/pseudo/x.fbl", "old");
        Write("/dev/pseudo/x.fbl.md5", Hex(Md5Of("old")));
        Write("/media/update/pseudo/x.fbl", "new");
        Write("/media/update/pseudo/x.fbl.md5", Hex(Md5Of("new")));
        Write("/media/update/pseudo/x.fbl.stm", "purpose = copy\n");
        Write("/media/update/device_status.ini", "freesize = 1\ntotalsize = 2\ncapabilities=\"store_md5_files\"");
        Setting("device", "validate_devicechecksums", "1");
        Setting("update_media", "use_update_checksum", "1");
    }
    // The device checksum is stored twice, on the device and on the medium, and the two copies
    // must agree; separate arguments let a case make them differ.
    void StoreChecksums(const MD5_DIGEST& onDevice, const MD5_DIGEST& onMedia, const MD5_DIGEST& update) {
        Write("/dev/checksum/device_checksum.md5", Hex(onDevice));
        Write("/media/update/checksum/device_checksum.md5", Hex(onMedia));
        Write("/media/update/checksum/update_checksum.md5", Hex(update));
    }
};

// Computes the right checksums once from the baseline, then lets each case disturb one thing and
// compares the decision and its log line.
TEST_F(ValidateChecksumsTest, DecidesFromTheFilesOfBothSides) {
    Baseline();
    ASSERT_TRUE(Prepare(DefaultGroups())) << log_.Dump();
    const MD5_DIGEST device = ComputeSetChecksum(sync_->deviceFileSet, true);
    const MD5_DIGEST deviceWithoutMd5 = ComputeSetChecksum(sync_->deviceFileSet, false);
    const MD5_DIGEST update = ComputeSetChecksum(sync_->updateMediaFileSet, true);
    // If both device sums were equal, the cases with and without the capability could not tell
    // which of them was compared.
    ASSERT_NE(Hex(device), Hex(deviceWithoutMd5));
    const MD5_DIGEST other = Md5Of("other");

    // A fault on the device side leads to NEED_STORE_STATUS, a wrong MD5 or update checksum to
    // INVALID_UPDATE, and a missing update checksum file to NEED_UPDATE. The capability is matched
    // by case: "STORE_MD5_FILES" does not count, so the sum without MD5s is compared with a stored
    // one that includes them.
    struct Case {
        const char* name;
        std::function<void()> change;
        bool skipDeviceChecks;
        int32_t debugSwitch;  // 1 always succeed, 2 device side always succeeds
        CHECKSUM_STATE state;
        std::string line;
    } cases[] = {
        {"everything matches", [] {}, false, 0, CHECKSUM_STATE_VALID_UPDATE,
         "Checksum check decision: CHECKSUM_STATE_VALID_UPDATE"},
        {"always succeed", [&] { Write("/media/update/pseudo/x.fbl.md5", Hex(other)); }, false, 1,
         CHECKSUM_STATE_VALID_UPDATE, "ValidateChecksums()..."},
        {"md5 mismatch", [&] { Write("/media/update/pseudo/x.fbl", "changed"); }, false, 0,
         CHECKSUM_STATE_INVALID_UPDATE, "Update media checksum error!"},
        {"device checksum missing on the device", [&] { std::filesystem::remove(Host("/dev/checksum/device_checksum.md5")); },
         false, 0, CHECKSUM_STATE_NEED_STORE_STATUS, "The MD5 file is missing: '\\dev\\checksum\\device_checksum.md5'"},
        {"device checksum of 33 bytes", [&] { Write("/dev/checksum/device_checksum.md5", Hex(device) + "\n"); }, false,
         0, CHECKSUM_STATE_NEED_STORE_STATUS, "The MD5 file is missing: '\\dev\\checksum\\device_checksum.md5'"},
        {"device checksum missing on the medium",
         [&] { std::filesystem::remove(Host("/media/update/checksum/device_checksum.md5")); }, false, 0,
         CHECKSUM_STATE_NEED_STORE_STATUS,
         "The MD5 file is missing: '\\media\\update\\checksum\\device_checksum.md5'"},
        {"device side always succeeds", [&] { std::filesystem::remove(Host("/dev/checksum/device_checksum.md5")); },
         false, 2, CHECKSUM_STATE_VALID_UPDATE, "Checksum check decision: CHECKSUM_STATE_VALID_UPDATE"},
        {"stored checksums differ", [&] { Write("/dev/checksum/device_checksum.md5", Hex(other)); }, false, 0,
         CHECKSUM_STATE_NEED_STORE_STATUS, "Stored device checksums are different!"},
        {"recomputed differs", [&] { StoreChecksums(other, other, update); }, false, 0,
         CHECKSUM_STATE_NEED_STORE_STATUS, "File list checksum and device checksum is different!"},
        {"no store_md5_files capability", [&] { Write("/media/update/device_status.ini", "capabilities=\"STORE_MD5_FILES\""); },
         false, 0, CHECKSUM_STATE_NEED_STORE_STATUS, "File list checksum and device checksum is different!"},
        {"no device_status.ini, stored without md5",
         [&] {
             // Without device_status.ini there is no capability, so the device sum is taken
             // without MD5s; storing that sum on both sides makes the check pass.
             std::filesystem::remove(Host("/media/update/device_status.ini"));
             StoreChecksums(deviceWithoutMd5, deviceWithoutMd5, update);
         },
         false, 0, CHECKSUM_STATE_VALID_UPDATE, "Checksum check decision: CHECKSUM_STATE_VALID_UPDATE"},
        {"no update checksum file", [&] { std::filesystem::remove(Host("/media/update/checksum/update_checksum.md5")); },
         false, 0, CHECKSUM_STATE_NEED_UPDATE, "Checksum check decision: CHECKSUM_STATE_NEED_UPDATE"},
        {"wrong update checksum", [&] { StoreChecksums(device, device, other); }, false, 0,
         CHECKSUM_STATE_INVALID_UPDATE, "Checksum check decision: CHECKSUM_STATE_INVALID_UPDATE"},
        {"other update checksum name",
         [&] {
             Setting("update_media", "update_checksum_md5", "u.md5");
             Write("/media/update/checksum/u.md5", Hex(update));
             // The default file is removed, so the case can pass only if the configured name
             // "u.md5" is used.
             std::filesystem::remove(Host("/media/update/checksum/update_checksum.md5"));
         },
         false, 0, CHECKSUM_STATE_VALID_UPDATE, "Checksum check decision: CHECKSUM_STATE_VALID_UPDATE"},
        {"device checks skipped, no update checksum",
         [&] {
             // No stored checksum is left on either side. The case passes only because the device
             // checks are skipped by the argument and the update checksum by the setting.
             std::filesystem::remove_all(Host("/dev/checksum"));
             std::filesystem::remove_all(Host("/media/update/checksum"));
             Setting("update_media", "use_update_checksum", "0");
         },
         true, 0, CHECKSUM_STATE_VALID_UPDATE, "Update checksum calculation skipped!"},
        {"device checks switched off",
         [&] {
             // The missing file alone would give NEED_STORE_STATUS; the setting must keep it from
             // being looked at.
             std::filesystem::remove(Host("/dev/checksum/device_checksum.md5"));
             Setting("device", "validate_devicechecksums", "0");
         },
         false, 0, CHECKSUM_STATE_VALID_UPDATE, "Checksum check decision: CHECKSUM_STATE_VALID_UPDATE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Baseline();
        // Baseline does not reset this name, and one case changes it to "u.md5"; without this line
        // the cases after it would look for the wrong file.
        Setting("update_media", "update_checksum_md5", "update_checksum.md5");
        StoreChecksums(device, device, update);
        // Runs after the right checksums are stored, so that it can overwrite or delete them, and
        // before Prepare, so that the gathered sets include the change.
        c.change();
        ASSERT_TRUE(Prepare(DefaultGroups())) << log_.Dump();
        sync_->debugOptions.logChecksumCheckDetails = 1;
        // Both switches are assigned in each round, so a value of 0 turns them off again after a
        // case that used one.
        sync_->debugOptions.checkChecksumAlwaysSucceed = c.debugSwitch == 1;
        sync_->debugOptions.checkDeviceSideDeviceChecksumAlwaysSucceed = c.debugSwitch == 2;
        log_.Clear();
        EXPECT_EQ(ValidateChecksums(*sync_, c.skipDeviceChecks), c.state);
        EXPECT_EQ(log_.Count("mergebox", 3, c.line), 1) << log_.Dump();
    }
}

}  // namespace
