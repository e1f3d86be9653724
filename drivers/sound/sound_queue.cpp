/*
 * Keeps two pieces of state apart: state_ decides whether Push accepts and Pull may deliver, while
 * delivering_ tells whether enough is queued. Fullness is counted in entries, control messages
 * included, not in milliseconds. Push resets the source's event at the maximum and Pull sets it
 * again on the way down. Stop and Seek both go through Discard, which derives delivering_ and the
 * activity bit from what is left.
 */
#include "drivers/sound/sound_queue.h"

#include <algorithm>

#include "basic/debug_logger.h"
#include "drivers/sound/audio_activity.h"
#include "drivers/sound/sound_format.h"
#include "drivers/sound/sound_source.h"

namespace {
constexpr char QUEUE_NAME[] = "queue";
}

SOUND_QUEUE::SOUND_QUEUE(const SOUND_QUEUE_THRESHOLDS& thresholds, AUDIO_ACTIVITY* activity, int32_t bit)
    : SOUND_NODE(QUEUE_NAME),
      maximum_(thresholds.maximum),
      preBuffer_(thresholds.preFill),
      activity_(activity),
      bit_(bit) {
    if (preBuffer_ > maximum_) {
        LOG(sound, 2, "queue %s: pre-buffer %i above the maximum %i, lowered to it", thresholds.group, preBuffer_,
            maximum_);
        // With a pre-fill of 8 and a maximum of 5, the event is reset at 5 entries, so 5 becomes
        // the pre-buffer too.
        preBuffer_ = maximum_;
    }
}

void SOUND_QUEUE::SetBit() {
    if (activity_ != nullptr) activity_->SetBit(bit_);
}

void SOUND_QUEUE::ClearBit() {
    if (activity_ != nullptr) activity_->ClearBit(bit_);
}

void SOUND_QUEUE::SetListenerEvent() {
    if (listener_ != nullptr) listener_->Set();
}

void SOUND_QUEUE::ResetListenerEvent() {
    if (listener_ != nullptr) listener_->Reset();
}

void SOUND_QUEUE::SetListener(SOUND_EVENT_OBJECT* listener) {
    listener_ = listener;
    // Pull signals only when it leaves the maximum, so a listener attached to a queue with room
    // has to be signalled here.
    if (state_ == RUNNING && buffers_.Count() < maximum_) SetListenerEvent();
}

void SOUND_QUEUE::Push(SOUND_BUFFER_OWNER buffer) {
    if (state_ == STOPPED) return;  // released here
    const bool endMessage = buffer->IsEndMessage();
    buffers_.Append(buffer);
    // An end message opens delivery early: with a pre-buffer of 4, a sound of start, one slice and
    // end makes 3 entries and would otherwise wait forever.
    if (buffers_.Count() >= preBuffer_ || endMessage) delivering_ = true;
    if (delivering_) SetBit();
    if (buffers_.Count() >= maximum_) ResetListenerEvent();
}

int32_t SOUND_QUEUE::Pull(SOUND_BUFFER_OWNER* out, int32_t) {
    if (state_ != RUNNING && state_ != DRAINING) return PULL_NOT_RUNNING;
    if (!delivering_ || buffers_.IsEmpty()) {
        if (state_ == DRAINING) state_ = STOPPED;
        return PULL_NOTHING_YET;
    }
    *out = buffers_.TakeFirst();
    // True only on the step from full to one free place: with a maximum of 4, taking the fourth
    // entry leaves 3, and 3 + 1 == 4.
    if (buffers_.Count() + 1 == maximum_) SetListenerEvent();
    if (buffers_.IsEmpty()) {
        // Once run empty, the queue waits for a full pre-buffer or an end message again.
        delivering_ = false;
        ClearBit();
        if (state_ == DRAINING) state_ = STOPPED;
    }
    const SOUND_BUFFER& buffer = **out;
    if (buffer.IsControl() || buffer.format == nullptr || buffer.format->Rate() <= 0) return PULL_DELIVERED;
    // The product is formed in 64 bits and each buffer is rounded down: 1024 frames at 44100 Hz
    // count as 23 ms.
    played_ += int64_t(uint32_t(buffer.frames) * uint64_t(1000) / uint32_t(buffer.format->Rate()));
    SOUND_POSITION* position = GetPositionRecord();
    if (position != nullptr)
        position->position = static_cast<int32_t>(std::min<int64_t>(played_ + base_, position->duration));
    return PULL_DELIVERED;
}

void SOUND_QUEUE::Start() {
    const bool was = delivering_;
    delivering_ = buffers_.Count() >= preBuffer_;
    if (was && !delivering_) ClearBit();
    if (!was && delivering_) SetBit();
    state_ = RUNNING;
    if (buffers_.Count() < maximum_) SetListenerEvent();
}

void SOUND_QUEUE::Stop() {
    ResetListenerEvent();
    // Only a running queue keeps control messages to drain; a second Stop while draining drops the
    // rest and ends in STOPPED.
    Discard(state_ == RUNNING ? 1 : 0);
    played_ = 0;
    base_ = 0;
    state_ = buffers_.IsEmpty() ? STOPPED : DRAINING;
}

void SOUND_QUEUE::Pause() {
    ResetListenerEvent();
    ClearBit();
    if (state_ == RUNNING) state_ = PAUSED;
}

void SOUND_QUEUE::Resume() {
    if (buffers_.Count() < maximum_) SetListenerEvent();
    if (!buffers_.IsEmpty()) SetBit();
    state_ = RUNNING;
}

void SOUND_QUEUE::Seek(int32_t position, int32_t) {
    Discard(1);
    played_ = 0;
    // After a seek to 30000, the first 20 ms pulled give position 30020, capped at the duration.
    base_ = position;
}

void SOUND_QUEUE::Discard(int32_t keep) {
    SOUND_BUFFER_LIST kept;
    bool startSeen = false;
    while (SOUND_BUFFER_OWNER buffer = buffers_.TakeFirst()) {
        if (buffer->IsControl() && buffer->controlKind == CTRL_START) startSeen = true;
        // From data, CTRL_END, CTRL_START, data, CTRL_END only the first CTRL_END is kept, as it
        // belongs to the sound already begun.
        if (keep != 0 && !startSeen && buffer->IsControl()) kept.Append(buffer);
        // Anything not kept is released here (an end message completes its request).
    }
    while (SOUND_BUFFER_OWNER buffer = kept.TakeFirst()) buffers_.Append(buffer);
    if (buffers_.IsEmpty()) {
        delivering_ = false;
        ClearBit();
    } else {
        // Kept messages may be fewer than the pre-buffer, so delivery is opened regardless of it.
        delivering_ = true;
        SetBit();
    }
    if (state_ == RUNNING) SetListenerEvent();
}
