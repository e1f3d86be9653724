// The Startup hooks of the playback muting (registry 4, order 100): the
// script models "epb_mute", "epb_unmute" and "epb_is_muted", and the
// model-based muting device when "sound"."enable_model_based_ebp" is set.
// Both go before the services are released.
#pragma once

class MODEL_BASED_MUTING_DEVICE;

void CreateEbpScriptModels(void* repository);
void InstallModelBasedMutingDevice(void* repository);
// Destroy what the hooks made; nonzero when there was something.
int DestroyEbpScriptModels();
int DestroyModelBasedMutingDevice();

// The installed model-based device, or null.
MODEL_BASED_MUTING_DEVICE* GetModelBasedMutingDevice();
