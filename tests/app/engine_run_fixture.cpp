/*
 * Sets up an engine with its configuration, thread server and event connections, and lets a test
 * drive it from the main thread. Tests first write their input with Setting, Description, Groups
 * and MediumCopy, then start work through Call. RunToEnd or DispatchToEnd carries a run on until a
 * done event arrives. The On... handlers turn events into short texts in events_, which both loops
 * watch and the tests compare. TearDown undoes the setup in a fixed order.
 */
#include "tests/app/engine_run_fixture.h"

#include <cstring>

#include "app/engine/mergebox_engine.h"
#include "app/engine/mergebox_events.h"
#include "basic/wait_reactor.h"
#include "basic/some_model.h"
#include "databind/call_model.h"
#include "databind/empty_call_args.h"
#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "filesys/transfer_queue.h"
#include "kvcore/implementation/kernel_clock.h"
#include "kvcore/implementation/thread_loop.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/timer_set.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ithread_server.h"
#include "kvcore/interface/ifilesys.h"
#include "platform/clock.h"

namespace engine_test {

void ENGINE_RUN_FIXTURE::SetUp() {
    GATHERING_ENVIRONMENT::SetUp();
    config_.reset(new SYSCONFIG());
    // Kept as a plain pointer beside the configuration it becomes a layer of, so Setting() may be
    // used only while config_ exists.
    settings_ = new CONFIG_FILE(false);
    config_->AddLayer(settings_, ISYSCONFIG::LAYER_SYS_TXT);
    Setting("folders", "exe", "\\prog");
    fileSystem_->GetRoot("exe")->Mount(new WRITABLE_OS_ROOTDIR(Wide("/prog"), true, false), 100);
    // The repository owns the thread server, so that it goes before the
    // main thread's reactor service it waits in.
    if (!GetThreadServer()) threadService_ = repository_->GetService(ITHREAD_SERVER::NAME());
    // threadService_ stays null if a thread server was already there, so TearDown releases only
    // what was fetched here.
    ASSERT_NE(GetThreadServer(), nullptr);
    IEVENT_SERVER* server = GetGlobalEventServer();
    // A connection lasts as long as its holder; Disconnect() resets all of them.
    MERGEBOX_INIT_DONE_EVENT::Connect(server, &holders_[0], NewCallback(this, &ENGINE_RUN_FIXTURE::OnInitDone), nullptr,
                                      100);
    MERGEBOX_PROGRESS_EVENT::Connect(server, &holders_[1], NewCallback(this, &ENGINE_RUN_FIXTURE::OnProgress), nullptr,
                                     100);
    MERGEBOX_STORESTATUS_DONE_EVENT::Connect(server, &holders_[2],
                                             NewCallback(this, &ENGINE_RUN_FIXTURE::OnStoreStatusDone), nullptr, 100);
    MERGEBOX_UPDATE_DONE_EVENT::Connect(server, &holders_[3], NewCallback(this, &ENGINE_RUN_FIXTURE::OnUpdateDone),
                                        nullptr, 100);
}

void ENGINE_RUN_FIXTURE::TearDown() {
    // Comes first, so that no event reaches the fixture while the services go down. The
    // configuration goes only after the repository, as worker threads read it.
    Disconnect();
    // The engine removes its timers from the main thread: before the server.
    if (threadService_ && repository_) repository_->ReleaseService(ITHREAD_SERVER::NAME(), threadService_);
    threadService_ = nullptr;
    DestroyRepository();
    config_.reset();
    GATHERING_ENVIRONMENT::TearDown();
}

void ENGINE_RUN_FIXTURE::Disconnect() {
    // A test may have disconnected and destroyed the repository itself before TearDown calls this
    // again.
    if (!repository_) return;
    for (CALLBACK_HOLDER& holder : holders_) holder.Reset(0);
    // The main thread's loop follows the event server: it leaves it first.
    if (threadService_) GetThreadServer()->GetMainThread()->GetLoop()->OnSingleThreaded();
}

void ENGINE_RUN_FIXTURE::Setting(const std::string& section, const std::string& key, const std::string& value) {
    // Worker threads read their sections through the configuration at any
    // time: the layer changes only under its lock.
    const CONFIG_TREE_GUARD guard = config_->LockTree();
    settings_->GetSubSection(Wide(section), true)->SetString(Wide(key), Wide(value));
}

// Each argument is put at the end of its own section and must end with a line end, or the next
// section header would be glued to its last line. The file's text is built whole each time, so
// extra lines from an earlier call are not carried over.
void ENGINE_RUN_FIXTURE::Description(const std::string& device, const std::string& media, const std::string& debug) {
    Write("/prog/sys_sync.txt", "[device]\nchecksum_path = \\dev\\checksum\ndbver_path = \\dev\\dbver\n"
                                "space_checking_path = \\dev\n" +
                                    device +
                                    "[update_media]\nroot_path = \\media\\update\nchecksum_path = checksum\n"
                                    "dbver_path = dbver\n" +
                                    media + "[debug]\n" + debug);
}

// The pattern takes in the .md5 files beside the .fbl files, and "recursive" reaches names such as
// sub/z.fbl.
std::string ENGINE_RUN_FIXTURE::DefaultGroups() {
    return "[map]\ndevice_dir = \\dev\\map\nupdate_media_dir = map\noperation = copy\n"
           "files = *.fbl,*.md5\nrecursive = 1\n";
}

void ENGINE_RUN_FIXTURE::Groups(const std::string& text) { Write("/prog/sync_files.ini", text); }

std::string ENGINE_RUN_FIXTURE::Hex(const std::string& bytes) { return Md5Of(bytes).ToHexString().GetText(); }

// Writes a consistent set of three files. Tests break it on purpose: rewriting only the first
// makes the md5 wrong, and removing the .stm leaves nothing to copy.
void ENGINE_RUN_FIXTURE::MediumCopy(const std::string& name, const std::string& bytes) {
    Write("/media/update/map/" + name, bytes);
    Write("/media/update/map/" + name + ".md5", Hex(bytes));
    Write("/media/update/map/" + name + ".stm", "purpose = copy\n");
}

// Runs the due timers on the calling thread with a clock set ahead. The offset grows by 1000 ms a
// call, 3000 after three, so a timer one second away fires without a wait.
void ENGINE_RUN_FIXTURE::Tick() {
    tickOffset_ += 1000;
    WORKER_THREAD* main = GetThreadServer()->GetMainThread();
    TIMER_SET* timers = main->GetLoop()->GetTimers();
    TimerQueueRunDue(timers, &timers->GetNormalList(), KernelTickCount64() + tickOffset_);
}

bool ENGINE_RUN_FIXTURE::HasDoneEvent() const {
    for (const std::string& event : events_) {
        // rfind with position 0 tests only the start of the text. "init 0" and "progress 50" do
        // not end a run.
        if (event.rfind("update ", 0) == 0 || event.rfind("status ", 0) == 0) return true;
    }
    return false;
}

// Lets the main thread's reactor work in real time, up to 50 ms a round, and gives up after 20
// seconds. A done event still in events_ from an earlier run ends it at once, so clear the list
// first.
bool ENGINE_RUN_FIXTURE::DispatchToEnd() {
    WAIT_REACTOR* reactor = GetThreadServer()->GetMainThread()->GetLoop()->GetReactor();
    const uint64_t deadline = platform::GetTickCount64() + 20000;
    while (!HasDoneEvent()) {
        if (platform::GetTickCount64() > deadline) return false;
        reactor->Dispatch(50);
    }
    return true;
}

bool ENGINE_RUN_FIXTURE::RunToEnd() {
    // Measured on the real clock, which Tick() does not move: the limit stays 20 real seconds
    // however far the timers are set ahead.
    const uint64_t deadline = platform::GetTickCount64() + 20000;
    while (!HasDoneEvent()) {
        if (platform::GetTickCount64() > deadline) return false;
        // Let the workers move on between two ticks.
        platform::Sleep(2);
        Tick();
    }
    return true;
}

void ENGINE_RUN_FIXTURE::Call(const char* name) {
    IMODEL* model = Engine()->GetSection().GetMember(MODEL_KIND_CALL, name, int32_t(std::strlen(name)));
    // Leaves only this function when the name is unknown; the test itself goes on.
    ASSERT_NE(model, nullptr) << name;
    EMPTY_CALL_ARGS args;
    static_cast<CALL_MODEL*>(model)->Invoke(args);
}

void ENGINE_RUN_FIXTURE::OnInitDone(const int32_t* code) {
    events_.push_back("init " + std::to_string(*code));
    // Read now, inside the event, to record what a listener finds at this moment.
    initSeen_.push_back(std::to_string(Result()) + " " + ErrorType());
}

void ENGINE_RUN_FIXTURE::OnProgress(const int32_t* percent) { events_.push_back("progress " + std::to_string(*percent)); }

void ENGINE_RUN_FIXTURE::OnStoreStatusDone(const int32_t* result) {
    events_.push_back("status " + std::to_string(*result));
}

void ENGINE_RUN_FIXTURE::OnUpdateDone(const MERGEBOX_UPDATE_DONE_PAYLOAD* payload) {
    // The last number is the static flag: "update 0 1" is result 0 for a static package.
    events_.push_back("update " + std::to_string(payload->result) + (payload->isStaticUpdate ? " 1" : " 0"));
}

std::string ENGINE_RUN_FIXTURE::ErrorType() {
    // 10 is the length of "error_type" and has to change with the name, as does the 6 for "result"
    // below.
    IMODEL* model = Engine()->GetSection().GetMember(MODEL_KIND_CSTRING, "error_type", 10);
    return static_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(model)->Get().GetText();
}

int32_t ENGINE_RUN_FIXTURE::Result() {
    return static_cast<INT_MODEL*>(Engine()->GetSection().GetMember(MODEL_KIND_INT, "result", 6))->Get();
}

}  // namespace engine_test
