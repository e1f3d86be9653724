// FILE_SINK_BRIDGE ("file_sink_bridge"): the end of the speech channel when
// a speech capture sink (ITTS_FILE_SINK) is registered. Speech is then
// written to files instead of played: CTRL_CAPTURE_BEGIN asks the sink for
// a stream and starts a WAV file on it, the data buffers go into it, and
// CTRL_CAPTURE_END completes the WAV header and asks the sink to finish
// the file. The end messages of a capture are held until the sink reports
// the file complete, so a request completes only once its file exists.
//
// States: idle (0) → capturing (1, a writer is open) → finishing (2, the
// sink finishes the file) → idle (the sink's completion).
//
// Everything runs on the "soundsystem" thread except the sink's
// completion, which may come from anywhere and only moves the held
// messages; the bridge's lock guards the state and the held list.
#pragma once

#include <cstdint>
#include <memory>

#include "drivers/sound/sound_listener_setter.h"
#include "drivers/sound/sound_node.h"
#include "kvcore/interface/itts_file_sink.h"
#include "kvcore/interface/service_ref.h"
#include "platform/critical_section.h"

class WAV_FILE_WRITER;

class FILE_SINK_BRIDGE : public SOUND_NODE, public SOUND_LISTENER_SETTER {
public:
    enum STATE : int32_t { IDLE = 0, CAPTURING = 1, FINISHING = 2 };

    // Looks the sink up in the service repository (none: nothing is ever
    // captured and end messages pass at once).
    FILE_SINK_BRIDGE();
    // Gives up a capture under way (the sink's end file), drops a pending
    // finish, releases the held end messages, then gives the sink back.
    ~FILE_SINK_BRIDGE() override;

    // The bridge never throttles its source: sets the listener at once.
    void SetListener(SOUND_EVENT_OBJECT* listener) override;
    void Push(SOUND_BUFFER_OWNER buffer) override;
    // Nothing is pulled from the bridge: 1.
    int32_t Pull(SOUND_BUFFER_OWNER* out, int32_t output) override;
    // Capturing: the file is given up and the held end messages released.
    // Finishing: the pending finish is cancelled and the held end messages
    // released, so their requests still complete.
    void Stop() override;
    void Start() override {}
    void Pause() override {}
    void Resume() override {}
    void Seek(int32_t, int32_t) override {}
    void Discard(int32_t) override {}

    int32_t GetState();
    int32_t GetHeldCount();

private:
    void OnBeginCapture();
    void OnEndCapture();
    // The sink's completion.
    void OnFinished();
    // Gives up an open capture: the writer goes, the sink ends the file.
    void AbandonCapture();
    // Releases the held end messages outside the lock.
    void ReleaseHeld();

    SERVICE_REF<ITTS_FILE_SINK> sink_;
    std::unique_ptr<WAV_FILE_WRITER> writer_;  // writes into the sink's stream
    platform::CRITICAL_SECTION lock_;
    int32_t state_ = IDLE;
    SOUND_BUFFER_LIST held_;
};
