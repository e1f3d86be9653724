// The Startup hooks (order 100) that add the muting devices to the
// external playback manager: STD_EXTERNAL_MUTING_DEVICE when
// "sound"."std_muting_device_needed" or "sound"."muting_device_needed" is
// set, WAVEOUT_BASED_MUTING_DEVICE when "sound"."enable_waveout_based_ebp"
// is, SILENCE_PLAYING_MUTING_DEVICE when
// "sound"."enable_silence_playing_muting_device" is. The devices go before
// the services are released.
#pragma once

class SILENCE_PLAYING_MUTING_DEVICE;
class STD_EXTERNAL_MUTING_DEVICE;
class WAVEOUT_BASED_MUTING_DEVICE;

void InstallExternalMutingDevice(void* repository);
void InstallWaveoutMutingDevice(void* repository);
void InstallSilencePlayingMutingDevice(void* repository);
// Nonzero when there was a device to destroy.
int DestroyExternalMutingDevice();
int DestroyWaveoutMutingDevice();
int DestroySilencePlayingMutingDevice();

STD_EXTERNAL_MUTING_DEVICE* GetExternalMutingDevice();
WAVEOUT_BASED_MUTING_DEVICE* GetWaveoutMutingDevice();
SILENCE_PLAYING_MUTING_DEVICE* GetSilencePlayingMutingDevice();
