// The main file operation of ".stm" instructions.
#include <filesystem>
#include <string>
#include <vector>

#include "app/engine/file_set.h"
#include "app/engine/mergebox_engine.h"
#include "app/engine/transfer_job_sink.h"
#include "filesys/transfer_queue.h"
#include "tests/app/operation_log_sink.h"
#include "tests/app/sync_data_fixture.h"

#include <chrono>
#include <thread>

namespace {

using namespace engine_test;

// The pattern names only the content files; their ".md5" and ".stm" companions have to be found
// without being listed. The text ends inside [content], so a test can append further keys to that
// group.
const char* const GROUPS =
    "[content]\ndevice_dir = \\Storage\\content\nupdate_media_dir = content\noperation = copy\n"
    "files = *.fbl\nrecursive = 1\n";
// Lies below the fixture's medium root and the group's "content" folder, so "map" reappears below
// \Storage\content on the device.
const char* const MEDIA = "/media/update/content/map/";

// Runs QueueUpdateJobs over a medium holding ".stm" files, either into a sink that only records
// the operations or into the engine's real queue.
class StmApplyUpdate : public SYNC_FIXTURE {
protected:
    // The medium's map folder holds exactly these files.
    void Media(const std::vector<std::pair<std::string, std::string>>& files) {
        // Clears what an earlier case left. Media has to run before Prepare, because Prepare
        // gathers the file sets from what is on disk at that moment.
        std::filesystem::remove_all(Host("/media"));
        for (const auto& file : files) Write(MEDIA + file.first, file.second);
    }
    std::string Md5Text(const std::string& bytes) { return Md5Of(bytes).ToHexString().GetText(); }
};

// A real sink gets copies to "_temp" names followed by renames, so a copy that breaks off never
// leaves a half-written file under the final name. A virtual sink gets the plain copies to the
// final names, since nothing is written through it.
TEST_F(StmApplyUpdate, CopyReplacesThroughATemporaryNameAndARename) {
    const std::string bytes = Pattern(5000);
    const std::string digest = Md5Text(bytes);
    const std::string zero(32, '0');
    // The ".md5" holds the digest as text. That digest must arrive with the copy of the content,
    // while the ".md5" itself is copied without one to check against.
    Media({{"x.fbl", bytes}, {"x.fbl.md5", digest}, {"x.fbl.stm", "purpose = copy\n"}});
    struct Case {
        const char* name;
        bool isVirtual;
        bool copyMd5;
        std::vector<std::string> ops;
    } cases[] = {
        // Both copies whole before a rename; the content in place before its ".md5".
        {"real sink", false, true,
         {"copy \\media\\update\\content\\map\\x.fbl -> \\Storage\\content\\map\\x.fbl_temp " + digest,
          "copy \\media\\update\\content\\map\\x.fbl.md5 -> \\Storage\\content\\map\\x.fbl.md5_temp " + zero,
          "rename \\Storage\\content\\map\\x.fbl_temp -> \\Storage\\content\\map\\x.fbl",
          "rename \\Storage\\content\\map\\x.fbl.md5_temp -> \\Storage\\content\\map\\x.fbl.md5"}},
        {"real sink without copy_md5", false, false,
         {"copy \\media\\update\\content\\map\\x.fbl -> \\Storage\\content\\map\\x.fbl_temp " + digest,
          "rename \\Storage\\content\\map\\x.fbl_temp -> \\Storage\\content\\map\\x.fbl"}},
        {"virtual sink", true, true,
         {"copy \\media\\update\\content\\map\\x.fbl -> \\Storage\\content\\map\\x.fbl " + digest,
          "copy \\media\\update\\content\\map\\x.fbl.md5 -> \\Storage\\content\\map\\x.fbl.md5 " + zero}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // copy_md5 belongs to the group, so the groups are read anew for each case; the line is
        // appended to the [content] section.
        ASSERT_TRUE(Prepare(std::string(GROUPS) + (c.copyMd5 ? "" : "copy_md5 = 0\n"))) << log_.Dump();
        OPERATION_LOG_SINK sink(c.isVirtual);
        // Drops the messages of Prepare, so that the counts below cover the queueing alone.
        log_.Clear();
        EXPECT_TRUE(QueueUpdateJobs(sync_->updateMediaFileSet, sink));
        EXPECT_EQ(sink.ops, c.ops);
        EXPECT_EQ(log_.Count("mergebox", 3, "RenameTarget: \\Storage\\content\\map\\x.fbl"), c.isVirtual ? 0 : 1);
    }
    EXPECT_EQ(log_.Count("mergebox", 3, "tempName: \\map\\x.fbl_temp"), 0);  // virtual run last
}

// "delete" needs no content file, and "shadow" succeeds without queueing anything even though
// content is there. A missing content or ".md5" file makes the call answer false with no operation
// queued. The purpose is matched with its case: "Copy" is refused although both files exist.
TEST_F(StmApplyUpdate, OtherInstructionsAndMissingFiles) {
    const std::string bytes = "content";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        bool answer;
        std::vector<std::string> ops;
        // Null where the case checks no message.
        const char* logged;  // on "mergebox"
        int level;
        bool loggedByVirtualSinks;  // the name check and the space count walk too
    } cases[] = {
        {"delete", {{"y.fbl.stm", "purpose = delete"}}, true, {"delete \\Storage\\content\\map\\y.fbl 1"},
         "Delete job: \\Storage\\content\\map\\y.fbl", 3, false},
        {"shadow", {{"y.fbl.stm", "purpose = shadow"}, {"y.fbl", bytes}, {"y.fbl.md5", Md5Text(bytes)}}, true, {},
         nullptr, 0, false},
        {"no content file", {{"z.fbl.stm", "purpose = copy"}, {"z.fbl.md5", Md5Text(bytes)}}, false, {},
         "No content pair found for: \\media\\update\\content\\map\\z.fbl.stm", 3, true},
        {"no md5 file", {{"w.fbl.stm", "purpose = copy"}, {"w.fbl", bytes}}, false, {},
         "No md5 file for <\\media\\update\\content\\map\\w.fbl>", 1, true},
        {"invalid purpose", {{"v.fbl.stm", "purpose = Copy"}, {"v.fbl", bytes}, {"v.fbl.md5", Md5Text(bytes)}},
         false, {}, nullptr, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Media(c.files);
        ASSERT_TRUE(Prepare(GROUPS)) << log_.Dump();
        // Both kinds of sink walk the same gathered set, so queueing must not use the set up;
        // operations and answer are the same for both.
        for (bool isVirtual : {false, true}) {
            OPERATION_LOG_SINK sink(isVirtual);
            log_.Clear();
            EXPECT_EQ(QueueUpdateJobs(sync_->updateMediaFileSet, sink), c.answer);
            EXPECT_EQ(sink.ops, c.ops);
            if (c.logged) {
                const int expected = !isVirtual || c.loggedByVirtualSinks ? 1 : 0;
                EXPECT_EQ(log_.Count("mergebox", c.level, c.logged), expected) << isVirtual << log_.Dump();
            }
        }
    }
}

// Takes the copy from the medium through the engine's queue to the finished files on disk, with
// older versions already in place that the renames have to replace.
TEST_F(StmApplyUpdate, CopyPassReplacesTheDeviceFileInPlace) {
    const std::string bytes = Pattern(70000, 3);
    Media({{"x.fbl", bytes}, {"x.fbl.md5", Md5Text(bytes)}, {"x.fbl.stm", "purpose = copy"}});
    Write("/Storage/content/map/x.fbl", "old content");
    Write("/Storage/content/map/x.fbl.md5", Md5Text("old content"));
    ASSERT_TRUE(Prepare(GROUPS));
    TRANSFER_JOB_SINK* sink = Engine()->GetMainSink();
    ASSERT_TRUE(QueueUpdateJobs(sync_->updateMediaFileSet, *sink));
    // The renames are held back until the list ends; without this call the queue would lack them
    // and the syncs around them.
    ASSERT_TRUE(sink->EndList());
    // Sorting removals first has nothing to move: no job deletes the file.
    SortJobsDeleteFirst(sink);
    TRANSFER& queue = *sink->GetQueue();
    // Both copies, the sync of the volume, both renames, the folder's sync.
    const JOB_TYPE expected[] = {JOB_COPY, JOB_COPY, JOB_CUSTOM, JOB_RENAME, JOB_RENAME, JOB_CUSTOM};
    ASSERT_EQ(queue.GetCount(), 6);
    for (int32_t i = 0; i < queue.GetCount(); ++i) EXPECT_EQ(queue.GetJob(i)->type, expected[i]) << i;
    // Both copies put off their own sync: job 2 does it once for the two, before the first rename
    // makes new content visible under its final name.
    EXPECT_EQ(queue.GetJob(0)->syncLater, 1);
    EXPECT_EQ(queue.GetJob(1)->syncLater, 1);
    ASSERT_TRUE(queue.Start());
    // Waits at most 1000 times 5 ms, about five seconds, so a stuck worker fails the test instead
    // of hanging it.
    for (int i = 0; i < 1000 && queue.IsRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(queue.IsRunning());
    EXPECT_EQ(queue.GetLastResult(), 0);
    // Compared as a bool, so a mismatch does not print 70000 bytes.
    EXPECT_TRUE(Read("/Storage/content/map/x.fbl") == bytes);
    EXPECT_EQ(Read("/Storage/content/map/x.fbl.md5"), Md5Text(bytes));
    EXPECT_FALSE(Exists("/Storage/content/map/x.fbl_temp"));
    EXPECT_FALSE(Exists("/Storage/content/map/x.fbl.md5_temp"));
    sink->Reset();
}

}  // namespace
