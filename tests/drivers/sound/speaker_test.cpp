/*
 * Tests the speaker, which pulls buffers from the node before it and hands them to a wave output
 * device. Two set-ups are used: a three-slot device that finishes a buffer when told to, and the
 * platform's device over a simulated driver. The feed node stands before the speaker and shares an
 * activity bit with it: setting the bit wakes a waiting speaker, and an empty feed clears it.
 * Threads and the wall clock are driven by hand, so nothing happens until a test runs the thread
 * or advances its time.
 */
#include "drivers/sound/speaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "basic/implementation_registry.h"
#include "drivers/sound/audio_activity.h"
#include "drivers/sound/iwaveout_device_creator.h"
#include "drivers/sound/sound_configuration.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/ievent_server.h"
#include "tests/drivers/sound/manual_thread.h"
#include "tests/drivers/sound/simulated_wave_output.h"
#include "tests/drivers/sound/sound_test_support.h"
#include "tests/filesys/app_root_test_support.h"
#include "tests/support/log_capture.h"

namespace speaker_test {

using sound_test::MANUAL_THREAD;
using sound_test::RECORDING_REQUEST;
using sound_test::SIMULATED_WAVE_OUTPUT;
using sound_test::SOUND_KIT;

// What the test device saw: frames of audio, 0 for silence, the negative
// kind of a control message, in order.
struct DEVICE_LOG {
    std::vector<int32_t> trace;
    int32_t closes = 0;
    int32_t starts = 0;
    // Makes the device turn down every audio buffer, as a failing device would.
    bool refuse = false;
    // Set by the device's constructor and cleared by its destructor. The speaker owns the device,
    // so tests reach it through this pointer and can see from null that it is gone.
    class TEST_DEVICE* device = nullptr;
};

// A device with three slots that plays only when the test says so.
class TEST_DEVICE : public WAVEOUT_DEVICE {
public:
    static constexpr size_t SLOTS = 3;

    TEST_DEVICE(WAVEOUT_DEVICE_OWNER* owner, WORKER_THREAD* thread, DEVICE_LOG* log)
        : WAVEOUT_DEVICE(owner, thread), log_(log) {
        log_->device = this;
    }

    // Returns the number of slots still free, so three buffers in a row give 2, 1 and 0. A refusal
    // returns -1 and leaves the buffer with the caller, who may then offer it to another device.
    int32_t PlayBuffer(SOUND_BUFFER_OWNER& buffer) override {
        if (log_->refuse || inFlight_.size() == SLOTS) return -1;
        // Recorded before the move on the next line, after which the buffer pointer is empty.
        log_->trace.push_back((buffer->flags & SOUND_BUFFER_SILENCE) ? 0 : buffer->frames);
        inFlight_.push_back(std::move(buffer));
        return static_cast<int32_t>(SLOTS - inFlight_.size());
    }
    // A control message takes no slot and is released at once with a fixed tag, even while audio
    // is in flight. Its place in the trace is what shows its order among the audio.
    void QueueControl(SOUND_BUFFER_OWNER buffer) override {
        log_->trace.push_back(-buffer->controlKind);
        ReleaseBuffer(std::move(buffer), WAVEOUT_CONTROL_NOTHING_IN_FLIGHT);
    }
    bool HasFreeSlot() const override { return inFlight_.size() < SLOTS; }
    bool IsPlaying() const override { return !inFlight_.empty(); }
    void Close() override { ++log_->closes; }
    void Start() override { ++log_->starts; }
    // The device deletes itself, so it has to be created with new and must not be touched after
    // this call.
    void Release() override {
        closing_ = true;
        delete this;
    }

    // The oldest buffer has played.
    void FinishOne() {
        ASSERT_FALSE(inFlight_.empty());
        // The buffer leaves the list before it is handed back, so that a refill which follows
        // finds a free slot.
        SOUND_BUFFER_OWNER buffer = std::move(inFlight_.front());
        inFlight_.erase(inFlight_.begin());
        HandBack(std::move(buffer), WAVEOUT_DONE_WHILE_CLOSING);
    }
    size_t InFlight() const { return inFlight_.size(); }

protected:
    ~TEST_DEVICE() override { log_->device = nullptr; }

private:
    DEVICE_LOG* log_;
    std::vector<SOUND_BUFFER_OWNER> inFlight_;
};

// The factory creates the creator without arguments, so the log reaches a new device through this
// global. It must point to a living log before a device is made, and that log must outlive the
// device, whose destructor writes to it.
DEVICE_LOG* g_log = nullptr;

class TEST_CREATOR : public SOUND_SYSTEM::IWAVEOUT_DEVICE_CREATOR {
public:
    WAVEOUT_DEVICE_HANDLE CreateDevice(WAVEOUT_DEVICE_OWNER* owner, WORKER_THREAD* thread) override {
        return WAVEOUT_DEVICE_HANDLE(new TEST_DEVICE(owner, thread, g_log));
    }
};

class CREATOR_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new TEST_CREATOR(); }
};
CREATOR_FACTORY g_creatorFactory;

// The channel queues in front of the speaker: hands out its buffers one per
// pull and clears the activity bit once it has none left.
class FEED_NODE : public SOUND_NODE {
public:
    explicit FEED_NODE(AUDIO_ACTIVITY& activity) : SOUND_NODE("feed"), activity_(activity) {}
    // The bit is cleared by the pull that finds nothing, not by the one that takes the last
    // buffer. The speaker therefore learns that the feed is empty just when it asks once more.
    int32_t Pull(SOUND_BUFFER_OWNER* out, int32_t) override {
        if (buffers.empty()) {
            activity_.ClearBit(0);
            return PULL_NOTHING_YET;
        }
        *out = std::move(buffers.front());
        buffers.erase(buffers.begin());
        return PULL_DELIVERED;
    }
    std::vector<SOUND_BUFFER_OWNER> buffers;

private:
    AUDIO_ACTIVITY& activity_;
};

// Seconds reported to the speaker in place of the real clock. They are independent of the manual
// thread's time, so a test can make one jump while the other stands still.
int64_t g_wallSeconds = 0;
int64_t TestWallClock() { return g_wallSeconds; }

class SpeakerTest : public testing::Test {
protected:
    void SetUp() override {
        g_log = &log_;
        g_wallSeconds = 1700000000;
        SPEAKER::SetWallClock(&TestWallClock);
        events_ = folder_.Repository()->GetService(IEVENT_SERVER::NAME());
        kit_.pool.SetDeviceFormat(1, 2, 22050, 64);
        feed_.Setup();
    }
    void TearDown() override {
        // The speaker goes first, while the event server, the clock and the log it may still use
        // are in place.
        speaker_.reset();
        folder_.Repository()->ReleaseService(IEVENT_SERVER::NAME(), events_);
        SPEAKER::SetWallClock(nullptr);
        g_log = nullptr;
    }
    void UseTestDevice() {
        const IMPL_ENTRY entry{&g_creatorFactory, &SOUND_SYSTEM::IWAVEOUT_DEVICE_CREATOR::NAME(),
                               "TEST_WAVEOUT_CREATOR", 1};
        folder_.Register(&entry, 1);
    }
    // A started speaker behind the feed.
    void MakeSpeaker(WORKER_THREAD* thread = nullptr) {
        // The order matters: the nodes are set up and connected before Init, the format is known
        // before Start, and a test's settings must be written before this is called.
        speaker_ = std::make_unique<SPEAKER>(kit_.Parts(thread ? thread : &thread_), &activity_);
        speaker_->Setup();
        SOUND_NODE::Connect(feed_, 0, *speaker_, 0);
        ASSERT_TRUE(speaker_->Init(SOUND_CONFIGURATION()));
        speaker_->SetDeviceFormat(mono_);
        speaker_->Start();
    }
    void Feed(int32_t count, int32_t frames = 8) {
        // The samples are zeros, but the buffer is not flagged as silence, so the device logs its
        // frame count and not 0.
        for (int32_t i = 0; i < count; ++i) feed_.buffers.push_back(kit_.Make(mono_, std::vector<int16_t>(size_t(frames))));
        // Set after the buffers are queued, so a speaker woken by it finds them.
        activity_.SetBit(0);
    }
    void FinishOne() {
        ASSERT_NE(log_.device, nullptr);
        log_.device->FinishOne();
        // What the speaker does about a returned buffer runs on its thread, so that thread has to
        // run before a test looks at the result.
        thread_.Run();
    }

    filesys_test::APP_ROOT folder_;
    SERVICE_OBJECT* events_ = nullptr;
    sound_test::SOUND_SETTINGS settings_;
    SOUND_KIT kit_;
    const SOUND_FORMAT* mono_ = kit_.S16(1);
    MANUAL_THREAD thread_;
    AUDIO_ACTIVITY activity_;
    // Holds a reference to activity_, which is therefore declared before it. In the same way mono_
    // follows kit_, from which it is made.
    FEED_NODE feed_{activity_};
    DEVICE_LOG log_;
    std::unique_ptr<SPEAKER> speaker_;
};

TEST_F(SpeakerTest, WokenByActivityItFillsTheDeviceThenFollowsItsFinishedBuffers) {
    UseTestDevice();
    MakeSpeaker();
    EXPECT_EQ(log_.starts, 1);
    Feed(5);
    // Five buffers are queued, but the bit is taken back before the thread runs. The speaker must
    // go by the bit and not by what its source happens to hold.
    activity_.ClearBit(0);
    thread_.Run();
    EXPECT_TRUE(log_.trace.empty()) << "no audio announced: it waits";
    EXPECT_TRUE(speaker_->IsWaiting());

    activity_.SetBit(0);
    thread_.Run();
    EXPECT_EQ(log_.trace, (std::vector<int32_t>{8, 8, 8})) << "as many as the device takes";
    EXPECT_FALSE(speaker_->IsWaiting()) << "a full device drives it from now on";
    EXPECT_EQ(speaker_->GetBuffersAtDevice(), 3);

    // Two of the five buffers are still in the feed. Each finished buffer makes room for one of
    // them, so the device stays at three while the total handed over rises to five.
    FinishOne();
    FinishOne();
    EXPECT_EQ(log_.trace.size(), 5u);
    EXPECT_EQ(speaker_->GetBuffersAtDevice(), 3);
    EXPECT_EQ(speaker_->GetBuffersHanded(), 5);
    EXPECT_FALSE(speaker_->IsWaiting());

    // The feed is empty now, so the pull after this buffer clears the bit. The speaker waits again
    // although two buffers are still playing.
    FinishOne();
    EXPECT_TRUE(speaker_->IsWaiting()) << "nothing left: back to the activity event";
    FinishOne();
    FinishOne();
    EXPECT_EQ(speaker_->GetBuffersAtDevice(), 0);
    EXPECT_EQ(kit_.pool.GetInUseCount(), 0) << "played buffers are released";
}

TEST_F(SpeakerTest, ControlMessagesReachTheDeviceBetweenTheAudio) {
    UseTestDevice();
    MakeSpeaker();
    RECORDING_REQUEST request;
    feed_.buffers.push_back(kit_.Make(mono_, std::vector<int16_t>(4)));
    feed_.buffers.push_back(kit_.Control(CTRL_END, &request));
    feed_.buffers.push_back(kit_.Make(mono_, std::vector<int16_t>(6)));
    activity_.SetBit(0);
    thread_.Run();
    EXPECT_EQ(log_.trace, (std::vector<int32_t>{4, -CTRL_END, 6}));
    EXPECT_EQ(request.tags, std::vector<int32_t>{WAVEOUT_CONTROL_NOTHING_IN_FLIGHT});
    // Three messages were passed on, but just the two audio buffers count as being at the device.
    EXPECT_EQ(speaker_->GetBuffersAtDevice(), 2) << "control messages are not counted";
}

TEST_F(SpeakerTest, KeepAliveKeepsTheDeviceFullOfUncountedSilence) {
    UseTestDevice();
    struct CASE {
        const char* name;
        bool setting;  // "keep_alive_speaker", else AddKeepAlive while waiting
    };
    for (const CASE& c : {CASE{"setting", true}, CASE{"added", false}}) {
        SCOPED_TRACE(c.name);
        settings_.Set("keep_alive_speaker", c.setting ? "1" : "0");
        // Reset before the speaker is made, because the new device writes its own address into the
        // log.
        log_ = DEVICE_LOG();
        MakeSpeaker();
        Feed(1);
        thread_.Run();
        ASSERT_EQ(log_.trace, std::vector<int32_t>{8});
        // The two ways in differ. With the setting, silence starts when the device runs dry. With
        // AddKeepAlive it starts in the call itself, filling the two slots beside the audio that
        // is still playing.
        if (c.setting) {
            FinishOne();
        } else {
            EXPECT_TRUE(speaker_->IsWaiting());
            speaker_->AddKeepAlive();
        }
        EXPECT_FALSE(speaker_->IsWaiting());
        EXPECT_EQ(log_.device->InFlight(), TEST_DEVICE::SLOTS) << "silence fills the device";
        if (!c.setting) FinishOne();
        for (int i = 0; i < 10; ++i) {
            FinishOne();
            EXPECT_EQ(log_.device->InFlight(), TEST_DEVICE::SLOTS) << "the device never runs idle";
            EXPECT_EQ(speaker_->GetBuffersAtDevice(), 0) << "silence is not output";
        }
        // With the setting, three silences fill the empty device and ten finished buffers bring
        // ten more. When keep-alive is added later, two fill the free slots, one replaces the
        // audio and ten follow. Both ways come to 13.
        EXPECT_EQ(std::count(log_.trace.begin(), log_.trace.end(), 0), 13);

        // The device is full of silence at this point, so the audio waits for one buffer to finish
        // and then takes its place.
        Feed(1, 5);
        FinishOne();
        EXPECT_EQ(log_.trace.back(), 5) << "audio goes first when it comes";

        // Silence already at the device is left to play out. It is just not replaced, which is why
        // the speaker waits while two buffers remain.
        speaker_->ReleaseKeepAlive();
        FinishOne();
        EXPECT_TRUE(speaker_->IsWaiting()) << "without keep-alive it waits again";
        FinishOne();
        FinishOne();
        EXPECT_EQ(log_.device->InFlight(), 0u);
        speaker_.reset();
    }
}

TEST_F(SpeakerTest, AJumpOfTheWallClockClosesTheDeviceWhenTimed) {
    UseTestDevice();
    test_support::LOG_CAPTURE log("sound2");
    struct CASE {
        const char* resumeSec;
        int64_t jump;
        int32_t closes;
    };
    // With a limit of 3, jumps of 10 and 4 close the device and a jump of 2 does not. A setting of
    // 0 turns the timer off, so even a jump of 10 goes unnoticed.
    const CASE cases[] = {{"3", 10, 1}, {"3", 2, 0}, {"3", 4, 1}, {"0", 10, 0}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string("speaker_resume_sec ") + c.resumeSec + ", jump " + std::to_string(c.jump));
        settings_.Set("speaker_resume_sec", c.resumeSec);
        log_ = DEVICE_LOG();
        log.Clear();
        MakeSpeaker();
        g_wallSeconds += c.jump;
        // The clock jumps once and then stands still while the thread's time moves on by two
        // seconds. The device must be closed for the jump itself and not again at the following
        // second.
        thread_.Advance(1000);
        thread_.Advance(1000);
        EXPECT_EQ(log_.closes, c.closes);
        EXPECT_EQ(log.Count("sound2", 3, "SPEAKER::OnPowerResumeTimer"), c.closes) << log.Dump();
        EXPECT_EQ(log.Count("sound2", 3, "SPEAKER::CloseWaveoutDevice"), c.closes) << log.Dump();
        speaker_.reset();
    }
}

TEST_F(SpeakerTest, ABufferRefusedEvenByTheFallbackIsReleased) {
    UseTestDevice();
    log_.refuse = true;
    MakeSpeaker();
    Feed(5);
    thread_.Run();
    EXPECT_TRUE(log_.trace.empty());
    EXPECT_EQ(speaker_->GetBuffersHanded(), 3) << "the fail-safe device's null device took them";
    EXPECT_FALSE(speaker_->IsWaiting()) << "full";

    // Closing ends the failed state; the null device still holds its three.
    speaker_->Stop();
    // After the restart the speaker pulls the fourth buffer. The test device still refuses it and
    // the null device has no room left, so that buffer is lost and pumping ends with the fifth
    // still in the feed.
    speaker_->Start();
    thread_.Run();
    EXPECT_EQ(speaker_->GetBuffersHanded(), 3) << "the refused buffer is not counted";
    EXPECT_EQ(speaker_->GetBuffersAtDevice(), 3);
    EXPECT_EQ(feed_.buffers.size(), 1u);
    // Three buffers at the null device and one in the feed make four. The fifth one made is the
    // refused buffer, which has gone back to the pool.
    EXPECT_EQ(kit_.pool.GetInUseCount(), 4) << "the refused buffer is released";
    EXPECT_FALSE(speaker_->IsWaiting()) << "pumping stops until a buffer comes back";

    thread_.Advance(10);  // the null device hands its buffers back (8 frames: 0 ms each)
    EXPECT_EQ(speaker_->GetBuffersHanded(), 4);
}

// A thread that is never the caller's: calls to it are posted.
class OTHER_THREAD : public MANUAL_THREAD {
public:
    bool IsCurrentThread() const override { return false; }
};

TEST_F(SpeakerTest, WithoutTheTimerOnlyTheResumeEventClosesTheDevice) {
    UseTestDevice();
    settings_.Set("speaker_resume_sec", "0");
    test_support::LOG_CAPTURE log("sound2");
    OTHER_THREAD sound;
    // Settings are read on the way up, so the timer has to be switched off before this line. The
    // speaker is bound to the local thread and must be gone before that thread is.
    MakeSpeaker(&sound);
    g_wallSeconds += 60;
    sound.Advance(2000);
    EXPECT_EQ(log_.closes, 0);

    // The event is the second way to notice a resume and works without the timer. It is fired from
    // a thread other than the sound thread, so the close is posted and happens when that thread
    // next runs.
    const EMPTY_EVENT_PAYLOAD payload;
    POWER_RESUME_EVENT::Fire(POWER_RESUME_EVENT::GetSignal(GetGlobalEventServer()), &payload);
    EXPECT_EQ(log_.closes, 0) << "posted to the sound thread";
    sound.Run();
    EXPECT_EQ(log_.closes, 1);
    EXPECT_EQ(log.Count("sound2", 3, "SPEAKER::CloseWaveoutDevice"), 1);

    POWER_RESUME_EVENT::Fire(POWER_RESUME_EVENT::GetSignal(GetGlobalEventServer()), &payload);
    // The speaker goes while a close is still in the thread's queue. Running the thread afterwards
    // shows that the posted call does not reach the destroyed speaker.
    speaker_.reset();
    sound.Run();
    EXPECT_EQ(log_.closes, 1) << "a close posted before the speaker went finds it gone";
}

int32_t g_generation = 0;
// A new generation per case: the repository asks the factories again
// whether they are available.
int32_t CurrentGeneration() { return g_generation; }

TEST(SpeakerCreatorTest, TheLogNamesTheCreatorInUse) {
    // The source is global to the process, so it is removed again at the end of the test.
    REPOSITORY::SetRestartGenerationSource(&CurrentGeneration);
    struct CASE {
        bool testCreator;
        bool audioDevice;  // the platform has a real audio device
        const char* line;
    };
    const CASE cases[] = {
        {true, true, "Speaker is using TEST_WAVEOUT_CREATOR."},
        {false, true, "Speaker is using WAVEOUT_DEVICE_CREATOR_WIN32."},
        {false, false, "Speaker is using WAVEOUT_DEVICE_CREATOR_NULL."},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.line);
        // Without a new number the repository would keep the availability it found in the previous
        // case, and the change of realDevice below would have no effect.
        ++g_generation;
        DEVICE_LOG deviceLog;
        g_log = &deviceLog;
        MANUAL_THREAD thread;
        SIMULATED_WAVE_OUTPUT driver(&thread);
        driver.realDevice = c.audioDevice;
        filesys_test::APP_ROOT folder;  // a repository of its own
        if (c.testCreator) {
            const IMPL_ENTRY entry{&g_creatorFactory, &SOUND_SYSTEM::IWAVEOUT_DEVICE_CREATOR::NAME(),
                                   "TEST_WAVEOUT_CREATOR", 1};
            folder.Register(&entry, 1);
        }
        SOUND_KIT kit;
        AUDIO_ACTIVITY activity;
        test_support::LOG_CAPTURE log("sound2");
        {
            // The creator is chosen and named during Init, so the speaker need not be started. The
            // inner scope destroys it while the kit, the thread and the log are alive, and work it
            // left behind runs after that.
            SPEAKER speaker(kit.Parts(&thread), &activity);
            ASSERT_TRUE(speaker.Init(SOUND_CONFIGURATION()));
            EXPECT_EQ(log.Count("sound2", 3, c.line), 1) << log.Dump();
            EXPECT_EQ(deviceLog.device != nullptr, c.testCreator);
        }
        thread.Run();
        g_log = nullptr;
    }
    REPOSITORY::SetRestartGenerationSource(nullptr);
}

// The speaker on the platform's device over the simulated driver.
class SpeakerOnWaveOutTest : public SpeakerTest {
protected:
    void SetUp() override {
        SpeakerTest::SetUp();
        stereo_ = kit_.Format(44100, 2, SAMPLE_S16);
        // 441 frames ÷ 44100 is 10 ms, and a stereo frame of 16-bit samples takes 4 bytes, which
        // makes 1764 bytes.
        kit_.pool.SetDeviceFormat(2, 2, 44100, 441 * 4);  // 10-ms device buffers
        settings_.Set("speaker_timeout", "500");
    }
    // Hides the base version, which is not virtual: this one gives the device the stereo format
    // and adds no test creator, so the platform's device is used.
    void MakeSpeaker() {
        speaker_ = std::make_unique<SPEAKER>(kit_.Parts(&thread_), &activity_);
        speaker_->Setup();
        SOUND_NODE::Connect(feed_, 0, *speaker_, 0);
        ASSERT_TRUE(speaker_->Init(SOUND_CONFIGURATION()));
        speaker_->SetDeviceFormat(stereo_);
        speaker_->Start();
    }
    void Feed(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            feed_.buffers.push_back(kit_.Make(stereo_, std::vector<int16_t>(441 * 2, 100)));
        }
        activity_.SetBit(0);
    }

    SIMULATED_WAVE_OUTPUT driver_{&thread_};
    const SOUND_FORMAT* stereo_ = nullptr;
};

TEST_F(SpeakerOnWaveOutTest, KeepAliveHoldsTheDeviceOpenPastItsIdleTimeout) {
    struct CASE {
        bool keepAlive;
        int32_t closes;  // after 3 s
    };
    // Five buffers of 10 ms play for 50 ms, which leaves nearly all of the 3 s for the idle
    // timeout to run out. With keep-alive, silence keeps the device occupied, so it stays open.
    for (const CASE& c : {CASE{false, 1}, CASE{true, 0}}) {
        SCOPED_TRACE(c.keepAlive ? "keep-alive" : "idle");
        settings_.Set("keep_alive_speaker", c.keepAlive ? "1" : "0");
        // The driver is shared by both cases, so what the first one counted has to be cleared.
        driver_.closes = 0;
        driver_.opens.clear();
        MakeSpeaker();
        Feed(5);
        thread_.Run();
        thread_.Advance(3000);
        EXPECT_EQ(speaker_->GetBuffersAtDevice(), 0) << "the audio has played";
        EXPECT_EQ(driver_.Queued() > 0, c.keepAlive) << "silence keeps flowing";
        EXPECT_EQ(driver_.opens.size(), 1u);
        EXPECT_EQ(driver_.closes, c.closes);
        EXPECT_EQ(speaker_->GetBuffersHanded(), 5) << "silence is not counted";
        speaker_.reset();
        // Gives the device time to finish closing before the next case opens one on the same
        // driver.
        thread_.Advance(100);
    }
}

}  // namespace speaker_test

