// What every node of the sound graph works with: the sound system's one
// buffer pool and format registry, and the "soundsystem" thread whose
// reactor wakes the sources. All are borrowed and outlive the nodes.
#pragma once

class SOUND_BUFFER_POOL;
class SOUND_FORMAT_REGISTRY;
class WORKER_THREAD;

struct SOUND_GRAPH_PARTS {
    SOUND_BUFFER_POOL* pool = nullptr;
    SOUND_FORMAT_REGISTRY* formats = nullptr;
    WORKER_THREAD* thread = nullptr;  // null: sources are woken by hand (Wake)
};
