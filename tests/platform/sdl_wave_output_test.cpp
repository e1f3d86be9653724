// The SDL backend of the wave output over a stand-in for SDL's audio calls:
// the test plays SDL's audio thread by calling the opened callback.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/sdl_audio.h"
#include "platform/wait.h"
#include "platform/wave_output.h"

namespace {

using namespace platform;

struct FAKE_SDL {
    bool initFails = false;
    int initialised = 0;
    std::string driver = "pulseaudio";
    std::vector<std::string> devices;
    // When false, FakeCount answers -1, as SDL does when it cannot list its devices; that is a
    // different case from an empty list.
    bool listsDevices = true;
    std::vector<std::string> opened;  // the device names asked for ("" for the default)
    // The format of the latest open, with the callback and userdata that Pull calls. It is kept
    // after a close, so Pull makes sense only while a stream is open.
    SDL_AudioSpec wanted{};
    // Doubles as the source of device ids: the first open gives 1, because SDL keeps 0 for a
    // failed open.
    int open = 0;
    // Starts at 1 because SDL opens a device paused; the backend has to unpause it before anything
    // would play.
    int paused = 1;
};

FAKE_SDL* g_sdl = nullptr;

// A failed start is not counted, so a caller must not answer it with a quit: the counter would
// drop to -1.
int FakeInit(Uint32) {
    if (g_sdl->initFails) return -1;
    ++g_sdl->initialised;
    return 0;
}
void FakeQuit(Uint32) { --g_sdl->initialised; }
const char* FakeDriver() { return g_sdl->driver.c_str(); }
int FakeCount(int) { return g_sdl->listsDevices ? int(g_sdl->devices.size()) : -1; }
const char* FakeName(int index, int) { return g_sdl->devices.at(size_t(index)).c_str(); }
// Grants the format exactly as asked, so no test here covers a device that changes it. Both
// records are dereferenced unchecked and must not be null.
SDL_AudioDeviceID FakeOpen(const char* device, int, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained, int) {
    g_sdl->opened.push_back(device != nullptr ? device : "");
    g_sdl->wanted = *desired;
    *obtained = *desired;
    // Unsigned 8-bit samples rest at their midpoint, 0x80; signed ones rest at 0.
    obtained->silence = desired->format == AUDIO_U8 ? 0x80 : 0;
    return SDL_AudioDeviceID(++g_sdl->open);
}
void FakeClose(SDL_AudioDeviceID) { --g_sdl->open; }
void FakePause(SDL_AudioDeviceID, int pause) { g_sdl->paused = pause; }
// Locking can be empty because Pull runs the callback on the test's own thread, so it never
// overlaps a waveOut call.
void FakeLock(SDL_AudioDeviceID) {}
void FakeUnlock(SDL_AudioDeviceID) {}

// The order must match the fields of SDL_AUDIO_CALLS. FakeQuit, FakeLock, FakeUnlock and FakeClose
// have like signatures, so the compiler may not notice a swap.
const SDL_AUDIO_CALLS FAKE_CALLS{&FakeInit, &FakeQuit, &FakeDriver, &FakeCount, &FakeName, &FakeOpen, &FakeClose, &FakePause, &FakeLock, &FakeUnlock};

std::vector<uint32_t> g_messages;
// Adds the instance value to the message, so one number proves that both arrived: with instance
// 1000 an open is recorded as WOM_OPEN + 1000.
void RecordMessage(HWAVEOUT, uint32_t message, uintptr_t instance, uintptr_t, uintptr_t) {
    g_messages.push_back(message + uint32_t(instance));
}

class SdlWaveOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_sdl = &sdl;
        previous_ = SetSdlAudioCalls(&FAKE_CALLS);
        g_messages.clear();
    }
    void TearDown() override {
        SetSdlAudioCalls(previous_);
        g_sdl = nullptr;
        // The master volume belongs to no stream and outlives the test. The volume test ends with
        // it at 0, which would silence the tests that run later.
        waveOutSetVolume(nullptr, 0xFFFFFFFFu);
    }
    // SDL's audio thread asking for `bytes`.
    std::vector<int16_t> Pull(int bytes) {
        // Filled with -1, so a sample the callback left unwritten can be told from silence, which
        // is 0.
        std::vector<int16_t> out(size_t(bytes) / 2, -1);
        sdl.wanted.callback(sdl.wanted.userdata, reinterpret_cast<Uint8*>(out.data()), bytes);
        return out;
    }
    // The header points into `samples`, so the vector must outlive its playing and must not be
    // resized meanwhile. The length counts bytes: three samples give 6.
    static WAVE_HEADER Header(std::vector<int16_t>& samples) {
        WAVE_HEADER header{};
        header.data = samples.data();
        header.bufferLength = uint32_t(samples.size() * 2);
        header.loops = 1;
        return header;
    }

    FAKE_SDL sdl;
    // The byte rate is the sample rate times the block size: 22050 × 2 = 44100 here and 44100 × 4
    // = 176400 for stereo.
    const WAVE_FORMAT mono16{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    const WAVE_FORMAT stereo16{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};

private:
    const SDL_AUDIO_CALLS* previous_ = nullptr;
};

TEST_F(SdlWaveOutputTest, DevicesAreCountedAndNamedInTheCapabilitiesRecord) {
    // The bytes C3 84 are UTF-8 for one character, U+00C4, so the last name also checks the
    // conversion to UTF-16.
    sdl.devices = {"Speakers", "HDMI 1", "USB \xC3\x84udio"};
    EXPECT_EQ(waveOutGetNumDevs(), 3u);
    const std::u16string names[] = {u"Speakers", u"HDMI 1", u"USB \u00C4udio"};
    for (uint32_t i = 0; i < 3; ++i) {
        WAVE_OUT_CAPS caps;
        ASSERT_EQ(waveOutGetDevCaps(i, &caps, sizeof(caps)), MMSYSERR_NOERROR);
        // Reads the name by its byte offset instead of its field, which pins the layout of the
        // record for callers that rely on it.
        const char16_t* atOffset8 = reinterpret_cast<const char16_t*>(reinterpret_cast<const uint8_t*>(&caps) + 8);
        EXPECT_EQ(std::u16string(atOffset8), names[i]);
    }
    WAVE_OUT_CAPS caps;
    EXPECT_EQ(waveOutGetDevCaps(3, &caps, sizeof(caps)), MMSYSERR_BADDEVICEID);
    // The name starts at byte 8 and holds 31 units and a terminator, 64 bytes, so a record of 40
    // bytes would cut through it and is refused.
    EXPECT_EQ(waveOutGetDevCaps(0, &caps, 40), MMSYSERR_INVALPARAM);

    sdl.devices = {std::string(60, 'x')};
    ASSERT_EQ(waveOutGetDevCaps(0, &caps, sizeof(caps)), MMSYSERR_NOERROR);
    EXPECT_EQ(std::u16string(caps.productName), std::u16string(31, u'x')) << "cut to the field";

    // A failed listing still counts as one device, the default one, whereas a failed start of the
    // audio subsystem counts as none.
    sdl.listsDevices = false;
    EXPECT_EQ(waveOutGetNumDevs(), 1u) << "the default device";
    sdl.initFails = true;
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
    EXPECT_EQ(sdl.initialised, 0) << "queries leave the audio subsystem as they found it";
}

TEST_F(SdlWaveOutputTest, AStreamOpensTheDeviceOfItsIndexInTheRequestedFormat) {
    sdl.devices = {"Speakers", "HDMI 1"};
    const struct {
        uint32_t device;
        uint32_t result;
        const char* opened;
    } cases[] = {{WAVE_MAPPER, MMSYSERR_NOERROR, ""},
                 {0, MMSYSERR_NOERROR, "Speakers"},
                 {1, MMSYSERR_NOERROR, "HDMI 1"},
                 {2, MMSYSERR_BADDEVICEID, nullptr}};
    for (const auto& c : cases) {
        sdl.opened.clear();
        HWAVEOUT stream = nullptr;
        ASSERT_EQ(waveOutOpen(&stream, c.device, &stereo16), c.result) << c.device;
        // An index past the list is refused before SDL is asked to open anything, and the caller's
        // handle stays null.
        if (c.opened == nullptr) {
            EXPECT_TRUE(sdl.opened.empty());
            EXPECT_EQ(stream, nullptr);
            continue;
        }
        // WAVE_MAPPER must pass a null name, SDL's way to ask for the default device; FakeOpen
        // records it as "".
        EXPECT_EQ(sdl.opened, (std::vector<std::string>{c.opened}));
        EXPECT_EQ(sdl.wanted.freq, 44100);
        EXPECT_EQ(sdl.wanted.channels, 2);
        EXPECT_EQ(sdl.wanted.format, AUDIO_S16LSB);
        EXPECT_EQ(waveOutClose(stream), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(sdl.open, 0);
    EXPECT_EQ(sdl.initialised, 0);
}

TEST_F(SdlWaveOutputTest, TheExtensibleRecordOpensLikePlainPcm) {
    WAVE_FORMAT_EXTENSIBLE extensible{};
    extensible.format = stereo16;
    extensible.format.formatTag = WAVE_FORMAT_EXTENSIBLE_TAG;
    extensible.format.extraSize = WAVE_FORMAT_EXTENSIBLE_EXTRA;
    HWAVEOUT stream = nullptr;
    ASSERT_EQ(waveOutOpen(&stream, WAVE_MAPPER, &extensible.format), MMSYSERR_NOERROR);
    EXPECT_EQ(sdl.wanted.channels, 2);
    EXPECT_EQ(waveOutClose(stream), MMSYSERR_NOERROR);
    // The same record without its stated extension size must fail: the tag alone does not show
    // that the extra fields are there.
    extensible.format.extraSize = 0;
    EXPECT_EQ(waveOutOpen(&stream, WAVE_MAPPER, &extensible.format), WAVERR_BADFORMAT) << "no extension";
}

TEST_F(SdlWaveOutputTest, WrittenHeadersPlayInOrderAndEachIsMarkedDoneThenSignalled) {
    // An auto-reset event: each successful wait clears it. The wait after the open therefore uses
    // up that signal, and a later one can only come from a finished header.
    HANDLE event = CreateEvent(false, false);
    HWAVEOUT stream = nullptr;
    ASSERT_EQ(waveOutOpen(&stream, WAVE_MAPPER, &mono16, reinterpret_cast<uintptr_t>(event), 0, CALLBACK_EVENT),
              MMSYSERR_NOERROR);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "the open is signalled";
    std::vector<int16_t> a{1, 2, 3}, b{4, 5}, c{6};
    WAVE_HEADER ha = Header(a), hb = Header(b), hc = Header(c);
    for (WAVE_HEADER* h : {&ha, &hb, &hc}) {
        ASSERT_EQ(waveOutPrepareHeader(stream, h, sizeof(*h)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(stream, h, sizeof(*h)), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(sdl.paused, 0);
    // Four bytes are two samples. The first header holds three, so it is neither done nor
    // signalled yet.
    EXPECT_EQ(Pull(4), (std::vector<int16_t>{1, 2}));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "nothing finished yet";
    EXPECT_EQ(ha.flags & WHDR_DONE, 0u);
    // Three samples cross a header boundary: the last of the first header, then both of the
    // second. Two headers finish in one callback, yet the event keeps only one signal, so a
    // program has to check the flags of each header.
    EXPECT_EQ(Pull(6), (std::vector<int16_t>{3, 4, 5}));
    EXPECT_NE(ha.flags & WHDR_DONE, 0u);
    EXPECT_NE(hb.flags & WHDR_DONE, 0u);
    EXPECT_EQ(hc.flags & WHDR_DONE, 0u);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // The last sample finishes the third header, and the callback must fill the remaining two
    // samples with zeros itself.
    EXPECT_EQ(Pull(6), (std::vector<int16_t>{6, 0, 0})) << "then silence";
    EXPECT_NE(hc.flags & WHDR_DONE, 0u);
    EXPECT_EQ(waveOutUnprepareHeader(stream, &ha, sizeof(ha)), MMSYSERR_NOERROR);
    EXPECT_EQ(ha.flags & WHDR_PREPARED, 0u);
    EXPECT_EQ(waveOutClose(stream), MMSYSERR_NOERROR);
    CloseHandle(event);
}

TEST_F(SdlWaveOutputTest, AResetReturnsEveryWrittenHeaderToTheFunction) {
    HWAVEOUT stream = nullptr;
    ASSERT_EQ(waveOutOpen(&stream, WAVE_MAPPER, &mono16, reinterpret_cast<uintptr_t>(&RecordMessage), 1000,
                          CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    std::vector<int16_t> looped{9, 9}, after{1};
    WAVE_HEADER hl = Header(looped), ha = Header(after);
    // Both flags on one header make it a loop of its own. Two samples pulled six at a time come
    // round three times, and the header behind it never gets its turn.
    hl.flags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    hl.loops = 0xFFFFFFFFu;
    for (WAVE_HEADER* h : {&hl, &ha}) {
        ASSERT_EQ(waveOutPrepareHeader(stream, h, sizeof(*h)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(stream, h, sizeof(*h)), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(Pull(12), (std::vector<int16_t>(6, 9))) << "a looping header plays until reset";
    EXPECT_EQ(waveOutReset(stream), MMSYSERR_NOERROR);
    EXPECT_NE(hl.flags & WHDR_DONE, 0u);
    // This header was never played, but it is handed back all the same; otherwise its owner would
    // wait for it forever.
    EXPECT_NE(ha.flags & WHDR_DONE, 0u);
    EXPECT_EQ(sdl.paused, 1);
    EXPECT_EQ(Pull(4), (std::vector<int16_t>{0, 0}));
    EXPECT_EQ(waveOutClose(stream), MMSYSERR_NOERROR);
    // One WOM_DONE for each of the two headers, between the open and the close. The close adds
    // none, since the reset has already returned them.
    EXPECT_EQ(g_messages, (std::vector<uint32_t>{WOM_OPEN + 1000, WOM_DONE + 1000, WOM_DONE + 1000, WOM_CLOSE + 1000}));
}

TEST_F(SdlWaveOutputTest, StreamAndMasterVolumesScaleTheOutput) {
    const struct {
        uint32_t stream;
        uint32_t master;
        std::vector<int16_t> out;
    } cases[] = {
        {0xFFFFFFFFu, 0xFFFFFFFFu, {1000, -1000}},
        {0x00008000u, 0xFFFFFFFFu, {500, 0}},   // left half, right off
        {0xFFFFFFFFu, 0x80008000u, {500, -500}},
        {0x80008000u, 0x80008000u, {250, -250}},
        {0xFFFFFFFFu, 0u, {0, 0}},
    };
    for (const auto& c : cases) {
        HWAVEOUT stream = nullptr;
        ASSERT_EQ(waveOutOpen(&stream, WAVE_MAPPER, &stereo16), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutSetVolume(stream, c.stream), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutSetVolume(nullptr, c.master), MMSYSERR_NOERROR);
        uint32_t read = 0;
        EXPECT_EQ(waveOutGetVolume(stream, &read), MMSYSERR_NOERROR);
        // Each volume reads back as it was set, so the master must not be folded into the stream's
        // own value.
        EXPECT_EQ(read, c.stream);
        EXPECT_EQ(waveOutGetVolume(nullptr, &read), MMSYSERR_NOERROR);
        EXPECT_EQ(read, c.master);
        std::vector<int16_t> samples{1000, -1000};
        WAVE_HEADER header = Header(samples);
        ASSERT_EQ(waveOutPrepareHeader(stream, &header, sizeof(header)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(stream, &header, sizeof(header)), MMSYSERR_NOERROR);
        const std::vector<int16_t> played = Pull(4);
        // One step of tolerance leaves the rounding open, as 0x8000 is not exactly half of 0xFFFF.
        EXPECT_NEAR(played[0], c.out[0], 1) << std::hex << c.stream << " " << c.master;
        EXPECT_NEAR(played[1], c.out[1], 1) << std::hex << c.stream << " " << c.master;
        EXPECT_EQ(samples, (std::vector<int16_t>{1000, -1000})) << "the caller's buffer stays as it was";
        EXPECT_EQ(waveOutClose(stream), MMSYSERR_NOERROR);
    }
}

TEST_F(SdlWaveOutputTest, ARealDeviceNeedsADriverOtherThanDummyThatListsADevice) {
    const struct {
        bool initFails;
        const char* driver;
        std::vector<std::string> devices;
        bool listsDevices;
        bool real;
    } cases[] = {
        {false, "pulseaudio", {"Speakers"}, true, true}, {false, "dummy", {"Speakers"}, true, false},
        {false, "alsa", {}, true, false},               {false, "alsa", {}, false, false},
        {true, "alsa", {"Speakers"}, true, false},
    };
    for (const auto& c : cases) {
        sdl.initFails = c.initFails;
        sdl.driver = c.driver;
        sdl.devices = c.devices;
        sdl.listsDevices = c.listsDevices;
        EXPECT_EQ(HasAudioDevice(), c.real) << c.driver << " " << c.devices.size();
        EXPECT_EQ(sdl.initialised, 0);
    }
}

TEST_F(SdlWaveOutputTest, BadNotificationsAreRefused) {
    HWAVEOUT stream = nullptr;
    EXPECT_EQ(waveOutOpen(&stream, WAVE_MAPPER, &mono16, 0, 0, CALLBACK_EVENT), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutOpen(&stream, WAVE_MAPPER, &mono16, 0, 0, CALLBACK_FUNCTION), MMSYSERR_INVALPARAM);
    // The callback value is not zero here, so the refusal must come from the unknown kind of
    // notification.
    EXPECT_EQ(waveOutOpen(&stream, WAVE_MAPPER, &mono16, 1, 0, 0x10000), MMSYSERR_INVALPARAM);
    EXPECT_EQ(stream, nullptr);
    // No refusal may leave a device open behind a handle the caller never got.
    EXPECT_EQ(sdl.open, 0);
}

}  // namespace
