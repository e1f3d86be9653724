// SOUND_REQUEST: what a control message of the sound graph speaks of, as a
// rule the play request whose sound it starts or ends. The play requests
// derive from it; Complete is their first operation.
#pragma once

#include <cstdint>

class SOUND_REQUEST {
public:
    // The request's sound has left the graph: called once, when the end
    // message that carries the request is released, with the release tag
    // (a number for diagnostics).
    virtual void Complete(int32_t tag) = 0;

protected:
    virtual ~SOUND_REQUEST() = default;
};
