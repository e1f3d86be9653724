// The system calls of one small copy and its rename into place, counted
// through the file fault hook: each file opened once, nothing looked up
// that is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "filesys/transfer_queue.h"
#include "platform/file_fault_hook.h"
#include "tests/filesys/transfer_test_support.h"

namespace copy_system_calls_test {

using namespace transfer_test;

// Counts the file operations and the looks at entries; fails none.
class COUNTING_HOOK : public platform::FILE_FAULT_HOOK {
public:
    // Hooks in for the lifetime of the object and remembers the hook it replaces, which the
    // destructor puts back. Nested hooks must therefore go in the reverse order of their making.
    COUNTING_HOOK() { previous_ = platform::SetFileFaultHook(this); }
    ~COUNTING_HOOK() override { platform::SetFileFaultHook(previous_); }

    // Returning false lets the operation go ahead, so counting does not change the outcome.
    bool Fail(platform::FILE_OPERATION operation) override {
        Count(operation);
        return false;
    }
    bool FailRename(const std::string&, const std::string&) override {
        Count(platform::FILE_OP_RENAME);
        return false;
    }
    // Found and missing entries are counted apart, because the small copy may look at a few
    // entries that exist but at none that do not.
    void LookedUp(const std::string&, bool found) override {
        std::lock_guard<std::mutex> guard(lock_);
        ++(found ? foundLooks_ : missingLooks_);
    }
    // The index operator adds a 0 for an operation that never happened, so this can change the
    // map; hence the lock and the missing const.
    int Of(platform::FILE_OPERATION operation) {
        std::lock_guard<std::mutex> guard(lock_);
        return counts_[operation];
    }
    int FoundLooks() {
        std::lock_guard<std::mutex> guard(lock_);
        return foundLooks_;
    }
    int MissingLooks() {
        std::lock_guard<std::mutex> guard(lock_);
        return missingLooks_;
    }

private:
    void Count(platform::FILE_OPERATION operation) {
        std::lock_guard<std::mutex> guard(lock_);
        ++counts_[operation];
    }
    // Guards the counters, since the hook may be called from another thread while the queue works.
    std::mutex lock_;
    std::map<platform::FILE_OPERATION, int> counts_;
    int foundLooks_ = 0;
    int missingLooks_ = 0;
    platform::FILE_FAULT_HOOK* previous_;
};

TEST(CopySystemCalls, ASmallCopyAndItsRenameMakeOnlyTheCallsTheWorkNeeds) {
    struct Case {
        const char* name;
        bool targetExists;
        int foundLooks;  // the replaced file's read-only mark, and that it is no folder
    } cases[] = {
        {"a new file", false, 1},
        {"a replaced file", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DEVICE_FOLDER device;
        std::unique_ptr<ROOTDIR> src(device.Directory("src"));
        std::unique_ptr<ROOTDIR> dst(device.Directory("dst"));
        device.Write("src/a.bin", Pattern(3000, 1));
        // This also makes the folder dst/sub; in the other case the copy has to create it.
        if (c.targetExists) device.Write("dst/sub/a.bin", "old");
        TRANSFER queue;
        queue.SetStopOnError(true);
        // The copy goes to a temporary name, and the second job moves the finished file to its
        // real one. Jobs are numbered in the order they are added: 0 is the copy, 1 the rename.
        ASSERT_TRUE(queue.AddCopy(W(u""), src.get(), W(u"a.bin"), nullptr, dst.get(), W(u"sub/a.bin_temp"), true, 0, 0,
                                  {}, false, 0, nullptr, nullptr, false));
        ASSERT_TRUE(queue.AddRename(W(u""), dst.get(), W(u"sub/a.bin_temp"), W(u"sub/a.bin"), 0, true));
        // Installed after the files were made and the jobs added, so just the running of the queue
        // is counted.
        COUNTING_HOOK hook;
        ASSERT_TRUE(queue.Start());
        queue.WaitForEnd();
        ASSERT_EQ(queue.GetJob(0)->result, 0);
        ASSERT_EQ(queue.GetJob(1)->result, 0);
        EXPECT_TRUE(device.Read("dst/sub/a.bin") == Pattern(3000, 1));

        EXPECT_EQ(hook.Of(platform::FILE_OP_OPEN), 2);  // source and target, once each
        // The 3000 bytes take one read and one write; no second read probes for the end of the
        // file.
        EXPECT_EQ(hook.Of(platform::FILE_OP_READ), 1);
        EXPECT_EQ(hook.Of(platform::FILE_OP_WRITE), 1);
        // Flush and size are upper bounds: one call is allowed but not required, while the checks
        // for equality allow no deviation.
        EXPECT_LE(hook.Of(platform::FILE_OP_FLUSH), 1);
        EXPECT_EQ(hook.Of(platform::FILE_OP_RENAME), 1);
        EXPECT_LE(hook.Of(platform::FILE_OP_SIZE), 1);  // the source's
        EXPECT_EQ(hook.Of(platform::FILE_OP_SEEK), 0);
        EXPECT_EQ(hook.Of(platform::FILE_OP_TRUNCATE), 0);
        EXPECT_EQ(hook.MissingLooks(), 0);
        EXPECT_LE(hook.FoundLooks(), c.foundLooks);
    }
}

// Removes a folder behind the queue's back when its job starts.
class REMOVING_LISTENER : public JOB_LISTENER {
public:
    explicit REMOVING_LISTENER(std::string hostFolder) : hostFolder_(std::move(hostFolder)) {}
    // Takes no notice of which event came, so it must be registered as the start listener alone;
    // at the end of the job it would remove the copied file. remove_all does not treat a missing
    // folder as an error.
    void OnJobEvent(int32_t, JOBINFO*, int32_t) override { std::filesystem::remove_all(hostFolder_); }

private:
    std::string hostFolder_;
};

TEST(CopySystemCalls, CopiesIntoOneFolderLookAtItOnceAndMakeItAgainWhenItWent) {
    struct Case {
        const char* name;
        bool removedBeforeLast;  // the folder goes before the last copy starts
        int foundLooks;
    } cases[] = {
        {"the folder stays", false, 1},
        {"the folder goes", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DEVICE_FOLDER device;
        std::unique_ptr<ROOTDIR> src(device.Directory("src"));
        std::unique_ptr<ROOTDIR> dst(device.Directory("dst"));
        device.Write("src/a.bin", Pattern(3000, 1));
        device.Write("src/b.bin", Pattern(2000, 2));
        device.Write("src/c.bin", Pattern(1000, 3));
        // Declared before the queue, which gets a plain pointer to it, so it is destroyed after
        // the queue.
        REMOVING_LISTENER remover(device.Host("dst/sub"));
        TRANSFER queue;
        queue.SetStopOnError(true);
        const char16_t* names[][2] = {{u"a.bin", u"sub/a.bin"}, {u"b.bin", u"sub/b.bin"}, {u"c.bin", u"sub/c.bin"}};
        for (int i = 0; i < 3; ++i) {
            // Just the third job, and only in the second case, gets the listener: a.bin and b.bin
            // are already copied when the folder goes.
            JOB_LISTENER* started = c.removedBeforeLast && i == 2 ? &remover : nullptr;
            ASSERT_TRUE(queue.AddCopy(W(u""), src.get(), W(names[i][0]), nullptr, dst.get(), W(names[i][1]), true, 0, 0,
                                      {}, false, 0, started, nullptr, false));
        }
        COUNTING_HOOK hook;
        ASSERT_TRUE(queue.Start());
        queue.WaitForEnd();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(queue.GetJob(i)->result, 0) << i;
        EXPECT_EQ(device.Read("dst/sub/c.bin"), Pattern(1000, 3));
        // In the other case these two copies went away with the folder, and just c.bin is there,
        // in a folder made anew.
        if (!c.removedBeforeLast) {
            EXPECT_EQ(device.Read("dst/sub/a.bin"), Pattern(3000, 1));
            EXPECT_EQ(device.Read("dst/sub/b.bin"), Pattern(2000, 2));
        }
        // One look at the folder serves all three copies as long as it stays; a second one is
        // allowed after it was removed.
        EXPECT_LE(hook.FoundLooks(), c.foundLooks);
    }
}

}  // namespace copy_system_calls_test
