/*
 * Runs a whole sound system against a test configuration and a test file tree, and checks its
 * channels, completions, volumes, muting, log file and shutdown. Most tests write settings and
 * sound files first, then start the system, issue plays and pump the main loop until the
 * completion counters reach the expected number. The volume managers come from factories
 * registered here, so they report through globals rather than through a pointer the test holds.
 * Sound work runs on a thread of its own, which is why results are awaited by pumping or by
 * flushing that thread before they are checked.
 */
#include "drivers/sound/sound_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "basic/implementation_registry.h"
#include "basic/slots.h"
#include "drivers/sound/iwaveout_device_creator.h"
#include "drivers/sound/mixer.h"
#include "drivers/sound/sound_format.h"
#include "drivers/sound/sound_queue.h"
#include "drivers/sound/resampler.h"
#include "drivers/sound/speaker.h"
#include "drivers/sound/speex_decoder.h"
#include "drivers/sound/wav_file_logger.h"
#include "drivers/sound/wav_file_writer.h"
#include "drivers/sound/waveout_device.h"
#include "filesys/file_helpers.h"
#include "filesys/filesys.h"
#include "filesys/stream_codes.h"
#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/iosvolume_manager.h"
#include "platform/thread.h"
#include "tests/drivers/sound/sound_system_fixture.h"
#include "tests/drivers/sound/sound_test_support.h"
#include "tests/filesys/gated_roots_test_support.h"
#include "tests/support/log_capture.h"

namespace sound_system_test {


// A volume manager that records the sinks attached to it.
class RECORDING_VOLUME_MANAGER : public IVOLUME_MANAGER {
public:
    void AttachSink(const char* channel, VOLUME_SINK* sink) override;
    void DetachSink(VOLUME_SINK* sink) override;
    IMODEL* GetMutedModel(const char*) override { return nullptr; }
    IMODEL* GetVolumeModel(const char*) override { return nullptr; }
};

// Guards g_sinks and g_detached together. Both are globals because the repository creates the
// manager through its factory, so a test has no instance of its own to ask. Every access in the
// code below takes this lock.
std::mutex g_sinksLock;
std::vector<std::pair<std::string, VOLUME_SINK*>> g_sinks;
int g_detached = 0;

void RECORDING_VOLUME_MANAGER::AttachSink(const char* channel, VOLUME_SINK* sink) {
    std::lock_guard<std::mutex> guard(g_sinksLock);
    g_sinks.emplace_back(channel, sink);
}

// Removes every record of the sink and counts the records removed, not the calls: detaching a sink
// that was not attached leaves g_detached as it was, and one attached twice adds two.
void RECORDING_VOLUME_MANAGER::DetachSink(VOLUME_SINK* sink) {
    std::lock_guard<std::mutex> guard(g_sinksLock);
    for (auto it = g_sinks.begin(); it != g_sinks.end();) {
        if (it->second == sink) {
            // erase returns the position after the removed record, so the iterator is advanced by
            // hand just in the other branch. Advancing here as well would skip a record.
            it = g_sinks.erase(it);
            ++g_detached;
        } else {
            ++it;
        }
    }
}

// Clears the records and the count under one lock, so that what an earlier system attached or
// detached does not enter the next check.
void ForgetSinks() {
    std::lock_guard<std::mutex> guard(g_sinksLock);
    g_sinks.clear();
    g_detached = 0;
}

class VOLUME_MANAGER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new RECORDING_VOLUME_MANAGER(); }
};
VOLUME_MANAGER_FACTORY g_volumeFactory;
// Objects at namespace scope in one file are constructed in the order they are written, so the
// factory exists before the registration is handed its address. The order of these two definitions
// matters.
IMPL_REGISTRATION g_volumeRegistration(&g_volumeFactory, &IVOLUME_MANAGER::NAME(), "TEST_VOLUME_MANAGER", 1);

// An OS volume manager that notes the thread it was made on: the real one
// publishes models and arms a timer there, both the main thread's.
std::atomic<uint32_t> g_osVolumeMadeOn{0};

class THREAD_NOTING_OSVOLUME_MANAGER : public IOSVOLUME_MANAGER {
public:
    // The constructor is the point of interest: whichever thread creates the service leaves its id
    // here. The remaining methods are fixed answers that change nothing.
    THREAD_NOTING_OSVOLUME_MANAGER() { g_osVolumeMadeOn.store(platform::GetCurrentThreadId()); }
    void SetMuted(bool) override {}
    int32_t IsMuted() override { return 0; }
    void SetVolume(int32_t) override {}
    int32_t GetVolume() override { return 255; }
    int32_t GetMaxVolume() override { return 255; }
    void SetAmplification(int32_t) override {}
    int32_t GetAmplification() override { return 0; }
    void SaveSystemVolume() override {}
    void RestoreSystemVolume() override {}
    void InCallPhoneStateOn(int32_t) override {}
    IOSVOLUME_MANAGER* Self() override { return this; }
    void SyncFromSystem() override {}
    void ApplyMute() override {}
    uint32_t ToWaveVolume(int32_t) override { return 0; }
    int32_t GetSystemVolume() override { return 255; }
    void ApplySystemVolume(int32_t) override {}
};

class OSVOLUME_MANAGER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new THREAD_NOTING_OSVOLUME_MANAGER(); }
};
OSVOLUME_MANAGER_FACTORY g_osVolumeFactory;
// Least preferred: only the test below asks for it. A name of its own:
// the repository gives every record of one name the factory registered
// first, so sharing the phone tests' "TEST_OSVOLUME_MANAGER" would make
// this manager in their place.
IMPL_REGISTRATION g_osVolumeRegistration(&g_osVolumeFactory, &IOSVOLUME_MANAGER::NAME(),
                                         "THREAD_NOTING_OSVOLUME_MANAGER", 3);

// The graph is built on the sound thread; the OS volume service it uses is
// made on the thread that starts the system (the main thread).
TEST_F(SoundSystemTest, OsVolumeServiceIsMadeOnTheStartingThread) {
    // Cleared first, since the value is a global and an id stored by an earlier test on this same
    // thread would satisfy the check at the end.
    g_osVolumeMadeOn.store(0);
    // The preference has to be in place before Start(), because the service is created in the
    // course of starting.
    repository_->PreferImplementation(IOSVOLUME_MANAGER::NAME(), "THREAD_NOTING_OSVOLUME_MANAGER");
    ASSERT_NE(Start(), nullptr);
    ASSERT_TRUE(system_->IsRunning());
    ASSERT_NE(system_->GetLock(), nullptr);
    ASSERT_TRUE(system_->GetLock()->IsRunning());
    // Shows that the sound thread differs from this one. Without that, the comparison below could
    // not tell which of the two made the service.
    EXPECT_FALSE(system_->GetLock()->IsCurrentThread());
    EXPECT_EQ(g_osVolumeMadeOn.load(), platform::GetCurrentThreadId());
}

TEST_F(SoundSystemTest, NotWorkingOpensNothingAndCompletesAtOnce) {
    Set("working", "0");
    g_osVolumeMadeOn.store(0);
    repository_->PreferImplementation(IOSVOLUME_MANAGER::NAME(), "THREAD_NOTING_OSVOLUME_MANAGER");
    ASSERT_NE(Start(), nullptr);
    EXPECT_FALSE(system_->IsRunning());
    // Zero means that the constructor did not run at all: a system that is not working does not
    // even ask for the OS volume service.
    EXPECT_EQ(g_osVolumeMadeOn.load(), 0u);
    EXPECT_EQ(system_->Speaker(), nullptr);
    EXPECT_EQ(system_->Mixer(), nullptr);
    DONE_LOG log;
    Play(0, u"a.wav", log);
    // The request still completes although nothing can be played. The notification arrives through
    // the main loop, so the loop has to be pumped before the count can change.
    ASSERT_TRUE(PumpUntil([&] { return log.calls.load() == 1; }));
    EXPECT_EQ(log.onMain.load(), 1);
    // A system that is not running answers as if silent: paused, muted and at volume 0, whichever
    // type is asked about.
    EXPECT_EQ(system_->IsPaused(0), 1);
    EXPECT_EQ(system_->IsMuted(2), 1);
    EXPECT_EQ(system_->GetVolume(1), 0);
}

TEST_F(SoundSystemTest, BuildingTheGraph) {
    test_support::LOG_CAPTURE capture("ttsmanager,sound2");
    // A sample size the device path does not support. The start must still succeed, with one
    // warning and 16-bit samples, which the checks below confirm.
    Set("dev_bits", "8");
    ASSERT_NE(Start(), nullptr);
    ASSERT_TRUE(system_->IsRunning());
    ASSERT_NE(system_->GetLock(), nullptr);
    EXPECT_TRUE(system_->GetLock()->IsRunning());
    EXPECT_EQ(std::string(system_->GetLock()->GetName().GetText()), SOUND_SYSTEM_THREAD_NAME);
    EXPECT_EQ(capture.Count("ttsmanager", 1,
                            "Unsupported device bits/sample (8) format! Will use 16 bits per sample anyway."),
              1)
        << capture.Dump();
    EXPECT_EQ(capture.Count("Speaker is using WAVEOUT_DEVICE_CREATOR_NULL."), 1) << capture.Dump();
    ASSERT_NE(system_->Speaker()->GetDeviceFormat(), nullptr);
    EXPECT_EQ(system_->Speaker()->GetDeviceFormat()->SampleType(), SAMPLE_S16);
    // The buffers last as long as the 16-bit ones played: 2048 × 1000 ÷ (2 × 1 × 22050).
    EXPECT_EQ(system_->GetBufferDuration(), 46);

    // Channels by type, and the sinks of the volume manager.
    const std::vector<std::vector<int32_t>> lists = {{0, 1, 2}, {3}, {4}, {5}, {6}, {7}};
    // Type 0 owns three channels and the other types one each, so for types 1 to 5 the channel
    // index is the type plus 2: type 1 is channel 3 and type 4 is channel 6. Later tests rely on
    // this when they ask for a channel by number.
    for (int32_t type = 0; type < SOUND_TYPE_COUNT; ++type) {
        EXPECT_EQ(system_->ChannelsOf(type), lists[size_t(type)]) << type;
        for (int32_t index : lists[size_t(type)]) EXPECT_EQ(system_->Channel(index)->GetType(), type);
    }
    std::vector<std::pair<std::string, int32_t>> attached;
    {
        // Held just while the list is copied. The lock must be free again before Stop(), as
        // stopping detaches the sinks and DetachSink takes the same mutex, which is not recursive.
        std::lock_guard<std::mutex> guard(g_sinksLock);
        // The manager sees plain VOLUME_SINK pointers. The downcast is unchecked, so it holds as
        // long as the graph attaches nothing but its channel adapters.
        for (const auto& sink : g_sinks)
            attached.emplace_back(sink.first,
                                  static_cast<SOUND_SYSTEM::VOLUME_CHANNEL_ADAPTER*>(sink.second)->GetType());
    }
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"vmc_effect", 0}, {"vmc_voice", 1}, {"vmc_voice", 2}, {"vmc_alarmeffect", 3}, {"vmc_ding", 4}};
    // Comparing the vectors checks the order of attachment too. Types 1 and 2 share one volume
    // channel, so a name alone does not identify a type.
    EXPECT_EQ(attached, expected);
    EXPECT_STREQ(system_->Adapter(5)->name, "");

    // The configured volumes, stored × 257.
    EXPECT_EQ(system_->Mixer()->Input(3).volume, 65535);
    Stop();
    // Locked again after Stop() has returned. The five detachments answer the five sinks expected
    // above, which shows that no adapter stays registered once its system has stopped.
    std::lock_guard<std::mutex> guard(g_sinksLock);
    EXPECT_TRUE(g_sinks.empty());
    EXPECT_EQ(g_detached, 5);
}

TEST_F(SoundSystemTest, AFileReachesTheLogSampleForSampleAndCompletesOnceOnTheMainThread) {
    Set("log_audio", "1");
    // The lengths are chosen around the 2048-frame slice: 3000 samples need two slices and leave
    // the second partly empty, while 1000 samples fit into one.
    const std::vector<int16_t> first = Ramp(3000);
    const std::vector<int16_t> second = Ramp(1000);
    Write("a.wav", WavBytes(first));
    Write("b.wav", WavBytes(second));
    ASSERT_NE(Start(), nullptr);
    DONE_LOG a;
    DONE_LOG b;
    int32_t handedAtA = 0;
    // The second file is played from inside the first one's completion.
    system_->PlayFile(0, WSTRING::ConstructLiteral(u"a.wav"), CSTRING::ConstructLiteral("root"), 0,
                      Done(a, nullptr, [this, &b, &handedAtA]() {
                          // Read before the second file is requested, so the count covers the
                          // first file's slices and any silence before them, but nothing of the
                          // second file.
                          handedAtA = system_->GetPlayedBufferCount();
                          Play(0, u"b.wav", b);
                      }));
    ASSERT_TRUE(PumpUntil([&] { return b.calls.load() == 1; }));
    // a's end reached the device after its two slices did.
    EXPECT_GE(handedAtA, 2);
    EXPECT_EQ(a.calls.load(), 1);
    EXPECT_EQ(a.onMain.load(), 1);
    EXPECT_EQ(b.onMain.load(), 1);
    // The system is stopped before the log is read, so nothing more is added to the file while its
    // size and samples are being examined.
    Stop();

    const std::string log = device_.Read("/app/ovu_sound.wav");
    // 44 bytes is the size of a plain WAV header: 12 for RIFF, 24 for the format chunk and 8 for
    // the head of the data chunk. The size is unsigned, so without this check a shorter file would
    // make the subtraction below wrap round to a huge length.
    ASSERT_GT(log.size(), 44u);
    std::vector<int16_t> logged((log.size() - 44) / 2);
    std::memcpy(logged.data(), log.data() + 44, logged.size() * 2);
    // Whole slices of 2048 frames: a's 3000 samples fill two, b's one more.
    ASSERT_EQ(logged.size() % 2048, 0u);
    ASSERT_GE(logged.size(), 3u * 2048);
    // The mixer applies the full gain: (sample × 65535) >> 16.
    auto gained = [](int16_t sample) { return static_cast<int16_t>((int64_t(sample) * 65535) >> 16); };
    // Silence may come before the file, so its start is found as the first nonzero sample. This
    // needs a ramp whose first value survives the gain: a sample of 1 gives 65535 >> 16 = 0 and
    // would be skipped, while 2 gives 131070 >> 16 = 1.
    size_t at = 0;
    while (at < logged.size() && logged[at] == 0) ++at;
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(logged[at + i], gained(first[i])) << i;
    // The first file takes up 4096 samples of the log. 3000 are its own, and the 1096 left in its
    // second slice must be zeros rather than the start of the next file.
    for (size_t i = at + first.size(); i < at + 4096; ++i) ASSERT_EQ(logged[i], 0) << "padding " << i;
    // The second file starts on a later slice, possibly after more silence, so the search resumes
    // at the end of the first file's two slices.
    size_t next = at + 4096;
    while (next < logged.size() && logged[next] == 0) ++next;
    for (size_t i = 0; i < second.size(); ++i) ASSERT_EQ(logged[next + i], gained(second[i])) << i;
}

TEST_F(SoundSystemTest, EffectsRotateOverTheirChannelsAndABusyChannelReplacesWhatWaits) {
    // 441,000 samples, twenty seconds at 22050 a second. That is long enough that no play ends by
    // itself while the test looks at the queues.
    Write("long.wav", WavBytes(std::vector<int16_t>(22050 * 20, 100)));
    ASSERT_NE(Start(), nullptr);
    DONE_LOG log;
    // Four requests go round three channels: 0, 1, 2 and then 0 again. The fourth finds channel 0
    // busy and waits there, hence one waiting on channel 0 and none on the other two.
    for (int i = 0; i < 4; ++i) Play(0, u"long.wav", log);
    EXPECT_EQ(Busy(0), std::make_pair(true, 1));
    EXPECT_EQ(Busy(1), std::make_pair(true, 0));
    EXPECT_EQ(Busy(2), std::make_pair(true, 0));

    // Speech has one channel: a new request drops the waiting ones, each
    // notified once, unless it queues behind them.
    const struct {
        uint32_t flags;
        int32_t waiting;
        int32_t dropped;
    } cases[] = {{0, 1, 2}, {PLAY_QUEUE_BEHIND, 3, 0}};
    // With no flags the first request plays, the second waits, the third drops the second and the
    // fourth drops the third: one waiting, two dropped. With PLAY_QUEUE_BEHIND the last three all
    // wait and none is dropped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        DONE_LOG speech;
        for (int i = 0; i < 4; ++i) Play(1, u"long.wav", speech, c.flags);
        EXPECT_EQ(Busy(3), std::make_pair(true, c.waiting));
        ASSERT_TRUE(PumpUntil([&] { return speech.calls.load() == c.dropped; }));
        // Stopping the type completes both the playing request and those still waiting. With no
        // flags that is two dropped earlier plus two now; with the queueing flag it is four now.
        // Either way each of the four requests is notified once.
        system_->StopType(1);
        ASSERT_TRUE(PumpUntil([&] { return speech.calls.load() == 4; }));
        EXPECT_EQ(speech.onMain.load(), 4);
    }
}

TEST_F(SoundSystemTest, CompletionsComeAtFinishOrAtDestroyUnlessDetached) {
    Write("long.wav", WavBytes(std::vector<int16_t>(22050 * 20, 100)));
    ASSERT_NE(Start(), nullptr);
    // Its address is the key by which completions are detached. The value plays no part.
    const int owner = 0;
    // Finished when the next request replaces it, on the sound thread.
    DONE_LOG playing;
    DONE_LOG atFinish;
    DONE_LOG atDestroy;
    Play(1, u"long.wav", playing);
    system_->PlayFile(1, WSTRING::ConstructLiteral(u"long.wav"), CSTRING::ConstructLiteral("root"),
                      PLAY_NOTIFY_AT_FINISH, Done(atFinish));
    Play(1, u"long.wav", atDestroy);  // replaces the one above
    // A completion asked for at finish runs on the sound thread itself, so flushing that thread is
    // enough to see it and the main loop need not be pumped. The request that took its place is
    // still waiting and has not been notified.
    FlushSoundThread();
    EXPECT_EQ(atFinish.calls.load(), 1);
    EXPECT_EQ(atFinish.onSound.load(), 1);
    EXPECT_EQ(atDestroy.calls.load(), 0);
    ASSERT_TRUE(PumpUntil([&] { return PLAY_REQUEST::ListedCount() == 0; }));

    // Detached: dropped unnotified, whether playing or waiting.
    DONE_LOG detached;
    system_->DetachCallbacks(1, &owner);  // others' completions stay
    system_->StopType(1);
    ASSERT_TRUE(PumpUntil([&] { return playing.calls.load() == 1 && atDestroy.calls.load() == 1; }));
    // Reuses the counter that already stands at one, so the wait below looks for two. The request
    // queued behind this one carries the owner's key and is the one to be dropped.
    Play(1, u"long.wav", playing);
    system_->PlayFile(1, WSTRING::ConstructLiteral(u"long.wav"), CSTRING::ConstructLiteral("root"), PLAY_QUEUE_BEHIND,
                      Done(detached, &owner));
    FlushSoundThread();
    system_->DetachCallbacks(1, &owner);
    system_->StopType(1);
    // Waiting for the request list to empty matters as much as the count: until no request is
    // left, a late notification could still come and the zero checked below would prove nothing.
    ASSERT_TRUE(PumpUntil([&] { return playing.calls.load() == 2 && PLAY_REQUEST::ListedCount() == 0; }));
    EXPECT_EQ(detached.calls.load(), 0);
}

TEST_F(SoundSystemTest, MissingFilesRootsAndKinds) {
    test_support::LOG_CAPTURE capture("ttsmanager");
    Write("a.wav", WavBytes(Ramp(100)));
    Write("tone.OGG", sound_test::ReadFileBytes(std::string(MERGEBOX_SOUND_FIXTURES) + "/sine_short.ogg"));
    ASSERT_NE(Start(), nullptr);
    DONE_LOG missing;
    // The extra bit makes the flags recognisable in the log: 0x20 is 32, and with
    // PLAY_QUEUE_BEHIND the message below shows 34. A file that cannot be opened still completes
    // its request, so both plays are counted.
    Play(0, u"missing.wav", missing, 0x20 | PLAY_QUEUE_BEHIND);
    Play(0, u"nowhere.wav", missing);
    ASSERT_TRUE(PumpUntil([&] { return missing.calls.load() == 2; }));
    EXPECT_EQ(capture.Count("ttsmanager", 1,
                            "CreateCachedIFile/CreateIFile (in PlayFile) failed with filename = \"nowhere.wav\", "
                            "flags: 0"),
              1)
        << capture.Dump();
    EXPECT_EQ(capture.Count("ttsmanager", 3, "Cannot open file: nowhere.wav"), 1) << capture.Dump();
    EXPECT_EQ(capture.Count("failed with filename = \"missing.wav\", flags: 34"), 1) << capture.Dump();

    // Both kinds of slash are accepted, at the start as well. A path with ".." is not opened, even
    // where it would reduce to a file that exists, as x//.\..\a.wav does. A root named between
    // percent signs is used in place of the root passed in. The extension is matched whatever its
    // case.
    const struct {
        const char16_t* name;
        const char* root;
        int32_t kind;  // -1: not opened
    } cases[] = {
        {u"\\a.wav", "root", SOUND_SYSTEM::SOUND_KIND_WAV},   {u"/a.wav", "root", SOUND_SYSTEM::SOUND_KIND_WAV},
        {u"a.wav", "app", SOUND_SYSTEM::SOUND_KIND_WAV},      {u"x//.\\..\\a.wav", "root", -1},
        {u"tone.OGG", "root", SOUND_SYSTEM::SOUND_KIND_OGG_VORBIS}, {u"../app/a.wav", "root", -1},
        {u"%app%/a.wav", "root", SOUND_SYSTEM::SOUND_KIND_WAV},
    };
    for (const auto& c : cases) {
        int32_t kind = 0;
        const WSTRING name = WSTRING::ConstructFromChars(c.name, int32_t(std::char_traits<char16_t>::length(c.name)));
        std::unique_ptr<FILE_STREAM> stream = OVU_SOUND_GRAPH::OpenSoundFile(name, CSTRING::ConstructCopy(c.root), &kind);
        // The sentinel -1 works because the kinds that can be opened are not negative. The kind is
        // compared just for a stream that did open.
        EXPECT_EQ(stream != nullptr, c.kind >= 0) << gated_roots_test::Narrow(name);
        if (stream) {
            EXPECT_EQ(kind, c.kind) << gated_roots_test::Narrow(name);
        }
    }

    // The Ogg file plays and completes.
    DONE_LOG ogg;
    Play(2, u"tone.OGG", ogg);
    ASSERT_TRUE(PumpUntil([&] { return ogg.calls.load() == 1; }));
}

TEST_F(SoundSystemTest, OneToneAtATime) {
    ASSERT_NE(Start(), nullptr);
    TONE tone;
    tone.amplitude = 0.5f;
    tone.frequency = 441;
    system_->PlayTone(4, tone);
    EXPECT_EQ(Busy(6), std::make_pair(true, 0));
    // A second tone on the busy channel is not queued behind the first, so the waiting count stays
    // at zero.
    system_->PlayTone(4, tone);
    EXPECT_EQ(Busy(6), std::make_pair(true, 0));
    system_->StopTone();
    // Stopping does not take effect within the call, so the channel is polled until it is idle.
    // The tone started afterwards shows that a stop does not block later tones.
    ASSERT_TRUE(PumpUntil([&] { return !Busy(6).first; }));
    system_->PlayTone(4, tone);
    EXPECT_EQ(Busy(6), std::make_pair(true, 0));
    system_->StopTone();
}

TEST_F(SoundSystemTest, VolumesAreStoredTimes257) {
    ASSERT_NE(Start(), nullptr);
    EXPECT_EQ(system_->GetBufferDuration(), 46);  // 2048 × 1000 ÷ (2 × 1 × 22050), the "medium" profile
    // 257 is 65535 ÷ 255, so the byte range covers the whole 16-bit range without a remainder: 0
    // stays 0, 128 becomes 32896 and 255 becomes 65535. Reading the volume back gives the byte
    // that was set.
    for (int32_t volume : {0, 1, 128, 200, 255}) {
        system_->SetVolume(2, static_cast<uint16_t>(volume));
        EXPECT_EQ(system_->Mixer()->Input(4).volume, volume * 257);
        EXPECT_EQ(system_->GetVolume(2), volume);
    }
    // A volume belongs to a type, not to a channel: setting it for effects must reach all three of
    // their mixer inputs, each as 77 × 257 = 19789.
    system_->SetVolume(0, 77);
    for (int32_t index : {0, 1, 2}) EXPECT_EQ(system_->Mixer()->Input(index).volume, 77 * 257);
}

// Where the hook below puts its records. The hook is a plain function and can capture nothing, so
// the running test lends it a local vector through this pointer; null means nothing is recorded.
std::vector<std::string>* g_shown = nullptr;
// Narrows the text by keeping the low byte of each unit, which is enough for the ASCII messages
// expected here, and appends the duration, as in "Volume muted. /1000". A null text is recorded as
// an empty one.
int32_t RecordNotification(const char16_t* text, uint32_t durationMs) {
    std::string narrow;
    for (; text && *text; ++text) narrow.push_back(static_cast<char>(*text));
    if (g_shown) g_shown->push_back(narrow + " /" + std::to_string(durationMs));
    return 1;
}

TEST_F(SoundSystemTest, MuteAllCounts) {
    ASSERT_NE(Start(), nullptr);
    std::vector<std::string> shown;
    g_shown = &shown;
    const NOTIFICATION_HOOK previous = SetNotificationHook(&RecordNotification);
    // Mutes are counted: the steps take the count to 1, 2, 1 and 0. A message appears when muting
    // starts and when the last mute is lifted, not at the steps between. Unmuting once more
    // changes no state but shows the message again.
    const struct {
        bool mute;
        bool muted;
        std::vector<std::string> shown;
    } steps[] = {
        {true, true, {"Volume muted. /1000"}},
        {true, true, {}},
        {false, true, {}},
        {false, false, {"Volume unmuted. /1000"}},
        {false, false, {"Volume unmuted. /1000"}},
    };
    for (const auto& step : steps) {
        // The vector is emptied before each step so that it holds that step's messages alone. The
        // checks in this loop do not leave the function when they fail, so the previous hook is
        // still restored below.
        shown.clear();
        system_->MuteAll(step.mute);
        EXPECT_EQ(shown, step.shown);
        EXPECT_EQ(system_->IsMutedAll(), step.muted);
        EXPECT_EQ(system_->Mixer()->IsAllMuted(), step.muted);
    }
    // The hook is put back before g_shown is cleared and before the vector it points to goes out
    // of scope.
    SetNotificationHook(previous);
    g_shown = nullptr;
}

TEST_F(SoundSystemTest, MutingWithDiscardDropsTheTypesAudio) {
    Write("long.wav", WavBytes(std::vector<int16_t>(22050 * 20, 100)));
    Set("discard_buffers_on_mute", "1");
    ASSERT_NE(Start(), nullptr);
    DONE_LOG log;
    Play(1, u"long.wav", log);
    Play(1, u"long.wav", log, PLAY_QUEUE_BEHIND);
    // One request plays and one waits, so the two completions awaited below show that muting with
    // this setting ends both rather than just silencing the channel.
    EXPECT_EQ(Busy(3), std::make_pair(true, 1));
    system_->SetMuted(1, true);
    EXPECT_EQ(system_->IsMuted(1), 1);
    ASSERT_TRUE(PumpUntil([&] { return log.calls.load() == 2; }));
    EXPECT_EQ(Busy(3), std::make_pair(false, 0));
}

TEST_F(SoundSystemTest, EffectPathsPreferTheSkinAndAreKept) {
    settings_->SetIn("interface", "skin", "skin");
    Write("skin/audio/click.wav", WavBytes(Ramp(10)));
    ASSERT_NE(Start(), nullptr);
    EXPECT_EQ(gated_roots_test::Narrow(system_->GetEffectPath(CSTRING::ConstructLiteral("click"))),
              "skin\\audio\\click.wav");
    EXPECT_EQ(gated_roots_test::Narrow(system_->GetEffectPath(CSTRING::ConstructLiteral("beep"))), "audio\\beep.wav");
    // The skin now has a file for this effect, yet the answer must not change: the path found at
    // the first request is kept for the life of the system.
    Write("skin/audio/beep.wav", WavBytes(Ramp(10)));
    EXPECT_EQ(gated_roots_test::Narrow(system_->GetEffectPath(CSTRING::ConstructLiteral("beep"))), "audio\\beep.wav");
}

TEST_F(SoundSystemTest, ShutDownStopsEveryTypeAndWritesTheDiagnosticFile) {
    test_support::LOG_CAPTURE capture("sound2");
    Write("long.wav", WavBytes(std::vector<int16_t>(22050 * 20, 100)));
    // Old content to be replaced. The file is empty after the run, which shows that it was created
    // anew and not appended to.
    Write("diag.txt", "old");
    Set("diagnostic", "diag.txt");
    ASSERT_NE(Start(), nullptr);
    EXPECT_TRUE(system_->HasDiagnosticFile());
    DONE_LOG log;
    for (int32_t type = 0; type < 5; ++type) Play(type, u"long.wav", log);
    FlushSoundThread();
    system_->OnCloseSignal();
    EXPECT_FALSE(system_->IsRunning());
    ASSERT_TRUE(PumpUntil([&] { return log.calls.load() == 5; }));
    EXPECT_TRUE(device_.Exists("/app/diag.txt"));
    EXPECT_EQ(device_.Read("/app/diag.txt"), "");
    // Confirms that the first run logged no failure, so the single message counted at the end
    // belongs to the second run.
    EXPECT_EQ(capture.Count("Unable to open file"), 0);
    Stop();

    // A root that does not exist. Failing to open the diagnostic file is logged but does not keep
    // the system from starting.
    Set("diagnostic", "%nosuch%/diag.txt");
    ASSERT_NE(Start(), nullptr);
    Stop();
    EXPECT_EQ(capture.Count("sound2", 3, "Unable to open file: %nosuch%/diag.txt"), 1) << capture.Dump();
}

// Shut down without the director (which would wait for the device), the
// device is given up while its buffers still play; they come from the
// system's pool, so the device goes with the system.
TEST_F(SoundSystemTest, ADeviceStillPlayingWhenTheSystemGoesIsGivenUpWithIt) {
    // Ten-second device buffers: none comes back during the test.
    Set("dev_buffer_size", "220500");
    Write("long.wav", WavBytes(std::vector<int16_t>(22050 * 20, 100)));
    // Made directly instead of through Start(), so that the test decides when the system is
    // destroyed.
    auto system = std::make_unique<OVU_SOUND_GRAPH>();
    system->OnStartup();
    DONE_LOG log;
    system->PlayFile(0, WSTRING::ConstructLiteral(u"long.wav"), CSTRING::ConstructLiteral("root"), 0, Done(log));
    // The device must hold buffers before the system is closed. An idle device would have nothing
    // left to play, and the count of one below would not be reached.
    ASSERT_TRUE(PumpUntil([&system] { return system->IsOutputBusy(); }));
    system->OnCloseSignal();
    EXPECT_EQ(WAVEOUT_DEVICE::CountReleased(sound_), 1);
    system.reset();
    EXPECT_EQ(WAVEOUT_DEVICE::CountReleased(sound_), 0);
    // The completion is delivered through the main loop after the system has been destroyed, so a
    // request must not depend on the system that accepted it.
    EXPECT_TRUE(PumpUntil([&log] { return log.calls.load() == 1 && PLAY_REQUEST::ListedCount() == 0; }));
}

// What clients make of the system works on its pool and its formats.
TEST_F(SoundSystemTest, DecodersResamplersAndWritersForClients) {
    ASSERT_NE(Start(), nullptr);
    SOUND_BUFFER_POOL& pool = system_->GetBufferPool();
    // The running graph may hold buffers of its own, so the final check compares with this number
    // instead of zero.
    const int32_t idle = pool.GetInUseCount();

    const std::string prompt = sound_test::ReadFileBytes(std::string(MERGEBOX_SOUND_FIXTURES) + "/prompt_v1.spx");
    std::unique_ptr<SPEEX_STREAM_DECODER> decoder = system_->CreateSpeexStreamDecoder();
    decoder->Feed(reinterpret_cast<const uint8_t*>(prompt.data()), int32_t(prompt.size()));
    SOUND_BUFFER_OWNER decoded = decoder->NextDecoded();
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->pool, &pool);

    SOUND_FORMAT_DESCRIPTION wide;
    wide.rate = 44100;
    wide.channels = 1;
    wide.sampleType = SAMPLE_S16;
    const SOUND_FORMAT* target = system_->GetFormatRegistry().GetFormat(wide);
    std::unique_ptr<SOUND_RESAMPLER> resampler = system_->CreateResampler(target);
    ASSERT_NE(resampler, nullptr);
    // Without a target format there is nothing to convert to, and the caller gets null instead of
    // a resampler.
    EXPECT_EQ(system_->CreateResampler(nullptr), nullptr);
    SOUND_BUFFER_OWNER resampled = resampler->Resample(*decoded);
    ASSERT_NE(resampled, nullptr);
    EXPECT_EQ(resampled->format->Rate(), 44100);
    EXPECT_EQ(resampled->pool, &pool);

    std::unique_ptr<FILE_STREAM> file(OpenFileW(static_cast<IFILESYS*>(fileSystem_)->GetRoot("app"),
                                                WSTRING::ConstructLiteral(u"out.raw"), OPEN_WRITE,
                                                CREATE_ALWAYS_DISPOSITION, -1, 0));
    ASSERT_NE(file, nullptr);
    {
        // The inner scope destroys the writer, and with it the stream it was given, before the
        // file is read back and measured.
        std::unique_ptr<WAV_FILE_WRITER> writer = system_->CreateWavFileWriter(std::move(file), true);
        EXPECT_TRUE(writer->Write(*decoded));
    }
    EXPECT_EQ(device_.Read("/app/out.raw").size(), size_t(decoded->size)) << "raw samples, no header";
    // The buffers belong to the system's pool and must go back while the system lives. The
    // resampler is still alive at the count below, so it must not be holding a buffer either.
    decoded.reset();
    resampled.reset();
    decoder.reset();
    EXPECT_EQ(pool.GetInUseCount(), idle);
}

TEST_F(SoundSystemTest, ThePhasesBuildAndTearDownTheGraph) {
    // Takes the service without starting it, so that the director's phases alone start and stop
    // the graph.
    service_ = repository_->GetServiceByImplementation(SOUND_SYSTEM::IOVU_SOUND_GRAPH::NAME(), "OVU_SOUND_GRAPH", false);
    system_ = dynamic_cast<OVU_SOUND_GRAPH*>(service_);
    ASSERT_NE(system_, nullptr);
    director_->Start();
    const bool running = PumpToPhase(PHASE_RUNNING);
    ASSERT_TRUE(running) << "phase " << Phase();
    EXPECT_TRUE(system_->IsRunning());
    director_->RequestClose(0, 0);
    ASSERT_TRUE(PumpToPhase(PHASE_NO_MORE_INPUT));
    EXPECT_FALSE(system_->IsRunning());
    // Between these two phases the graph is already down but its thread is still known, because
    // closing work may yet have to run there.
    EXPECT_EQ(system_->GetLock(), sound_);
    // Once the threads have stopped the system holds nothing of its thread,
    // so it may go after the thread server.
    ASSERT_TRUE(PumpToPhase(PHASE_CAN_DESTROY));
    EXPECT_EQ(system_->GetLock(), nullptr);
    EXPECT_EQ(WAVEOUT_DEVICE::CountReleased(sound_), 0);
}

}  // namespace sound_system_test
