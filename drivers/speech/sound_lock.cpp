/*
 * Finds the sound system's thread by name through the thread server, afresh on each call.
 */
#include "drivers/speech/sound_lock.h"

#include "kvcore/implementation/thread_server.h"
#include "kvcore/interface/iovu_sound_graph.h"

WORKER_THREAD* GetSoundSystemThread() {
    THREAD_SERVER* server = GetThreadServer();
    return server ? server->GetThread(SOUND_SYSTEM_THREAD_NAME) : nullptr;
}
