// SOUND_QUEUE ("queue"): the terminal node of a channel that feeds the
// mixer. The channel's chain pushes slices in; the mixer pulls them out.
// It holds a bounded number of entries and throttles the channel's source
// through the source's event (set while there is room, reset when full),
// delivers only once its pre-buffer is filled (or an end message came),
// keeps the channel's bit in AUDIO_ACTIVITY while it delivers, and writes
// the milliseconds played into the channel's position record.
#pragma once

#include <cstdint>

#include "drivers/sound/sound_configuration.h"
#include "drivers/sound/sound_listener_setter.h"
#include "drivers/sound/sound_node.h"

class AUDIO_ACTIVITY;
class SOUND_EVENT_OBJECT;

class SOUND_QUEUE : public SOUND_NODE, public SOUND_LISTENER_SETTER {
public:
    enum STATE : int32_t { STOPPED = 0, PAUSED = 1, RUNNING = 2, DRAINING = 3 };

    // thresholds: the channel's sound type's; a pre-buffer above the
    // maximum is lowered to it (the source would stop before it). bit: the
    // channel index.
    SOUND_QUEUE(const SOUND_QUEUE_THRESHOLDS& thresholds, AUDIO_ACTIVITY* activity, int32_t bit);

    void SetListener(SOUND_EVENT_OBJECT* listener) override;
    // Queued in order; released while stopped.
    void Push(SOUND_BUFFER_OWNER buffer) override;
    // The next entry: PULL_NOT_RUNNING unless running or draining;
    // PULL_NOTHING_YET before the pre-buffer is reached or when empty.
    int32_t Pull(SOUND_BUFFER_OWNER* out, int32_t output) override;
    void Start() override;
    // Drops the audio; control messages queued before the next CTRL_START
    // are still delivered (draining), then the queue stops.
    void Stop() override;
    void Pause() override;
    void Resume() override;
    // Drops everything queued; the position counts from position.
    void Seek(int32_t position, int32_t kind) override;
    // Releases every data buffer; keep (non-zero) keeps the control
    // messages ahead of the first CTRL_START, else they go too.
    void Discard(int32_t keep) override;

    int32_t GetState() const { return state_; }
    int32_t GetCount() const { return buffers_.Count(); }
    int32_t GetPreBuffer() const { return preBuffer_; }
    int32_t GetMaximum() const { return maximum_; }
    bool IsDelivering() const { return delivering_; }

private:
    void SetBit();
    void ClearBit();
    void SetListenerEvent();
    void ResetListenerEvent();

    SOUND_BUFFER_LIST buffers_;
    int32_t state_ = STOPPED;
    int32_t maximum_;
    int32_t preBuffer_;
    SOUND_EVENT_OBJECT* listener_ = nullptr;
    AUDIO_ACTIVITY* activity_;
    int32_t bit_;
    bool delivering_ = false;
    int64_t played_ = 0;  // milliseconds delivered since the last start or seek
    int32_t base_ = 0;    // milliseconds of the last seek
};
