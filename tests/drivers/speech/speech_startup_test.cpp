#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "basic/implementation_registry.h"
#include "drivers/speech/tts_debug_helper.h"
#include "drivers/speech/tts_engine_factory.h"
#include "filesys/os_rootdir.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/itts_controller.h"
#include "kvcore/interface/itts_engine.h"
#include "tests/drivers/speech/speech_test_support.h"
#include "tests/kvcore/director_test_support.h"

namespace speech_test {
namespace {

TEST(SpeechRegistrationTest, ServicesAreRegisteredWithTheirFlags) {
    const IMPLEMENTATION_REGISTRY* registry = GetImplementationRegistry(0, true);
    ASSERT_NE(registry, nullptr);
    struct CASE {
        const char* name;
        const INTERFACE_NAME* holder;
        int32_t flags;
    };
    const CASE cases[] = {
        {"TTS_CONTROLLER_SERVER", &ITTS_CONTROLLER_SERVER::NAME(), 2},
        {"TTS_ENGINE_FACTORY", &ITTS_ENGINE_FACTORY::NAME(), 2},
        {"TTS_PRERECORDED", &ITTS_ENGINE::NAME(), 6},
        {"TTS_DEBUG_HELPER", &ITTS_DEBUG_HELPER::NAME(), 2},
    };
    for (const CASE& c : cases) {
        int found = 0;
        for (uint32_t i = 0; i < registry->GetImplementationCount(); ++i) {
            const IMPL_ENTRY& entry = registry->GetImplementations()[i];
            if (std::strcmp(entry.name, c.name) != 0) continue;
            EXPECT_EQ(entry.holder, c.holder) << c.name;
            EXPECT_EQ(entry.flags, c.flags) << c.name;
            ++found;
        }
        EXPECT_EQ(found, 1) << c.name;
    }
    EXPECT_STREQ(ITTS_ENGINE_FACTORY::NAME().text, "ITTS_ENGINE_FACTORY::NAME()");
    EXPECT_STREQ(SOUND_SYSTEM::IOVU_SOUND_GRAPH::NAME().text, "SOUND_SYSTEM::IOVU_SOUND_GRAPH::NAME()");
}

// The program's start-up: "prerec" is registered at PreInit and the speech
// debugging service is made at Startup, reading its settings there.
class SpeechStartupTest : public director_test::DirectorTest {
protected:
    void SetUp() override {
        WRITABLE_OS_ROOTDIR::ResetCreateGuards();
        SetUpDirector(true);
    }
    // The pass ends as the program's does: its shutdown functions run, so
    // nothing made at Startup (the touch session) outlives the event
    // server it listens to into the next test.
    void TearDown() override {
        if (repository_) repository_->DoneModules();
        director_test::DirectorTest::TearDown();
    }

    gated_roots_test::DEVICE_ROOT device_;
};

TEST_F(SpeechStartupTest, PrerecordedEngineAndDebuggingServiceAreReadyAfterStartup) {
    EXPECT_EQ(GetTtsDebugHelper(), nullptr);
    // The persistence manager's writer thread exists (and has read its
    // configuration) before the walk, as in the program.
    WORKER_THREAD::CallOnThread(Worker("lazywriter"), WORKER_THREAD::CALL_WAIT, [] {});
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_PRE_LANG_READY));
    EXPECT_NE(GetTtsDebugHelper(), nullptr);
    SERVICE_OBJECT* service = repository_->GetService(ITTS_ENGINE_FACTORY::NAME());
    ASSERT_NE(service, nullptr);
    ITTS_ENGINE* engine =
        static_cast<ITTS_ENGINE_FACTORY*>(service)->CreateEngine(CSTRING::ConstructLiteral("prerec"));
    ASSERT_NE(engine, nullptr);
    EXPECT_STREQ(repository_->GetImplementationName(engine).GetText(), "TTS_PRERECORDED");
    repository_->ReleaseService(ITTS_ENGINE::NAME(), engine);
    repository_->ReleaseService(ITTS_ENGINE_FACTORY::NAME(), service);
}

}  // namespace
}  // namespace speech_test
