/*
 * Turns a speech channel's buffers into WAV files and ties the end of each request to its file.
 * Push sorts what arrives: data goes to the open writer, end messages are held during a capture,
 * and the two capture controls open and close a file. The sink answers through OnFinished, which
 * makes the bridge idle again and lets the held messages go; Stop does this early. That callback
 * shares state_ and held_, so both are touched only under lock_, while writer_ is used without it.
 */
#include "drivers/sound/file_sink_bridge.h"

#include "drivers/sound/sound_source.h"
#include "drivers/sound/wav_file_writer.h"
#include "filesys/file_stream.h"

namespace {

constexpr char BRIDGE_NAME[] = "file_sink_bridge";

}  // namespace

FILE_SINK_BRIDGE::FILE_SINK_BRIDGE() : SOUND_NODE(BRIDGE_NAME) { sink_.Acquire(); }

FILE_SINK_BRIDGE::~FILE_SINK_BRIDGE() {
    // Stop may still ask the sink to end a file or cancel a finish, so it must run before the
    // reference is released.
    Stop();
    sink_.Release();
}

void FILE_SINK_BRIDGE::SetListener(SOUND_EVENT_OBJECT* listener) {
    if (listener != nullptr) listener->Set();
}

int32_t FILE_SINK_BRIDGE::Pull(SOUND_BUFFER_OWNER*, int32_t) { return PULL_NOT_PULLABLE; }

int32_t FILE_SINK_BRIDGE::GetState() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return state_;
}

int32_t FILE_SINK_BRIDGE::GetHeldCount() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return held_.Count();
}

void FILE_SINK_BRIDGE::Push(SOUND_BUFFER_OWNER buffer) {
    if (!buffer) return;
    if (!buffer->IsControl()) {
        // The result of the write is dropped, so a failed write does not end the capture; data
        // without an open writer is discarded.
        if (writer_) (void)writer_->Write(*buffer);
        return;  // released here
    }
    if (buffer->IsEndMessage()) {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        if (state_ == CAPTURING) held_.Append(buffer);
        return;  // a message not held is released here, completing its request
    }
    if (buffer->controlKind == CTRL_CAPTURE_BEGIN) {
        OnBeginCapture();
    } else if (buffer->controlKind == CTRL_CAPTURE_END) {
        OnEndCapture();
    }
}

void FILE_SINK_BRIDGE::OnBeginCapture() {
    if (GetState() != IDLE) return;
    if (writer_) AbandonCapture();
    FILE_STREAM* stream = sink_ ? sink_->BeginFile() : nullptr;
    if (stream == nullptr) return;
    writer_ = std::make_unique<WAV_FILE_WRITER>(*stream, false);
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    state_ = CAPTURING;
}

void FILE_SINK_BRIDGE::OnEndCapture() {
    if (GetState() != CAPTURING || !writer_) return;
    writer_.reset();  // completes the WAV header
    {
        // The state must change before FinishFile is called: a completion that came at once would
        // otherwise find CAPTURING and return, and the bridge would then stay in FINISHING.
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        state_ = FINISHING;
    }
    sink_->FinishFile(NewCallback(this, &FILE_SINK_BRIDGE::OnFinished));
}

void FILE_SINK_BRIDGE::OnFinished() {
    {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        // Stop has already set IDLE when it cancels a finish, so a completion that still arrives
        // finds nothing to do.
        if (state_ != FINISHING) return;
        state_ = IDLE;
    }
    ReleaseHeld();
}

void FILE_SINK_BRIDGE::AbandonCapture() {
    // The writer refers to the sink's stream, so it goes before the sink ends the file.
    writer_.reset();
    if (sink_) sink_->EndFile();
}

void FILE_SINK_BRIDGE::ReleaseHeld() {
    SOUND_BUFFER_LIST released;
    {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        while (SOUND_BUFFER_OWNER message = held_.TakeFirst()) released.Append(message);
    }
    released.ReleaseAll(0);
}

void FILE_SINK_BRIDGE::Stop() {
    const int32_t state = GetState();
    if (state == CAPTURING) {
        AbandonCapture();
    } else if (state == FINISHING) {
        sink_->CancelFinish();
    }
    if (state != IDLE) {
        {
            platform::CRITICAL_SECTION_GUARD guard(lock_);
            state_ = IDLE;
        }
        ReleaseHeld();
    }
    SOUND_NODE::Stop();
}
