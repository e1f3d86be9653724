/*
 * Checks how the sections of a group file become pairs of a device and a media folder, which
 * message a bad key leaves in the log, and how file patterns are split, compiled and matched. The
 * FileGroups tests send two configuration texts through LoadConfig and ReadFileGroups and then
 * look at the pairs and the log. The FilePatterns tests need no files. The letter case setting is
 * remembered between calls, so those tests must forget it before they depend on a new value.
 */
#include "app/engine/debug_options.h"
#include "app/engine/file_group.h"
#include "app/engine/file_patterns.h"
#include "basic/regex.h"
#include "tests/app/file_gathering_support.h"
#include "tests/support/test_config.h"

namespace engine_test {
namespace {

// Holds no [debug] section, which the debug test relies on. Its root_path is the front part of
// each expected media folder, and upd.md5 comes back as an excluded name.
const char SYS_SYNC[] =
    "[device]\nchecksum_path = \\dev\\sum\ndbver_path = \\dev\\ver\n"
    "[update_media]\nroot_path = \\media\\upd\nupdate_checksum_md5 = upd.md5\n";

class FileGroups : public GATHERING_ENVIRONMENT {
protected:
    // Appends to pairs_ without clearing it, so a test that reads more than once has to empty the
    // list itself. The result is the answer of ReadFileGroups, and pairs_ may hold entries even
    // when it is false.
    bool Read(const std::string& sysSync, const std::string& groups) {
        description_ = LoadConfig("/exe/sys_sync.txt", sysSync);
        directory_ = LoadConfig("/exe/sync_files.ini", groups);
        return ReadFileGroups(pairs_, *description_, *directory_);
    }

    std::unique_ptr<CONFIG_FILE> description_;
    std::unique_ptr<CONFIG_FILE> directory_;
    DIR_PAIR_LIST pairs_;
};

std::vector<std::string> Texts(const PATTERN_LIST& patterns) {
    std::vector<std::string> texts;
    for (const WSTRING& p : patterns) texts.push_back(Narrow(p));
    return texts;
}

// The sections stand in the text as b, a, c, d but are taken by name, so a_maps comes before
// b_maps. Their media folders differ in letter case and in repeated backslashes and still count as
// one folder, which leaves two pairs for four groups.
TEST_F(FileGroups, GroupsOfOneMediaFolderShareAPairAndOnlyTheRootExcludesTheChecksumFiles) {
    ASSERT_TRUE(Read(SYS_SYNC,
                     "[b_maps]\ndevice_dir = \\dev\\maps_b\nupdate_media_dir = maps\\\\\\\\sub\noperation = copy\n"
                     "files = *.idx\nrecursive = 0\n"
                     "[a_maps]\ndevice_dir = \\dev\\maps_a\nupdate_media_dir = MAPS\\Sub\noperation = pseudocopy\n"
                     "files = *.dat\nrecursive = 1\nexcluded_files = x.dat\ncopy_md5 = 0\n"
                     "[c_root]\ndevice_dir = \\dev\\root\nupdate_media_dir = .\noperation = update_only\n"
                     "files = *\nrecursive = 0\nstatic_update_keeps_recent = 1\n"
                     "[d_root]\ndevice_dir = \\dev\\root2\nupdate_media_dir = \"\"\noperation = copy\n"
                     "files = *\nrecursive = 0\n"))
        << log_.Dump();
    ASSERT_EQ(pairs_.size(), 2u);
    const DIR_PAIR& maps = *pairs_[0];
    // The pair keeps the spelling of its first group, a_maps, while the device folder below is
    // replaced by each later group.
    EXPECT_EQ(Narrow(maps.mediaFolder), "\\media\\upd\\MAPS\\Sub");
    EXPECT_EQ(Narrow(maps.deviceFolder), "\\dev\\maps_b");  // the section sorting last
    // One recursive group is enough: a_maps sets 1 and the 0 of b_maps, read after it, does not
    // clear it.
    EXPECT_TRUE(maps.recursive);
    ASSERT_EQ(maps.groups.size(), 2u);
    EXPECT_EQ(Narrow(maps.groups[0]->name), "a_maps");
    EXPECT_EQ(maps.groups[0]->operation, GROUP_OPERATION_PSEUDOCOPY);
    EXPECT_FALSE(maps.groups[0]->copyMd5);
    // The excluded_files key acts on the device side; mediaExcludes stays empty for this pair, as
    // the loop below checks.
    EXPECT_EQ(Texts(maps.groups[0]->deviceExcludes), std::vector<std::string>{"x.dat"});
    // b_maps has no copy_md5 key, so this is the default.
    EXPECT_TRUE(maps.groups[1]->copyMd5);
    for (const auto& group : maps.groups) {
        EXPECT_EQ(Texts(group->mediaIncludes), std::vector<std::string>{"*"});
        EXPECT_TRUE(group->mediaExcludes.empty());
    }

    // A folder of "." and an empty one both mean root_path itself, so c_root and d_root meet in
    // one pair, without a trailing backslash or dot in its path.
    const DIR_PAIR& root = *pairs_[1];
    EXPECT_EQ(Narrow(root.mediaFolder), "\\media\\upd");
    EXPECT_EQ(Narrow(root.deviceFolder), "\\dev\\root2");
    EXPECT_FALSE(root.recursive);
    ASSERT_EQ(root.groups.size(), 2u);
    EXPECT_EQ(root.groups[0]->operation, GROUP_OPERATION_UPDATE_ONLY);
    EXPECT_TRUE(root.groups[0]->keepsRecent);
    EXPECT_FALSE(root.groups[1]->keepsRecent);
    // One name is fixed and the other comes from update_checksum_md5. Both lie directly in the
    // media root, so only groups on that folder need to leave them out.
    const std::vector<std::string> excluded{"device_checksum.md5", "upd.md5"};
    for (const auto& group : root.groups) EXPECT_EQ(Texts(group->mediaExcludes), excluded);
}

// Each case spoils one setting and leaves the rest valid, so the message can come from that
// setting alone.
TEST_F(FileGroups, EveryMissingOrInvalidKeyFailsWithItsMessage) {
    const std::string group = "[grp]\n";
    const std::string dev = "device_dir = \\dev\\a\n";
    const std::string media = "update_media_dir = a\n";
    const std::string op = "operation = copy\n";
    const std::string files = "files = *.dat\n";
    const std::string rec = "recursive = 1\n";
    struct Case {
        std::string sysSync;
        std::string groups;
        const char* message;
    };
    // A path that climbs with ".." gets the same message as an absent key, for root_path,
    // device_dir and update_media_dir alike. The last case shows that operation names are case
    // sensitive: "Copy" is refused where "copy" is accepted.
    const Case cases[] = {
        {"[device]\nchecksum_path = x\n", group + dev + media + op + files + rec,
         "[update_media] is missing from sync_main.ini"},
        {"[update_media]\nchecksum_path = x\n", group + dev + media + op + files + rec,
         "update_media/root_path is missing from sync_main.ini"},
        {"[update_media]\nroot_path = \\media\\..\\etc\n", group + dev + media + op + files + rec,
         "update_media/root_path is missing from sync_main.ini"},
        {SYS_SYNC, group + media + op + files + rec, "Group grp: device_dir is missing"},
        {SYS_SYNC, group + "device_dir = \\dev\\..\\etc\n" + media + op + files + rec,
         "Group grp: device_dir is missing"},
        {SYS_SYNC, group + dev + op + files + rec, "Group grp: update_media_dir is missing"},
        {SYS_SYNC, group + dev + "update_media_dir = ..\\x\n" + op + files + rec,
         "Group grp: update_media_dir is missing"},
        {SYS_SYNC, group + dev + media + files + rec, "Group grp: operation is missing"},
        {SYS_SYNC, group + dev + media + op + rec, "Group grp: files_device is missing"},
        {SYS_SYNC, group + dev + media + op + files, "Group grp: recursive is missing"},
        {SYS_SYNC, group + dev + media + "operation = Copy\n" + files + rec, "Group grp: operation is invalid"},
    };
    for (const Case& c : cases) {
        // Log and pairs belong to the fixture and outlast a round; without clearing, a message of
        // an earlier case could be counted again.
        log_.Clear();
        pairs_.clear();
        EXPECT_FALSE(Read(c.sysSync, c.groups)) << c.message;
        EXPECT_EQ(log_.Count("mergebox", 1, c.message), 1) << c.message << "\n" << log_.Dump();
    }
}

// Section a is complete and its pair is stored before b fails on the operation "move". Nothing is
// rolled back, so a caller must go by the return value and not by whether the list is empty.
TEST_F(FileGroups, AFailureKeepsThePairsReadBeforeIt) {
    EXPECT_FALSE(Read(SYS_SYNC,
                      "[a]\ndevice_dir = \\d\nupdate_media_dir = a\noperation = copy\nfiles = *\nrecursive = 0\n"
                      "[b]\ndevice_dir = \\d\nupdate_media_dir = b\noperation = move\nfiles = *\nrecursive = 0\n"));
    EXPECT_EQ(pairs_.size(), 1u);
    EXPECT_EQ(log_.Count("mergebox", 1, "Group b: operation is invalid"), 1);
}

TEST_F(FileGroups, DebugSwitchesAreReadOrDisabled) {
    DEBUG_OPTIONS options;
    description_ = LoadConfig("/exe/sys_sync.txt", SYS_SYNC);
    ReadDebugOptions(options, *description_);
    EXPECT_EQ(log_.Count("mergebox", 3, "debug options are disabled."), 1);
    const DEBUG_OPTIONS zero;
    // Comparing the bytes covers a field added later without a change here.
    EXPECT_EQ(0, memcmp(&options, &zero, sizeof options));

    description_ = LoadConfig("/exe/sys_sync2.txt", std::string(SYS_SYNC) +
                                                        "[debug]\nlog_md5s = 1\nignore_md5_file_errors = 2\n"
                                                        "log_file_gathering = 1\n");
    // Drops the "disabled" message of the first read, so the count of 0 below speaks for the
    // second read alone.
    log_.Clear();
    ReadDebugOptions(options, *description_);
    EXPECT_EQ(log_.Count("debug options are disabled."), 0);
    EXPECT_EQ(options.logMd5s, 1);
    // The number itself is kept: 2 stays 2 and is not reduced to a yes or no.
    EXPECT_EQ(options.ignoreMd5FileErrors, 2);
    EXPECT_EQ(options.logFileGathering, 1);
    // Switches that the section does not name are 0.
    EXPECT_EQ(options.checkChecksumAlwaysSucceed, 0);
    EXPECT_EQ(options.logSpaceChanges, 0);
}

class FilePatterns : public ::testing::Test {
protected:
    // Forgetting on both sides keeps a value remembered by an earlier test out of this one, and
    // this one's value out of later tests.
    void SetUp() override { ForgetCaseInsensitivePatterns(); }
    void TearDown() override { ForgetCaseInsensitivePatterns(); }
};

// Only the comma separates. A blank belongs to the pattern, so ",  ," yields one pattern of two
// blanks, while the empty parts around it vanish.
TEST_F(FilePatterns, SplittingKeepsBlanksAndDropsEmptyParts) {
    EXPECT_EQ(Texts(SplitPatternList(Wide(" *.dat,,*.idx,"))), (std::vector<std::string>{" *.dat", "*.idx"}));
    EXPECT_EQ(Texts(SplitPatternList(Wide("*.dat, *.idx"))), (std::vector<std::string>{"*.dat", " *.idx"}));
    EXPECT_EQ(Texts(SplitPatternList(Wide(",  ,"))), (std::vector<std::string>{"  "}));
    EXPECT_TRUE(SplitPatternList(Wide("")).empty());
}

TEST_F(FilePatterns, IncludesExcludesAndLetterCase) {
    struct Case {
        const char* includes;
        const char* excludes;
        const char* path;
        bool caseless;
        bool matches;
    };
    // Patterns are held against the last part of the path and must cover it fully: "dbver.pinfo"
    // fits \a\b\dbver.pinfo but not dbver.pinfo.bak. A blank after a comma counts too, so "*.dat,
    // *.idx" finds " a.idx" and misses "a.idx".
    const Case cases[] = {
        {" *.dat,,*.idx,", "", "\\maps\\a.idx", false, true},
        {" *.dat,,*.idx,", "", "\\maps\\a.dat", false, false},
        {" *.dat,,*.idx,", "", "\\maps\\ a.dat", false, true},
        {"*.dat, *.idx", "", "\\maps\\a.dat", false, true},
        {"*.dat, *.idx", "", "\\maps\\a.idx", false, false},
        {"*.dat, *.idx", "", "\\maps\\ a.idx", false, true},
        {"dbver.pinfo", "", "\\a\\b\\dbver.pinfo", false, true},
        {"dbver.pinfo", "", "\\dbver.pinfo", false, true},
        {"dbver.pinfo", "", "\\a\\dbver.pinfo.bak", false, false},
        {"*.dat", "secret*", "\\maps\\secret.dat", false, false},
        {"*.dat", "secret*", "\\maps\\open.dat", false, true},
        {"*", "device_checksum.md5", "\\upd\\device_checksum.md5", false, false},
        {"*.DAT", "", "\\maps\\a.dat", false, false},
        {"*.DAT", "", "\\maps\\a.dat", true, true},
    };
    for (const Case& c : cases) {
        test_support::TEST_CONFIG config;
        config.Set("interface", "case_insensitive_patterns", c.caseless ? "1" : "0");
        // Has to follow Set and precede the compiling, or the patterns would be built with the
        // letter case setting of the round before.
        ForgetCaseInsensitivePatterns();
        REGEX_LIST includes;
        REGEX_LIST excludes;
        ASSERT_TRUE(CompileFilePatterns(includes, SplitPatternList(Wide(c.includes))));
        // An empty exclude text gives an empty list, which compiles and matches nothing.
        ASSERT_TRUE(CompileFilePatterns(excludes, SplitPatternList(Wide(c.excludes))));
        const WSTRING path = Wide(c.path);
        // Excludes win: \maps\secret.dat fits "*.dat" but is refused by "secret*".
        const bool found = !AnyPatternMatches(excludes, path) && AnyPatternMatches(includes, path);
        EXPECT_EQ(found, c.matches) << c.includes << " / " << c.excludes << " / " << c.path;
    }
}

TEST_F(FilePatterns, TheLetterCaseSettingIsReadOnce) {
    test_support::TEST_CONFIG config;
    config.Set("interface", "case_insensitive_patterns", "1");
    EXPECT_TRUE(IsCaseInsensitivePatterns());
    // This change stays unseen, because the call above has already stored the answer; it takes
    // effect after the next Forget.
    config.Set("interface", "case_insensitive_patterns", "0");
    EXPECT_TRUE(IsCaseInsensitivePatterns());
    ForgetCaseInsensitivePatterns();
    EXPECT_FALSE(IsCaseInsensitivePatterns());
}

}  // namespace
}  // namespace engine_test
