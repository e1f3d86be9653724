// SPEECH_REQUEST: one sentence to be spoken with the parameters of the
// queue it is played on. The queue settings are read when the request is
// made, from the hierarchical configuration "media", group "speech", in the
// layer named after the request's kind (the kind as a decimal number; a kind
// without a layer of its own reads the root's values).
#pragma once

#include <cstdint>

#include "basic/kvstring.h"

class SPEECH_REQUEST {
public:
    // Milliseconds of speech estimated per character of text.
    static constexpr int32_t MS_PER_CHARACTER = 80;

    // Kind 0, no tag, an empty text.
    SPEECH_REQUEST();
    SPEECH_REQUEST(int32_t kind, const CSTRING& tag, const WSTRING& text);

    // The text and its estimated duration.
    void SetText(const WSTRING& text);

    int32_t kind = 0;
    CSTRING tag;
    WSTRING text;
    int32_t estimatedDuration = 0;
    int32_t reserved[4] = {0, 0, 0, 0};
    int32_t timeout = 0;
    int32_t minSpace = 0;
    CSTRING queueName;
    int32_t priority = 0;
    // Never below the priority.
    int32_t boostedPriority = 0;
    // Metres to the goal the sentence is about; -1 for none.
    int32_t goalDistance = -1;

private:
    void ReadQueueSettings();
};
