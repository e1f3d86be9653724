// WAVEOUT_WIN32 on the real "soundsystem" thread over the SDL backend with
// SDL's "dummy" driver: the played headers come back through SDL's audio
// thread, the device event and the thread's reactor.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "drivers/sound/waveout_win32.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"
#include "tests/drivers/sound/sound_test_support.h"

namespace sound_test {
namespace {

// Counts the buffers handed back, under a mutex, because the device's thread reports them while
// the test's own thread sits in WaitFor. The buffer itself is not kept; only the number matters.
class COUNTING_OWNER : public WAVEOUT_DEVICE_OWNER {
public:
    void OnBufferDone(SOUND_BUFFER_OWNER) override {
        std::lock_guard<std::mutex> guard(lock);
        ++returned;
        changed.notify_all();
    }
    const SOUND_FORMAT* GetDeviceFormat() const override { return format; }
    bool WaitFor(int32_t count) {
        std::unique_lock<std::mutex> guard(lock);
        // The condition is tested before the first wait, so buffers that came back earlier count
        // as well. After ten seconds the answer is false, which makes a lost callback fail the
        // test instead of hanging it.
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return returned >= count; });
    }

    const SOUND_FORMAT* format = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    int32_t returned = 0;
};

class Win32DeviceOnSdlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be in the environment before a device opens SDL's audio; the last argument replaces
        // a value set outside the test.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        server_.Init();
        thread_ = server_.GetThread("soundsystem");
        ASSERT_NE(thread_, nullptr);
    }
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }
    // The tests pass lambdas that capture locals by reference and read the results right after, so
    // the call must have finished when this returns.
    void OnThread(const std::function<void()>& call) { WORKER_THREAD::CallOnThread(thread_, WORKER_THREAD::CALL_WAIT, call); }

    SOUND_SETTINGS settings;
    SOUND_KIT kit;
    THREAD_SERVER server_;
    WORKER_THREAD* thread_ = nullptr;
};

TEST_F(Win32DeviceOnSdlTest, PlayedBuffersComeBackThroughTheDeviceEventOrFunction) {
    for (const char* method : {"event", "function"}) {
        settings.Set("waveout_callback_method", method);
        COUNTING_OWNER owner;
        owner.format = kit.Format(22050, 1, SAMPLE_S16);
        WAVEOUT_DEVICE* device = nullptr;
        std::vector<int32_t> answers;
        OnThread([&] {
            device = new WAVEOUT_WIN32(&owner, thread_);
            for (int i = 0; i < 3; ++i) {
                // 441 mono samples at 22050 Hz last 20 ms, so all three buffers need about 60 ms
                // of playing.
                SOUND_BUFFER_OWNER buffer = kit.Make<int16_t>(owner.format, std::vector<int16_t>(441, 100));
                answers.push_back(device->PlayBuffer(buffer));
            }
        });
        EXPECT_EQ(answers, (std::vector<int32_t>{2, 1, 0})) << method;
        EXPECT_TRUE(owner.WaitFor(3)) << method;
        // The device keeps a pointer to the owner, a local of this iteration, so it is released
        // before the owner goes out of scope.
        OnThread([&] { device->Release(); });
    }
}

}  // namespace
}  // namespace sound_test
