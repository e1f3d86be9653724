// The fixed ids of the base vocabulary (BASE_ATOM_LIST in the atom table),
// as the dynamic objects address their members. Names starting with "__"
// are written ATOM_META_...; of the two spellings of one word in different
// case, the upper-case one carries the suffix _UPPER.
#pragma once

#include <cstdint>

constexpr uint32_t ATOM_NOP = 0;                 // "NOP"
constexpr uint32_t ATOM_SET = 1;                 // "SET"
constexpr uint32_t ATOM_VALUE_UPPER = 2;         // "VALUE"
constexpr uint32_t ATOM_UNDEF = 3;               // "undef", "undefined"
constexpr uint32_t ATOM_FALSE = 4;               // "false"
constexpr uint32_t ATOM_TRUE = 5;                // "true"
constexpr uint32_t ATOM_MOD = 6;                 // "mod"
constexpr uint32_t ATOM_IF = 7;                  // "if"
constexpr uint32_t ATOM_ELSE = 8;                // "else"
constexpr uint32_t ATOM_ELSIF = 9;               // "elsif"
constexpr uint32_t ATOM_UNLESS = 10;             // "unless"
constexpr uint32_t ATOM_WHILE = 11;              // "while"
constexpr uint32_t ATOM_UNTIL = 12;              // "until"
constexpr uint32_t ATOM_FOR = 13;                // "for"
constexpr uint32_t ATOM_FUNCTION = 14;           // "function"
constexpr uint32_t ATOM_RETURN = 15;             // "return"
constexpr uint32_t ATOM_AND = 16;                // "and"
constexpr uint32_t ATOM_ANDTHEN = 17;            // "andthen"
constexpr uint32_t ATOM_OR = 18;                 // "or"
constexpr uint32_t ATOM_ORELSE = 19;             // "orelse"
constexpr uint32_t ATOM_NOT = 20;                // "not"
constexpr uint32_t ATOM_SO = 21;                 // "so"
constexpr uint32_t ATOM_NEXT = 22;               // "next"
constexpr uint32_t ATOM_LAST = 23;               // "last"
constexpr uint32_t ATOM_CONTINUE = 24;           // "continue"
constexpr uint32_t ATOM_BREAK = 25;              // "break"
constexpr uint32_t ATOM_VALUE = 26;              // "value"
constexpr uint32_t ATOM_META_WHICH = 27;         // "__WHICH": the value standing for an object
constexpr uint32_t ATOM_META_CALL = 28;          // "__call": call the object as a function
constexpr uint32_t ATOM_META_LEN = 29;           // "__len"
constexpr uint32_t ATOM_META_ASSIGN = 30;        // "__assign"
constexpr uint32_t ATOM_META_GETITEM = 31;       // "__getitem"
constexpr uint32_t ATOM_META_SPLICE = 32;        // "__splice"
constexpr uint32_t ATOM_META_SERIALIZE = 33;     // "__serialize"
constexpr uint32_t ATOM_UNDERSCORE = 34;         // "_"
constexpr uint32_t ATOM_TRIGGER = 35;            // "trigger"
constexpr uint32_t ATOM_REGISTER = 36;           // "register"
constexpr uint32_t ATOM_UNREGISTER = 37;         // "unregister"
constexpr uint32_t ATOM_PAUSE = 38;              // "pause"
constexpr uint32_t ATOM_RESUME = 39;             // "resume"
constexpr uint32_t ATOM_PREVENT_DEFAULT = 40;    // "prevent_default"
constexpr uint32_t ATOM_STOP_PROPAGATION = 41;   // "stop_propagation"
constexpr uint32_t ATOM_ENABLE = 42;             // "enable"
constexpr uint32_t ATOM_DISABLE = 43;            // "disable"
constexpr uint32_t ATOM_GESTURE_PHASE = 44;      // "gesturePhase"
constexpr uint32_t ATOM_CANCELLABLE = 45;        // "CANCELLABLE"
constexpr uint32_t ATOM_CANCELABLE = 46;         // "CANCELABLE"
constexpr uint32_t ATOM_DEFAULT = 47;            // "DEFAULT"
constexpr uint32_t ATOM_APPEND = 48;             // "append"
constexpr uint32_t ATOM_INSERT = 49;             // "insert"
constexpr uint32_t ATOM_REMOVE = 50;             // "remove"
constexpr uint32_t ATOM_RESIZE = 51;             // "resize"
constexpr uint32_t ATOM_CLEAR = 52;              // "clear"
constexpr uint32_t ATOM_SPLICE = 53;             // "splice"
constexpr uint32_t ATOM_SIZE = 54;               // "size"
constexpr uint32_t ATOM_ITEM = 55;               // "item"
constexpr uint32_t ATOM_TIMEOUT = 56;            // "timeout"
constexpr uint32_t ATOM_PRIORITY = 57;           // "priority"
constexpr uint32_t ATOM_CALL_UPPER = 58;         // "CALL"
constexpr uint32_t ATOM_CALL = 59;               // "call"
constexpr uint32_t ATOM_MESSAGE = 60;            // "message"
constexpr uint32_t ATOM_LENGTH = 61;             // "length"
constexpr uint32_t ATOM_LOCK_ID = 62;            // "lock_id"
constexpr uint32_t ATOM_DELAY = 63;              // "delay"
constexpr uint32_t ATOM_MIN_SPACE = 64;          // "min_space"
constexpr uint32_t ATOM_BOOSTED_PRIORITY = 65;   // "boosted_priority"
constexpr uint32_t ATOM_CALLBACK = 66;           // "callback"
constexpr uint32_t ATOM_CURRENT = 67;            // "current"
constexpr uint32_t ATOM_INDEX = 68;              // "index"

// Private members (never interned) through which code recognises the
// generic script objects.
constexpr uint32_t ATOM_PRIVATE_CONTAINER_TAG = 0xC0005454;   // int: 1 array, 2 dictionary
constexpr uint32_t ATOM_PRIVATE_ARRAY_SELF = 0xC0415252;      // the array object (raw pointer)
constexpr uint32_t ATOM_PRIVATE_DICTIONARY_SELF = 0xC0444954; // the dictionary (raw pointer)
constexpr uint32_t ATOM_PRIVATE_EVENT_SELF = 0xC045484B;      // the event object (raw pointer)
