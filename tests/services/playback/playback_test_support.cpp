/*
 * Builds and clears away the surroundings of a playback test: a log capture, three models hung
 * into the sound node and the manager taken from the repository on first use. Models are reached
 * by path through the system's lookup, and Invoke packs its optional argument onto a variant stack
 * for the call model.
 */
#include "tests/services/playback/playback_test_support.h"

#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "kvcore/interface/sysmodel_lookup.h"
#include "services/playback/playback_startup.h"

namespace playback_test {

void PlaybackTest::SetUp() {
    MainLoopDirectorTest::SetUp();
    log_.reset();
    config_->Set(u"debug", u"log_1", u"test_capture:timedomain,main,scheduler:5");
    capture_.reset(new test_support::LOG_CAPTURE("timedomain"));
    osVolume_.Set(5);
}

void PlaybackTest::TearDown() {
    // The script models and the model-based device go first, while the manager still exists.
    DestroyEbpScriptModels();
    DestroyModelBasedMutingDevice();
    if (manager_) repository_->ReleaseService(IEXTERNAL_PLAYBACK_MANAGER::NAME(), manager_);
    manager_ = nullptr;
    // The tree holds the addresses of this fixture's members, so they are withdrawn before the
    // fixture is destroyed.
    if (published_) {
        WithdrawGroupChild("sound", "os_muted", &osMuted_);
        WithdrawGroupChild("sound", "os_volume", &osVolume_);
        WithdrawGroupChild("sound", "effects_muted", &effectsMuted_);
    }
    capture_.reset();
    MainLoopDirectorTest::TearDown();
}

EXTERNAL_PLAYBACK_MANAGER* PlaybackTest::Manager() {
    if (manager_ == nullptr) manager_ = repository_->GetService(IEXTERNAL_PLAYBACK_MANAGER::NAME());
    // Goes down in two steps, from the service object to the interface and from there to the
    // class.
    return static_cast<EXTERNAL_PLAYBACK_MANAGER*>(static_cast<IEXTERNAL_PLAYBACK_MANAGER*>(manager_));
}

void PlaybackTest::PublishSoundModels() {
    published_ = PublishGroupChild("sound", "os_muted", &osMuted_) &&
                 PublishGroupChild("sound", "os_volume", &osVolume_) &&
                 PublishGroupChild("sound", "effects_muted", &effectsMuted_);
    ASSERT_TRUE(published_);
}

void PlaybackTest::StartToRunning() {
    director_->Start();
    // A failed ASSERT leaves just this helper; the calling test goes on.
    ASSERT_TRUE(RoundsToPhase(PHASE_RUNNING));
}

EBP_CLIENT_HANDLE PlaybackTest::Register(const char* channel, bool voice) {
    EBP_CLIENT_HANDLE handle;
    Manager()->RegisterChannel(&handle, CSTRING::ConstructCopy(channel), voice);
    return handle;
}

IMODEL* PlaybackTest::Model(int32_t kind, const char* path) {
    return GetSysModelLookup()->TryGetModel(kind, path, int32_t(std::string(path).size()), false, 0);
}

void PlaybackTest::Invoke(const char* path, const char16_t* argument) {
    IMODEL* model = Model(MODEL_KIND_CALL, path);
    ASSERT_NE(model, nullptr) << path;
    VARIANT_ARRAY stack;
    // A null argument gives a call with no arguments, not a call with an empty string.
    if (argument) stack.AddEmpty()->SetWString(argument);
    CALL_ARGS args(&stack, 0, argument ? 1 : 0, -1);
    static_cast<CALL_MODEL*>(model)->Invoke(args);
}

}  // namespace playback_test
