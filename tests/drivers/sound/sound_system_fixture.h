// The sound system's test fixture: the repository with the director, the
// file system with "app" and "root" over one temporary folder, a
// configuration layer for section "sound", the "soundsystem" thread and
// the null wave-out device; completions that count where they ran, and
// WAV files made from samples.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "drivers/sound/iwaveout_device_creator.h"
#include "drivers/sound/play_requests.h"
#include "drivers/sound/sound_channel.h"
#include "drivers/sound/sound_system.h"
#include "filesys/filesys.h"
#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ifilesys.h"
#include "tests/drivers/sound/sound_test_support.h"
#include "tests/filesys/gated_roots_test_support.h"

namespace sound_system_test {

using SOUND_SYSTEM::OVU_SOUND_GRAPH;
using SOUND_SYSTEM::SOUND_DONE_CALLBACK;

// Called at SetUp: forgets the sinks a volume manager recorded.
void ForgetSinks();

// What happened to the completions of a test.
struct DONE_LOG {
    std::atomic<int32_t> calls{0};
    std::atomic<int32_t> onMain{0};
    std::atomic<int32_t> onSound{0};
};

// A completion that counts where it ran and may act from inside.
class DONE : public SOUND_DONE_CALLBACK {
public:
    DONE(DONE_LOG& log, WORKER_THREAD* main, WORKER_THREAD* sound, const void* owner = nullptr,
         std::function<void()> then = nullptr)
        : log_(log), main_(main), sound_(sound), owner_(owner), then_(std::move(then)) {}
    void Invoke() override {
        log_.calls.fetch_add(1);
        if (main_->IsCurrentThread()) log_.onMain.fetch_add(1);
        if (sound_ != nullptr && sound_->IsCurrentThread()) log_.onSound.fetch_add(1);
        if (then_) then_();
    }
    bool IsBoundTo(const void* object) const override { return owner_ != nullptr && object == owner_; }

private:
    DONE_LOG& log_;
    WORKER_THREAD* main_;
    WORKER_THREAD* sound_;
    const void* owner_;
    std::function<void()> then_;
};

// A mono 16-bit WAV file of the samples.
inline std::string WavBytes(const std::vector<int16_t>& samples, int32_t rate = 22050) {
    std::string bytes;
    auto put = [&bytes](uint32_t value, int width) {
        for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    bytes += "RIFF";
    put(36 + data, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(static_cast<uint32_t>(rate), 4);
    put(static_cast<uint32_t>(rate) * 2, 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    put(data, 4);
    bytes.append(reinterpret_cast<const char*>(samples.data()), data);
    return bytes;
}

inline std::vector<int16_t> Ramp(size_t count) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>((int32_t(i) * 37) % 20000 - 10000);
    return samples;
}

class SoundSystemTest : public gated_roots_test::GatedRootsTest {
protected:
    void SetUp() override {
        GatedRootsTest::SetUp();
        device_.MakeFolder("/app");
        STANDARD_ROOT_SLOTS& roots = GetStandardRootSlots();
        roots.app->Mount(new WRITABLE_OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\app"), false, false), 100);
        auto* fileSystem = static_cast<IFILESYS*>(fileSystem_);
        fileSystem->GetRoot("root")->Mount(new WRITABLE_OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\app"), false, false),
                                           100);
        settings_ = std::make_unique<sound_test::SOUND_SETTINGS>();
        sound_ = Worker(SOUND_SYSTEM_THREAD_NAME);
        repository_->PreferImplementation(SOUND_SYSTEM::IWAVEOUT_DEVICE_CREATOR::NAME(), "WAVEOUT_DEVICE_CREATOR_NULL");
        ForgetSinks();
    }
    void TearDown() override {
        Stop();
        // Every request made was destroyed, its completion given back.
        EXPECT_EQ(PLAY_REQUEST::ListedCount(), 0);
        settings_.reset();
        GatedRootsTest::TearDown();
    }

    // The sound system made through the repository, started as at Startup.
    OVU_SOUND_GRAPH* Start() {
        service_ = repository_->GetServiceByImplementation(SOUND_SYSTEM::IOVU_SOUND_GRAPH::NAME(), "OVU_SOUND_GRAPH",
                                                           false);
        system_ = dynamic_cast<OVU_SOUND_GRAPH*>(service_);
        if (system_ != nullptr) system_->OnStartup();
        return system_;
    }
    // Shut down as at CloseSignal, then released.
    void Stop() {
        if (system_ == nullptr) return;
        system_->OnCloseSignal();
        // Destroys posted by the shut-down run before the system goes.
        PumpUntil([] { return PLAY_REQUEST::ListedCount() == 0; });
        repository_->ReleaseService(SOUND_SYSTEM::IOVU_SOUND_GRAPH::NAME(), service_);
        system_ = nullptr;
        service_ = nullptr;
    }
    void Set(const std::string& key, const std::string& value) { settings_->Set(key, value); }
    void Write(const std::string& name, const std::string& bytes) { device_.Write("/app/" + name, bytes); }
    DONE* Done(DONE_LOG& log, const void* owner = nullptr, std::function<void()> then = nullptr) {
        return new DONE(log, main_, sound_, owner, std::move(then));
    }
    void Play(int32_t type, const char16_t* name, DONE_LOG& log, uint32_t flags = 0) {
        system_->PlayFile(type, WSTRING::ConstructFromChars(name, int32_t(std::char_traits<char16_t>::length(name))),
                          CSTRING::ConstructLiteral("root"), flags, Done(log));
    }
    // Everything posted to the sound thread so far has run.
    void FlushSoundThread() { WORKER_THREAD::CallOnThread(sound_, WORKER_THREAD::CALL_WAIT, []() {}); }
    // The channel's current request and how many wait, read with the graph parked.
    std::pair<bool, int32_t> Busy(int32_t index) {
        FlushSoundThread();
        THREAD_PAUSE_GUARD parked(sound_);
        SOUND_CHANNEL* channel = system_->Channel(index);
        return {channel->GetCurrentRequest() != nullptr, channel->GetPendingCount()};
    }

    std::unique_ptr<sound_test::SOUND_SETTINGS> settings_;
    WORKER_THREAD* sound_ = nullptr;
    SERVICE_OBJECT* service_ = nullptr;
    OVU_SOUND_GRAPH* system_ = nullptr;
};

}  // namespace sound_system_test
