// KEY_MATCHER: the key a list filter or an attribute test compares values
// with: a key text and, when the text is a number, that number.
#pragma once

#include <cstdint>
#include <string>

class VARIANT;

struct KEY_MATCHER {
    std::string text;
    int32_t number = 0;
    bool hasNumber = true;   // false: no int value matches
};

// Whether the value equals the key: nil when the key text is empty; an
// int when it is the key number; an object by its name, an atom by its
// name, a narrow text by itself; a model path when the key text is '%'
// followed by the path. Texts compare without regard to the case of ASCII
// letters; any other value never matches.
bool MatchValueToKey(const KEY_MATCHER& matcher, const VARIANT& value);
