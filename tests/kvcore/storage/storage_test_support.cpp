#include "tests/kvcore/storage/storage_test_support.h"

#include "basic/memory.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ipersistencymanager.h"

namespace storage_test {

void StorageTest::Boot() {
    SetUpDirector(false);
    manager_ = static_cast<IPERSISTENCYMANAGER*>(repository_->GetService(IPERSISTENCYMANAGER::NAME()));
    ASSERT_NE(manager_, nullptr);
    MountRoots();
    // Shared with the manager; the fixture clears its subscriptions. The
    // thread registers with the director when its loop starts: wait for
    // that, so that a short test does not take the director away first.
    WORKER_THREAD::CallOnThread(Worker("lazywriter"), WORKER_THREAD::CALL_WAIT, [] {});
}

void StorageTest::Shutdown() {
    if (manager_) repository_->ReleaseService(IPERSISTENCYMANAGER::NAME(), manager_);
    manager_ = nullptr;
    GatedRootsTest::Shutdown();
}

void StorageTest::RunToStartup() {
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_PRE_LANG_READY));
}

std::string StorageTest::LoadText(const char* root, const char* name) {
    void* data = nullptr;
    uint32_t size = 0;
    if (!manager_->Load(CSTRING::ConstructCopy(root), CSTRING::ConstructCopy(name), &data, &size, 0, 0)) {
        return "<none>";
    }
    const std::string text = Bytes(data, size);
    FreeMemory(data);
    return text;
}

}  // namespace storage_test
