/*
 * Takes the wave output calls through the life of one looping buffer and through the arguments
 * they turn down, checking the result code of each call. The fixture selects SDL's dummy driver
 * around each test, so no sound hardware is needed. A stream is opened first, a header has to be
 * prepared before it is written, and a reset marks the looping header done before the stream is
 * closed.
 */
#include "platform/wave_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using namespace platform;

// SDL's dummy driver stands in where there is no audio device.
class WaveOutputTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }
};

// The fields have to agree with each other: one channel of 16 bits makes a block of 2 bytes, and
// 22050 blocks a second make 44100 bytes a second.
const WAVE_FORMAT MONO16{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 18};

TEST_F(WaveOutputTest, ALoopedBufferPlaysUntilReset) {
    HWAVEOUT stream = nullptr;
    ASSERT_EQ(waveOutOpen(&stream, WAVE_MAPPER, &MONO16), MMSYSERR_NOERROR);
    ASSERT_NE(stream, nullptr);
    std::vector<int16_t> samples(512, 0);
    WAVE_HEADER header{};
    header.data = samples.data();
    header.bufferLength = 512;
    header.flags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    header.loops = 0xFFFFFFFFu;
    // Writing before preparing is refused and leaves the header usable, so the same header is
    // prepared and written next.
    EXPECT_EQ(waveOutWrite(stream, &header, sizeof(header)), WAVERR_UNPREPARED);
    ASSERT_EQ(waveOutPrepareHeader(stream, &header, sizeof(header)), MMSYSERR_NOERROR);
    EXPECT_NE(header.flags & WHDR_PREPARED, 0u);
    ASSERT_EQ(waveOutWrite(stream, &header, sizeof(header)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutReset(stream), MMSYSERR_NOERROR);
    EXPECT_NE(header.flags & WHDR_DONE, 0u) << "a reset header is done";
    EXPECT_EQ(waveOutClose(stream), MMSYSERR_NOERROR);
}

TEST_F(WaveOutputTest, BadFormatsAndArgumentsAreRefused) {
    // The row with 3 channels keeps its sums right (3 × 2 = 6 bytes a block, 6 × 22050 = 132300
    // bytes a second), so the channel count alone causes the refusal. The row with a block of 4
    // breaks the sums instead.
    const struct {
        WAVE_FORMAT format;
        uint32_t device;
        uint32_t result;
    } cases[] = {
        {{2, 1, 22050, 44100, 2, 16, 0}, WAVE_MAPPER, WAVERR_BADFORMAT},  // not PCM
        {{WAVE_FORMAT_PCM, 3, 22050, 132300, 6, 16, 0}, WAVE_MAPPER, WAVERR_BADFORMAT},
        {{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 12, 0}, WAVE_MAPPER, WAVERR_BADFORMAT},
        {{WAVE_FORMAT_PCM, 1, 22050, 44100, 4, 16, 0}, WAVE_MAPPER, WAVERR_BADFORMAT},
        {{WAVE_FORMAT_PCM, 1, 0, 0, 2, 16, 0}, WAVE_MAPPER, WAVERR_BADFORMAT},
        {MONO16, 7, MMSYSERR_BADDEVICEID},
    };
    for (const auto& c : cases) {
        HWAVEOUT stream = nullptr;
        EXPECT_EQ(waveOutOpen(&stream, c.device, &c.format), c.result);
        // A refused open must not leave a handle behind that a caller could take for an open
        // stream.
        EXPECT_EQ(stream, nullptr);
    }
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &MONO16), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutReset(nullptr), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(nullptr), MMSYSERR_INVALHANDLE);
    HWAVEOUT stream = nullptr;
    ASSERT_EQ(waveOutOpen(&stream, 0, &MONO16), MMSYSERR_NOERROR);
    WAVE_HEADER empty{};
    EXPECT_EQ(waveOutPrepareHeader(stream, &empty, sizeof(empty)), MMSYSERR_INVALPARAM) << "no buffer";
    EXPECT_EQ(waveOutPrepareHeader(stream, &empty, 4), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutClose(stream), MMSYSERR_NOERROR);
}

}  // namespace
