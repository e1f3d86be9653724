#include "tests/regional/regional_test_support.h"

#include <new>

#include "basic/implementation_registry.h"
#include "basic/text_types.h"
#include "config/config_file.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/iovu_sound_graph.h"
#include "kvcore/interface/irestart_mode_handler.h"
#include "kvcore/interface/ispeech_scheduler_ii.h"
#include "kvcore/interface/voice_package.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/isysmodel.h"
#include "regional/collator.h"
#include "drivers/sound/dynamic_compressor_settings.h"
#include "regional/slots.h"

namespace regional_test {

std::u16string Text(const WSTRING& text) { return ToStd(text); }

SCHEDULER_DOUBLE& Scheduler() {
    static SCHEDULER_DOUBLE scheduler;
    return scheduler;
}

std::vector<std::string>& CompressorCalls() {
    static std::vector<std::string> calls;
    return calls;
}

bool& FirstRun() {
    static bool firstRun = true;
    return firstRun;
}

namespace {

std::string Path(VOICE_PACKAGE* voice) { return voice ? WideToLatin1(ToStd(voice->GetIdText())) : "<none>"; }

class SCHEDULER : public ISPEECH_SCHEDULER_II {
public:
    bool UseVoice(const char* channel, VOICE_PACKAGE* voice) override {
        Scheduler().calls.push_back(std::string("use ") + channel + " " + Path(voice));
        return Scheduler().refused.count(Path(voice)) == 0;
    }
    void StartVoiceTest() override { Scheduler().calls.push_back("start"); }
    void EndVoiceTest() override { Scheduler().calls.push_back("end"); }
    void SayTestSample(VOICE_PACKAGE* voice, const VARIANT&, uint8_t flag1, uint8_t flag2) override {
        Scheduler().calls.push_back("say " + Path(voice) + " " + std::to_string(flag1) + std::to_string(flag2));
    }
    void StopTestSample() override { Scheduler().calls.push_back("stop"); }
};

class SCHEDULER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override {
        if (!Scheduler().available) return nullptr;
        ++Scheduler().made;
        return new (std::nothrow) SCHEDULER();
    }
};
SCHEDULER_FACTORY g_schedulerFactory;
IMPL_REGISTRATION g_schedulerRegistration(&g_schedulerFactory, &ISPEECH_SCHEDULER_II::NAME(), "TEST_SPEECH_SCHEDULER",
                                          0);

class SOUND_GRAPH : public SOUND_SYSTEM::IOVU_SOUND_GRAPH {
public:
    SOUND_SYSTEM::SOUND_BRIDGE* CreateBridge(ITTS_CONTROLLER*) override { return nullptr; }
    bool Play(int32_t, int32_t, FILE_STREAM*, uint32_t, SOUND_SYSTEM::SOUND_DONE_CALLBACK*) override { return false; }
    void Stop(int32_t) override {}
    void StopQueue(SOUND_SYSTEM::SOUND_QUEUE*, int32_t, int32_t) override {}
    void SetCompressorSettings(int32_t index, const DYNAMIC_COMPRESSOR_SETTINGS& settings) override {
        CompressorCalls().push_back("settings " + std::to_string(index) + " " + std::to_string(settings.ratio));
    }
    void SetCompressorEnabled(int32_t index, bool enabled) override {
        CompressorCalls().push_back("enabled " + std::to_string(index) + " " + std::to_string(enabled ? 1 : 0));
    }
};

class SOUND_GRAPH_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new (std::nothrow) SOUND_GRAPH(); }
};
SOUND_GRAPH_FACTORY g_soundFactory;
IMPL_REGISTRATION g_soundRegistration(&g_soundFactory, &SOUND_SYSTEM::IOVU_SOUND_GRAPH::NAME(), "TEST_SOUND_GRAPH", 0);

class RESTART_HANDLER : public IRESTART_MODE_HANDLER {
public:
    bool IsFirstRun() override { return FirstRun(); }
    int32_t GetEndedRunCount() override { return FirstRun() ? 0 : 1; }
    void SetRebootOnExit(bool) override {}
    bool GetRebootOnExit() override { return false; }
    int32_t GetPendingRestartMode() override { return 0; }
    void ClearPendingRestartMode() override {}
    void SetPendingRestartMode(int32_t) override {}
};

class RESTART_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new (std::nothrow) RESTART_HANDLER(); }
};
RESTART_FACTORY g_restartFactory;
IMPL_REGISTRATION g_restartRegistration(&g_restartFactory, &IRESTART_MODE_HANDLER::NAME(), "TEST_RESTART_HANDLER", 0);

}  // namespace

void RegionalTest::SetUp() {
    Scheduler() = SCHEDULER_DOUBLE();
    CompressorCalls().clear();
    FirstRun() = true;
    ServiceTest::SetUp();
}

void RegionalTest::TearDown() {
    SetCurrentLanguageRecord(nullptr);
    ServiceTest::TearDown();
}

std::unique_ptr<COLLATOR> RegionalTest::MakeCollator() {
    auto collator = std::make_unique<COLLATOR>();
    collator->Construct();
    return collator;
}

}  // namespace regional_test
