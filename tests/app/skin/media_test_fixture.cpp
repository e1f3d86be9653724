/*
 * Runs media tests on a fake clock and a main thread whose timers are fired by hand. SetUp
 * installs the clock, lets the base fixture build its environment, obtains a thread service if
 * there is none, and subscribes to the init-done event; TearDown undoes this in reverse. In
 * between, a test writes packages, starts the skin, advances time and reads the outcome from
 * files, text models or the recorded codes.
 */
#include "tests/app/skin/media_test_fixture.h"

#include <cstring>

#include "app/engine/mergebox_events.h"
#include "basic/some_model.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/md5_context.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/kernel_clock.h"
#include "kvcore/implementation/thread_loop.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/timer_set.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/ithread_server.h"
#include "kvcore/interface/sysmodel_lookup.h"

namespace skin_test {

std::string Md5LowerHex(const std::string& bytes) {
    MD5_CONTEXT md5;
    md5.Init();
    md5.Update(bytes.data(), uint32_t(bytes.size()));
    md5.Final();
    std::string hex = md5.GetDigest().ToHexString().GetText();
    for (char& c : hex) c = char(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}

void MEDIA_TEST::SetUp() {
    // The clock goes in before the base set-up and comes out after the base tear-down, so
    // everything built in between sees fake time.
    clock_ = std::make_unique<thread_test::FAKE_CLOCK>(1000000);
    SKIN_TEST::SetUp();
    if (HasFatalFailure()) return;
    // When a thread server already exists, threadService_ stays null, and TearDown then leaves
    // that server alone.
    if (!GetThreadServer()) threadService_ = repository_->GetService(ITHREAD_SERVER::NAME());
    ASSERT_NE(GetThreadServer(), nullptr);
    MERGEBOX_INIT_DONE_EVENT::Connect(events_, &initHolder_, NewCallback(this, &MEDIA_TEST::OnInitDone), nullptr, 50);
}

void MEDIA_TEST::TearDown() {
    initHolder_.Reset(0);
    if (skin_) repository_->ReleaseService(IMERGEBOX_SKIN::NAME(), skin_);
    skin_ = nullptr;
    if (threadService_) {
        // The loop is reached through the thread server, so this must come before the service is
        // released.
        GetThreadServer()->GetMainThread()->GetLoop()->OnSingleThreaded();
        repository_->ReleaseService(ITHREAD_SERVER::NAME(), threadService_);
    }
    threadService_ = nullptr;
    SKIN_TEST::TearDown();
    clock_.reset();
}

GENERIC_MERGEBOX_SKIN* MEDIA_TEST::Started(const std::string& config) {
    Configure(config);
    GENERIC_MERGEBOX_SKIN* skin = Skin();
    if (skin) skin->Init_ConfigReady();
    return skin;
}

void MEDIA_TEST::WritePackage(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries,
                              const char* side) {
    const std::string archive = StoredZip(entries);
    device_.Write("/card/update/" + name, archive);
    if (side) device_.Write("/card/update/" + name + ".md5", side);
}

std::string MEDIA_TEST::ReadThroughRoot(const std::string& path) {
    std::unique_ptr<FILE_STREAM> stream(fileSystem_->GetRoot("root")->Open(
        CSTRING::ConstructCopy(path.c_str()), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false));
    if (!stream) return std::string();
    std::string bytes(size_t(stream->GetSize()), '\0');
    // A short read gives "(short)", which a test can tell from the "" of an unopened or empty
    // file.
    if (!bytes.empty() && stream->Read(&bytes[0], uint32_t(bytes.size())) != int32_t(bytes.size())) return "(short)";
    return bytes;
}

void MEDIA_TEST::Advance(uint32_t ms) {
    clock_->Advance(ms);
    TIMER_SET* timers = GetThreadServer()->GetMainThread()->GetLoop()->GetTimers();
    // Time has moved by now, so a timer that fell due within the ms just added runs inside this
    // call.
    TimerQueueRunDue(timers, &timers->GetNormalList(), KernelTickCount64());
}

std::string MEDIA_TEST::EngineText(const char* name) {
    const std::string path = std::string("mergebox.") + name;
    IMODEL* model = GetSysModelLookup()->TryGetModel(MODEL_KIND_CSTRING, path.c_str(), int32_t(path.size()), false, 0);
    auto* text = dynamic_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(model);
    return text ? text->Get().GetText() : std::string("(no model)");
}

}  // namespace skin_test
