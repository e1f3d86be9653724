// What a channel's terminal node offers so the channel can hand it the
// event object of the source now playing: the terminal sets the event
// while it has room and resets it while it is full.
#pragma once

class SOUND_EVENT_OBJECT;

class SOUND_LISTENER_SETTER {
public:
    // listener: borrowed, null clears it.
    virtual void SetListener(SOUND_EVENT_OBJECT* listener) = 0;

protected:
    ~SOUND_LISTENER_SETTER() = default;
};
