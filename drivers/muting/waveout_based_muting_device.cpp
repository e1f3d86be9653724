/*
 * Holds the wave output by looping a short buffer on a stream of its own. Mute opens the stream,
 * fills and queues the buffer, and then reports muted at once or through the timer; a failure on
 * the way returns without that report. Unmute cancels the timer, closes the stream and clears the
 * state. The header and samples are members because the output reads them for as long as the loop
 * plays.
 */
#include "drivers/muting/waveout_based_muting_device.h"

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"

WAVEOUT_BASED_MUTING_DEVICE::WAVEOUT_BASED_MUTING_DEVICE() {
    pauseDelayMs_ = ReadPauseSoonerDelayMs(10);
    debugSaw_ = ReadConfigBool(u"sound", u"waveout_based_muting_debug_saw", false);
    fillValue_ = static_cast<uint16_t>(ReadConfigInt(u"sound", u"waveout_based_muting_fill_value", 0));
}

WAVEOUT_BASED_MUTING_DEVICE::~WAVEOUT_BASED_MUTING_DEVICE() {
    // A pending timer means the stream is playing but muted has not been reported yet; Unmute then
    // ends both and reports the state as 0.
    if (timer_.IsPending()) Unmute();
    timer_.Cancel();
    CloseStream();
}

void WAVEOUT_BASED_MUTING_DEVICE::Mute() {
    LOG(sound_bgp, 3, "WAVEOUT_BASED_MUTING_DEVICE::Mute");
    if (stream_ != nullptr) CloseStream();
    // The fields must agree: 16-bit mono makes 2 bytes per sample, and 22050 samples of 2 bytes
    // make 44100 bytes a second.
    platform::WAVE_FORMAT format{platform::WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 18};
    if (platform::waveOutOpen(&stream_, platform::WAVE_MAPPER, &format) != platform::MMSYSERR_NOERROR) {
        // CloseStream and IsStreamOpen take a non-null handle as an open stream, so a failed open
        // must leave null.
        stream_ = nullptr;
        LOG(sound_bgp, 3, "WAVEOUT_BASED_MUTING_DEVICE::Mute() - waveOutOpen failed");
        return;
    }
    // resize fills only the elements it adds; the vector is empty here because CloseStream clears
    // it, so the whole buffer gets the fill value.
    samples_.resize(BUFFER_SAMPLES, static_cast<int16_t>(fillValue_));
    if (debugSaw_) {
        // The ramp climbs by 80 and restarts every 100 samples: index 99 gives 7920 and index 100
        // gives 0, about 220 Hz.
        for (uint32_t i = 0; i < BUFFER_SAMPLES; ++i) samples_[i] = static_cast<int16_t>((i * 80) % 8000);
    }
    header_ = platform::WAVE_HEADER{};
    header_.data = samples_.data();
    // The length is in bytes, so 512 covers the first 256 samples, about 11.6 ms of sound.
    header_.bufferLength = HEADER_BYTES;
    // Both loop flags on one header make this single buffer the whole loop. The count is the
    // largest 32-bit value, at 11.6 ms a pass roughly 577 days.
    header_.flags = platform::WHDR_BEGINLOOP | platform::WHDR_ENDLOOP;
    header_.loops = 0xFFFFFFFFu;
    if (platform::waveOutPrepareHeader(stream_, &header_, sizeof(header_)) != platform::MMSYSERR_NOERROR) {
        LOG(sound_bgp, 3, "WAVEOUT_BASED_MUTING_DEVICE::Mute() - waveOutOpen failed");
        CloseStream();
        return;
    }
    if (platform::waveOutWrite(stream_, &header_, sizeof(header_)) != platform::MMSYSERR_NOERROR) {
        LOG(sound_bgp, 3, "WAVEOUT_BASED_MUTING_DEVICE::Mute() - waveOutWrite failed");
        CloseStream();
        return;
    }
    if (pauseDelayMs_ == 0 || !timer_.Start(pauseDelayMs_, [this]() { OnMutingTimer(); })) SetMuted(1);
}

void WAVEOUT_BASED_MUTING_DEVICE::OnMutingTimer() {
    LOG(sound_bgp, 3, "WAVEOUT_BASED_MUTING_DEVICE::OnMutingTimer");
    SetMuted(1);
}

void WAVEOUT_BASED_MUTING_DEVICE::Unmute() {
    LOG(sound_bgp, 3, "WAVEOUT_BASED_MUTING_DEVICE::Unmute");
    timer_.Cancel();
    CloseStream();
    SetMuted(0);
}

void WAVEOUT_BASED_MUTING_DEVICE::CloseStream() {
    if (stream_ != nullptr) {
        // The reset ends the looping buffer; waveOutClose fails while a buffer is still queued.
        // The samples are freed only after that, as the output reads them until then.
        platform::waveOutReset(stream_);
        platform::waveOutClose(stream_);
        stream_ = nullptr;
    }
    samples_.clear();
    samples_.shrink_to_fit();
}
