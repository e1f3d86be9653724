// The reader of a UI effect's parameter text: pairs "name=value" separated
// by ";", in groups that "|<number>:" starts ("a=5;;b=7|2:c=1"). The cursor
// walks the text in place; names and values point into it. The reader
// never reads past the text's end.
#pragma once

#include <cstdint>
#include <functional>

struct EFFECT_PARAMETER_CURSOR {
    // The text [begin, end), read from the start with the group given.
    EFFECT_PARAMETER_CURSOR(const char* begin, const char* end, int32_t group_)
        : position(begin), end(end), group(group_) {}

    const char* position;
    const char* end;
    int32_t group;
    // The pair last read.
    const char* name = nullptr;
    int32_t nameLength = 0;
    const char* value = nullptr;
    int32_t valueLength = 0;
};

// Reads the group prefix that follows a "|" at `position`: a decimal group
// number and ":" set the cursor's group; answers the position after the
// ":", or the end of the text when there is no ":" or no number before it.
const char* EffectParams_ReadGroup(EFFECT_PARAMETER_CURSOR& cursor, const char* position);

// Reads the next pair into the cursor (its group number updated by a group
// prefix on the way): true with name and value set; false when there is no
// further pair (no "=" left, an empty name, or a group prefix that is not
// an integer, which ends the reading).
[[nodiscard]] bool ReadEffectParameterPair(EFFECT_PARAMETER_CURSOR& cursor);

// One token of an effect's parameter text, "<time>:<pairs>": every pair
// with its time (the token's, or that of a later group) and its value read
// as a decimal integer (0 when it does not start with one). A token without
// ":" or whose time is not an integer gives none.
typedef std::function<void(int32_t time, const char* name, int32_t nameLength, int32_t value)> EFFECT_PARAMETER_SINK;
void ReadEffectParameterToken(const char* begin, const char* end, const EFFECT_PARAMETER_SINK& sink);
