/*
 * Registers a fake sound graph and a fake engine with the program's services and builds the speech
 * fixture on them. A played file or a started bridge leaves a done callback with the graph, which
 * later runs and frees it on the sound thread, either by itself or when a test stops or finishes
 * playback. File-wide pointers lead tests to the instances the repository made, and a destroy hook
 * keeps the last states of controllers that no longer exist. SetUp acquires the services and
 * TearDown gives them back in reverse order.
 */
#include "tests/drivers/speech/speech_test_support.h"

#include "basic/implementation_registry.h"
#include "drivers/speech/sound_lock.h"
#include "filesys/file_stream.h"
#include "filesys/nested_zip_rootdir.h"
#include "filesys/os_rootdir.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/icache.h"
#include "kvcore/interface/irootdir_factory.h"
#include "tests/support/test_support.h"

namespace speech_test {

namespace {

// Set by the constructors and cleared by the destructors without comparing, so these pointers are
// meaningful only while there is one instance of each. They are atomic because services can be
// used from several threads.
std::atomic<FAKE_SOUND_GRAPH*> g_graph{nullptr};
std::atomic<FAKE_SYNTH_ENGINE*> g_synth{nullptr};
std::atomic<int32_t> g_synthAlive{0};

class GRAPH_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new FAKE_SOUND_GRAPH(); }
};
GRAPH_FACTORY g_graphFactory;
// Statics of one file are initialised from top to bottom, so the factory is constructed before the
// registration receives its address.
IMPL_REGISTRATION g_graphRegistration(&g_graphFactory, &SOUND_SYSTEM::IOVU_SOUND_GRAPH::NAME(), "FAKE_SOUND_GRAPH", 0);

class SYNTH_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new FAKE_SYNTH_ENGINE(); }
};
SYNTH_FACTORY g_synthFactory;
IMPL_REGISTRATION g_synthRegistration(&g_synthFactory, &ITTS_ENGINE::NAME(), "TEST_SYNTH_ENGINE", 6);

std::mutex g_destroyLock;
// For each controller id: how often it was destroyed, and its states at the latest destruction.
// Both maps are guarded by g_destroyLock.
std::map<int32_t, std::pair<int32_t, TTS_CONTROLLER::STATES>> g_destroyed;
std::map<int32_t, std::string> g_destroyThreads;

// Runs as the destroy hook on whichever thread destroys the controller, so the thread's name is
// taken here and the maps are changed under the lock.
void RecordDestroy(int32_t id, const TTS_CONTROLLER::STATES& states) {
    THREAD_SERVER* server = GetThreadServer();
    const std::string thread = server ? server->CurrentThreadName().GetText() : "?";
    std::lock_guard<std::mutex> guard(g_destroyLock);
    auto& entry = g_destroyed[id];
    ++entry.first;
    entry.second = states;
    g_destroyThreads[id] = thread;
}

// Reads what is left of the stream.
std::string Content(FILE_STREAM* stream) {
    // Read fills at most 256 bytes at a time; a result of zero or less ends the loop, so a failed
    // read simply yields what came before it.
    std::string bytes;
    char buffer[256];
    int32_t n;
    while ((n = stream->Read(buffer, sizeof(buffer))) > 0) bytes.append(buffer, size_t(n));
    return bytes;
}

}  // namespace

// --- FAKE_BRIDGE ---

class FAKE_BRIDGE : public SOUND_SYSTEM::SOUND_BRIDGE {
public:
    explicit FAKE_BRIDGE(FAKE_SOUND_GRAPH* graph) : graph_(graph) {}
    // A callback that was never taken is freed without being invoked.
    ~FAKE_BRIDGE() override { delete finished_.load(); }

    // Claims the whole input as accepted without touching the pointer, so a test may pass null
    // samples.
    int32_t PutSamples(const int16_t*, uint32_t count) override { return int32_t(count); }
    int32_t PutData(const void*, uint32_t length) override { return int32_t(length); }
    void EndInput() override { graph_->Record("end input"); }
    SOUND_SYSTEM::SOUND_QUEUE* Start(SOUND_SYSTEM::SOUND_DONE_CALLBACK* finished) override {
        graph_->Record("start");
        // The bridge owns the callback until TakeFinished. A second start would free the earlier
        // one without invoking it.
        delete finished_.exchange(finished);
        // The queue handle is the bridge itself in disguise; StopQueue casts it back and must be
        // given nothing else.
        return reinterpret_cast<SOUND_SYSTEM::SOUND_QUEUE*>(this);
    }
    // Only noted. The graph keeps the bridge in bridges_, so FinishAll can still end playback
    // after the controller has let go of it.
    void Release() override { graph_->Record("release"); }
    // The started bridge's finished callback, once.
    SOUND_SYSTEM::SOUND_DONE_CALLBACK* TakeFinished() { return finished_.exchange(nullptr); }

private:
    FAKE_SOUND_GRAPH* graph_;
    std::atomic<SOUND_SYSTEM::SOUND_DONE_CALLBACK*> finished_{nullptr};
};

// --- FAKE_SOUND_GRAPH ---

FAKE_SOUND_GRAPH* GetFakeGraph() { return g_graph.load(); }

FAKE_SOUND_GRAPH::FAKE_SOUND_GRAPH() { g_graph.store(this); }

FAKE_SOUND_GRAPH::~FAKE_SOUND_GRAPH() {
    // Callbacks still held at the end are freed without being invoked.
    for (SOUND_SYSTEM::SOUND_DONE_CALLBACK* done : held_) delete done;
    g_graph.store(nullptr);
}

void FAKE_SOUND_GRAPH::Record(const std::string& event) {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(event);
}

std::vector<std::string> FAKE_SOUND_GRAPH::Events() {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
}

std::vector<FAKE_SOUND_GRAPH::PLAYED> FAKE_SOUND_GRAPH::Played() {
    std::lock_guard<std::mutex> guard(lock_);
    return played_;
}

SOUND_SYSTEM::SOUND_BRIDGE* FAKE_SOUND_GRAPH::CreateBridge(ITTS_CONTROLLER*) {
    // A refusal leaves no trace: neither bridges_ nor the count changes.
    if (refuseBridges.load()) return nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    bridges_.emplace_back(new FAKE_BRIDGE(this));
    bridgesMade_.fetch_add(1);
    // The graph keeps ownership. The pointer survives growth of the vector, since only the
    // unique_ptrs move.
    return bridges_.back().get();
}

// Takes over the callback: the posted function invokes it and then deletes it, so callers must
// have removed it from wherever it was stored. Null means there is nothing left to finish.
void FAKE_SOUND_GRAPH::Finish(SOUND_SYSTEM::SOUND_DONE_CALLBACK* done) {
    if (!done) return;
    WORKER_THREAD::CallOnThread(GetSoundSystemThread(), WORKER_THREAD::CALL_ALWAYS_POST, [done]() {
        done->Invoke();
        delete done;
    });
}

bool FAKE_SOUND_GRAPH::Play(int32_t, int32_t kind, FILE_STREAM* stream, uint32_t flags,
                            SOUND_SYSTEM::SOUND_DONE_CALLBACK* done) {
    // The stream belongs to this call and is freed on return, even when the callback is held; that
    // is why its content is copied into played_ here.
    std::unique_ptr<FILE_STREAM> owned(stream);
    {
        std::lock_guard<std::mutex> guard(lock_);
        played_.push_back(PLAYED{kind, owned ? Content(owned.get()) : std::string(), flags});
        // Decided under the same lock that guards held_. A held callback waits there until Stop or
        // FinishAll.
        if (holdFiles.load()) {
            held_.push_back(done);
            return true;
        }
    }
    Finish(done);
    return true;
}

// The queue number only goes into the event text: held files of every queue are finished.
void FAKE_SOUND_GRAPH::Stop(int32_t queue) {
    Record("stop " + std::to_string(queue));
    std::vector<SOUND_SYSTEM::SOUND_DONE_CALLBACK*> dropped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Emptying held_ in one step under the lock gives each callback to a single caller, and
        // finishing can then happen without the lock.
        dropped.swap(held_);
    }
    for (SOUND_SYSTEM::SOUND_DONE_CALLBACK* done : dropped) Finish(done);
}

void FAKE_SOUND_GRAPH::StopQueue(SOUND_SYSTEM::SOUND_QUEUE* queue, int32_t flags, int32_t reason) {
    Record("stop queue " + std::to_string(flags) + " " + std::to_string(reason));
    // TakeFinished swaps in null, so when this meets FinishAll on the same bridge only one of them
    // gets the callback.
    Finish(reinterpret_cast<FAKE_BRIDGE*>(queue)->TakeFinished());
}

// Collects the held files first and then the started bridges in the order they were made. A second
// call finds nothing unless something was queued or started in between.
void FAKE_SOUND_GRAPH::FinishAll() {
    std::vector<SOUND_SYSTEM::SOUND_DONE_CALLBACK*> done;
    {
        std::lock_guard<std::mutex> guard(lock_);
        done.swap(held_);
        for (auto& bridge : bridges_) {
            if (SOUND_SYSTEM::SOUND_DONE_CALLBACK* finished = bridge->TakeFinished()) done.push_back(finished);
        }
    }
    for (SOUND_SYSTEM::SOUND_DONE_CALLBACK* callback : done) Finish(callback);
}

// --- FAKE_SYNTH_ENGINE ---

FAKE_SYNTH_ENGINE* GetFakeSynth() { return g_synth.load(); }
int32_t SynthEnginesAlive() { return g_synthAlive.load(); }

FAKE_SYNTH_ENGINE::FAKE_SYNTH_ENGINE() {
    g_synth.store(this);
    g_synthAlive.fetch_add(1);
}

FAKE_SYNTH_ENGINE::~FAKE_SYNTH_ENGINE() {
    g_synth.store(nullptr);
    g_synthAlive.fetch_sub(1);
}

// Produces no samples and never ends the sentence itself; the test does that by calling SayEnded
// on the controller.
bool FAKE_SYNTH_ENGINE::Say(ITTS_CONTROLLER* sayer, const SPEECH_REQUEST&) {
    controller.store(sayer);
    says.fetch_add(1);
    return true;
}

bool FAKE_SYNTH_ENGINE::SetRaisedPriority(bool value) {
    std::lock_guard<std::mutex> guard(lock);
    raised.push_back(value);
    return value;
}

// --- FAKE_VOICE ---

FAKE_VOICE::FAKE_VOICE(const std::string& deviceFolder)
    : content_(new OS_ROOTDIR(Wide(deviceFolder), false)),
      external_(new NESTED_ZIP_ROOTDIR(new OS_ROOTDIR(Wide(deviceFolder + "/external"), false))) {}

FAKE_VOICE::~FAKE_VOICE() = default;

// The answer is null both for an unknown marker and when hasExternal is off. A returned root stays
// owned by the voice.
ROOTDIR* FAKE_VOICE::GetExternalContent(char16_t marker) {
    return hasExternal && markers.find(char(marker)) != std::string::npos ? external_.get() : nullptr;
}

// --- DESTROY_RECORD ---

DESTROY_RECORD::DESTROY_RECORD() {
    {
        // The maps are file-wide and outlive each record, so they are emptied before the hook is
        // installed; otherwise counts from an earlier test would show up here.
        std::lock_guard<std::mutex> guard(g_destroyLock);
        g_destroyed.clear();
        g_destroyThreads.clear();
    }
    TTS_CONTROLLER::SetDestroyHook(&RecordDestroy);
}

DESTROY_RECORD::~DESTROY_RECORD() { TTS_CONTROLLER::SetDestroyHook(nullptr); }

int32_t DESTROY_RECORD::Count(int32_t id) const {
    std::lock_guard<std::mutex> guard(g_destroyLock);
    auto at = g_destroyed.find(id);
    // An id that was never destroyed counts as 0, and looking it up adds no entry.
    return at == g_destroyed.end() ? 0 : at->second.first;
}

int32_t DESTROY_RECORD::Total() const {
    std::lock_guard<std::mutex> guard(g_destroyLock);
    int32_t total = 0;
    for (const auto& entry : g_destroyed) total += entry.second.first;
    return total;
}

TTS_CONTROLLER::STATES DESTROY_RECORD::States(int32_t id) const {
    std::lock_guard<std::mutex> guard(g_destroyLock);
    auto at = g_destroyed.find(id);
    // Four times -1 marks an id without a recorded destruction.
    return at == g_destroyed.end() ? TTS_CONTROLLER::STATES{-1, -1, -1, -1} : at->second.second;
}

std::string DESTROY_RECORD::Thread(int32_t id) const {
    std::lock_guard<std::mutex> guard(g_destroyLock);
    auto at = g_destroyThreads.find(id);
    return at == g_destroyThreads.end() ? std::string() : at->second;
}

// --- SpeechTest ---

void SpeechTest::SetUp() {
    GatedRootsTest::SetUp();
    sysconfig_.reset(new SYSCONFIG());
    settings_ = new CONFIG_FILE(false);
    sysconfig_->AddLayer(settings_, ISYSCONFIG::LAYER_SYS_TXT);
    rootDirFactory_ = repository_->GetService(IROOTDIR_FACTORY::NAME());
    cache_ = repository_->GetService(ICACHE::NAME());
    sound_ = Worker(SOUND_SYSTEM_THREAD_NAME);
    // Has to come before the GetService call below, which settles which graph implementation is
    // made.
    const bool otherGraph = ChooseSoundGraph();
    graphService_ = repository_->GetService(SOUND_SYSTEM::IOVU_SOUND_GRAPH::NAME());
    graph_ = GetFakeGraph();
    // The fake must exist exactly when the fixture did not choose another graph.
    ASSERT_EQ(graph_ == nullptr, otherGraph);
    controllerServer_ = repository_->GetService(ITTS_CONTROLLER_SERVER::NAME());
    engineFactory_ = repository_->GetService(ITTS_ENGINE_FACTORY::NAME());
    ASSERT_NE(engineFactory_, nullptr);
    auto* factory = static_cast<ITTS_ENGINE_FACTORY*>(engineFactory_);
    // Ties the short name given to CreateEngine to the implementation name under which the engine
    // is registered.
    factory->RegisterEngine(CSTRING::ConstructLiteral("prerec"), CSTRING::ConstructLiteral("TTS_PRERECORDED"));
    factory->RegisterEngine(CSTRING::ConstructLiteral("synth"), CSTRING::ConstructLiteral("TEST_SYNTH_ENGINE"));
}

void SpeechTest::TearDown() {
    // Whatever the sound thread still runs ends before the services go.
    PumpFor(20);
    // One release for each successful Prerecorded or Synth call, so an engine asked for twice is
    // released twice. It happens while the factory is still held.
    for (ITTS_ENGINE* engine : engines_) repository_->ReleaseService(ITTS_ENGINE::NAME(), engine);
    engines_.clear();
    repository_->ReleaseService(ITTS_ENGINE_FACTORY::NAME(), engineFactory_);
    repository_->ReleaseService(ITTS_CONTROLLER_SERVER::NAME(), controllerServer_);
    repository_->ReleaseService(SOUND_SYSTEM::IOVU_SOUND_GRAPH::NAME(), graphService_);
    repository_->ReleaseService(ICACHE::NAME(), cache_);
    repository_->ReleaseService(IROOTDIR_FACTORY::NAME(), rootDirFactory_);
    // The configuration goes while the event server it subscribed to lives.
    sysconfig_.reset();
    // The configuration file was owned by sysconfig_ and is gone by now.
    settings_ = nullptr;
    GatedRootsTest::TearDown();
}

void SpeechTest::Setting(const std::string& section, const std::string& key, const std::string& value) {
    // Worker threads read their sections through the configuration at any
    // time: the layer changes only under its lock.
    const CONFIG_TREE_GUARD guard = sysconfig_->LockTree();
    settings_->GetSubSection(Wide(section), true)->SetString(Wide(key), Wide(value));
}

TTS_CONTROLLER* SpeechTest::NewController(ITTS_ENGINE* engine) {
    // The cast gives tests the concrete class, whose GetStates they compare.
    return static_cast<TTS_CONTROLLER*>(
        static_cast<ITTS_CONTROLLER_SERVER*>(controllerServer_)->CreateController(engine));
}

ITTS_ENGINE* SpeechTest::Prerecorded() {
    ITTS_ENGINE* engine =
        static_cast<ITTS_ENGINE_FACTORY*>(engineFactory_)->CreateEngine(CSTRING::ConstructLiteral("prerec"));
    // A failed creation is not remembered, so TearDown releases only real references.
    if (engine) engines_.push_back(engine);
    return engine;
}

ITTS_ENGINE* SpeechTest::Synth() {
    ITTS_ENGINE* engine =
        static_cast<ITTS_ENGINE_FACTORY*>(engineFactory_)->CreateEngine(CSTRING::ConstructLiteral("synth"));
    if (engine) engines_.push_back(engine);
    return engine;
}

}  // namespace speech_test
