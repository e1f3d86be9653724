/*
 * Follows file sets from gathering to use: folders are walked into lists keyed by relative path,
 * the lists of one pair's groups are merged, and the entries are passed to a sink or stripped when
 * the device has newer content. The fixture owns the folder pairs, and a set finds its lists by
 * the address of the pair, so pairs are built first and must stay in place while a set is in use.
 * Results are read from the keys, the recorded sink calls and the log.
 */
#include "app/engine/file_set.h"

#include <filesystem>
#include <system_error>

#include "app/engine/file_patterns.h"
#include "app/engine/sync_data.h"
#include "tests/app/file_gathering_support.h"

namespace engine_test {
namespace {

class FileSets : public GATHERING_ENVIRONMENT {
protected:
    // The base sets up the environment first; then a letter case setting remembered from another
    // test is dropped, as it would change which files match.
    void SetUp() override {
        GATHERING_ENVIRONMENT::SetUp();
        ForgetCaseInsensitivePatterns();
    }
    // The reference stays good when more pairs are added, since each pair is allocated on its own
    // and the list holds only the pointer.
    DIR_PAIR& AddPair(const std::string& device, const std::string& media, bool recursive) {
        pairs_.emplace_back(new DIR_PAIR());
        pairs_.back()->deviceFolder = Wide(device);
        pairs_.back()->mediaFolder = Wide(media);
        pairs_.back()->recursive = recursive;
        return *pairs_.back();
    }
    // The files text limits the device side alone; on the media side the group takes each name, so
    // media tests are not filtered by it.
    FILE_GROUP& AddGroup(DIR_PAIR& pair, GROUP_OPERATION operation, const std::string& files) {
        pair.groups.emplace_back(new FILE_GROUP());
        FILE_GROUP& group = *pair.groups.back();
        group.operation = operation;
        group.deviceIncludes = SplitPatternList(Wide(files));
        group.mediaIncludes.push_back(Wide("*"));
        return group;
    }
    // The key names of the first pair's list.
    std::vector<std::string> Keys(const FILE_SET& set) const {
        std::vector<std::string> keys;
        // front() on an empty container is undefined, so a set without lists gives no keys.
        if (set.GetGroups().GetLists().empty()) return keys;
        for (const auto& item : *set.GetGroups().GetLists().front().second) keys.push_back(Narrow(item.first));
        return keys;
    }

    // Declared before sync_ and so destroyed after it: the sets never outlive the pairs they are
    // keyed by.
    DIR_PAIR_LIST pairs_;
    SYNC_DATA sync_;
};

// Of the files laid out here only a.dat and sub\c.dat may appear. b.idx misses the pattern, the
// folder "skip." is not entered because of its name, and the two links lead out of the tree.
TEST_F(FileSets, GatheringWalksOnlyWhatItShould) {
    Write("/dev/maps/a.dat", "a");
    Write("/dev/maps/b.idx", "b");
    Write("/dev/maps/sub/c.dat", "c");
    Write("/dev/maps/skip./d.dat", "d");
    Write("/outside/e.dat", "e");
    Write("/outside/dir/f.dat", "f");
    std::error_code linkError;
    std::filesystem::create_symlink(Host("/outside/e.dat"), Host("/dev/maps/link.dat"), linkError);
    // Without the link the walk would have nothing to skip, so the test stops here.
    ASSERT_FALSE(linkError) << linkError.message();
    std::filesystem::create_directory_symlink(Host("/outside/dir"), Host("/dev/maps/linkdir"), linkError);
    ASSERT_FALSE(linkError) << linkError.message();
    AddGroup(AddPair("\\dev\\maps", "\\med\\maps", true), GROUP_OPERATION_COPY, "*.dat");
    AddGroup(AddPair("\\dev\\missing", "\\med\\missing", true), GROUP_OPERATION_COPY, "*");

    ASSERT_TRUE(sync_.deviceFileSet.Gather(pairs_)) << log_.Dump();
    EXPECT_EQ(Keys(sync_.deviceFileSet), (std::vector<std::string>{"\\a.dat", "\\sub\\c.dat"}));
    // A device folder that does not exist gives an empty list and no failure.
    EXPECT_TRUE(sync_.deviceFileSet.GetGroups().Find(pairs_[1].get())->empty());
    EXPECT_EQ(log_.Count("Skipping symbolic link"), 2) << log_.Dump();

    // The same pair read without recursion loses \sub\c.dat.
    pairs_[0]->recursive = false;
    DEVICE_FILE_SET flat;
    ASSERT_TRUE(flat.Gather(pairs_));
    EXPECT_EQ(Keys(flat), (std::vector<std::string>{"\\a.dat"}));
}

TEST_F(FileSets, AMediumNameHoldingABackslashFailsTheGathering) {
    Write("/med/upd/ok.dat", "x");
    Write("/med/upd/..\\x.stm", "purpose = delete\n");
    AddGroup(AddPair("\\dev\\maps", "\\med\\upd", false), GROUP_OPERATION_COPY, "*");
    EXPECT_FALSE(sync_.updateMediaFileSet.Gather(pairs_));
    EXPECT_EQ(log_.Count("mergebox", 1, "..\\x.stm"), 1) << log_.Dump();
}

// Both groups take a.dat.md5, which is filed under the key \a.dat next to its content. The first
// group brings content and digest, the second the same digest again, and equal digests merge into
// one entry.
TEST_F(FileSets, GroupsOfOnePairAreMerged) {
    Write("/dev/maps/a.dat", "a");
    Write("/dev/maps/a.idx", "i");
    Write("/dev/maps/a.dat.md5", std::string(32, 'A'));
    DIR_PAIR& pair = AddPair("\\dev\\maps", "\\med\\maps", false);
    AddGroup(pair, GROUP_OPERATION_COPY, "*.dat,*.md5");
    AddGroup(pair, GROUP_OPERATION_COPY, "*.idx,*.md5");
    ASSERT_TRUE(sync_.deviceFileSet.Gather(pairs_)) << log_.Dump();
    EXPECT_EQ(Keys(sync_.deviceFileSet), (std::vector<std::string>{"\\a.dat", "\\a.idx"}));
    const FILE_DATA_LIST& list = *sync_.deviceFileSet.GetGroups().Find(&pair);
    EXPECT_NE(list.at(Wide("\\a.dat"))->GetContent(), nullptr);
    EXPECT_NE(list.at(Wide("\\a.dat"))->GetMd5(), nullptr);

    // Both groups take a.dat itself: two content files of one name.
    pair.groups[1]->deviceIncludes = SplitPatternList(Wide("*.dat"));
    // With "*.dat" the second group brings content for \a.dat as well, and an entry has room for
    // only one.
    DEVICE_FILE_SET clash;
    EXPECT_FALSE(clash.Gather(pairs_));
    EXPECT_EQ(log_.Count("mergebox", 1, "Cannot merge file <\\a.dat>"), 1) << log_.Dump();
}

TEST_F(FileSets, Md5FilesOfDifferentDigestsDoNotMerge) {
    FILE_ENTRY target;
    FILE_ENTRY source;
    Write("/m/a.md5", std::string(32, 'A'));
    Write("/m/b.md5", std::string(32, 'B'));
    FILE_GROUP group;
    PATH_SET paths{Wide("\\m\\a.md5"), Wide("\\m\\b.md5")};
    // The last argument is the folder cut off the front of the paths, which leaves the keys \a and
    // \b once the .md5 ending is gone.
    std::unique_ptr<FILE_DATA_LIST> list = FILE_DATA::CreateFileDataList(paths, group, false, Wide("\\m"));
    ASSERT_TRUE(list);
    // Take moves the digest out of the list entry, so target and source own theirs.
    target.SetMd5((*list)[Wide("\\a")]->TakeMd5());
    source.SetMd5((*list)[Wide("\\b")]->TakeMd5());
    EXPECT_FALSE(MergeFileEntry(target, source));
}

TEST_F(FileSets, WalksHandTheFilesToTheSink) {
    Write("/dev/maps/a.dat", "a");
    Write("/dev/maps/a.dat.md5", std::string(32, 'A'));
    Write("/dev/shd/s.dat", "12345");
    AddGroup(AddPair("\\dev\\maps", "\\med\\maps", false), GROUP_OPERATION_COPY, "*");
    AddGroup(AddPair("\\dev\\shd", "\\med\\shd", false), GROUP_OPERATION_PSEUDOCOPY, "*");
    ASSERT_TRUE(sync_.deviceFileSet.Gather(pairs_));
    RECORDING_SINK sink;
    // The copy group sends the content and its .md5 file. The pseudocopy group sends no content,
    // only a .stm text describing it, where size = 5 is the length of "12345".
    EXPECT_TRUE(QueueDeviceFiles(sync_.deviceFileSet, sink));
    const std::string zero(32, '0');
    EXPECT_EQ(sink.calls, (std::vector<std::string>{
                              "copy \\dev\\maps\\a.dat \\med\\maps\\a.dat " + zero,
                              "copy \\dev\\maps\\a.dat.md5 \\med\\maps\\a.dat.md5 " + zero,
                              "write \\med\\shd\\s.dat.stm purpose = shadow\nsize = 5\ncontent_id = 0\n"
                              "header_id = 0\ntimestamp = 0",
                          }));
    // A shadow's update answers false: the walk stops there.
    sink.calls.clear();
    EXPECT_FALSE(QueueUpdateJobs(sync_.deviceFileSet, sink));
    EXPECT_TRUE(sink.calls.empty());

    int visited = 0;
    ForEachEntry(sync_.deviceFileSet, [&visited](FILE_ENTRY&, const WSTRING& media, const WSTRING& device) {
        ++visited;
        EXPECT_EQ(Narrow(media).substr(0, 5), "\\med\\");
        EXPECT_EQ(Narrow(device).substr(0, 5), "\\dev\\");
    });
    // a.dat and its .md5 file are one entry, s.dat is the other.
    EXPECT_EQ(visited, 2);
}

TEST_F(FileSets, InitReadsTheFoldersOfTheSide) {
    std::unique_ptr<CONFIG_FILE> file =
        LoadConfig("/exe/s.txt", "[a]\nchecksum_path = sums\\\ndbver_path = ver\n[b]\ndbver_path = v\n[c]\n"
                                 "checksum_path = s\n");
    // Both folders are put below the base folder, and the backslash ending "sums\" is dropped.
    ASSERT_TRUE(sync_.updateMediaFileSet.Init(*FindSection(*file, Wide("a")), Wide("\\med\\upd")));
    EXPECT_EQ(Narrow(sync_.updateMediaFileSet.GetChecksumFolder()), "\\med\\upd\\sums");
    EXPECT_EQ(Narrow(sync_.updateMediaFileSet.GetDbverFolder()), "\\med\\upd\\ver");
    // Either key is required: section b lacks checksum_path, section c lacks dbver_path, and each
    // failure names its own key.
    EXPECT_FALSE(sync_.deviceFileSet.Init(*FindSection(*file, Wide("b")), WSTRING()));
    EXPECT_EQ(log_.Count("mergebox", 1, "checksum_path is missing from config"), 1);
    EXPECT_FALSE(sync_.deviceFileSet.Init(*FindSection(*file, Wide("c")), WSTRING()));
    EXPECT_EQ(log_.Count("mergebox", 1, "dbver_path is missing from config"), 1);
}

TEST_F(FileSets, OldFilesAreDiscardedOnlyForGroupsKeepingRecentFiles) {
    TEST_HEADER_READER reader;
    Write("/med/upd/new.dat", "n");
    Write("/med/upd/new.dat.stm", "purpose = copy\n");
    Write("/med/upd/old.dat", "o");
    Write("/med/upd/old.dat.stm", "purpose = copy\n");
    Write("/med/upd/bare.dat", "b");
    Write("/med/upd/bare.dat.stm", "purpose = copy\n");
    reader.records["\\med\\upd\\new.dat"] = {{1, 200, 0}};
    reader.records["\\dev\\c\\new.dat"] = {{1, 100, 0}};
    reader.records["\\med\\upd\\old.dat"] = {{1, 100, 0}, {2, 150, 0}};
    // Only an unsigned comparison puts 0x80000000 after the 100 on the medium; read as signed it
    // would be negative, and old.dat would be kept.
    reader.records["\\dev\\c\\old.dat"] = {{1, 0x80000000u, 0}};
    // No record exists for the device side of bare.dat, so there is nothing to compare and it
    // stays.
    reader.records["\\med\\upd\\bare.dat"] = {{1, 100, 0}};
    FILE_GROUP& group = AddGroup(AddPair("\\dev\\c", "\\med\\upd", false), GROUP_OPERATION_COPY, "*");

    for (bool keeps : {false, true}) {
        group.keepsRecent = keeps;
        // Discarding changes the set, so each round gathers a new one.
        SYNC_DATA sync;
        ASSERT_TRUE(sync.updateMediaFileSet.Gather(pairs_));
        log_.Clear();
        DiscardOldFiles(sync);
        const FILE_DATA_LIST& list = *sync.updateMediaFileSet.GetGroups().Find(pairs_[0].get());
        EXPECT_NE(list.at(Wide("\\new.dat"))->GetFingerprint(), nullptr);
        EXPECT_NE(list.at(Wide("\\bare.dat"))->GetFingerprint(), nullptr);
        // The entry itself stays in the list, or at() would throw; what goes is its fingerprint,
        // and only when the group keeps recent files.
        EXPECT_EQ(list.at(Wide("\\old.dat"))->GetFingerprint() == nullptr, keeps);
        EXPECT_EQ(log_.Count("mergebox", 3, "  Removing file from file copy: <\\med\\upd\\old.dat>"), keeps ? 1 : 0);
    }
}

}  // namespace
}  // namespace engine_test
