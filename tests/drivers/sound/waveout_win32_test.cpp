/*
 * Drives WAVEOUT_WIN32 through a simulated wave driver on a simulated thread, so that opening,
 * playing, idle closing and release can be checked to the millisecond. A test sets its settings,
 * calls Make(), queues audio with PlayBuffer or PlayOne and then moves time with thread.Advance,
 * which lets played buffers reach the owner and due timers fire. The driver records its opens,
 * resets and closes, and the owner the buffers it got back; tests that loop over cases clear these
 * records in between. The repository tests at the end add a real REPOSITORY, to reach the debug
 * toggle and the choice of device creator.
 */
#include "drivers/sound/waveout_win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "basic/implementation_registry.h"
#include "drivers/sound/iwaveout_device_creator.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/idebug_functions.h"
#include "tests/drivers/sound/device_test_support.h"
#include "tests/drivers/sound/simulated_wave_output.h"
#include "tests/support/log_capture.h"

namespace sound_test {
namespace {

class Win32DeviceTest : public DeviceTest {
protected:
    void SetUp() override { owner.format = kit.Format(44100, 2, SAMPLE_S16); }
    // The device gets plain pointers to the fixture's owner and thread. Resetting or destroying
    // the handle releases the device, which may live on until its buffers are back.
    WAVEOUT_DEVICE_HANDLE Make() { return WAVEOUT_DEVICE_HANDLE(new WAVEOUT_WIN32(&owner, &thread)); }
    // 441 stereo frames at 44100 Hz: 10 ms.
    SOUND_BUFFER_OWNER Slice(int32_t frames = 441) { return Audio(frames, 44100, 2); }
    // Plays one buffer and answers what PlayBuffer answered.
    int32_t PlayOne(WAVEOUT_DEVICE& device) {
        // An accepted buffer leaves this handle empty. A refused one is still held here and is
        // dropped on return, so tests that try the same buffer again call PlayBuffer themselves.
        SOUND_BUFFER_OWNER buffer = Slice();
        return device.PlayBuffer(buffer);
    }
    template <typename T>
    static T At(const std::vector<uint8_t>& bytes, size_t offset) {
        // Copied rather than cast, because the offset need not be aligned for T. The caller makes
        // sure that offset plus sizeof(T) lies inside the bytes.
        T value;
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
        return value;
    }

    SIMULATED_WAVE_OUTPUT driver{&thread};
};

TEST_F(Win32DeviceTest, TheDeviceIsChosenByIndexOrByProductName) {
    driver.productNames = {u"Speakers", u"HDMI", u"Headset", u"USB"};
    // An index other than -1 wins over the name: "3" with "Headset" gives 3. With -1 the name is
    // looked up and must match whole, so "Headset" gives 2, while "Headsets" and an empty name
    // fall back to device 0.
    const struct {
        const char* device;
        const char* name;
        uint32_t chosen;
    } cases[] = {{"-1", "Headset", 2}, {"-1", "Headsets", 0}, {"-1", "", 0}, {"3", "Headset", 3}, {"-1", "USB", 3}};
    for (const auto& c : cases) {
        settings.Set("device", c.device);
        settings.Set("device_name", c.name);
        test_support::LOG_CAPTURE log("sound2");
        // The driver is shared by all cases, so its record is emptied for the check that this
        // device opened exactly once.
        driver.opens.clear();
        WAVEOUT_DEVICE_HANDLE device = Make();
        EXPECT_EQ(log.Count("sound2", 3, "WAVEOUT_WIN32::WAVEOUT_WIN32 mDeviceID = " + std::to_string(c.chosen)), 1)
            << c.device << " " << c.name << "\n"
            << log.Dump();
        // The constructor only chooses the device; the driver is opened by the first buffer, so
        // one has to be played before the open can be examined.
        EXPECT_EQ(PlayOne(*device), 2);
        ASSERT_EQ(driver.opens.size(), 1u);
        EXPECT_EQ(driver.opens[0].device, c.chosen) << c.device << " " << c.name;
    }
}

TEST_F(Win32DeviceTest, TheCallbackMethodIsAnEventUnlessAFunctionIsAsked) {
    // The setting is compared without regard to case. An unknown value logs a message at level 1
    // and then behaves like "event".
    const struct {
        const char* setting;
        uint32_t flags;
        const char* said;
        int invalid;
    } cases[] = {
        {"FUNCTION", platform::CALLBACK_FUNCTION, "waveout device will use callback functions", 0},
        {"function", platform::CALLBACK_FUNCTION, "waveout device will use callback functions", 0},
        {"event", platform::CALLBACK_EVENT, "waveout device is use callback events", 0},
        {"bogus", platform::CALLBACK_EVENT, "waveout device is use callback events", 1},
    };
    for (const auto& c : cases) {
        settings.Set("waveout_callback_method", c.setting);
        test_support::LOG_CAPTURE log("sound2");
        driver.opens.clear();
        owner.returned.clear();
        WAVEOUT_DEVICE_HANDLE device = Make();
        EXPECT_EQ(log.Count("sound2", 3, c.said), 1) << c.setting;
        EXPECT_EQ(log.Count("sound2", 1, std::string("Invalid value for sound/waveout_callback_method: \"") +
                                             c.setting + "\""),
                  c.invalid)
            << log.Dump();
        ASSERT_EQ(PlayOne(*device), 2);
        ASSERT_EQ(driver.opens.size(), 1u);
        EXPECT_EQ(driver.opens[0].notifyFlags, c.flags) << c.setting;
        // The buffer lasts exactly 10 ms, so it must be back by now whichever way the driver
        // reports it.
        thread.Advance(10);
        EXPECT_EQ(owner.returned.size(), 1u) << "the played buffer comes back (" << c.setting << ")";
    }
}

TEST_F(Win32DeviceTest, TheFormatRecordIsPlainPcmOrExtensible) {
    // Only "1" selects the extensible record; "2" gives plain PCM just as "0" does. The sizes
    // follow from the extra bytes: 18 for the basic record, and 18 + 22 = 40 for the extensible
    // one.
    const struct {
        const char* choice;
        size_t bytes;
        uint16_t tag;
        uint16_t extra;
        const char* said;
    } cases[] = {
        {"1", 40, 0xFFFE, 22, "WAVEOUT_WIN32::OpenDevice() - WAVE_FORMAT_EXTENSIBLE selected"},
        {"0", 18, 1, 0, "WAVEOUT_WIN32::OpenDevice() - WAVE_FORMAT_PCM selected"},
        {"2", 18, 1, 0, "WAVEOUT_WIN32::OpenDevice() - WAVE_FORMAT_PCM selected"},
    };
    for (const auto& c : cases) {
        settings.Set("device_format", c.choice);
        test_support::LOG_CAPTURE log("sound2");
        driver.opens.clear();
        WAVEOUT_DEVICE_HANDLE device = Make();
        ASSERT_EQ(PlayOne(*device), 2);
        ASSERT_EQ(driver.opens.size(), 1u);
        const std::vector<uint8_t>& record = driver.opens[0].format;
        ASSERT_EQ(record.size(), c.bytes) << c.choice;
        EXPECT_EQ(At<uint16_t>(record, 0), c.tag);
        EXPECT_EQ(At<uint16_t>(record, 2), 2) << "channels";
        EXPECT_EQ(At<uint32_t>(record, 4), 44100u);
        // One frame is 2 channels of 2 bytes, so 4 bytes, the block align below; 44100 frames of 4
        // bytes make 176400.
        EXPECT_EQ(At<uint32_t>(record, 8), 176400u) << "bytes per second";
        EXPECT_EQ(At<uint16_t>(record, 12), 4) << "block align";
        EXPECT_EQ(At<uint16_t>(record, 14), 16);
        EXPECT_EQ(At<uint16_t>(record, 16), c.extra);
        for (size_t i = 18; i < record.size(); ++i) EXPECT_EQ(record[i], 0) << "extension byte " << i;
        EXPECT_EQ(log.Count("sound2", 3, c.said), 1);
    }
}

TEST_F(Win32DeviceTest, ThreeSlotsAreFilledAndTheFourthWaitsForTheFirstToComeBack) {
    test_support::LOG_CAPTURE log("sound2");
    WAVEOUT_DEVICE_HANDLE device = Make();
    EXPECT_EQ(driver.opens.size(), 0u) << "opened lazily";
    // PlayBuffer answers how many slots are still free after taking the buffer, so three slots
    // count down 2, 1, 0.
    for (int32_t expected : {2, 1, 0}) EXPECT_EQ(PlayOne(*device), expected);
    EXPECT_FALSE(device->HasFreeSlot());
    SOUND_BUFFER_OWNER fourth = Slice();
    EXPECT_EQ(device->PlayBuffer(fourth), -1);
    // A refused buffer stays in the caller's handle, which is why the same one can be offered
    // again below.
    EXPECT_NE(fourth, nullptr);
    EXPECT_EQ(log.Count("sound2", 1, "WAVEOUT_WIN32::PlayBuffer error because IsInUse is true"), 1);
    // The first buffer ends at 10 ms. At 9 ms all slots are still taken; one more millisecond
    // frees a single slot, which the fourth buffer fills, hence the answer 0.
    thread.Advance(9);
    EXPECT_EQ(device->PlayBuffer(fourth), -1) << "nothing played yet";
    thread.Advance(1);
    ASSERT_EQ(owner.returned.size(), 1u);
    EXPECT_EQ(owner.returned[0].frames, 441);
    EXPECT_EQ(device->PlayBuffer(fourth), 0);
    // The second, third and fourth buffers play one after another for 10 ms each, so 30 ms brings
    // back all of them. Each of the four headers has then been unprepared once, and the stream
    // opened at the start served them all.
    thread.Advance(30);
    EXPECT_EQ(owner.returned.size(), 4u);
    EXPECT_EQ(driver.unprepares, 4);
    EXPECT_FALSE(device->IsPlaying());
    EXPECT_EQ(driver.opens.size(), 1u);
}

TEST_F(Win32DeviceTest, AnInvalidHandleOnPrepareReopensOnce) {
    // With 1 the first prepare fails, the device reopens and the second try works: two opens, one
    // message, answer 2. With -1 every prepare fails: the retry fails too, and the device gives up
    // with -1 after two opens and two messages. With 0 nothing is reopened.
    const struct {
        int32_t invalid;
        int32_t result;
        size_t opens;
        int messages;
    } cases[] = {{1, 2, 2, 1}, {-1, -1, 2, 2}, {0, 2, 1, 0}};
    for (const auto& c : cases) {
        test_support::LOG_CAPTURE log("sound2");
        driver.opens.clear();
        driver.invalidPrepares = 0;
        WAVEOUT_DEVICE_HANDLE device = Make();
        driver.invalidPrepares = c.invalid;
        SOUND_BUFFER_OWNER buffer = Slice();
        EXPECT_EQ(device->PlayBuffer(buffer), c.result) << c.invalid;
        // The handle is emptied exactly when the buffer was accepted.
        EXPECT_EQ(buffer == nullptr, c.result >= 0);
        EXPECT_EQ(driver.opens.size(), c.opens) << c.invalid;
        EXPECT_EQ(driver.OpenStreams(), 1) << "the disowned stream is closed";
        EXPECT_EQ(
            log.Count("sound2", 1, "WAVEOUT_WIN32::PlayBuffer waveOutPrepareHeader failed with MMSYSERR_INVALHANDLE"),
            c.messages);
        driver.invalidPrepares = 0;
        device.reset();
        // A device released while its buffer is out closes its stream only when that buffer is
        // back, so the thread has to run before the count can drop to zero.
        thread.Advance(20);
        EXPECT_EQ(driver.OpenStreams(), 0);
    }
}

TEST_F(Win32DeviceTest, FailuresAnswerMinusOneAndLeaveTheSlotFree) {
    test_support::LOG_CAPTURE log("sound2");
    WAVEOUT_DEVICE_HANDLE device = Make();
    driver.writeFails = true;
    SOUND_BUFFER_OWNER buffer = Slice();
    EXPECT_EQ(device->PlayBuffer(buffer), -1);
    EXPECT_NE(buffer, nullptr) << "the caller keeps its buffer";
    EXPECT_EQ(log.Count("sound2", 1, "WAVEOUT_WIN32::PlayBuffer waveOutWrite failed with 1"), 1);
    EXPECT_TRUE(device->HasFreeSlot());
    EXPECT_FALSE(device->IsPlaying());
    driver.writeFails = false;
    // The answer 2, not 1, shows that the failed write gave its slot back.
    EXPECT_EQ(device->PlayBuffer(buffer), 2) << "the same slot takes the next buffer";

    driver.openFails = true;
    // A second device is needed here: the first already has its stream open and would not meet the
    // failing open.
    WAVEOUT_DEVICE_HANDLE failing = Make();
    SOUND_BUFFER_OWNER refused = Slice();
    EXPECT_EQ(failing->PlayBuffer(refused), -1);
    EXPECT_NE(refused, nullptr);
    EXPECT_EQ(log.Count("sound2", 1, "WAVEOUT_WIN32 OpenDevice failed with 1"), 1);
}

TEST_F(Win32DeviceTest, ControlMessagesWaitForTheAudioBeforeThem) {
    WAVEOUT_DEVICE_HANDLE device = Make();
    RECORDING_REQUEST idle, behindFirst, behindSecond;
    // With no audio queued the message is answered inside QueueControl itself, without the thread
    // running.
    device->QueueControl(EndMessage(&idle));
    EXPECT_EQ(idle.tags, (std::vector<int32_t>{WAVEOUT_CONTROL_NOTHING_IN_FLIGHT}));

    ASSERT_EQ(PlayOne(*device), 2);
    // A message is tied to the last buffer queued before it. This one follows the first buffer and
    // is answered at 10 ms, although a second buffer is queued after it; the other follows the
    // second buffer and is answered at 20 ms.
    device->QueueControl(EndMessage(&behindFirst));
    ASSERT_EQ(PlayOne(*device), 1);
    device->QueueControl(EndMessage(&behindSecond));
    thread.Advance(9);
    EXPECT_TRUE(behindFirst.tags.empty());
    thread.Advance(1);
    EXPECT_EQ(behindFirst.tags, (std::vector<int32_t>{WAVEOUT_CONTROL_AFTER_SLOT}));
    EXPECT_TRUE(behindSecond.tags.empty());
    thread.Advance(10);
    EXPECT_EQ(behindSecond.tags, (std::vector<int32_t>{WAVEOUT_CONTROL_AFTER_SLOT}));
}

TEST_F(Win32DeviceTest, WithOneSlotAControlMessageStillWaitsForItsAudio) {
    settings.Set("speaker_number_of_buffers", "1");
    WAVEOUT_DEVICE_HANDLE device = Make();
    // The answer 0 means that the only slot is taken, so the message has to wait without a slot of
    // its own.
    ASSERT_EQ(PlayOne(*device), 0);
    RECORDING_REQUEST behind;
    device->QueueControl(EndMessage(&behind));
    EXPECT_TRUE(behind.tags.empty());
    thread.Advance(10);
    EXPECT_EQ(behind.tags, (std::vector<int32_t>{WAVEOUT_CONTROL_AFTER_SLOT}));
}

TEST_F(Win32DeviceTest, TheOwnerMayReleaseTheDeviceFromItsDoneCall) {
    // Taken as a baseline, so that the check at the end sees just the buffers of this test.
    const int32_t idle = kit.pool.GetInUseCount();
    WAVEOUT_DEVICE_HANDLE device = Make();
    // Releases the device while it is still inside its own call to the owner, so the device must
    // survive until that call returns. The second buffer is still out then; it goes back to the
    // pool without reaching the owner.
    owner.onDone = [&](SOUND_BUFFER_OWNER&) { device.reset(); };
    ASSERT_EQ(PlayOne(*device), 2);
    ASSERT_EQ(PlayOne(*device), 1);
    thread.Advance(20);
    EXPECT_EQ(owner.returned.size(), 1u) << "the second buffer came back to a closing device";
    EXPECT_EQ(kit.pool.GetInUseCount(), idle);
    EXPECT_EQ(driver.OpenStreams(), 0);
    EXPECT_EQ(thread.WaitCount(), 0);
}

TEST_F(Win32DeviceTest, AnIdleDeviceClosesAfterTheTimeoutUnlessABufferComes) {
    settings.Set("speaker_timeout", "500");
    WAVEOUT_DEVICE_HANDLE device = Make();
    ASSERT_EQ(PlayOne(*device), 2);
    thread.Advance(10);
    ASSERT_EQ(owner.returned.size(), 1u);
    // The first buffer came back at 10 ms, so the close is due at 510. The next buffer is queued
    // at 310 and comes back at 320, which moves the close to 820. The 400 ms below reach 720 at
    // most, past the old deadline but short of the new one.
    thread.Advance(300);
    ASSERT_EQ(PlayOne(*device), 2) << "queued while idle";
    thread.Advance(400);
    EXPECT_EQ(driver.OpenStreams(), 1) << "the close was cancelled";
    EXPECT_EQ(driver.opens.size(), 1u);
    thread.Advance(110);  // 500 ms after the second buffer came back
    EXPECT_EQ(driver.OpenStreams(), 0);
    EXPECT_EQ(driver.closes, 1);
    ASSERT_EQ(PlayOne(*device), 2);
    EXPECT_EQ(driver.opens.size(), 2u) << "opened again for the next buffer";
}

TEST_F(Win32DeviceTest, ReleaseResetsTheDriverAndKeepsTheBuffersFromTheOwner) {
    const int32_t idle = kit.pool.GetInUseCount();
    RECORDING_REQUEST behind;
    WAVEOUT_DEVICE_HANDLE device = Make();
    ASSERT_EQ(PlayOne(*device), 2);
    ASSERT_EQ(PlayOne(*device), 1);
    device->QueueControl(EndMessage(&behind));
    // Release resets the driver at once, but the stream must stay open until the driver has given
    // back both headers.
    device.reset();
    EXPECT_EQ(driver.resets, 1);
    EXPECT_EQ(driver.OpenStreams(), 1) << "closed when the buffers are back";
    // The reset ends the audio early, so the buffers arrive without 20 ms being played.
    thread.Run();
    EXPECT_EQ(driver.OpenStreams(), 0);
    EXPECT_TRUE(owner.returned.empty());
    // The owner hears nothing more of its buffers after a release, but a control message waiting
    // behind them is still answered.
    EXPECT_EQ(behind.tags, (std::vector<int32_t>{WAVEOUT_CONTROL_AFTER_SLOT}));
    EXPECT_EQ(kit.pool.GetInUseCount(), idle);
    EXPECT_EQ(thread.WaitCount(), 0) << "deleted";
    EXPECT_EQ(thread.TimerCount(), 0);

    // With no stream and no headers out there is nothing to wait for, so the device is gone
    // without the thread running.
    WAVEOUT_DEVICE_HANDLE unused = Make();
    unused.reset();
    EXPECT_EQ(thread.WaitCount(), 0) << "a device that never played goes at once";
}

TEST_F(Win32DeviceTest, CloseWhilePlayingReturnsTheBuffersAndClosesOnTheNextClose) {
    WAVEOUT_DEVICE_HANDLE device = Make();
    ASSERT_EQ(PlayOne(*device), 2);
    // With audio in flight, Close resets the driver but leaves the stream open. Unlike after
    // Release, the buffers do go back to the owner, and a later Close with nothing playing closes
    // the stream.
    device->Close();
    EXPECT_EQ(driver.resets, 1);
    thread.Run();
    EXPECT_EQ(owner.returned.size(), 1u) << "handed back to the owner";
    EXPECT_EQ(driver.OpenStreams(), 1);
    device->Close();
    EXPECT_EQ(driver.OpenStreams(), 0);
}

// IDEBUG_FUNCTIONS that keeps what it is offered.
class RECORDING_DEBUG_FUNCTIONS : public IDEBUG_FUNCTIONS {
public:
    intptr_t Prepare(intptr_t first) override { return first; }
    // The name arrives as an integer holding the address of a zero-terminated UTF-16 string, which
    // is copied. The object is taken over and destroyed together with this recorder.
    void Consume(intptr_t, intptr_t name, SERVICE_OBJECT* object) override {
        names.push_back(std::u16string(reinterpret_cast<const char16_t*>(name)));
        functions.emplace_back(object);
    }
    intptr_t Query(intptr_t) override { return 0; }
    intptr_t Pass1(intptr_t first, intptr_t) override { return first; }
    intptr_t Pass2(intptr_t first, intptr_t) override { return first; }

    struct DESTROY {
        // The unique_ptr needs its own deleter because a SERVICE_OBJECT is ended through
        // Destroy(), not with delete.
        void operator()(SERVICE_OBJECT* object) const { object->Destroy(); }
    };
    std::vector<std::u16string> names;
    std::vector<std::unique_ptr<SERVICE_OBJECT, DESTROY>> functions;
};

// Points to the recorder created last, without owning it. It is set when the factory's Create runs
// and cleared once the repository is deleted.
RECORDING_DEBUG_FUNCTIONS* g_debug = nullptr;

// Availability is asked again in each restart generation.
int32_t g_generation = 1;
int32_t CurrentGeneration() { return g_generation; }

class RECORDING_DEBUG_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return g_debug = new RECORDING_DEBUG_FUNCTIONS(); }
};

class Win32RepositoryTest : public Win32DeviceTest {
protected:
    void SetUp() override {
        Win32DeviceTest::SetUp();
        executable_ = MODULE_RECORD{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")};
        // Keeps the address of executable_, which therefore has to be filled in first.
        repository_ = new REPOSITORY(&executable_);
    }
    void TearDown() override {
        Win32DeviceTest::TearDown();
        // Deleted here rather than left to the end, while the executable record and the factory it
        // was given still exist.
        delete repository_;
        g_debug = nullptr;
    }
    MODULE_RECORD executable_;
    REPOSITORY* repository_ = nullptr;
    RECORDING_DEBUG_FACTORY debugFactory_;
};

TEST_F(Win32RepositoryTest, TheErrorToggleMakesPlayingFailWhileTheDeviceLives) {
    const IMPL_ENTRY entry{&debugFactory_, &IDEBUG_FUNCTIONS::NAME(), "RECORDING_DEBUG_FUNCTIONS", 0};
    repository_->RegisterImplementations(&executable_, &entry, 1);
    repository_->RegisterFactories(&entry, 1);
    // Held for the whole test, so that the recorder and the toggle it took over outlive the
    // device.
    SERVICE_OBJECT* held = repository_->GetService(IDEBUG_FUNCTIONS::NAME());
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held, g_debug);
    test_support::LOG_CAPTURE log("sound2");
    {
        WAVEOUT_DEVICE_HANDLE device = Make();
        ASSERT_EQ(g_debug->names, (std::vector<std::u16string>{u"waveout_error_toggle"}));
        auto* toggle = dynamic_cast<WAVEOUT_ERROR_TOGGLE*>(g_debug->functions[0].get());
        ASSERT_NE(toggle, nullptr);
        // Each call flips the simulated error. While it is on, PlayBuffer fails before the driver
        // is opened and leaves the buffer with the caller, so the same buffer succeeds after the
        // second flip.
        toggle->Invoke();
        SOUND_BUFFER_OWNER buffer = Slice();
        EXPECT_EQ(device->PlayBuffer(buffer), -1);
        EXPECT_EQ(log.Count("sound2", 1, "WAVEOUT_WIN32::PlayBuffer Simulating an error!"), 1);
        EXPECT_TRUE(driver.opens.empty());
        toggle->Invoke();
        EXPECT_EQ(device->PlayBuffer(buffer), 2);
        thread.Advance(10);
    }
    // The recorder still owns the toggle although the device it acted on is destroyed, so invoking
    // it must not reach for that device.
    auto* toggle = dynamic_cast<WAVEOUT_ERROR_TOGGLE*>(g_debug->functions[0].get());
    toggle->Invoke();  // the device is gone: nothing happens
    repository_->ReleaseService(IDEBUG_FUNCTIONS::NAME(), held);
}

TEST_F(Win32RepositoryTest, TheRealDevicesCreatorIsChosenOnlyWhereThereIsAnAudioDevice) {
    REPOSITORY::SetRestartGenerationSource(&CurrentGeneration);
    for (bool real : {true, false}) {
        driver.realDevice = real;
        // Raised after realDevice is set; without a new generation the second pass would keep the
        // creator chosen in the first.
        ++g_generation;
        auto* creator = static_cast<SOUND_SYSTEM::IWAVEOUT_DEVICE_CREATOR*>(
            repository_->GetService(SOUND_SYSTEM::IWAVEOUT_DEVICE_CREATOR::NAME()));
        ASSERT_NE(creator, nullptr);
        EXPECT_EQ(repository_->GetImplementationName(creator).Compare(real ? "WAVEOUT_DEVICE_CREATOR_WIN32"
                                                                          : "WAVEOUT_DEVICE_CREATOR_NULL"),
                  0)
            << real;
        WAVEOUT_DEVICE_HANDLE device = creator->CreateDevice(&owner, &thread);
        SOUND_BUFFER_OWNER buffer = Slice();
        // The null device answers like a real one, so only the driver's record of opens tells the
        // two apart.
        EXPECT_EQ(device->PlayBuffer(buffer), 2);
        EXPECT_EQ(driver.opens.size(), real ? 1u : 0u) << "the null device plays nothing";
        driver.opens.clear();
        // The device is released and given time to finish before the creator that made it is
        // handed back.
        device.reset();
        thread.Advance(20);
        repository_->ReleaseService(SOUND_SYSTEM::IWAVEOUT_DEVICE_CREATOR::NAME(), creator);
    }
    // The source is static and would otherwise stay in force for tests that run later in the same
    // process.
    REPOSITORY::SetRestartGenerationSource(nullptr);
}

}  // namespace
}  // namespace sound_test
