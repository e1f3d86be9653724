/*
 * Mutes by queueing a silence request on the sound system and reports the muted state separately,
 * at once or through the timer. Mute arranges the report and then queues the sound; Unmute undoes
 * both. The timer's function uses this object, so the timer is cancelled on unmuting and on
 * destruction.
 */
#include "drivers/muting/silence_playing_muting_device.h"

#include "basic/config_text_lookup.h"
#include "drivers/sound/play_requests.h"
#include "drivers/sound/sound_configuration.h"
#include "drivers/sound/sound_system.h"
#include "kvcore/implementation/thread_server.h"

SILENCE_PLAYING_MUTING_DEVICE::SILENCE_PLAYING_MUTING_DEVICE(SOUND_SYSTEM::OVU_SOUND_GRAPH* system)
    : system_(system) {
    // The cast keeps the low 16 bits, and Mute reads them back as signed: a setting of 40000 plays
    // as -25536.
    fillValue_ = static_cast<uint16_t>(ReadConfigInt(u"sound", u"silence_playing_muting_fill_value", 0));
    debugSaw_ = ReadConfigBool(u"sound", u"silence_playing_muting_debug_saw", false);
    reportDelayMs_ = ReadPauseSoonerDelayMs(10);
}

SILENCE_PLAYING_MUTING_DEVICE::~SILENCE_PLAYING_MUTING_DEVICE() { timer_.Cancel(); }

SOUND_SYSTEM::OVU_SOUND_GRAPH* SILENCE_PLAYING_MUTING_DEVICE::System() const {
    // Without a system given at construction, the current one is looked up at each use, and it can
    // still be null.
    return system_ != nullptr ? system_ : SOUND_SYSTEM::GetSoundSystem();
}

void SILENCE_PLAYING_MUTING_DEVICE::Mute() {
    timer_.Cancel();
    // No delay, or no main thread to time it on, means the state is reported right away.
    if (reportDelayMs_ == 0 || !timer_.Start(reportDelayMs_, [this]() { OnDelayTimer(); })) SetMuted(1);
    SOUND_SYSTEM::OVU_SOUND_GRAPH* system = System();
    if (system == nullptr) return;
    THREAD_SERVER* server = GetThreadServer();
    system->EnqueueOnChannel(SOUND_SILENCE_CHANNEL,
                             new SILENCE_PLAY_REQUEST(static_cast<int16_t>(fillValue_), debugSaw_,
                                                      server ? server->GetMainThread() : nullptr));
}

void SILENCE_PLAYING_MUTING_DEVICE::OnDelayTimer() { SetMuted(1); }

void SILENCE_PLAYING_MUTING_DEVICE::Unmute() {
    // Cancelled before the state is cleared, or a late timer would report muted after the unmute.
    timer_.Cancel();
    SetMuted(0);
    if (SOUND_SYSTEM::OVU_SOUND_GRAPH* system = System()) system->StopType(SOUND_TYPE_SILENCE);
}
