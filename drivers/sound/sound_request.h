// SOUND_REQUEST: what a control message of the sound graph speaks of, as a
// rule the play request whose sound it starts or ends. The play requests
// derive from it; Complete is their first operation.
#pragma once

#include <cstdint>

// Bits of a request's flags that the sources read.
enum SOUND_REQUEST_FLAG : uint32_t {
    REQUEST_JOIN_NEXT = 0x10,      // end with CTRL_END_JOINED: the next sound continues the slice
    REQUEST_CAPTURE_BEGIN = 0x40,  // send CTRL_CAPTURE_BEGIN after CTRL_START
    REQUEST_CAPTURE_END = 0x80,    // send CTRL_CAPTURE_END after the end message
};

class SOUND_REQUEST {
public:
    // The request's sound has left the graph: called once, when the end
    // message that carries the request is released, with the release tag
    // (a number for diagnostics).
    virtual void Complete(int32_t tag) = 0;
    // The request's source is done with it (ended or stopped): it goes to
    // the list of requests that wait for their end.
    virtual void Park() = 0;

    uint32_t flags = 0;  // SOUND_REQUEST_FLAG and the request's own bits

protected:
    virtual ~SOUND_REQUEST() = default;
};
