/*
 * Checks what QueueStoreStatusJobs does to the medium: it removes what an earlier store left in
 * the group folders, stores the device's files or their fingerprints there, and writes checksum
 * and status files. Layout builds both sides on disk and prepares sync_; the jobs then go either
 * into the engine's main sink, which Run executes, or into a SPACE_CHANGES, which only adds up
 * sizes. The expected texts and sums follow from the small files and fixed capacities that Layout
 * sets.
 */
#include "app/engine/store_status_jobs.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/engine/capacity_datas.h"
#include "app/engine/mergebox_engine.h"
#include "app/engine/space_changes.h"
#include "app/engine/transfer_job_sink.h"
#include "filesys/os_rootdir.h"
#include "filesys/transfer_queue.h"
#include "tests/app/sync_data_fixture.h"

namespace {

using namespace engine_test;

class StoreStatusJobs : public SYNC_FIXTURE {
protected:
    // The order matters: the files must exist before Prepare gathers them, and the checksum and
    // capacities are set after it because Prepare replaces sync_ with a new object.
    void Layout() {
        Write("/dev/copy/a.dat", "A");
        Write("/dev/copy/a.dat.md5", Md5Of("A").ToHexString().GetText());
        Write("/dev/pseudo/x.fbl", "X");
        // Left by an earlier store, and files that belong to no group.
        Write("/media/update/copy/old.dat", "old");
        // These 16 bytes and the 3 of old.dat come back as credits in the space accounting test.
        Write("/media/update/pseudo/old.fbl.stm", "purpose = shadow");
        Write("/media/update/keep.txt", "keep");
        Write("/media/update/other/k.dat", "keep");
        ASSERT_TRUE(Prepare(DefaultGroups())) << log_.Dump();
        sync_->deviceChecksum = Md5Of("device");
        sync_->deviceCapacities = std::make_shared<CAPACITY_DATAS>();
        CONFIG_FILE section(false);
        section.SetString(Wide("space_checking_path"), Wide("\\dev"));
        // Init fills in the entry; the two values after it are then fixed, so that the status text
        // does not depend on the real disk.
        ASSERT_TRUE(sync_->deviceCapacities->Init(&section, false));
        (*sync_->deviceCapacities)[0].freeBytes = 500;
        (*sync_->deviceCapacities)[0].totalBytes = 900;
    }
    // Gives the worker about five seconds and returns the queue's last result, 0 when no job
    // failed. It uses EXPECT because the ASSERT macros need a function returning void.
    int32_t Run(TRANSFER_JOB_SINK& sink) {
        TRANSFER& queue = *sink.GetQueue();
        EXPECT_TRUE(queue.Start());
        for (int i = 0; i < 1000 && queue.IsRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(queue.IsRunning());
        return queue.GetLastResult();
    }
};

TEST_F(StoreStatusJobs, WritesTheStatusAndTouchesOnlyTheGroupFolders) {
    Layout();
    TRANSFER_JOB_SINK* sink = Engine()->GetMainSink();
    ASSERT_TRUE(QueueStoreStatusJobs(*sync_, *sink));
    EXPECT_EQ(Run(*sink), 0);
    const std::string checksum = Md5Of("device").ToHexString().GetText();
    EXPECT_EQ(Read("/dev/checksum/device_checksum.md5"), checksum);
    EXPECT_EQ(Read("/media/update/checksum/device_checksum.md5"), checksum);
    EXPECT_EQ(Read("/media/update/device_status.ini"),
              "freesize = 500\ntotalsize = 900\ncapabilities=\"store_md5_files\"");
    EXPECT_EQ(Read("/media/update/copy/a.dat"), "A");
    EXPECT_EQ(Read("/media/update/copy/a.dat.md5"), Md5Of("A").ToHexString().GetText());
    // The pseudocopy group stores a description in place of the content: x.fbl holds one byte,
    // hence size = 1.
    EXPECT_EQ(Read("/media/update/pseudo/x.fbl.stm"),
              "purpose = shadow\nsize = 1\ncontent_id = 0\nheader_id = 0\ntimestamp = 0");
    EXPECT_FALSE(Exists("/media/update/pseudo/x.fbl"));
    EXPECT_FALSE(Exists("/media/update/copy/old.dat"));
    EXPECT_FALSE(Exists("/media/update/pseudo/old.fbl.stm"));
    EXPECT_EQ(Read("/media/update/keep.txt"), "keep");
    EXPECT_EQ(Read("/media/update/other/k.dat"), "keep");
    sink->Reset();
}

// The same function feeds a SPACE_CHANGES here, so nothing is written and the files on disk still
// show their old sizes.
TEST_F(StoreStatusJobs, SpaceAccountingCreditsExactlyTheRemovedFiles) {
    Layout();
    CAPACITY_DATAS media;
    CONFIG_FILE section(false);
    section.SetString(Wide("space_checking_path"), Wide("\\media\\update"));
    // With blocks of one byte the sum is exact to the byte.
    section.SetString(Wide("filesystem_block_size_wince"), Wide("1"));
    ASSERT_TRUE(media.Init(&section, false));
    SPACE_CHANGES changes(&media, false);
    ASSERT_TRUE(QueueStoreStatusJobs(*sync_, changes));
    const int64_t status = int64_t(std::string("freesize = 500\ntotalsize = 900\ncapabilities=\"store_md5_files\"").size());
    const int64_t fingerprint =
        int64_t(std::string("purpose = shadow\nsize = 1\ncontent_id = 0\nheader_id = 0\ntimestamp = 0").size());
    // old.dat and old.fbl.stm go; a.dat, a.dat.md5, x.fbl.stm, the checksum
    // and the status come (the device's checksum file is not on this side).
    EXPECT_EQ(changes.GetChange(0), -3 - 16 + 1 + 32 + fingerprint + 32 + status);
}

// old.dat was gathered as a file in Layout, so its removal is still queued after a folder has
// taken its place.
TEST_F(StoreStatusJobs, FailedRemovalFailsTheRun) {
    Layout();
    // The earlier file became a folder that may not be removed.
    std::filesystem::remove(Host("/media/update/copy/old.dat"));
    Write("/media/update/copy/old.dat/inner", "x");
    Setting("folders", "dont_create_files", "1");
    // ResetCreateGuards is static, so its state is not tied to this fixture: it is called after
    // the setting changes and again at the end.
    WRITABLE_OS_ROOTDIR::ResetCreateGuards();
    TRANSFER_JOB_SINK* sink = Engine()->GetMainSink();
    ASSERT_TRUE(QueueStoreStatusJobs(*sync_, *sink));
    EXPECT_NE(Run(*sink), 0);
    TRANSFER& queue = *sink->GetQueue();
    // Finds the first job that failed; -1 means none did.
    int32_t failed = -1;
    for (int32_t i = 0; i < queue.GetCount() && failed < 0; ++i) {
        if (queue.GetJob(i)->result != 0) failed = i;
    }
    ASSERT_GE(failed, 0);
    EXPECT_EQ(queue.GetJob(failed)->type, JOB_REMOVE);
    // The status is written after the removals, so a queue that stops at a failed one leaves no
    // status behind.
    EXPECT_FALSE(Exists("/media/update/device_status.ini"));
    sink->Reset();
    WRITABLE_OS_ROOTDIR::ResetCreateGuards();
}

}  // namespace
