/*
 * Checks how files found below a base folder become entries of a list, and what those entries then
 * do. The fixture writes the files, builds the list for the device or the medium side and hands it
 * to the test. Files are sorted by ending into content, ".md5" and ".stm" parts, and parts with
 * the same key share an entry. Later tests read the digests and fingerprints of the parts, then
 * let them queue work on a recording sink, so that the exact calls can be compared without
 * touching files.
 */
#include "app/engine/file_data.h"

#include "app/engine/file_group.h"
#include "app/engine/file_patterns.h"
#include "app/engine/sync_data.h"
#include "tests/app/file_gathering_support.h"
#include "tests/support/test_config.h"

namespace engine_test {
namespace {

class FileData : public GATHERING_ENVIRONMENT {
protected:
    void SetUp() override {
        GATHERING_ENVIRONMENT::SetUp();
        // The case setting is remembered once it has been read, so it is forgotten before and
        // after each test; a value from one test would otherwise reach the next.
        ForgetCaseInsensitivePatterns();
    }
    void TearDown() override {
        ForgetCaseInsensitivePatterns();
        GATHERING_ENVIRONMENT::TearDown();
    }
    void CaseInsensitive(bool on) {
        // The order matters: the new value is set first and the remembered one dropped afterwards,
        // so that the next reader picks up the new one.
        config_.Set("interface", "case_insensitive_patterns", on ? "1" : "0");
        ForgetCaseInsensitivePatterns();
    }
    // The list of the device paths below base (written first as path -> bytes).
    std::unique_ptr<FILE_DATA_LIST> List(const std::map<std::string, std::string>& files, GROUP_OPERATION operation,
                                         bool deviceSide, const std::string& base = "\\base") {
        // The operation stays in group_ after the call, so a later direct use of group_ sees the
        // last one chosen here.
        group_.operation = operation;
        PATH_SET paths;
        for (const auto& file : files) {
            std::string host = file.first;
            // Only the path used for writing gets forward slashes; the set passed to the list
            // keeps the backslashes.
            for (char& c : host) c = c == '\\' ? '/' : c;
            Write(host, file.second);
            paths.insert(Wide(file.first));
        }
        return FILE_DATA::CreateFileDataList(paths, group_, deviceSide, Wide(base));
    }

    test_support::TEST_CONFIG config_;
    FILE_GROUP group_;
    SYNC_DATA sync_;  // the debug switches in force
};

TEST_F(FileData, KindsFollowTheEndingAndTheGroupOperation) {
    struct Case {
        GROUP_OPERATION operation;
        bool deviceSide;
        bool caseless;
        const char* path;
        const char* type;  // null: the list fails
        const char* key;
    };
    const Case cases[] = {
        {GROUP_OPERATION_COPY, true, false, "\\base\\a.dat", "real", "\\a.dat"},
        {GROUP_OPERATION_PSEUDOCOPY, true, false, "\\base\\a.dat", "shadow", "\\a.dat"},
        {GROUP_OPERATION_PSEUDOCOPY, false, false, "\\base\\a.dat", "real", "\\a.dat"},
        {GROUP_OPERATION_PSEUDOCOPY, true, false, "\\base\\sub\\a.dat.stm", ".stm", "\\sub\\a.dat"},
        {GROUP_OPERATION_COPY, false, false, "\\base\\X.STM", "real", "\\X.STM"},
        {GROUP_OPERATION_COPY, false, true, "\\base\\X.STM", ".stm", "\\x"},
        {GROUP_OPERATION_COPY, false, false, "\\base\\a.dat.md5", "md5", "\\a.dat"},
    };
    for (const Case& c : cases) {
        CaseInsensitive(c.caseless);
        // The body must suit the kind of file: a ".md5" needs 32 hex digits or the list fails, and
        // the purpose line makes an instruction valid.
        const std::string body = std::string(c.type) == "md5" ? std::string(32, 'a') : "purpose = copy\n";
        std::unique_ptr<FILE_DATA_LIST> list = List({{c.path, body}}, c.operation, c.deviceSide);
        ASSERT_TRUE(list) << c.path << log_.Dump();
        ASSERT_EQ(list->size(), 1u) << c.path;
        const FILE_ENTRY& entry = *list->begin()->second;
        // The key is the path below the base without the ".stm" or ".md5" ending, so
        // "\base\sub\a.dat.stm" gives "\sub\a.dat". When case is ignored it is also lowered:
        // "X.STM" becomes "\x".
        EXPECT_EQ(Narrow(list->begin()->first), c.key) << c.path;
        // One file fills one of the entry's three places, so the first that is set is the one to
        // check.
        FILE_DATA* data = entry.GetContent() ? entry.GetContent() : entry.GetMd5() ? entry.GetMd5() : entry.GetFingerprint();
        ASSERT_NE(data, nullptr);
        EXPECT_STREQ(data->GetTypeName(), c.type) << c.path;
        EXPECT_EQ(data->GetEntry(), &entry);
    }
}

TEST_F(FileData, ContentAndMd5DifferingInCaseShareAnEntryOnlyWhenCaseless) {
    const std::map<std::string, std::string> files{{"\\base\\Map.dat", "content"},
                                                   {"\\base\\map.DAT.md5", std::string(32, '0')}};
    std::unique_ptr<FILE_DATA_LIST> list = List(files, GROUP_OPERATION_COPY, true);
    ASSERT_TRUE(list);
    // With case respected the keys "\Map.dat" and "\map.DAT" differ, so content and ".md5" end up
    // in separate entries and do not belong together.
    EXPECT_EQ(list->size(), 2u);
    CaseInsensitive(true);
    list = List(files, GROUP_OPERATION_COPY, true);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(Narrow(list->begin()->first), "\\map.dat");
    EXPECT_NE(list->begin()->second->GetContent(), nullptr);
    EXPECT_NE(list->begin()->second->GetMd5(), nullptr);
    // The stored path is lowered as well, not just the key, although the file on the disk is
    // called Map.dat.
    EXPECT_EQ(Narrow(list->begin()->second->GetContent()->GetPath()), "\\base\\map.dat");
}

TEST_F(FileData, Md5FilesNeedThirtyTwoDigits) {
    // Mixed case on purpose: the digest must come out the same whichever case the file uses.
    const std::string digits = "0123456789abcdef0123456789ABCDEF";
    std::unique_ptr<FILE_DATA_LIST> list =
        List({{"\\base\\a.dat.md5", digits + " a.dat\n"}}, GROUP_OPERATION_COPY, false);
    ASSERT_TRUE(list);
    FILE_DATA* md5 = list->begin()->second->GetMd5();
    EXPECT_EQ(std::string(md5->GetDigest().ToHexString().GetText()), "0123456789ABCDEF0123456789ABCDEF");
    // The size counts the whole file, not just the digest: 32 digits and the 7 bytes of " a.dat"
    // with its line end make 39.
    EXPECT_EQ(md5->GetSize(), 39);

    log_.Clear();
    // One digit too few in one file fails the whole list, not just that entry.
    EXPECT_FALSE(List({{"\\base\\b.dat.md5", digits.substr(0, 31)}}, GROUP_OPERATION_COPY, false));
    EXPECT_EQ(log_.Count("mergebox", 1, "Unable to create new file for, file: \\base\\b.dat.md5"), 1) << log_.Dump();

    // The switch takes effect without being passed to the call. The same short file is then
    // accepted, with a digest of zero.
    sync_.debugOptions.ignoreMd5FileErrors = 1;
    list = List({{"\\base\\b.dat.md5", digits.substr(0, 31)}}, GROUP_OPERATION_COPY, false);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->begin()->second->GetMd5()->GetDigest().IsZero());
}

TEST_F(FileData, InstructionsCarryTheirPurposeAndTheDigestOfTheirBytes) {
    struct Case {
        const char* text;
        STM_PURPOSE purpose;
    };
    const Case cases[] = {
        {"purpose = shadow\nsize = 3", STM_PURPOSE_SHADOW},
        {"purpose = delete\n", STM_PURPOSE_DELETE},
        {"purpose = copy\n", STM_PURPOSE_COPY},
        {"purpose = Copy\n", STM_PURPOSE_INVALID},
        {"size = 3\n", STM_PURPOSE_INVALID},
    };
    // An instruction with an unknown purpose still gets its entry; it is marked invalid and
    // logged. The purpose is compared with case, so "Copy" is as invalid as none at all.
    for (const Case& c : cases) {
        log_.Clear();
        std::unique_ptr<FILE_DATA_LIST> list = List({{"\\base\\x.dat.stm", c.text}}, GROUP_OPERATION_COPY, false);
        ASSERT_TRUE(list) << c.text;
        auto* stm = dynamic_cast<STM_FILE_DATA*>(list->begin()->second->GetFingerprint());
        ASSERT_NE(stm, nullptr);
        EXPECT_EQ(stm->GetPurpose(), c.purpose) << c.text;
        // The digest covers the raw text of the instruction, also when it could not be parsed.
        EXPECT_TRUE(stm->GetDigest().Equals(Md5Of(c.text))) << c.text;
        EXPECT_EQ(log_.Count("mergebox", 2, "Error parsing: \\base\\x.dat.stm"), c.purpose == STM_PURPOSE_INVALID ? 1 : 0);
    }
}

TEST_F(FileData, AnUnopenableFileFailsTheList) {
    // Calls the list builder directly, because List() would write the file first.
    PATH_SET paths{Wide("\\base\\missing.dat")};
    EXPECT_FALSE(FILE_DATA::CreateFileDataList(paths, group_, false, Wide("\\base")));
    EXPECT_EQ(log_.Count("mergebox", 1, "Unable to open, file: \\base\\missing.dat"), 1) << log_.Dump();
}

TEST_F(FileData, UpdateOnlyGivesAnEmptyDeviceList) {
    std::unique_ptr<FILE_DATA_LIST> list = List({{"\\base\\a.dat", "x"}}, GROUP_OPERATION_UPDATE_ONLY, true);
    ASSERT_TRUE(list);
    // An empty list is a success and differs from the null pointer that stands for a failure. The
    // medium side of the same group is listed as usual.
    EXPECT_TRUE(list->empty());
    EXPECT_EQ(log_.Count("update_only on device side, adding empty list"), 1);
    list = List({{"\\base\\a.dat", "x"}}, GROUP_OPERATION_UPDATE_ONLY, false);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 1u);
}

TEST_F(FileData, RealDigestsAndLoggedChecksums) {
    std::unique_ptr<FILE_DATA_LIST> list = List({{"\\base\\a.dat", "abc"}}, GROUP_OPERATION_COPY, true);
    ASSERT_TRUE(list);
    // Set after the list has been built, so the expected log line can only come from the GetDigest
    // call below.
    sync_.debugOptions.logMd5s = 1;
    FILE_DATA* real = list->begin()->second->GetContent();
    EXPECT_TRUE(real->GetDigest().Equals(Md5Of("abc")));
    const std::string hex = Md5Of("abc").ToHexString().GetText();
    EXPECT_EQ(log_.Count("mergebox", 3, "Checksum of \\base\\a.dat (real) is " + hex), 1) << log_.Dump();
}

TEST_F(FileData, FingerprintsCarryTheSizeAndTheHeaderRecords) {
    EXPECT_EQ(std::string(SHADOW_FILE_DATA::FormatFingerprint(7, nullptr).GetText()),
              "purpose = shadow\nsize = 7\ncontent_id = 0\nheader_id = 0\ntimestamp = 0");
    // The header id comes from the first record and the timestamp is the largest of all, 900. The
    // first content id loses the bits 0x7E000: 0x7F001 becomes 0x1001, which is 4097.
    CONTENT_HEADER_LIST records{{11, 500, 0x0007F001u}, {12, 900, 1}, {13, 700, 2}};
    EXPECT_EQ(std::string(SHADOW_FILE_DATA::FormatFingerprint(7, &records).GetText()),
              "purpose = shadow\nsize = 7\ncontent_id = 4097\nheader_id = 11\ntimestamp = 900");
    // With either of the two top bits set the content id is kept whole. Without them 0x7E001 would
    // be cut down to 1.
    for (uint32_t top : {0x40000000u, 0x80000000u}) {
        records.front().contentId = top | 0x7E001u;
        EXPECT_EQ(std::string(SHADOW_FILE_DATA::FormatFingerprint(7, &records).GetText()),
                  "purpose = shadow\nsize = 7\ncontent_id = " + std::to_string(top | 0x7E001u) +
                      "\nheader_id = 11\ntimestamp = 900");
    }

    TEST_HEADER_READER reader;
    // The content id 0x2000 lies entirely within the bits that are removed, so it is printed as 0.
    // The timestamp has its top bit set and must be printed unsigned, as 4026531840.
    reader.records["\\base\\b.dat"] = {{5, 0xF0000000u, 0x2000u}};
    std::unique_ptr<FILE_DATA_LIST> list =
        List({{"\\base\\a.dat", "12345"}, {"\\base\\b.dat", "xy"}}, GROUP_OPERATION_PSEUDOCOPY, true);
    ASSERT_TRUE(list);
    auto* a = dynamic_cast<SHADOW_FILE_DATA*>((*list)[Wide("\\a.dat")]->GetFingerprint());
    auto* b = dynamic_cast<SHADOW_FILE_DATA*>((*list)[Wide("\\b.dat")]->GetFingerprint());
    ASSERT_TRUE(a && b);
    const std::string aText = "purpose = shadow\nsize = 5\ncontent_id = 0\nheader_id = 0\ntimestamp = 0";
    EXPECT_EQ(std::string(a->GetFingerprint().GetText()), aText);
    EXPECT_EQ(std::string(b->GetFingerprint().GetText()),
              "purpose = shadow\nsize = 2\ncontent_id = 0\nheader_id = 5\ntimestamp = 4026531840");
    // The digest of a shadow is taken over its fingerprint text, not over the bytes of the file.
    EXPECT_TRUE(a->GetDigest().Equals(Md5Of(aText)));
}

// Without an installed reader a package ("zip", "vn1", "vns", "vnb") gives
// the record of the block in front of its archive; other files, and
// packages without the block, give none.
TEST_F(FileData, TheBuiltInReaderTakesAPackagesRecordFromItsHeaderBlock) {
    std::string block = "MBPH";  // signature, header id, timestamp, content id (little-endian)
    for (uint32_t value : {3u, 1709208000u, 4711u}) {
        // Appends each value with its lowest byte first. With the 4 bytes of the signature the
        // block is 16 bytes long.
        for (int shift = 0; shift < 32; shift += 8) block.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    // The size is that of the whole file: 16 bytes of block and 4 bytes behind it. All cases are
    // 20 bytes long, so their fingerprints differ only by the record.
    const std::string headed = "purpose = shadow\nsize = 20\ncontent_id = 4711\nheader_id = 3\ntimestamp = 1709208000";
    const std::string none = "purpose = shadow\nsize = 20\ncontent_id = 0\nheader_id = 0\ntimestamp = 0";
    struct Case {
        const char* path;
        std::string bytes;
        std::string fingerprint;
    };
    const Case cases[] = {
        {"\\base\\p.zip", block + "PK\x05\x06", headed},
        {"\\base\\p.vnb", block + "rest", headed},
        {"\\base\\p.dat", block + "rest", none},
        {"\\base\\q.zip", "PK\x05\x06" + block, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<FILE_DATA_LIST> list = List({{c.path, c.bytes}}, GROUP_OPERATION_PSEUDOCOPY, true);
        ASSERT_TRUE(list);
        auto* shadow = dynamic_cast<SHADOW_FILE_DATA*>(list->begin()->second->GetFingerprint());
        ASSERT_NE(shadow, nullptr);
        EXPECT_EQ(std::string(shadow->GetFingerprint().GetText()), c.fingerprint);
    }
}

TEST_F(FileData, CommonOperationsJoinPathsBelowTheirFolders) {
    std::unique_ptr<FILE_DATA_LIST> list = List({{"\\base\\sub\\a.dat", "abc"},
                                                 {"\\base\\sub\\a.dat.md5", "0123456789ABCDEF0123456789ABCDEF"}},
                                                GROUP_OPERATION_COPY, true);
    ASSERT_TRUE(list);
    FILE_ENTRY& entry = *list->begin()->second;
    // The sink writes down each request as text and carries out none, so paths such as "\dst" need
    // not exist.
    RECORDING_SINK sink;
    // The ".md5" part supplies the digest that the copy is to be checked against. Where null is
    // passed instead, the recorded digest is 32 zeros.
    EXPECT_TRUE(entry.GetContent()->QueueCopy(sink, Wide("\\src"), Wide("\\dst"), entry.GetMd5()));
    // The fourth argument replaces the entry's own relative path on the target side only; the
    // source path stays as it is.
    EXPECT_TRUE(entry.GetContent()->QueueCopyAs(sink, Wide("\\src"), Wide("\\dst"), Wide("\\sub\\a.dat_temp"), nullptr));
    EXPECT_TRUE(entry.GetContent()->QueueDelete(sink, Wide("\\dst")));
    EXPECT_TRUE(entry.GetContent()->QueueRename(sink, Wide("\\dst\\sub\\a.dat_temp"), Wide("\\dst\\sub\\a.dat")));
    EXPECT_TRUE(entry.GetMd5()->StoreStatus(sink, Wide("\\dev"), Wide("\\med")));
    const std::string zero(32, '0');
    EXPECT_EQ(sink.calls, (std::vector<std::string>{
                              "copy \\src\\sub\\a.dat \\dst\\sub\\a.dat 0123456789ABCDEF0123456789ABCDEF",
                              "copy \\src\\sub\\a.dat \\dst\\sub\\a.dat_temp " + zero,
                              "delete \\dst\\sub\\a.dat 0",
                              "rename \\dst\\sub\\a.dat_temp \\dst\\sub\\a.dat",
                              "copy \\dev\\sub\\a.dat.md5 \\med\\sub\\a.dat.md5 " + zero,
                          }));

    sink.calls.clear();
    log_.Clear();
    // A path that climbs out with ".." or names only the folder itself is refused before it
    // reaches the sink. Each refusal logs one error, three in all.
    EXPECT_FALSE(entry.GetContent()->QueueCopyAs(sink, Wide("\\src"), Wide("\\dst"), Wide("\\..\\etc\\x"), nullptr));
    EXPECT_FALSE(entry.GetContent()->QueueCopyAs(sink, Wide("\\src"), Wide("\\dst"), Wide("\\"), nullptr));
    EXPECT_FALSE(entry.GetContent()->QueueRename(sink, Wide("\\dst\\a"), Wide("\\dst\\..\\..\\b")));
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_EQ(log_.Count("mergebox", 1, ""), 3) << log_.Dump();
}

TEST_F(FileData, ShadowsStoreTheirFingerprintAsAnInstruction) {
    std::unique_ptr<FILE_DATA_LIST> list = List({{"\\base\\m\\a.dat", "12345"}}, GROUP_OPERATION_PSEUDOCOPY, true);
    ASSERT_TRUE(list);
    FILE_DATA* shadow = list->begin()->second->GetFingerprint();
    RECORDING_SINK sink;
    // A shadow stands for content that is not copied, so storing it writes its fingerprint as a
    // new ".stm" file on the medium.
    EXPECT_TRUE(shadow->StoreStatus(sink, Wide("\\base"), Wide("\\med\\upd")));
    // Copying and applying a shadow are refused and leave no request: the sink holds just the one
    // write.
    EXPECT_FALSE(shadow->QueueCopy(sink, Wide("\\base"), Wide("\\med\\upd"), nullptr));
    EXPECT_FALSE(shadow->ApplyUpdate(sink, Wide("\\med\\upd"), Wide("\\base")));
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"write \\med\\upd\\m\\a.dat.stm purpose = shadow\nsize = 5\n"
                                                    "content_id = 0\nheader_id = 0\ntimestamp = 0"}));
}

}  // namespace
}  // namespace engine_test
